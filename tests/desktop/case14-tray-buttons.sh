#!/usr/bin/env bash
# A double-click on the XEmbed tray icon with the middle, the left or the
# right button brings the hidden window back.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin tray-buttons

app_start_fresh

for button in 2:middle 1:left 3:right; do
    click_control "push button" 托盘
    desktop_wait_for 10 main_window_unmapped || fail "\"托盘\" left the window mapped"
    xdotool mousemove --window "$ICON_WIN" 8 8 click --repeat 2 --delay 80 "${button%%:*}"
    park_mouse
    desktop_wait_for 10 main_window_mapped ||
        fail "a ${button#*:}-button double-click on the tray icon did not bring the window back"
    # A menu the right button opened on the way must not stay in the way.
    popup_closed || xdotool key Escape
    desktop_wait_for 10 popup_closed || fail "a menu stays open after the ${button#*:}-button double-click"
    note "${button#*:} button: shown"
done
note "ok"
