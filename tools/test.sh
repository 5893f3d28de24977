#!/bin/sh
# Builds vadazu and runs every test: a normal build (with the whole program under Xvfb, the
# sound-card test, the emulated-driver tests, the Debian package installed into a scratch root
# and the settings-file fuzzer for a bounded time),
# an AddressSanitizer + UndefinedBehaviorSanitizer build, and the format check.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADAZU_TESTS=ON -DVADAZU_FUZZ=ON >/dev/null
cmake --build build -j"$jobs"
cmake --build build --target format-check
ctest --test-dir build --no-tests=error --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVADAZU_TESTS=ON -DVADAZU_ASAN=ON -DVADAZU_UBSAN=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --no-tests=error --output-on-failure -j"$jobs" -LE "guest|realtime|package"

echo "All tests passed."
