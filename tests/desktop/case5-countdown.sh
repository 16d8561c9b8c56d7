#!/usr/bin/env bash
# A countdown of 0, 0, 3 typed into the spin edits and started with Enter rings
# about three seconds later; a click on the button silences it.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin countdown

app_start_fresh

click_control "page tab" 倒计时闹铃
type_into "spin button" 倒计时小时 0
type_into "spin button" 倒计时分钟 0
type_into "spin button" 倒计时秒 3

# Record the sink from before Enter until well after the expected ring.
record="$CASE_DIR/countdown.wav"
PULSE_LATENCY_MSEC=20 sox -q -t pulseaudio "$DESKTOP_SINK.monitor" -c 1 -r 8000 "$record" trim 0 7.5 &
recorder=$!
recording() { [[ "$(pactl list short source-outputs | grep -c .)" -ge 2 ]]; }
desktop_wait_for 10 recording || fail "the recorder did not start"
recording_since=$(now)
xdotool key Return
pressed=$(elapsed_since "$recording_since")
wait "$recorder" || fail "the recording failed"

# The first 50 ms window that is loud, in seconds after Enter.
onset=$(sox "$record" -t dat - | awk -v pressed="$pressed" -v loud="$LOUD_RMS" '
    /^;/ { next }
    { t = $1; w = int(t / 0.05); sum[w] += $2 * $2; n[w]++; if (w > last) last = w }
    END {
        for (w = 0; w <= last; w++)
            if (n[w] && sqrt(sum[w] / n[w]) >= loud) { printf "%.2f", w * 0.05 - pressed; exit }
        print "none"
    }')
note "the ring began ${onset} s after Enter"
[[ "$onset" != none ]] || fail "no ring within $(awk -v p="$pressed" 'BEGIN { print 7.5 - p }') s after Enter"
ge "$onset" 2.5 || fail "the ring began ${onset} s after Enter, before 2.5 s"
le "$onset" 4.5 || fail "the ring began ${onset} s after Enter, after 4.5 s"

expect_loud 0.5 "the ring before the button is clicked"
click_control "push button" "结束|开始"
desktop_wait_for 10 sink_silent_now || fail "a click on the button did not silence the ring"
expect_silent 1 "the sink after the click on the button"
note "ok"
