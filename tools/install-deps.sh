#!/bin/sh
# Installs the Debian 12 packages vadazu needs to build, run and test.
# Usage: tools/install-deps.sh [run|package|test]   (default: test, which is a superset)
set -eu
what=${1:-test}

run_pkgs="cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev \
libpulse-dev libsystemd-dev fonts-liberation qt6-tools-dev qt6-l10n-tools"
package_pkgs="$run_pkgs dpkg-dev librsvg2-bin"
test_pkgs="$run_pkgs libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev \
clang-format libx11-dev xvfb xauth x11-utils xdotool openbox pulseaudio pulseaudio-utils multimon-ng sox \
libcw-dev qemu-system-x86 busybox-static tlf tmux cwdaemon rtkit polkitd dbus-daemon \
$package_pkgs lintian desktop-file-utils appstream man-db"

case "$what" in
    run) pkgs=$run_pkgs ;;
    package) pkgs=$package_pkgs ;;
    test) pkgs=$test_pkgs ;;
    *) echo "usage: $0 [run|package|test]" >&2; exit 2 ;;
esac

missing=""
for p in $pkgs; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi
echo "Installing:$missing"
$sudo apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
