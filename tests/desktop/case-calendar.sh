#!/usr/bin/env bash
# 仅一次… from 重复 beside 添加, under the C locale the cases run in: the
# date's calendar speaks Chinese as the rest of the window does, so it looks
# exactly as it does under zh_CN.UTF-8; the days before today are greyed
# beside the days after, and the keyboard cannot take one.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin calendar

dir=$(app_install app)
# Plain ASCII: a locale the C library lacks reads the list as ASCII.
printf '09:00:00=once\r\n' >"$dir/time.dat"
clock_set "2026-12-15 07:00:00" # a Tuesday

calendar_window() {
    local w
    for w in $(other_toplevels); do
        [[ "$(window_name "$w")" != 仅一次 ]] && echo "$w" && return 0
    done
    return 1
}

# Opens the calendar of 仅一次… and saves a picture of it in $1.
open_calendar() {
    local x y w h
    click_control "combo box" 重复
    desktop_wait_for 5 popup_open || fail "a click on 重复 opened no list"
    xdotool key --delay 80 Down Down Down Down Return
    desktop_wait_for 5 control_has_state "spin button" 日期 showing || fail "仅一次… asked for no date: $(a11y dump)"
    read -r x y w h <<<"$(control_extents "spin button" 日期)"
    # The arrow at its right end.
    xdotool mousemove $((x + w - 6)) $((y + h / 2)) click 1
    park_mouse
    desktop_wait_for 5 calendar_window || fail "the arrow of 日期 opened no calendar"
    sleep 0.5 # drawn by now
    import -window "$(calendar_window)" "$1" || fail "could not save the calendar to $1"
}

# Where the bands of rows with blue in them lie on the picture $1: the
# month's bar, then the chosen day. Prints the bar's last row and the x y
# width height of the chosen day's cell.
blue_bands() {
    convert "$1" -depth 8 txt:- | awk -F'[,:() ]+' '
        NR > 1 && $5 - $3 > 80 { x = $1; y = $2; seen[y] = 1
                                 if (!(y in left) || x < left[y]) left[y] = x
                                 if (x > right[y]) right[y] = x }
        END { band = 0; prev = -2
              for (y = 0; y <= 1000; y++) {
                  if (!(y in seen)) continue
                  if (y != prev + 1) band++
                  prev = y
                  if (band == 1) bar = y
                  if (band == 2) { if (!top) top = y; bottom = y; l = left[y]; r = right[y] } }
              if (top) print bar, l, top, r - l + 1, bottom - top + 1 }'
}

# The darkest grey in a cell of the picture $1, dx cells right of the chosen day (0 black, 1 white).
darkest() {
    convert "$1" -crop "$4x$5+$(($2 + $6 * $4))+$3" -colorspace Gray -format '%[fx:minima]' info:
}

app_start "$dir"
# Qt's own controls speak Chinese too: the page tabs' scroll buttons.
control_extents "push button" 向左滚动 >/dev/null ||
    fail "Qt's own controls are not in Chinese: $(a11y dump | grep -i scroll)"
open_calendar "$CASE_DIR/calendar.png"
read -r bar x y w h <<<"$(blue_bands "$CASE_DIR/calendar.png")"
[[ -n "$h" ]] || fail "no chosen day on the calendar (see $CASE_DIR/calendar.png)"
# The 16th is chosen: the 14th two cells left, the 17th one right, in the same week.
past=$(darkest "$CASE_DIR/calendar.png" "$x" "$y" "$w" "$h" -2)
coming=$(darkest "$CASE_DIR/calendar.png" "$x" "$y" "$w" "$h" 1)
note "the 14th's darkest grey $past, the 17th's $coming"
ge "$past" 0.45 && le "$coming" 0.3 ||
    fail "the 14th (darkest $past) is not greyed beside the 17th (darkest $coming), see $CASE_DIR/calendar.png"
# Left from the 16th stops at today.
xdotool key --delay 80 Left Left Left Return
desktop_wait_for 5 eval '! calendar_window' || fail "Return left the calendar open"
[[ "$(control_text "spin button" 日期)" == 2026-12-15 ]] ||
    fail "the keyboard took $(control_text "spin button" 日期), not today"
xdotool key Escape
app_stop

# The names of the days above them, as they are under a Chinese locale. (The
# locale's fonts draw digits differently: they are not compared.)
APP_ENV=(LC_ALL=zh_CN.UTF-8)
app_start "$dir"
open_calendar "$CASE_DIR/calendar-zh_CN.png"
names() {
    convert "$1" -crop "x$h+0+$((bar + 1))" +repage "$2"
}
names "$CASE_DIR/calendar.png" "$CASE_DIR/days.png"
names "$CASE_DIR/calendar-zh_CN.png" "$CASE_DIR/days-zh_CN.png"
differ=$(compare -metric AE "$CASE_DIR/days.png" "$CASE_DIR/days-zh_CN.png" null: 2>&1)
[[ "$differ" == 0 ]] ||
    fail "the names of the days under C.UTF-8 differ from those under zh_CN.UTF-8 in $differ pixels (see $CASE_DIR/days*.png)"
note "ok"
