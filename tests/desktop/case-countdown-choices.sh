#!/usr/bin/env bash
# The countdown's fields are named by their units, and a common length fills
# them: 5分钟 then 开始 counts down from five minutes, not six.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin countdown-choices

app_start_fresh

click_control "page tab" 倒计时闹铃
for unit in 时 分 秒; do
    control_extents label "$unit" >/dev/null || fail "no unit '$unit' over the countdown's fields: $(a11y dump)"
done
click_control "push button" 5分钟
click_control "push button" 开始
started() { [[ "$(control_text label 倒计时显示)" == 00:04:5* ]]; }
desktop_wait_for 5 started || fail "after 5分钟 and 开始 the countdown shows '$(control_text label 倒计时显示)'"
screenshot "$DESKTOP_WORK/countdown-choices.png"
click_control "push button" 停止
note "ok"
