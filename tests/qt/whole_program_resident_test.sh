#!/usr/bin/env bash
# The resident velmora under Xvfb: its folder 0700 and socket 0600; malformed requests and a
# process of another uid get a reason and the server lives on; a client killed while its dialog
# is up takes the dialog with it, one that comes while a dialog is up is declined; the next
# client's environment and folder reach the program OK starts, and the client ends with the
# dialog's code; a settings file changed between two dialogs is read anew, and the dialog made
# ready between them is shown only while the file is unchanged; a client of another
# language, a dead socket file and no socket at all: the client shows the dialog itself; a
# server that systemd's socket activation starts serves too.
# Usage: whole_program_resident_test.sh VELMORA RECORDER PROBE
set -euo pipefail
velmora="$1"
recorder="$2"
probe="$3"
for tool in xvfb-run xdotool openbox setpriv; do
  command -v "$tool" >/dev/null || { echo "not installed: $tool"; exit 77; }
done
fail() { echo "$@"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$velmora" "$work/velmora"
cp "$probe" "$work/probe"
chmod 755 "$work/probe"
mkdir -m 700 "$work/runtime" "$work/home" "$work/client"
printf 'x' > "$work/f.txt"

cat > "$work/session.sh" <<'SESSION'
set -uo pipefail
work="$1"; recorder="$2"
failures="$work/failures"
note() { echo "$@" >> "$failures"; }
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" LANG=C.UTF-8
socket="$XDG_RUNTIME_DIR/velmora/socket"
openbox --sm-disable >/dev/null 2>&1 &
sleep 1
# Up to a minute for a dialog: on a loaded machine a cold start can take many seconds.
dialog() { timeout 60 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1; }
press_ok() {
  xdotool windowactivate "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.5
  xdotool key --clearmodifiers Return
}
wait_file() { for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done; return 1; }
# A client started in $work/client with its own variables (and those given); its process id
# lands in $1.pid, its status in $1.status.
client_args=(--open "$work/f.txt" "$recorder" %1)
client() {
  local record="$1"; shift
  # The dialog of the client before has gone (on a loaded machine it closes slowly), so that the
  # next visible dialog is this client's.
  for _ in $(seq 100); do xdotool search --onlyvisible --name '^Velmora$' >/dev/null || break; sleep 0.1; done
  (cd "$work/client" || exit 1
    env VELMORA_RECORD="$record" VELMORA_PROBE=client-value "$@" \
      "$work/velmora" "${client_args[@]}" &
    echo $! > "$record.pid"; wait $!; echo $? > "$record.status") &
  wait_file "$record.pid"
}

VELMORA_PROBE=server-value "$work/velmora" --server 2> "$work/server.log" &
server=$!
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || note "the server made no socket: $(cat "$work/server.log")"
echo "$(stat -c %a "$XDG_RUNTIME_DIR/velmora") $(stat -c %a "$socket")" > "$work/modes"

for mode in garbage oversize truncated nofolder; do
  "$work/probe" "$socket" "$work/velmora" "$mode" > "$work/probe-$mode" 2>&1
done
# Only root can open the way to another uid: the server's own check must refuse it.
chmod 711 "$work" "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/velmora"
chmod 666 "$socket"
setpriv --reuid=65534 --regid=65534 --clear-groups \
  "$work/probe" "$socket" "$work/velmora" request "$recorder %1" > "$work/probe-otheruid" 2>&1
chmod 700 "$work" "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/velmora"
chmod 600 "$socket"
kill -0 "$server" 2>/dev/null || note "the server died of the probes"

# A client killed while the server shows its dialog: the dialog goes, nothing starts.
client "$work/dead-argv"
window=$(dialog)
[ "$(xdotool getwindowpid "$window")" = "$server" ] || note "the server did not show the dialog"
kill -KILL "$(cat "$work/dead-argv.pid")"
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Velmora$' >/dev/null || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Velmora$' >/dev/null && note "the dead client's dialog stayed"
kill -0 "$server" 2>/dev/null || note "the server died with its client"

# The next client: served, its world reaches the program.
client "$work/argv" DESKTOP_STARTUP_ID=client-launch_TIME0
window=$(dialog)
[ "$(xdotool getwindowpid "$window")" = "$server" ] || note "the server did not serve the next client"
# A second client while that dialog is up is sent its own way at once.
"$work/probe" "$socket" "$work/velmora" request "$recorder %1" > "$work/probe-busy" 2>&1
press_ok "$window"
wait_file "$work/argv" || note "the served client's program was not started"
wait_file "$work/argv.status" || note "the served client did not end"

# A client of another language: the server would show other texts, so the client does it.
client "$work/argv-ja" LANG=ja_JP.UTF-8
window=$(dialog)
[ "$(xdotool getwindowpid "$window")" != "$server" ] || note "the server served another language"
press_ok "$window"
wait_file "$work/argv-ja" || note "the other language's client started nothing"

# The settings file is read at each show: what another launcher wrote between two dialogs is
# what the next one shows (the history's first file goes to the program). Between dialogs the
# server makes the next one ready for the same command line: shown while the file is the version
# it read ("again": the history as the last OK left it), not once it was rewritten in place to
# the same size ("inplace"); the client's world reaches the program either way.
client_args=("$recorder %1")
for name in first second again inplace; do
  case "$name" in
    first | second) printf '[%s]\r\nFileNames0=%s\r\n' "$recorder" "$work/$name.txt" > "$work/VLM.INI" ;;
    inplace)
      sed 's/second\.txt/dnoces.txt/' "$work/VLM.INI" > "$work/VLM.INI.new"
      cat "$work/VLM.INI.new" > "$work/VLM.INI"
      ;;
  esac
  client "$work/argv-$name"
  window=$(dialog)
  [ "$(xdotool getwindowpid "$window")" = "$server" ] || note "$name: the server did not serve"
  press_ok "$window"
  wait_file "$work/argv-$name" || note "$name: nothing started"
  wait_file "$work/argv-$name.status" || note "$name: the client did not end"
done
rm -f "$work/VLM.INI" "$work/VLM.INI.new"
client_args=(--open "$work/f.txt" "$recorder" %1)

# A crashed server leaves its socket: the client does the job itself, and so with no socket.
kill -KILL "$server"
wait "$server" 2>/dev/null
[ -S "$socket" ] || note "no dead socket was left to try"
for case in dead gone; do
  [ "$case" = gone ] && rm -rf "$XDG_RUNTIME_DIR/velmora"
  client "$work/argv-$case"
  window=$(dialog)
  [ -n "$window" ] || note "$case: no dialog"
  press_ok "$window"
  wait_file "$work/argv-$case" || note "$case: the client's own dialog started nothing"
done

# Socket activation as systemd does it (LISTEN_PID, LISTEN_FDS, fd 3), where the tool is there.
if command -v systemd-socket-activate >/dev/null; then
  mkdir -m 700 "$XDG_RUNTIME_DIR/velmora"
  # The tool passes only the variables it is told to: all of this session's, as the desktop
  # imports them into the user manager.
  passed=()
  while IFS= read -r name; do passed+=(-E "$name"); done < <(compgen -e)
  systemd-socket-activate "${passed[@]}" -l "$socket" "$work/velmora" --server \
    2>> "$work/server.log" &
  activator=$!
  for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
  client "$work/argv-activated"
  window=$(dialog)
  [ "$(xdotool getwindowpid "$window")" = "$activator" ] || note "the activated server did not serve"
  press_ok "$window"
  wait_file "$work/argv-activated" || note "the activated server's dialog started nothing"
  kill "$activator"
else
  echo "not installed: systemd-socket-activate (socket activation left out)"
  touch "$work/argv-activated.skipped"
fi
SESSION

xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$work" "$recorder"
[ ! -s "$work/failures" ] || fail "$(cat "$work/failures")"
[ "$(cat "$work/modes")" = "700 600" ] || fail "folder and socket modes: $(cat "$work/modes")"
for mode in garbage oversize truncated nofolder; do
  grep -q '^refused 0 velmora: malformed request' "$work/probe-$mode" ||
    fail "$mode: $(cat "$work/probe-$mode")"
done
grep -q '^declined 0 busy' "$work/probe-busy" || fail "a second client: $(cat "$work/probe-busy")"
grep -q '^refused 0 .*own user' "$work/probe-otheruid" || fail "other uid: $(cat "$work/probe-otheruid")"
grep -q 'uid 65534 was refused' "$work/server.log" || fail "server log: $(cat "$work/server.log")"
[ ! -e "$work/dead-argv" ] || fail "the killed client's dialog started its program"
grep -q 'went away' "$work/server.log" || fail "the server did not see its client go"
info="$work/argv.info"
grep -qx 'probe=client-value' "$info" || fail "the program got another environment: $(cat "$info")"
grep -qx "cwd=$work/client" "$info" || fail "the program ran elsewhere: $(cat "$info")"
[ "$(cat "$work/argv.status")" = 0 ] || fail "the served client ended with $(cat "$work/argv.status")"
for case in first:first second:second again:second inplace:dnoces; do
  name="${case%%:*}"
  expected="$(printf '%s\0%s\0' "$recorder" "$work/${case#*:}.txt" | od -An -c)"
  [ "$(od -An -c < "$work/argv-$name")" = "$expected" ] ||
    fail "$name: the settings file was not read: $(od -An -c < "$work/argv-$name")"
done
for name in again inplace; do
  grep -qx 'probe=client-value' "$work/argv-$name.info" || fail "$name: another environment"
  grep -qx "cwd=$work/client" "$work/argv-$name.info" || fail "$name: the program ran elsewhere"
done
expected="$(printf '%s\0%s\0' "$recorder" "$work/f.txt" | od -An -c)"
records="argv argv-ja argv-dead argv-gone"
[ -e "$work/argv-activated.skipped" ] || records="$records argv-activated"
for record in $records; do
  [ "$(od -An -c < "$work/$record")" = "$expected" ] || fail "$record: $(od -An -c < "$work/$record")"
  grep -qx "cwd=$work/client" "$work/$record.info" || fail "$record ran elsewhere"
done
echo "1 passed, 0 failed"
