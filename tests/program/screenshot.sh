#!/bin/sh
# Grabs the main window under Xvfb to docs/main-window.png (or FILE), for the README.
# Usage: tests/program/screenshot.sh [FILE]   (BUILD=dir picks the build folder; default build)
set -eu
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
out=$(realpath -m "${1:-docs/main-window.png}")
mkdir -p "$(dirname "$out")"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" >/dev/null
fi
cmake --build "$build" --target program_tests >/dev/null
VADAZU_SCREENSHOT="$out" "$build/tests/program_tests" \
    --gtest_filter='ProgramTest.MainWindowShowsEveryControlWhereTheTableSays' >/dev/null
echo "$out"
