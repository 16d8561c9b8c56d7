#!/usr/bin/env bash
# Installs what is missing and runs every test: the release build (unit,
# window, platform and whole-desktop tests), then the unit and window tests
# again from the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test

jobs=$(nproc)

cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs" -LE desktop
