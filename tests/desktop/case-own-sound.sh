#!/usr/bin/env bash
# The ring set to a sound file of the user's: vellidor.ini beside the list
# names a WAV file (a quieter tone than the built-in ring) under a Chinese
# name, and the alarm rings at the tone's level. With the file removed, the
# next alarm still rings, at the built-in ring's level, and the program says
# on standard error which sound it could not play.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin own-sound

dir=$(app_install app)
tone="$dir/小声的铃.wav"
sox -q -n -r 48000 -c 2 -b 16 "$tone" synth 6 sine 440 vol 0.04 || fail "sox could not write $tone"
rms_of() { sox "$1" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'; }
tone_rms=$(rms_of "$tone")
builtin_rms=$(rms_of "$RING_CLIP")
# What the sink plays is one or the other: within a third of its own level.
near() { ge "$1" "$(awk -v r="$2" 'BEGIN { print r * 0.67 }')" && le "$1" "$(awk -v r="$2" 'BEGIN { print r * 1.33 }')"; }
near "$builtin_rms" "$tone_rms" && fail "the tone ($tone_rms) is as loud as the built-in ring ($builtin_rms)"
note "tone RMS $tone_rms, built-in ring RMS $builtin_rms"

printf 'ring=%s\n' "$tone" >"$dir/vellidor.ini"
printf '07:30:00=自己的铃声\r\n07:40:00=文件没了\r\n' >"$dir/time.dat"
app_start "$dir"

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 displayed_is 1 || fail "no notification for the first alarm"
desktop_wait_for 10 sink_loud_now || fail "the first alarm is not heard: RMS $(sink_rms 0.3)"
rms=$(sink_rms 1)
note "first alarm: RMS $rms"
near "$rms" "$tone_rms" || fail "the ring plays at RMS $rms, not the chosen tone's $tone_rms"
dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "activating the notification did not silence the ring"
desktop_wait_for 10 no_sink_inputs || fail "a stream stays on the sink after the stop"

# Removed before the next ring is readied (as the window does shortly before
# an alarm), so the ring finds it gone.
rm -f "$tone"
clock_set "2026-12-15 07:39:58"
two_received() { [[ "$(dunst_received | grep -c .)" -ge 2 ]]; }
desktop_wait_for 15 two_received || fail "no notification for the second alarm: $(dunst_received)"
desktop_wait_for 10 sink_loud_now || fail "with its file removed the alarm is silent"
rms=$(sink_rms 1)
note "second alarm, file removed: RMS $rms"
near "$rms" "$builtin_rms" || fail "the ring plays at RMS $rms, not the built-in ring's $builtin_rms"
[[ "$(sink_inputs)" == 1 ]] || fail "the ring plays on $(sink_inputs) streams, want one"
grep -q '小声的铃.wav' "$CASE_DIR/app-app.log" || fail "nothing said of the sound that is gone: $(cat "$CASE_DIR/app-app.log")"
dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "activating the notification did not silence the ring"
note "ok"
