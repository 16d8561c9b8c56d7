#!/usr/bin/env bash
# With no tray host at all, "托盘" cannot put the window in a tray: it stays
# reachable, mapped or minimized, never withdrawn. (Without a window manager
# nobody acts on a request to minimize, so the window stays mapped.)
# shellcheck source=lib.sh
DESKTOP_TRAY=none
source "$(dirname "$0")/lib.sh"
case_begin no-tray

app_start_fresh

click_control "push button" 托盘
sleep 1 # a withdrawal would be done by now
window_reachable "$MAIN_WIN" || fail "\"托盘\" with no tray withdrew the window: $(xprop -id "$MAIN_WIN" WM_STATE)"
app_running || fail "the program ended"
note "ok"
