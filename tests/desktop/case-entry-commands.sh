#!/usr/bin/env bash
# What a new user looks for beside 添加 and in an entry's menu: the repeat of
# the entry being added (重复 > 工作日), 删除 in the menu and on the Delete key,
# and 撤销 (Ctrl+Z and the menu) bringing the entry back where it was.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin entry-commands

dir=$(app_install app)
printf '06:00:00=a\r\n12:00:00=b\r\n' >"$dir/time.dat"
clock_set "2026-12-15 07:00:00"
app_start "$dir"

# A workday alarm, added as it is meant to ring.
click_control "combo box" 重复
desktop_wait_for 5 popup_open || fail "a click on 重复 opened no list"
xdotool key --delay 80 Down Return
repeat_is() { [[ "$(control_text "combo box" 重复)" == "$1" ]]; }
desktop_wait_for 5 repeat_is 工作日 ||
    fail "重复 shows '$(control_text "combo box" 重复)'"
type_into text 小时 07
type_into text 分钟 30
type_into text 秒 00
type_into text 提示内容 起床
click_control "push button" 添加
desktop_wait_for 10 list_holds 06:00:00=a 12:00:00=b "07:30:00 工作日 起床" ||
    fail "添加 with 工作日 left the list as: $(list_items | tr '\n' '|')"

# 删除 from the menu, then 撤销删除 from the menu of another entry.
click_control "list item" 12:00:00=b 3
desktop_wait_for 5 popup_open || fail "a right click on the entry opened no menu"
xdotool key --delay 80 Down Down Return
desktop_wait_for 10 list_holds 06:00:00=a "07:30:00 工作日 起床" ||
    fail "删除 in the menu left the list as: $(list_items | tr '\n' '|')"
click_control "list item" 06:00:00=a 3
desktop_wait_for 5 popup_open || fail "a right click on the entry opened no menu"
xdotool key --delay 80 Up Return
desktop_wait_for 10 list_holds 06:00:00=a 12:00:00=b "07:30:00 工作日 起床" ||
    fail "撤销删除 left the list as: $(list_items | tr '\n' '|')"
[[ "$(dat_entries "$dir/time.dat" | tr '\n' '|')" == "06:00:00=a|12:00:00=b|07:30:00/12345=起床|" ]] ||
    fail "the entry did not come back where it was: $(dat_entries "$dir/time.dat" | tr '\n' '|')"

# The Delete key, then Ctrl+Z.
click_control "list item" 06:00:00=a
xdotool key Delete
desktop_wait_for 10 list_holds 12:00:00=b "07:30:00 工作日 起床" ||
    fail "Delete left the list as: $(list_items | tr '\n' '|')"
xdotool key ctrl+z
desktop_wait_for 10 list_holds 06:00:00=a 12:00:00=b "07:30:00 工作日 起床" ||
    fail "Ctrl+Z left the list as: $(list_items | tr '\n' '|')"
[[ "$(dat_entries "$dir/time.dat" | head -n 1)" == 06:00:00=a ]] ||
    fail "Ctrl+Z put the entry back elsewhere: $(dat_entries "$dir/time.dat" | tr '\n' '|')"
screenshot "$DESKTOP_WORK/entry-commands.png"
note "ok"
