#!/usr/bin/env bash
# At a scale factor of two the 1280x800 screen holds 640x400 of the window's
# pixels, and the design is 508 high. The window fits the screen: the pages
# scroll, and the row of 更新, 退出 and 托盘 with the status bar below them
# stays in sight. The list's last entry is scrolled into view with the wheel
# and picked; each button works with a real click.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin scaled-screen

APP_ENV=(QT_SCALE_FACTOR=2)
list=""
for hour in 08 09 10 11 12 13 14 15 16 17 18 19 20 21; do
    list+="$hour:00:00=事$hour\r\n"
done
app_start_fresh "$list"
note "the tree's pixels are $A11Y_SCALE screen pixels"
screenshot "$CASE_DIR/window.png"

read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
read -r win_x win_y win_w win_h < <(xwininfo -id "$MAIN_WIN" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
((win_x >= 0 && win_y >= 0 && win_x + win_w <= screen_w && win_y + win_h <= screen_h)) ||
    fail "the window lies at ${win_w}x${win_h}+${win_x}+${win_y}, not within the ${screen_w}x${screen_h} screen"

# Inside the window and on the screen, where the mouse reaches it.
within_window() {
    local x y w h
    read -r x y w h <<<"$(control_extents "$1" "$2")" || return 1
    ((w > 0 && h > 0 && x >= win_x && y >= win_y && x + w <= win_x + win_w && y + h <= win_y + win_h))
}
for button in 更新 退出 托盘; do
    within_window "push button" "$button" ||
        fail "the push button '$button' lies at $(control_extents "push button" "$button"), outside the window at ${win_w}x${win_h}+${win_x}+${win_y}"
done

# The list runs past the bottom of the part of the page in sight.
last=21:00:00=事21
in_view() {
    local px py pw ph x y w h
    read -r px py pw ph <<<"$(control_extents filler 页面)" || return 1
    read -r x y w h <<<"$(control_extents "$1" "$2")" || return 1
    ((y >= py && y + h <= py + ph))
}
control_extents filler 页面 >/dev/null || fail "the pages do not scroll: $(a11y dump)"
in_view list 提醒列表 && fail "the list is in view whole before any scroll: $(control_extents list 提醒列表)"
read -r x y w h <<<"$(control_extents "scroll bar" 上下滚动)" || fail "no scroll bar beside the pages"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click --repeat 10 --delay 30 5
park_mouse
desktop_wait_for 5 in_view list 提醒列表 || fail "the wheel did not bring the list into view: $(control_extents list 提醒列表)"
# The list scrolls its own entries.
read -r x y w h <<<"$(control_extents list 提醒列表)"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click --repeat 10 --delay 30 5
park_mouse
desktop_wait_for 5 in_view "list item" "$last" || fail "the last entry is not in view: $(control_extents "list item" "$last")"
click_control "list item" "$last"
screenshot "$CASE_DIR/window-scrolled.png"
note "scrolled: the list's last entry picked"

click_control "push button" 更新
desktop_wait_for 15 xdg_open_count_is 1 || fail "\"更新\" opened nothing"
click_control "push button" 托盘
desktop_wait_for 10 main_window_unmapped || fail "\"托盘\" left the window mapped"
tray_double_click
desktop_wait_for 10 main_window_mapped || fail "the tray icon did not bring the window back"
click_control "push button" 退出
desktop_wait_for 10 desktop__gone "$APP_PID" || fail "\"退出\" left the program running"
note "ok"
