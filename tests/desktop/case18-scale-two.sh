#!/usr/bin/env bash
# At a scale factor of two on the 1280x800 screen the window's top is on the
# screen, and the page tabs are within it. The fixed window is taller than
# the screen there (508 of 400 logical pixels), so its bottom row can only be
# on screen where the height allows it.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin scale-two

APP_ENV=(QT_SCALE_FACTOR=2)
app_start_fresh
note "the tree's pixels are $A11Y_SCALE screen pixels"

read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
top=$(xwininfo -id "$MAIN_WIN" | sed -n 's/^ *Absolute upper-left Y: *//p')
((top >= 0)) || fail "the window's top is at y=$top, above the screen"

controls=("page tab:Vellidor" "page tab:倒计时闹铃" "page tab:关于")
height=$(xwininfo -id "$MAIN_WIN" | sed -n 's/^ *Height: *//p')
if ((height <= screen_h)); then
    controls+=("push button:更新" "push button:退出" "push button:托盘")
else
    note "the window (${height} px high) is taller than the screen; its bottom row is not checked"
fi
for control in "${controls[@]}"; do
    read -r x y w h <<<"$(control_extents "${control%:*}" "${control##*:}")" ||
        fail "no ${control%:*} '${control##*:}'"
    ((x >= 0 && y >= 0 && x + w <= screen_w && y + h <= screen_h)) ||
        fail "the ${control%:*} '${control##*:}' lies at ${w}x${h}+${x}+${y}, not within the ${screen_w}x${screen_h} screen"
done
note "ok"
