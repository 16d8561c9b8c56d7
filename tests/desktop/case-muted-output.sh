#!/usr/bin/env bash
# An alarm on a muted output, and on one at 5%, is heard all the same (静音时
# 也响铃 is on by default): the output is unmuted or raised for the ring, the
# alarm's notification says so, and after 知道了 the output is as it was,
# each channel's volume included. Killed while it rings, the program leaves
# the output raised until it is started again, which puts it back.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin muted-output

state="$HOME/.local/state/Vellidor/raised-output.json"

# "yes 3277 2949": mute, then the raw volume of each channel.
sink_state() {
    local mute
    mute=$(pactl get-sink-mute "$DESKTOP_SINK" | awk '{ print $2 }')
    echo "$mute $(pactl get-sink-volume "$DESKTOP_SINK" | head -n 1 | grep -o '[0-9]\+ /' | tr -d ' /' | xargs)"
}
sink_is() { [[ "$(sink_state)" == "$1" ]]; }
sink_set() {
    pactl set-sink-mute "$DESKTOP_SINK" "$1" || fail "could not mute or unmute the sink"
    pactl set-sink-volume "$DESKTOP_SINK" "${@:2}" || fail "could not set the sink's volume"
}
told() { notifies | grep -qF "$1"; }

# Rings the alarm due at $1, checks it is heard and notified with note $2,
# and answers it with 知道了 in the window: the sink is then back at $3.
ring_and_answer() {
    local due=$1 said=$2 before=$3
    clock_set "2026-12-15 $due"
    desktop_wait_for 15 told "（$said）" || fail "no notification says '$said': $(notifies)"
    desktop_wait_for 10 sink_loud_now || fail "the ring is not heard: RMS $(sink_rms 0.3), sink $(sink_state)"
    expect_loud 1 "the ring on the quiet output"
    [[ -f "$state" ]] || fail "the output was raised with nothing in $state to put it back from"
    click_control "push button" 知道了
    desktop_wait_for 10 sink_silent_now || fail "知道了 did not silence the ring"
    desktop_wait_for 10 sink_is "$before" || fail "the sink is '$(sink_state)' after the ring, not '$before'"
    desktop_wait_for 5 test ! -e "$state" || fail "$state stays after the output was put back"
}

notification_server_start answering
dir=$(app_install app)
printf '07:30:00=开会\r\n07:31:00=吃药\r\n07:32:00=出门\r\n' >"$dir/time.dat"
app_start "$dir"

sink_set 1 65536 65536
ring_and_answer 07:29:58 "系统声音已静音，已为响铃临时打开" "yes 65536 65536"
note "muted: heard, told, muted again after 知道了"

sink_set 0 3277 2949
ring_and_answer 07:30:58 "系统音量只有5%，已为响铃临时调高" "no 3277 2949"
note "at 5%: heard, told, back to 5% after 知道了"

sink_set 1 3277 2949
clock_set "2026-12-15 07:31:58"
desktop_wait_for 15 told "（系统声音已静音，已为响铃临时打开）" ||
    fail "no notification for the third alarm: $(notifies)"
desktop_wait_for 10 sink_loud_now || fail "the third ring is not heard"
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null
APP_PID=
desktop_wait_for 10 no_sink_inputs || fail "the killed program's stream stays"
sleep 1
sink_is "no 65536 65536" || fail "with the program killed the sink is '$(sink_state)', not left raised"
[[ -f "$state" ]] || fail "the killed program left nothing in $state"

# Started again at a quiet time, with nothing due.
clock_set "$QUIET_TIME"
app_start "$dir"
desktop_wait_for 10 sink_is "yes 3277 2949" || fail "started again, the program left the sink '$(sink_state)'"
desktop_wait_for 5 test ! -e "$state" || fail "$state stays after the output was put back at start"
note "ok"
