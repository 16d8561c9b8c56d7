#!/usr/bin/env bash
# However a ring is answered, the notification of what rang goes with it, and
# its snooze with it: 知道了 in the window, 知道了 in the tray menu, and the
# countdown's 结束.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin answer-closes-notices

app_start_fresh '07:30:00=开会\r\n07:31:00=吃药\r\n'

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 displayed_is 1 || fail "no notification for the alarm at 07:30:00"
expect_loud 1 "the first alarm"
click_control "push button" 知道了
desktop_wait_for 10 sink_silent_now || fail "知道了 did not silence the ring"
desktop_wait_for 5 displayed_is 0 || fail "the notification stays after 知道了: $(dunst_displayed) shown"
note "知道了 in the window took the notification away"

clock_set "2026-12-15 07:30:58"
desktop_wait_for 15 displayed_is 1 || fail "no notification for the alarm at 07:31:00"
tray_menu_pick 知道了
desktop_wait_for 10 sink_silent_now || fail "the tray's 知道了 did not silence the ring"
desktop_wait_for 5 displayed_is 0 || fail "the notification stays after the tray's 知道了"
note "知道了 in the tray took the notification away"

click_control "page tab" 倒计时闹铃
type_into "spin button" 倒计时小时 0
type_into "spin button" 倒计时分钟 0
type_into "spin button" 倒计时秒 2
click_control "push button" 开始
desktop_wait_for 15 displayed_is 1 || fail "no notification at the countdown's end"
click_control "push button" 结束
desktop_wait_for 10 sink_silent_now || fail "结束 did not silence the ring"
desktop_wait_for 5 displayed_is 0 || fail "the countdown's notification stays after 结束"
note "ok"
