#!/usr/bin/env bash
# The window's frame as designed: the window manager is asked for a title
# bar and a minimise button but no window menu, and the page tabs are drawn
# as a row of buttons, the current page's pressed in. A click on another
# tab presses that one in and lets the first one out.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin frame

app_start_fresh

# flags, functions, decorations, input mode, status
read -r -a hints <<<"$(xprop -id "$MAIN_WIN" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')"
((${#hints[@]} == 5)) || fail "no Motif hints on the window: $(xprop -id "$MAIN_WIN" _MOTIF_WM_HINTS)"
note "Motif hints: ${hints[*]}"
((hints[0] & 0x2)) || fail "the hints leave the decorations to the window manager"
((hints[2] & 0x10)) && fail "the window asks for a window menu (decorations ${hints[2]})"
((hints[2] & 0x08)) || fail "the window asks for no title bar (decorations ${hints[2]})"
((hints[2] & 0x20)) || fail "the window asks for no minimise button (decorations ${hints[2]})"
((hints[0] & 0x1 && hints[1] & 0x08)) || fail "the window cannot be minimised (functions ${hints[1]})"

read -r win_x win_y < <(xwininfo -id "$MAIN_WIN" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
# How light the inside of a tab is, 0 to 1, on a screenshot of the window:
# a strip along its top, left of its caption.
tab_lightness() {
    local x y w h
    read -r x y w h <<<"$(control_extents "page tab" "$2")" || fail "no page tab '$2'"
    convert "$1" -crop "4x4+$((x - win_x + 4))+$((y - win_y + 5))" -colorspace Gray \
        -format '%[fx:mean]' info:
}
# The current page's tab is darker than every other: pressed in.
pressed_in() {
    local shot=$CASE_DIR/$2.png current tab
    screenshot "$shot"
    current=$(tab_lightness "$shot" "$1")
    for tab in Vellidor 倒计时闹铃 关于 设置; do
        [[ "$tab" == "$1" ]] && continue
        awk -v c="$current" -v o="$(tab_lightness "$shot" "$tab")" 'BEGIN { exit !(c + 0.02 < o) }' ||
            fail "the tab of the current page '$1' (lightness $current) is not pressed in beside '$tab' ($(tab_lightness "$shot" "$tab")), see $shot"
    done
    note "'$1' pressed in ($current)"
}
pressed_in Vellidor window
click_control "page tab" 关于
pressed_in 关于 about
note "ok"
