#!/bin/sh
# Builds vadazu and runs every test: a normal build (with the whole program under Xvfb, the
# sound-card test and the emulated-driver tests), an AddressSanitizer + UndefinedBehaviorSanitizer
# build, the settings-file fuzzer for a bounded time, and the format check.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cmake --build build --target format-check
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVADAZU_ASAN=ON -DVADAZU_UBSAN=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE "guest|realtime"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADAZU_FUZZ=ON \
    -DVADAZU_TESTS=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure -L fuzz

echo "All tests passed."
