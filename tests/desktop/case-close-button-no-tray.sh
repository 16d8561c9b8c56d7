#!/usr/bin/env bash
# With no tray to hold it, the window manager's close button minimizes the
# window: it stays reachable, the program goes on, and the notification says
# how to end it. 退出 in the window still ends it, with status 0.
# shellcheck source=lib.sh
DESKTOP_TRAY=none
source "$(dirname "$0")/lib.sh"
case_begin close-button-no-tray

app_start_fresh
wm_start
desktop_wait_for 10 window_framed "$MAIN_WIN" || fail "openbox did not frame the window"

wm_click_close "$MAIN_WIN"
desktop_wait_for 10 eval 'xprop -id "$MAIN_WIN" WM_STATE | grep -q Iconic' ||
    fail "the close button did not minimize the window: $(xprop -id "$MAIN_WIN" WM_STATE)"
sleep 0.5
app_running || fail "the close button ended the program"
desktop_wait_for 10 eval 'dunst_received | grep 仍在运行 | grep -q 最小化' ||
    fail "no notification said the window was minimized: $(dunst_received)"

xdotool windowactivate --sync "$MAIN_WIN"
desktop_wait_for 10 window_viewable "$MAIN_WIN" || fail "the minimized window did not come back"
click_control "push button" 退出
desktop_wait_for 15 desktop__gone "$APP_PID" || fail "\"退出\" did not end the program"
wait "$APP_PID"
status=$?
APP_PID=
((status == 0)) || fail "the program ended with status $status"
note "ok"
