#!/usr/bin/env bash
# Installs what is missing, builds a release of Vellidor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vellidor
exec build/release/app/vellidor "$@"
