#!/usr/bin/env bash
# 试听 with a long sound of the user's: it becomes 停止 while the sound
# plays, and 停止 silences it; so does leaving 设置 for another page, or
# hiding the window with 托盘. An alarm cuts a preview short (试听 again),
# and 停止 pressed during an alarm leaves the alarm ringing.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin preview

dir=$(app_install app)
tone="$dir/长铃声.wav"
sox -q -n -r 48000 -c 2 -b 16 "$tone" synth 60 sine 440 vol 0.3 || fail "sox could not write $tone"
printf 'ring=%s\n' "$tone" >"$dir/vellidor.ini"
printf '07:30:00=开会\r\n' >"$dir/time.dat"
clock_set "2026-12-15 07:00:00"
app_start "$dir"
click_control "page tab" 设置

# Presses 试听 and hears the sound, with 停止 in its place.
preview() {
    click_control "push button" 试听
    desktop_wait_for 10 sink_loud_now || fail "试听 plays nothing: RMS $(sink_rms 0.3)"
    desktop_wait_for 5 control_has_state "push button" 停止 showing ||
        fail "试听 did not become 停止 while the sound plays"
}

preview
click_control "push button" 停止
desktop_wait_for 5 sink_silent_now || fail "停止 did not silence the preview"
desktop_wait_for 5 control_has_state "push button" 试听 showing || fail "停止 did not become 试听 again"
note "停止 stops it"

preview
click_control "page tab" Vellidor
desktop_wait_for 5 sink_silent_now || fail "the preview plays on after 设置 was left"
click_control "page tab" 设置
control_has_state "push button" 试听 showing || fail "设置 shows no 试听 when opened again"
note "another page stops it"

preview
click_control "push button" 托盘
desktop_wait_for 10 main_window_unmapped || fail "\"托盘\" left the window mapped"
desktop_wait_for 5 sink_silent_now || fail "the preview plays on in the hidden window"
tray_double_click
desktop_wait_for 10 main_window_mapped || fail "the tray icon did not bring the window back"
control_has_state "push button" 试听 showing || fail "设置 shows no 试听 after the window came back"
note "hiding the window stops it"

preview
clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 displayed_is 1 || fail "no notification for the alarm"
desktop_wait_for 5 control_has_state "push button" 试听 showing || fail "the alarm left 停止 on the button"
click_control "push button" 试听
desktop_wait_for 5 control_has_state "push button" 停止 showing || fail "试听 did not become 停止"
click_control "push button" 停止
sleep 1 # the stop has reached the sound server by now
expect_loud 1 "the alarm, after 停止 during it"
dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "activating the notification did not silence the ring"
note "ok"
