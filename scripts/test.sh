#!/usr/bin/env bash
# Installs what is missing and runs every test: the release build (unit,
# window, platform, reliability, whole-desktop and install tests, and the
# Debian package: built, linted, and as root installed, run and purged), the
# unit, window and platform tests again from the sanitizer build, and a
# bounded fuzzing run of the alarm file reader (the fuzzing target alone: the
# program and its tests are built above). The whole-program figures are taken on demand
# (bench/whole-program/measure.sh, or the release build's target
# whole-program-smoke for a short run).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test

jobs=$(nproc)

cmake --preset release
cmake --build --preset release -j "$jobs"

# The sanitizer and fuzzing builds take the processor only while the release
# tests leave it idle (the desktop cases mostly wait): at the lowest priority,
# beside them.
cmake --preset debug
cmake --preset fuzz
mkdir -p build
# The bounded fuzzing run too: it measures nothing and waits for nothing.
(
    nice -n 19 cmake --build --preset debug -j "$jobs" &&
        nice -n 19 cmake --build --preset fuzz -j "$jobs" --target vellidor_fuzz_alarm_file &&
        nice -n 19 ctest --preset fuzz
) >build/background-builds.log 2>&1 &
background=$!
trap 'pkill -TERM -P "$background" 2>/dev/null; kill "$background" 2>/dev/null || true' EXIT

ctest --preset release -j "$jobs"

if ! wait "$background"; then
    tail -n 40 build/background-builds.log >&2
    echo "test.sh: the sanitizer build, or the fuzzing build or run, failed (log: build/background-builds.log)" >&2
    exit 1
fi
trap - EXIT
grep -E 'tests passed|tests failed' build/background-builds.log || true
ctest --preset debug -j "$jobs" -LE 'desktop|reliability|package'
