#!/usr/bin/env bash
# Installs what is missing and runs every test: the release build (unit,
# window, platform, reliability, whole-desktop and install tests, and the
# Debian package: built, linted, and as root installed, run and purged), the
# unit, window and platform tests again from the sanitizer build, and a
# bounded fuzzing run of the alarm file reader. The whole-program figures are taken on demand
# (bench/whole-program/measure.sh, or the release build's target
# whole-program-smoke for a short run).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test

jobs=$(nproc)

cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs" -LE 'desktop|reliability|package'

cmake --preset fuzz
# The fuzzing target alone: the program and its tests are built above.
cmake --build --preset fuzz -j "$jobs" --target vellidor_fuzz_alarm_file
ctest --preset fuzz
