#!/usr/bin/env bash
# On the countdown page Enter presses the focused button (or page tab), not
# the countdown's "开始"; Enter in a spin box still starts the countdown.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin enter-on-buttons

app_start_fresh

click_control "page tab" 倒计时闹铃
type_into "spin button" 倒计时秒 1

# A started countdown of one second would ring within this time.
expect_no_countdown() {
    expect_silent 2.5 "the sink after Enter on $1 (the countdown started)"
}

# Tabs from the seconds spin box until the control has the focus.
tab_to() {
    local i
    click_control "spin button" 倒计时秒
    for ((i = 0; i < 12; i++)); do
        focused_is "$1" "$2" && return 0
        xdotool key Tab
    done
    fail "Tab never reached the $1 '$2' (the focus is on '$(focused_control)')"
}

tab_to "page tab" 倒计时闹铃
xdotool key Return
expect_no_countdown "the page tab"
control_has_state "page tab" 倒计时闹铃 focused || fail "Enter on the page tab left the countdown page"

tab_to "push button" 更新
xdotool key Return
desktop_wait_for 10 xdg_open_count_is 1 || fail "Enter on \"更新\" opened nothing"
expect_no_countdown "\"更新\""

tab_to "push button" 托盘
xdotool key Return
desktop_wait_for 10 main_window_unmapped || fail "Enter on \"托盘\" left the window mapped"
expect_no_countdown "\"托盘\""
tray_double_click
desktop_wait_for 10 main_window_mapped || fail "a double-click on the tray icon did not bring the window back"

click_control "spin button" 倒计时秒
xdotool key Return
desktop_wait_for 5 sink_loud_now || fail "Enter in the spin box did not start a countdown that rings"
note "ok"
