#!/usr/bin/env bash
# Hidden with the tray menu, the window stays hidden while an alarm rings and
# notifies; a double-click on the tray icon brings it back; "退出" in the tray
# menu ends the program while hidden and takes the icon away.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin tray

app_start_fresh '07:30:00=开会\r\n'

tray_menu_pick 显示 # while visible
main_window_mapped || fail "\"显示\" took the visible window away"

tray_menu_pick 隐藏
desktop_wait_for 10 main_window_unmapped || fail "\"隐藏\" left the window mapped"
note "hidden"

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 displayed_is 1 || fail "no notification while hidden"
expect_loud 1 "the ring while hidden"
main_window_unmapped || fail "the alarm brought the window back"
tray_icon_embedded || fail "the tray icon went away while hidden"

tray_double_click
desktop_wait_for 10 main_window_mapped || fail "a double-click on the tray icon did not bring the window back"
note "shown again"

tray_menu_pick 隐藏
desktop_wait_for 10 main_window_unmapped || fail "\"隐藏\" left the window mapped the second time"
tray_menu_pick 退出
desktop_wait_for 15 desktop__gone "$APP_PID" || fail "\"退出\" in the tray menu did not end the program"
wait "$APP_PID"
status=$?
APP_PID=
((status == 0)) || fail "the program ended with status $status"
desktop_wait_for 10 tray_icon_gone || fail "the tray icon stays after the program ended"
note "ok"
