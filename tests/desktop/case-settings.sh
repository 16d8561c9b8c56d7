#!/usr/bin/env bash
# On a desktop without a tray the 设置 page is the way to 开机启动 and to the
# ring's length: 响铃时长 set to 1分钟 with the mouse and the keyboard is kept
# beside the list, and an alarm's ring stops by itself a minute on, taking
# its notification (and its snooze) with it; 开机启动 writes the login entry
# and takes it away again.
# shellcheck source=lib.sh
DESKTOP_TRAY=none
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin settings

# The ring's minute is counted on the boot clock; the faked clock's jump
# stands for the minute passing.
APP_ENV=(FAKETIME_DONT_FAKE_MONOTONIC=0)
entry="$HOME/.config/autostart/Vellidor.desktop"

notification_server_start answering
dir=$(app_install app)
printf '07:30:00=开会\r\n' >"$dir/time.dat"
clock_set "2026-12-15 07:00:00"
app_start "$dir"

click_control "page tab" 设置
click_control "combo box" 响铃时长
desktop_wait_for 5 popup_open || fail "a click on 响铃时长 opened no list"
xdotool key --delay 80 Down Return
desktop_wait_for 10 grep -qx 'ring-limit-minutes=1' "$dir/vellidor.ini" ||
    fail "1分钟 was not kept beside the list: $(cat "$dir/vellidor.ini" 2>&1)"
[[ "$(control_text "combo box" 响铃时长)" == 1分钟 ]] ||
    fail "响铃时长 shows '$(control_text "combo box" 响铃时长)'"

click_control "check box" 开机启动
desktop_wait_for 10 test -f "$entry" || fail "开机启动 on the 设置 page wrote no $entry"
grep -q "^TryExec=$dir/vellidor\$" "$entry" || fail "the login entry does not name this copy: $(cat "$entry")"
desktop_wait_for 5 control_has_state "check box" 开机启动 checked || fail "开机启动 is not shown checked"
click_control "check box" 开机启动
desktop_wait_for 10 test ! -e "$entry" || fail "开机启动 again left $entry"
note "开机启动 from 设置: written and taken away"

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 notify_count_is 1 || fail "no notification by 15 s after 07:29:58: $(notifies)"
desktop_wait_for 10 sink_loud_now || fail "the alarm does not ring"
clock_set "2026-12-15 07:30:50"
sleep 2
expect_loud 1 "the ring before its minute is up"
clock_set "2026-12-15 07:31:01"
desktop_wait_for 6 sink_silent_now || fail "the ring did not stop a minute after it began"
desktop_wait_for 10 no_sink_inputs || fail "a stream stays on the sink after the ring's minute"
desktop_wait_for 5 eval '[[ "$(calls_of CloseNotification)" == 1 ]]' ||
    fail "the ring's minute left its notification: $(calls_of CloseNotification) closed"
notify_count_is 1 || fail "the alarm was notified again: $(notifies)"
note "the ring stopped by itself, and took its notification with it"
note "ok"
