#!/bin/sh
# Builds vadazu and starts it. Without a settings file naming devices, every port is simulated:
# nothing is keyed, and Left/Right Ctrl are the paddle's dot and dash.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADAZU_TESTS=OFF >/dev/null
cmake --build build --target vadazu -j"$(nproc)"
exec build/console/vadazu "$@"
