#!/usr/bin/env bash
# Runs a command against a sound server of its own: a PulseAudio daemon whose
# only sink is a null sink, on a socket in a fresh runtime folder. The server
# is stopped (by its process id) when the command ends.
set -euo pipefail

runtime=$(mktemp -d)
server=
cleanup() {
    if [[ -n "$server" ]]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$runtime HOME=$runtime
# The desktop tests' sound server; root only earns a warning, as this daemon
# is ours alone, not a system-wide one.
pulseaudio -n -F "$(dirname "$0")/../desktop/pulse.pa" --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --log-target=stderr --log-level=error &
server=$!

export PULSE_SERVER=unix:$runtime/pulse/native
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$server" 2>/dev/null || { echo "the sound server did not start" >&2; exit 1; }
    sleep 0.05
done
pactl info >/dev/null

"$@"
