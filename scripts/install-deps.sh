#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing (through sudo when
# not root). Usage: scripts/install-deps.sh build|test|app|...
set -euo pipefail

packages_for() {
  case "$1" in
    build) echo "build-essential cmake pkg-config libxcb1-dev libxcb-ewmh-dev libxcb-res0-dev libwayland-dev wayland-protocols libglib2.0-dev" ;;
    test) echo "git googletest libgtest-dev libgmock-dev xvfb xauth openbox xdotool xclip x11-utils x11-xkb-utils desktop-file-utils libglib2.0-bin shared-mime-info man-db lintian clang-format at-spi2-core dbus-daemon dbus-bin python3-gi gir1.2-atspi-2.0 python3-dbus qt6-xdgdesktopportal-platformtheme qt6-gtk-platformtheme fuse3 libfuse3-dev" ;;
    qt) echo "qt6-base-dev qt6-base-private-dev qt6-wayland libfontconfig-dev libqt6svg6 qt6-translations-l10n fonts-ipafont-gothic fonts-noto-cjk" ;;
    wayland) echo "sway weston xwayland foot wtype grim qt6-gtk-platformtheme" ;;
    look) echo "imagemagick" ;;  # screenshots of the root window (import) for looking
    bench) echo "libbenchmark-dev" ;;
    # bench/startup.sh's peers and X tools, and the plot of bench/plot_launcher.py.
    bench-run) echo "rofi suckless-tools xvfb libxcb-xtest0-dev gnuplot-nox" ;;
    # Load beside a test loop, to find what fails only on a busy machine.
    load) echo "stress-ng" ;;
    fuzz) echo "clang libclang-rt-14-dev e2fsprogs python3" ;;
    # Servers and FUSE clients of the networked-home tests, which start private instances.
    netfs) echo "glusterfs-server glusterfs-client samba smbnetfs sshfs fuse3 openssh-server openssh-client" ;;
    *) echo "unknown package group: $1" >&2; exit 2 ;;
  esac
}

wanted=()
for group in "$@"; do
  for pkg in $(packages_for "$group"); do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      wanted+=("$pkg")
    fi
  done
done

[ ${#wanted[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${wanted[*]}"
# Several set-ups at once (parallel builds, a test run beside a ./run) take turns, not apt's lock.
exec 9>/tmp/velmora-install-deps.lock
flock 9
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${wanted[@]}"

# The servers the netfs group brings are started privately by the tests; where the packages
# just installed started and enabled them system-wide, they are stopped and disabled again.
if [ -d /run/systemd/system ]; then
  for pkg in "${wanted[@]}"; do
    case "$pkg" in
      glusterfs-server) units="glusterd" ;;
      samba) units="smbd nmbd samba-ad-dc" ;;
      openssh-server) units="ssh" ;;
      *) continue ;;
    esac
    for unit in $units; do
      $sudo systemctl disable --now "$unit" >/dev/null 2>&1 || true
    done
  done
fi
