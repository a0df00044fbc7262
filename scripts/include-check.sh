#!/usr/bin/env bash
# Fails when a source under src/ breaks the house's rules (docs/architecture.md): a folder
# includes only the folders its row below allows, the core includes no system or toolkit header,
# and no source grows past 400 lines (generated tables are data and exempt).
set -euo pipefail
cd "$(dirname "$0")/../src"

# folder: the folders of ours its files may include ("platform" is the interfaces,
# src/platform/*.h). The most specific folder a file lies in gives its row.
declare -A allowed=(
  [app]="*"
  [launcher]="launcher settings filedialog util platform platform/forms platform/common"
  [settings]="settings platform platform/forms platform/common"
  [filedialog]="filedialog platform platform/forms platform/common"
  [util]="util platform platform/forms platform/common"
  [platform]="platform"
  [platform/forms]="platform/forms platform platform/common"
  [platform/common]="platform/common platform platform/forms"
  [platform/posix]="platform/posix platform/posix/store platform/posix/codepage
                    platform/posix/start platform/posix/recent platform platform/common"
  [platform/posix/store]="platform/posix/store platform platform/common"
  [platform/posix/codepage]="platform/posix/codepage platform platform/common"
  [platform/posix/start]="platform/posix/start platform platform/common"
  [platform/posix/recent]="platform/posix/recent platform platform/common"
  [platform/posix/resident]="platform/posix/resident platform/posix/start platform platform/common"
  [platform/x11]="platform/x11 platform platform/common"
  [platform/wayland]="platform/wayland platform platform/common"
  [platform/qt]="platform/qt platform platform/forms platform/common"
  [platform/win32]="platform/win32 platform/win32/resources platform platform/forms
                    platform/common"
)
# The core builds without any OS or toolkit header.
core="launcher settings filedialog util platform platform/forms platform/common"
system_header='^#include <(windows|winbase|shellapi|commdlg|unistd|fcntl|dlfcn|pthread|spawn|iconv|Q[A-Za-z]*|Qt[A-Za-z]*/|sys/|xcb/|X11/)'

failures=0
fail() {
  echo "include-check: $1"
  failures=$((failures + 1))
}

while IFS= read -r -d '' file; do
  folder="$(dirname "$file")"
  folder="${folder#./}"
  row="$folder"
  while [ -z "${allowed[$row]+set}" ]; do
    [ "$row" = "${row%/*}" ] && { fail "$file: its folder has no row in the rules"; continue 2; }
    row="${row%/*}"
  done
  lines=$(wc -l <"$file")
  if [ "$lines" -gt 400 ] && ! grep -q 'do not edit' <(head -n 1 "$file"); then
    fail "$file: $lines lines (at most 400)"
  fi
  if [[ " $core " == *" $row "* ]] && grep -qE "$system_header" "$file"; then
    fail "$file: the core includes a system or toolkit header: $(grep -E "$system_header" "$file" | head -n 1)"
  fi
  [ "${allowed[$row]}" = "*" ] && continue
  while IFS= read -r include; do
    target="$(dirname "$include")"
    [[ " $(echo ${allowed[$row]}) " == *" $target "* ]] || fail "$file: includes $include ($row may not)"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -print0 -o -name '*.h' -print0)

if [ "$failures" -gt 0 ]; then
  echo "include-check: $failures breaks of the rules in docs/architecture.md"
  exit 1
fi
echo "include-check: every source keeps the house's include rules"
