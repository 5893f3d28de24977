#!/bin/sh
# Builds vadazu with its benchmarks and runs them: the whole program's key edges from outside
# (bench/program_timing.cpp) beside libcw and cwdaemon; the keying bench: the engine against
# libcw, idle and with every core busy, idle CPU, the wake-up floor, and start-up time and memory;
# it draws the key-edge errors into docs/keying-errors.svg and .png (--no-plot: not).
# Extra arguments go to the keying bench (keying_timing --help). Takes about eight minutes.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADAZU_BENCH=ON -DVADAZU_TESTS=OFF \
    >/dev/null
cmake --build build-bench -j"$jobs" --target keying_timing
# Without the program the bench still runs; it says the start-up figures were skipped.
cmake --build build-bench -j"$jobs" --target vadazu ||
    echo "bench: vadazu did not build; the start-up figures will be skipped" >&2
# Logger control latency beside cwdaemon (about a minute).
cmake --build build-bench -j"$jobs" --target control_latency vadazu_serial_shim program_timing
build-bench/bench/control_latency --shim build-bench/bench/libvadazu_serial_shim.so
# The whole program from outside: its keying record and a faked serial port at write costs of
# 0-1000 us, beside libcw and cwdaemon, idle and loaded (about four minutes).
# A vadazu run without figures fails the bench, after the rest has run.
program_failed=0
build-bench/bench/program_timing --program build-bench/console/vadazu \
    --shim build-bench/bench/libvadazu_serial_shim.so || program_failed=1
build-bench/bench/keying_timing --program build-bench/console/vadazu --plot docs "$@"
if [ "$program_failed" -ne 0 ]; then
    echo "bench: FAILED: a vadazu run of program_timing gave no figures (see its tables)" >&2
    exit 1
fi
