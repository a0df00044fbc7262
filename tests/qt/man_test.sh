#!/usr/bin/env bash
# The manual pages from the build tree, as the README says to read them: English, and Japanese
# under a Japanese locale. Usage: man_test.sh BUILD/share/man
set -euo pipefail
manpath="$1"
command -v man >/dev/null || { echo "not installed: man (man-db)"; exit 77; }
failed=0
check() {  # locale, page, text it must show
  local shown
  shown="$(env LANG="$1" LC_ALL="$1" MANPATH="$manpath:" MANWIDTH=80 man -P cat "$2" 2>&1 || true)"
  if ! grep -qF -- "$3" <<<"$shown"; then
    echo "$1 man $2 lacks '$3':"; head -n 20 <<<"$shown"; failed=1
  fi
}
check C velmora "start a program with a file from that program's own history"
check C velmora-winstate "velmora-winstate"
check ja_JP.UTF-8 velmora "名前"
check ja_JP.UTF-8 velmora "ユーザーコマンド"
check ja_JP.UTF-8 velmora "最大記憶履歴数"
[ $failed -eq 0 ] || { echo "0 passed, 1 failed"; exit 1; }
echo "1 passed, 0 failed"
