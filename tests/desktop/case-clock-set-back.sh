#!/usr/bin/env bash
# A clock set back lives its seconds again. Started at 07:40 with a daily
# 07:30 entry that had not rung, the clock put back to 07:29:55 rings it at
# 07:30:00; put back over it once more, it does not ring again; an entry
# added through the window for a second lived again rings.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin clock-set-back

alarms() { dunst_received | cut -f4 | grep -c "^通知内容$1\$"; }
clock_set "2026-12-15 07:40:00"
app_start_fresh '07:30:00=早会\r\n'

clock_set "2026-12-15 07:29:55"
desktop_wait_for 15 eval '[[ "$(alarms 早会)" == 1 ]]' ||
    fail "07:30:00 did not ring after the clock was set back to 07:29:55: $(dunst_received)"
expect_loud 0.5 "the ring after the clock was set back"
click_control "push button" 知道了
desktop_wait_for 10 sink_silent_now || fail "知道了 did not silence the ring"

clock_set "2026-12-15 07:29:45"
type_into text 小时 07
type_into text 分钟 30
type_into text 秒 05
type_into text 提示内容 again
click_control "push button" 添加
desktop_wait_for 30 eval '[[ "$(alarms again)" == 1 ]]' ||
    fail "the entry added for 07:30:05 after the clock went back did not ring: $(dunst_received)"
[[ "$(alarms 早会)" == 1 ]] || fail "07:30:00 rang again when the clock came round to it again"
note "ok"
