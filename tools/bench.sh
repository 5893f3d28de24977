#!/bin/sh
# Builds vadazu with its benchmarks and runs the keying bench: the engine against libcw, idle and
# with every core busy, idle CPU, the wake-up floor, and start-up time and memory of the program.
# Extra arguments go to the bench (keying_timing --help). Takes about three minutes.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADAZU_BENCH=ON -DVADAZU_TESTS=OFF \
    >/dev/null
cmake --build build-bench -j"$jobs" --target keying_timing vadazu
exec build-bench/bench/keying_timing --program build-bench/console/vadazu "$@"
