#!/bin/sh
# Builds vadazu's Debian package: BUILD/vadazu_<version>_<arch>.deb, installed with
# `sudo apt install ./BUILD/vadazu_*.deb`.
# Usage: tools/package.sh [BUILD]   (default build-package: a build of the program alone)
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build-package}
tools/install-deps.sh package
if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADAZU_TESTS=OFF >/dev/null
fi
cmake --build "$dir" -j"$(nproc)"
(cd "$dir" && cpack -G DEB)
