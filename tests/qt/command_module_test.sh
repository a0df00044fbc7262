#!/usr/bin/env bash
# The velmora command links no Qt: Qt is in the dialog module, which the command finds through
# its own RUNPATH (the module's folder, absolute, and nothing else: no empty entry, which the
# loader reads as the working folder). Installed under a prefix, the command names the installed
# module folder, and a copy of the binary alone elsewhere still loads that module. Without the
# module, or with a file there that is no module, --help and --version work and any other start
# tells why on the error stream, in the user's language, with a non-zero code and no crash.
# Every environment writer of the process, Qt's libraries and the module included, is bound to
# the command's own (the ones that wait for the start-up readers), and the module's start-up
# readers register with the command's registry. The command's C++ runtime, linked into it
# (RUNTIME static; shared in sanitizer builds), stays its own: it exports none of it, and the
# module's and Qt's C++ runtime symbols are bound to the shared libstdc++.
# Usage: command_module_test.sh CMAKE BUILD_DIR VELMORA MODULE RUNTIME
set -euo pipefail
cmake=$1 build=$2 velmora=$3 module=$4 runtime=$5
command -v readelf >/dev/null || { echo "not installed: readelf (binutils)"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d /tmp/velmora-module-XXXXXX)"
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir -m 700 "$work/runtime"
unset LD_LIBRARY_PATH LD_PRELOAD

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
# Each entry of the RUNPATH of $1, one per line; fails unless every one is exactly $2.
check_runpath() {
  local entries
  entries="$(runpath "$1" | tr ':' '\n')"
  [ -n "$entries" ] || fail "$1 has no RUNPATH"
  readelf -d "$1" | grep -q '(RPATH)' && fail "$1 has an RPATH (searched before LD_LIBRARY_PATH)"
  while IFS= read -r entry; do
    [ "$entry" = "$2" ] || fail "$1's RUNPATH holds '$entry', not only $2: $(runpath "$1")"
  done <<<"$entries"
}

# --- The build's command and module ---------------------------------------------------------
qt_needed="$(needed "$velmora" | grep -i 'qt' || true)"
[ -z "$qt_needed" ] || fail "velmora needs Qt's libraries: $qt_needed"
needed "$module" | grep -qx 'libQt6Widgets.so.6' ||
  fail "the module does not link Qt Widgets: $(needed "$module" | tr '\n' ' ')"
check_runpath "$velmora" "$(cd "$(dirname "$module")" && pwd)"
# A C++ runtime of the command's own (not the shared one, which a sanitizer build keeps, where
# the command may define a template of it that the shared libstdc++ then uses: the same code).
if [ "$runtime" = static ]; then
  shared_runtime="$(needed "$velmora" | grep -E '^lib(stdc\+\+|gcc_s)\.' || true)"
  [ -z "$shared_runtime" ] || fail "velmora links the shared C++ runtime: $shared_runtime"
  # The C++ runtime's names (std::, operator new and delete, the ABI and unwinder entries).
  cxx_runtime='^(_ZNS|_ZNKS|_ZS|_ZTIS|_ZTVS|_ZTSS|_Zn[wa]|_Zd[la]|__cxa_|__gxx_|_Unwind_)'
  exported="$(nm -D --defined-only "$velmora" | awk '{print $NF}' | grep -E "$cxx_runtime" || true)"
  [ -z "$exported" ] || fail "velmora exports C++ runtime symbols: $(head -n 5 <<<"$exported")"
fi

# --server with a runtime folder that cannot hold the socket: the module is loaded (it is the
# module that says so), every symbol bound at once, and the server ends before Qt starts.
bindings="$work/bindings"
status=0
env XDG_RUNTIME_DIR=/dev/null LD_BIND_NOW=1 LD_DEBUG=bindings LD_DEBUG_OUTPUT="$bindings" \
  "$velmora" --server 2>"$work/server.err" || status=$?
[ "$status" = 1 ] || fail "--server without a socket folder ended with $status: $(cat "$work/server.err")"
grep -q '常駐できません' "$work/server.err" || fail "--server said: $(cat "$work/server.err")"
lines="$(cat "$bindings".* | sed 's/^ *[0-9]*: *//')"
writers='setenv|unsetenv|putenv|clearenv'
for symbol in setenv unsetenv; do
  grep -qE "binding file [^ ]*/libQt6Core\.so\.6 \[0\] to [^ ]*velmora \[0\]: normal symbol \`$symbol'" \
    <<<"$lines" || fail "Qt's $symbol is not the command's: $(grep "\`$symbol'" <<<"$lines" | head -n 3)"
done
for symbol in BeginEnvironmentReader MarkEnvironmentReaderThread EndEnvironmentReader; do
  grep -qE "binding file [^ ]*velmora-dialog\.so \[0\] to [^ ]*/velmora \[0\]: normal symbol \`_ZN7velmora8platform2qt[0-9]+${symbol}Ev'" \
    <<<"$lines" || fail "the module's $symbol is not bound to the command's"
done
# None is bound to the C library's own or to the module's copy.
stray="$(grep -E "normal symbol \`($writers)'" <<<"$lines" | grep -vE " to [^ ]*/velmora \[0\]:" || true)"
[ -z "$stray" ] || fail "environment writers bound elsewhere than the command: $stray"
# With a runtime of its own, the command lends the libraries nothing but those and the C
# library's stdout and stderr (its copies of them), and the module's and Qt's C++ runtime is the
# shared libstdc++. (A sanitizer build has the shared runtime and the sanitizer's operator new.)
if [ "$runtime" = static ]; then
  lent="$(grep -E " to [^ ]*/velmora \[0\]:" <<<"$lines" | sed "s/.*symbol \`\([^']*\)'.*/\1/" |
    grep -vxE "$writers|stdout|stderr|_ZN7velmora8platform2qt[0-9]+(BeginEnvironmentReader|MarkEnvironmentReaderThread|EndEnvironmentReader)Ev" ||
    true)"
  [ -z "$lent" ] || fail "libraries bound to the command's: $(sort -u <<<"$lent" | head -n 5 | tr '\n' ' ')"
  # (Qt Widgets, built without exceptions, binds no exception handling of the runtime.)
  bound_to_shared=(
    "velmora-dialog.so:_Znwm _ZdlPvm __cxa_begin_catch __gxx_personality_v0"
    "libQt6Core.so.6:_Znwm _ZdlPvm __cxa_begin_catch __gxx_personality_v0"
    "libQt6Widgets.so.6:_Znwm _ZdlPvm"
  )
  for entry in "${bound_to_shared[@]}"; do
    file="${entry%%:*}"
    for symbol in ${entry#*:}; do
      grep -qE "binding file [^ ]*/$file \[0\] to [^ ]*/libstdc\+\+\.so\.6 \[0\]: normal symbol \`$symbol'" \
        <<<"$lines" || fail "$file's $symbol is not bound to the shared libstdc++: $(
          grep -E "binding file [^ ]*/$file .*\`$symbol'" <<<"$lines" | head -n 1)"
    done
  done
fi

# --- Installed ------------------------------------------------------------------------------
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
installed="$(find "$prefix" -path '*/bin/velmora' -type f)"
installed_module="$(find "$prefix" -name "$(basename "$module")" -type f)"
[ -n "$installed" ] || fail "no bin/velmora installed"
[ -n "$installed_module" ] || fail "no $(basename "$module") installed"
[ "$(basename "$(dirname "$installed_module")")" = velmora ] ||
  fail "the module is installed in $installed_module, not in a velmora folder of its own"
check_runpath "$installed" "$(dirname "$installed_module")"
needed "$installed" | grep -qi qt && fail "the installed velmora needs Qt's libraries"

# The installed command, and a copy of it alone elsewhere (a portable velmora), load the
# installed module.
mkdir -p "$work/portable"
cp "$installed" "$work/portable/velmora"
for program in "$installed" "$work/portable/velmora"; do
  status=0
  env XDG_RUNTIME_DIR=/dev/null LD_DEBUG=files LD_DEBUG_OUTPUT="$work/files" \
    "$program" --server 2>"$work/server.err" || status=$?
  [ "$status" = 1 ] && grep -q '常駐できません' "$work/server.err" ||
    fail "$program --server: status $status, $(cat "$work/server.err")"
  grep -hq "calling init: $installed_module$" "$work/files".* ||
    fail "$program did not load $installed_module: $(grep -h "velmora-dialog" "$work/files".*)"
  rm -f "$work/files".*
done

# --- Without a module -----------------------------------------------------------------------
# No module, a file that is no shared object, a shared object without the entry: each the
# loader's own reason.
cases=(
  "missing::cannot open shared object file"
  "not a module:text:invalid ELF header|file too short"
  "no entry:elf:undefined symbol: velmora_dialog_main"
)
for case in "${cases[@]}"; do
  IFS=: read -r name kind reason <<<"$case"
  rm -f "$installed_module"
  case "$kind" in
    text) echo "not a module" >"$installed_module" ;;
    elf) cp "$(ldd "$module" | sed -n 's/.*libgcc_s\.so\.1 => \([^ ]*\).*/\1/p')" "$installed_module" ;;
  esac
  for program in "$installed" "$work/portable/velmora"; do
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=C "$program" --version)" ||
      fail "$name: --version failed"
    [[ "$out" =~ ^velmora\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$name: --version printed $out"
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=C "$program" --help)" || fail "$name: --help failed"
    grep -q -- "--open" <<<"$out" || fail "$name: --help printed $out"
    for lang in C ja_JP.UTF-8; do
      for args in "" "--server" "--open /tmp/file"; do
        status=0
        # No resident velmora answers in an empty runtime folder: the command does it itself.
        # shellcheck disable=SC2086
        out="$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=$lang XDG_RUNTIME_DIR="$work/runtime" \
          "$program" $args 2>&1 >/dev/null)" || status=$?
        [ "$status" = 1 ] || fail "$name, '$args', $lang: status $status (1 wanted), said: $out"
        grep -qE "$reason" <<<"$out" || fail "$name, '$args', $lang: the reason is not told: $out"
        if [ "$lang" = C ]; then
          grep -q 'the dialog module could not be loaded' <<<"$out" || fail "$name, $lang: $out"
        else
          grep -q 'ダイアログのモジュールを読み込めない' <<<"$out" || fail "$name, $lang: $out"
        fi
      done
    done
  done
done
echo "velmora needs no Qt; its module is found through its RUNPATH, installed or not; without it, told"
