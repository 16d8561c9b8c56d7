#!/usr/bin/env bash
# Synthesises the ring clip: a two-tone chime (ding, dong) struck twice.
# Every strike lasts exactly one second, starts at zero on a short fade-in and
# decays to zero, so the clip loops without a click. Needs sox.
set -euo pipefail
cd "$(dirname "$0")/.."

out=resources/ring/ring.wav
rate=22050
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# strike <file> <fundamental Hz>: a bell-like tone from a few inharmonic partials.
strike() {
    local file=$1 f=$2 parts=() i=0
    # ratio to the fundamental, loudness, time to fade out (higher ones die sooner)
    for partial in "1.0 1.0 4.0" "2.0 0.5 2.5" "2.76 0.35 1.5" "5.4 0.2 0.8"; do
        read -r ratio amp decay <<<"$partial"
        local freq
        freq=$(awk -v f="$f" -v r="$ratio" 'BEGIN { printf "%.3f", f * r }')
        sox -D -n -r "$rate" -c 1 -b 16 "$work/p$i.wav" \
            synth "$decay" sine "$freq" vol "$amp" fade l 0 "$decay" "$decay" pad 0 1
        parts+=("$work/p$i.wav")
        i=$((i + 1))
    done
    sox -D -m "${parts[@]}" "$work/mix.wav"
    # a soft attack from zero, and a tail that reaches zero at the strike's end
    sox -D "$work/mix.wav" "$file" trim 0 "${rate}s" fade q 0.004 "${rate}s" 0.2
}

strike "$work/ding.wav" 880
strike "$work/dong.wav" 659.255
sox -D "$work/ding.wav" "$work/dong.wav" "$work/ding.wav" "$work/dong.wav" \
    -r "$rate" -c 1 -b 16 -e signed-integer "$out" norm -3
soxi "$out"
