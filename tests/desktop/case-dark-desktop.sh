#!/usr/bin/env bash
# A desktop in a dark scheme (GTK's dark preference in its settings.ini): the
# window stays light as designed until 设置 → 外观 → 跟随系统 is chosen, then
# it is dark, and the choice is kept beside the list for the next start;
# 浅色 makes it light again. Where the desktop portal tells the scheme, its
# word comes first, and the window follows it as it changes.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin dark-desktop

mkdir -p "$HOME/.config/gtk-3.0"
printf '[Settings]\ngtk-application-prefer-dark-theme=1\n' >"$HOME/.config/gtk-3.0/settings.ini"

# How light the window's own background is, 0 to 1: a pixel of a picture of
# the window just above its status bar, left of the buttons.
background() {
    local shot=$CASE_DIR/$1.png x y w h wx wy
    screenshot "$shot"
    read -r x y w h <<<"$(a11y extents "status bar" "")" || fail "no status bar"
    read -r wx wy < <(xwininfo -id "$MAIN_WIN" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
    convert "$shot" -colorspace Gray -format "%[fx:p{$((x - wx + 2)),$((y - wy - 3))}]" info:
}
is_dark() { le "$(background "$1")" 0.3; }
is_light() { ge "$(background "$1")" 0.85; }

dir=$(app_install app)
app_start "$dir"
is_light light || fail "the window is not light as designed on a dark desktop (background $(background light))"
note "light as designed: $(background light)"

click_control "page tab" 设置
click_control "combo box" 外观
desktop_wait_for 5 popup_open || fail "a click on 外观 opened no list"
xdotool key --delay 80 Down Return
desktop_wait_for 10 grep -qx 'appearance=system' "$dir/vellidor.ini" ||
    fail "跟随系统 was not kept beside the list: $(cat "$dir/vellidor.ini" 2>&1)"
desktop_wait_for 5 is_dark dark || fail "跟随系统 on a dark desktop left the window light (background $(background dark))"
note "跟随系统: dark ($(background dark))"

app_stop
app_start "$dir"
is_dark dark-at-start || fail "started with 跟随系统 on a dark desktop, the window is light"
click_control "page tab" 设置
click_control "combo box" 外观
desktop_wait_for 5 popup_open || fail "a click on 外观 opened no list"
xdotool key --delay 80 Up Return
desktop_wait_for 10 grep -qx 'appearance=light' "$dir/vellidor.ini" ||
    fail "浅色 was not kept beside the list: $(cat "$dir/vellidor.ini" 2>&1)"
desktop_wait_for 5 is_light light-again || fail "浅色 left the window dark (background $(background light-again))"
note "浅色: light again"

portal() {
    "$DESKTOP_PYTHON" "$DESKTOP_TESTS_DIR/portal-settings.py" "$@"
}
app_stop
printf 'appearance=system\n' >"$dir/vellidor.ini"
portal serve 2 >"$CASE_DIR/portal.log" 2>&1 &
CASE_PIDS+=($!)
desktop_wait_for 10 desktop__name_owned org.freedesktop.portal.Desktop ||
    fail "the portal did not start: $(cat "$CASE_DIR/portal.log")"
app_start "$dir"
is_light portal-light || fail "the portal says light, and the window is dark (background $(background portal-light))"
portal set 1
desktop_wait_for 5 is_dark portal-dark || fail "the window did not follow the portal to dark"
portal set 2
desktop_wait_for 5 is_light portal-light-again || fail "the window did not follow the portal back to light"
note "ok"
