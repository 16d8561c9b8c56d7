#!/usr/bin/env bash
# The entry menu, opened with a right click or the menu key and worked with
# the keyboard, sets one entry to 工作日, one to ring once on a Saturday, and
# pauses a third; time.dat takes the new forms and the list says them in
# words. Through the faked days: the workday entry is silent on Saturday and
# rings on Monday, the dated one rings once, the paused one never.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin repeats

# Alarms received (not the list of missed ones), their bodies a line each.
alarms() {
    dunst_received | awk -F'\t' '$3 == "信息提示" { print $4 }'
}
alarm_count_is() {
    [[ "$(alarms | grep -c .)" == "$1" ]]
}
silence() {
    dunstctl close-all
    click_control "push button" 知道了
}
# Sets the clock two seconds before a moment and waits for its second.
at() {
    clock_set "$1"
    sleep 4
}

dir=$(app_install app)
printf '06:30:00=起床\r\n09:00:00=单次\r\n10:00:00=暂停的\r\n11:00:00=每天\r\n' >"$dir/time.dat"
# Tuesday.
clock_set "2026-12-15 07:00:00"
app_start "$dir"

# 重复 > 工作日 with a right click on the entry.
click_control "list item" 06:30:00=起床 3
desktop_wait_for 5 popup_open || fail "a right click on the entry opened no menu"
# 编辑 and 删除 come first.
xdotool key --delay 80 Down Down Down Right Down Return
desktop_wait_for 10 list_holds "06:30:00 工作日 起床" 09:00:00=单次 10:00:00=暂停的 11:00:00=每天 ||
    fail "工作日 left the list as: $(list_items | tr '\n' '|')"

# 暂停 with the menu key.
click_control "list item" 10:00:00=暂停的
xdotool key Menu
desktop_wait_for 5 popup_open || fail "the menu key opened no menu"
xdotool key --delay 80 Down Down Down Down Return
desktop_wait_for 10 list_holds "06:30:00 工作日 起床" 09:00:00=单次 "（已暂停）10:00:00 每天 暂停的" 11:00:00=每天 ||
    fail "暂停 left the list as: $(list_items | tr '\n' '|')"

# 仅一次… on Saturday, with Shift+F10 and the date typed in the dialog.
click_control "list item" 09:00:00=单次
xdotool key shift+F10
desktop_wait_for 5 popup_open || fail "Shift+F10 opened no menu"
xdotool key --delay 80 Down Down Down Right Down Down Down Down Return
desktop_wait_for 5 control_has_state "spin button" 日期 focused ||
    desktop_wait_for 5 control_has_state "text" 日期 showing || fail "仅一次… asked for no date: $(a11y dump)"
xdotool key ctrl+a
xdotool type --delay 40 2026-12-19
xdotool key Return
want_list=("06:30:00 工作日 起床" "12月19日 09:00:00 单次" "（已暂停）10:00:00 每天 暂停的" 11:00:00=每天)
desktop_wait_for 10 list_holds "${want_list[@]}" || fail "仅一次… left the list as: $(list_items | tr '\n' '|')"
[[ "$(dat_entries "$dir/time.dat" | tr '\n' '|')" == "06:30:00/12345=起床|09:00:00/2026-12-19=单次|#10:00:00=暂停的|11:00:00=每天|" ]] ||
    fail "time.dat holds $(dat_entries "$dir/time.dat" | tr '\n' '|')"
note "set: $(list_items | tr '\n' '|')"

at "2026-12-19 06:29:58" # Saturday
alarm_count_is 0 || fail "on Saturday: $(alarms | tr '\n' '|')"
at "2026-12-19 08:59:58"
desktop_wait_for 4 alarm_count_is 1 || fail "the dated entry did not ring on its day: $(alarms | tr '\n' '|')"
[[ "$(alarms | tail -n 1)" == 通知内容单次 ]] || fail "rang: $(alarms | tr '\n' '|')"
silence
desktop_wait_for 5 list_holds "06:30:00 工作日 起床" "（已过）12月19日 09:00:00 单次" "（已暂停）10:00:00 每天 暂停的" 11:00:00=每天 ||
    fail "the dated entry is not shown as past: $(list_items | tr '\n' '|')"
at "2026-12-19 09:59:58"
alarm_count_is 1 || fail "the paused entry rang: $(alarms | tr '\n' '|')"
at "2026-12-21 06:29:58" # Monday
desktop_wait_for 4 alarm_count_is 2 || fail "the workday entry did not ring on Monday: $(alarms | tr '\n' '|')"
[[ "$(alarms | tail -n 1)" == 通知内容起床 ]] || fail "rang: $(alarms | tr '\n' '|')"
silence
at "2026-12-26 08:59:58" # the next Saturday
alarm_count_is 2 || fail "the dated entry rang again: $(alarms | tr '\n' '|')"
note "ok"
