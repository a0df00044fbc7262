#!/usr/bin/env bash
# The desktop entry as a file manager reads it: valid, and listed among the applications of
# each kind of file a user opens through a launcher (text, documents, images, archives, and any
# file where the desktop offers the applications of application/octet-stream), installed after
# the system's own applications as a package installs it, without taking a type's default from
# the program that has it. Usage: desktop_entry_test.sh VELMORA.DESKTOP
set -euo pipefail
desktop="$1"
for tool in desktop-file-validate update-desktop-database gio; do
  command -v "$tool" >/dev/null || { echo "not installed: $tool"; exit 77; }
done
desktop-file-validate "$desktop" || { echo "the desktop entry does not validate"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/applications" "$work/config"
cp "$desktop" "$work/data/applications/velmora.desktop"
update-desktop-database "$work/data/applications"
# The file manager lists an entry only when its program is on PATH.
mkdir "$work/bin"
printf '#!/bin/sh\n' > "$work/bin/velmora"
chmod +x "$work/bin/velmora"
mkdir -p "$work/home"
export XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_DIRS="/usr/share:$work/data"
export PATH="$work/bin:$PATH"

failed=0
for type in text/plain text/markdown application/pdf application/vnd.oasis.opendocument.text \
            application/vnd.openxmlformats-officedocument.wordprocessingml.document image/png \
            image/jpeg application/zip application/gzip application/octet-stream; do
  answer="$(gio mime "$type" 2>&1 || true)"
  registered="$(sed -n '/^Registered applications:/,/^[^[:space:]]/p' <<<"$answer")"
  if ! grep -q 'velmora.desktop' <<<"$registered"; then
    echo "$type: velmora is not offered"; echo "$answer"; failed=1
  fi
done
# Types whose default another program holds keep it.
for type in text/plain image/png; do
  before="$(XDG_DATA_DIRS=/usr/share gio mime "$type" 2>&1 | grep '^Default application' || true)"
  if [ -z "$before" ]; then
    echo "$type: no program of the system has it, its default left out"
    continue
  fi
  after="$(gio mime "$type" 2>&1 | grep '^Default application' || true)"
  if [ "$before" != "$after" ]; then
    echo "$type: the default changed from '$before' to '$after'"; failed=1
  fi
done
# A type no launcher opens: not offered for it.
if gio mime inode/directory 2>&1 | grep -q velmora.desktop; then
  echo "inode/directory: velmora is offered for folders"; failed=1
fi
[ $failed -eq 0 ] || { echo "0 passed, 1 failed"; exit 1; }
echo "1 passed, 0 failed"
