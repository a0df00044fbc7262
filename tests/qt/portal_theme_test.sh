#!/usr/bin/env bash
# The Qt tests' binary under a desktop's platform theme, as a user's session would run Velmora:
#   portal: the portal's theme under a private Xvfb, with a private session bus and the fake
#           portal on it (the program browse reaches the portal through Velmora's own call);
#   gtk3:   GTK's theme under a private Xvfb (the program browse opens Qt's own dialog, whose
#           programs filter shows programs only; GTK's would show every file).
# Every server is the test's own and is stopped by its process id. Exit 77: something missing.
set -euo pipefail
tests="$1"
mode="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
skip() { echo "left out: $1"; exit 77; }

theme_plugin() {
  local dir
  for dir in /usr/lib/*/qt6/plugins/platformthemes /usr/lib/qt6/plugins/platformthemes; do
    [ -e "$dir/$1" ] && return 0
  done
  return 1
}

# A private Xvfb display of this test's own; its number in $display. -displayfd: the server takes
# the first free number and writes it to the file, so that tests started at once never share a
# display (two that picked one number by its lock file did, and the first to end killed the
# other's server under it).
start_xvfb() {
  command -v Xvfb >/dev/null || skip "Xvfb (package xvfb) is missing"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  for _ in $(seq 200); do
    grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
  display=":$(cat "$work/display")"
}

# Runs the test binary and, when it fails, says how it ended (a signal, a status) and whether
# the display was still there: a dying X server ends the binary without a word of its own.
run_tests() {
  local status=0
  "$@" || status=$?
  [ "$status" -eq 0 ] && return 0
  if [ "$status" -gt 128 ]; then
    echo "the test binary was killed by signal $((status - 128)) ($(kill -l "$((status - 128))"))"
  else
    echo "the test binary ended with status $status"
  fi
  kill -0 "$xvfb_pid" 2>/dev/null || echo "its X server ($display) had ended"
  return "$status"
}

case "$mode" in
  portal)
    theme_plugin libqxdgdesktopportal.so ||
      skip "the portal theme (package qt6-xdgdesktopportal-platformtheme) is missing"
    command -v dbus-daemon >/dev/null || skip "dbus-daemon (package dbus-daemon) is missing"
    command -v dbus-send >/dev/null || skip "dbus-send (package dbus-bin) is missing"
    /usr/bin/python3 -c 'import dbus, gi' 2>/dev/null ||
      skip "Python's D-Bus and GLib bindings (python3-dbus, python3-gi) are missing"
    dbus-daemon --session --nofork --print-address=1 --address="unix:dir=$work" >"$work/address" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.05; done
    address="$(head -n1 "$work/address")"
    [ -n "$address" ] || { echo "dbus-daemon did not start"; exit 1; }
    echo '{"code": 1}' >"$work/control.json"
    DBUS_SESSION_BUS_ADDRESS="$address" /usr/bin/python3 "$here/fake_portal.py" \
      "$work/calls.jsonl" "$work/control.json" &
    pids+=($!)
    for _ in $(seq 100); do
      DBUS_SESSION_BUS_ADDRESS="$address" dbus-send --session --print-reply \
        --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.portal.Desktop 2>/dev/null | grep -q 'boolean true' && break
      sleep 0.1
    done
    # Under X11, where the chooser is given the dialog's window as its parent.
    start_xvfb
    run_tests env DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$address" QT_QPA_PLATFORM=xcb \
      QT_QPA_PLATFORMTHEME=xdgdesktopportal VELMORA_TEST_PORTAL_RECORD="$work/calls.jsonl" \
      VELMORA_TEST_PORTAL_CONTROL="$work/control.json" \
      "$tests" --gtest_filter='PortalThemeTest.*:DesktopChooserTest.TheThemesOwnDialogIsFound'
    ;;
  gtk3)
    theme_plugin libqgtk3.so || skip "GTK's theme (package qt6-gtk-platformtheme) is missing"
    start_xvfb
    # No session bus: GTK's theme needs none for its dialogs. Under LeakSanitizer, what GTK keeps
    # of its libraries to the end of the process is no leak of ours.
    run_tests env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" QT_QPA_PLATFORM=xcb \
      LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/gtk-theme.lsan" \
      QT_QPA_PLATFORMTHEME=gtk3 "$tests" \
      --gtest_filter='QtFileDialogsBrowseTest.TheProgramDialogListsProgramsThenAllFiles:DesktopChooserTest.TheThemesOwnDialogIsFound'
    ;;
  *) echo "usage: $0 TESTS portal|gtk3" >&2; exit 2 ;;
esac
