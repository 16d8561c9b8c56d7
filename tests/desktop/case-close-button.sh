#!/usr/bin/env bash
# Under a window manager that draws a close button, closing the window puts
# it away as 托盘 does, into the tray: the program goes on, says so once in a
# notification, and the alarm rings. Alt+F4 does the same; 退出 in the tray
# menu still ends the program, with status 0.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin close-button

app_start_fresh '07:30:00=开会\r\n'
wm_start
desktop_wait_for 10 window_framed "$MAIN_WIN" || fail "openbox did not frame the window"

wm_click_close "$MAIN_WIN"
desktop_wait_for 10 eval '! window_viewable "$MAIN_WIN"' ||
    fail "the close button left the window on screen"
sleep 0.5 # an exit would be done by now
app_running || fail "the close button ended the program"
tray_icon_embedded || fail "the tray icon went with the window"
desktop_wait_for 10 eval '[[ "$(dunst_received | cut -f3 | grep -c 仍在运行)" == 1 ]]' ||
    fail "no notification said the program runs on: $(dunst_received)"
note "closed into the tray: $(dunst_received | grep 仍在运行 | cut -f4)"

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 eval '[[ "$(dunst_received | cut -f3 | grep -c 信息提示)" == 1 ]]' ||
    fail "no alarm after the window was closed"
expect_loud 1 "the ring after the window was closed"

tray_double_click
desktop_wait_for 10 window_viewable "$MAIN_WIN" || fail "the tray icon did not bring the window back"
wm_alt_f4 "$MAIN_WIN"
desktop_wait_for 10 eval '! window_viewable "$MAIN_WIN"' || fail "Alt+F4 left the window on screen"
sleep 0.5
app_running || fail "Alt+F4 ended the program"
[[ "$(dunst_received | cut -f3 | grep -c 仍在运行)" == 1 ]] ||
    fail "the notification that the program runs on came more than once"

tray_menu_pick 知道了
tray_menu_pick 退出
desktop_wait_for 15 desktop__gone "$APP_PID" || fail "\"退出\" in the tray menu did not end the program"
wait "$APP_PID"
status=$?
APP_PID=
((status == 0)) || fail "the program ended with status $status"
note "ok"
