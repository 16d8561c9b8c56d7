# shellcheck shell=bash
# Helpers shared by the desktop cases. Each case sources this file, calls
# case_begin, drives the release executable from outside through X, the
# session bus and the sound server, and asserts on what a user would see or
# hear. Nothing here reaches into the program.
#
# The case gets from ctest: VELLIDOR_EXE (the release executable),
# DESKTOP_WORK (a folder for this suite's output), VELLIDOR_SITE_HOST and
# RING_CLIP (the clip the program carries, for its length).

set -uo pipefail

DESKTOP_TESTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/desktop-session.sh
source "$DESKTOP_TESTS_DIR/../../scripts/desktop-session.sh"

CAPTION=Vellidor1.0.20200203
# A quiet time to start at: the tests jump the clock once the window is up,
# because start-up on a loaded machine can take longer than the two seconds
# before an alarm, and a second the program skips never fires.
QUIET_TIME="2026-12-15 07:00:00"
LOUD_RMS=0.01
SILENT_RMS=0.001

APP_PID=
APP_DIR=
MAIN_WIN=
ICON_WIN=
SNI_ITEM=
# More of the environment for the program (NAME=VALUE words), e.g. a scale.
APP_ENV=()
CASE_PIDS=() # what a case started beside the program, ended with it

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

note() {
    echo "-- $*"
}

# Seconds since the epoch with fractions, for timing assertions.
now() {
    date +%s.%N
}

# Float comparison: ge A B, le A B. Not a number (a failed recording) is
# neither, so it can pass for neither loud nor silent.
NUMBER='^-?[0-9]+([.][0-9]*)?([eE][-+]?[0-9]+)?$'
ge() { awk -v a="$1" -v b="$2" -v n="$NUMBER" 'BEGIN { exit !(a ~ n && b ~ n && a + 0 >= b + 0) }'; }
le() { awk -v a="$1" -v b="$2" -v n="$NUMBER" 'BEGIN { exit !(a ~ n && b ~ n && a + 0 <= b + 0) }'; }
elapsed_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

faketime_library() {
    local lib
    for lib in /usr/lib/*/faketime/libfaketime.so.1; do
        [[ -f "$lib" ]] && echo "$lib" && return 0
    done
    return 1
}

case_begin() {
    local name=$1
    [[ -x "${VELLIDOR_EXE:-}" ]] || fail "no release executable at '${VELLIDOR_EXE:-}'"
    CASE_DIR="$DESKTOP_WORK/$name"
    rm -rf "$CASE_DIR"
    mkdir -p "$CASE_DIR"
    FAKETIME_LIB=$(faketime_library) || fail "libfaketime.so.1 is not installed"
    # The program's local time comes from a zone file of the case's own, the
    # machine's zone to begin with (UTC where it has none).
    cp -L /etc/localtime "$CASE_DIR/zone" 2>/dev/null || cp /usr/share/zoneinfo/UTC "$CASE_DIR/zone"
    trap case_end EXIT
    desktop_session_start "$CASE_DIR/session" || fail "the private desktop did not start"
    park_mouse
    note "desktop on $DISPLAY, case folder $CASE_DIR"
}

case_end() {
    local status=$?
    if [[ -n "$APP_PID" ]] && kill -0 "$APP_PID" 2>/dev/null; then
        kill -TERM "$APP_PID" 2>/dev/null
        desktop_wait_for 5 desktop__gone "$APP_PID" || kill -KILL "$APP_PID" 2>/dev/null
        wait "$APP_PID" 2>/dev/null
    fi
    if ((status != 0)); then
        local log
        for log in "$CASE_DIR"/app*.log "$DESKTOP_DUNST_LOG"; do
            [[ -s "$log" ]] || continue
            echo "--- ${log##*/} (last lines)" >&2
            tail -n 30 "$log" >&2
        done
    fi
    local pid
    for pid in "${CASE_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    desktop_session_stop
    exit "$status"
}

# Copies the executable into a fresh folder of its own (time.dat lives beside
# it) and prints that folder.
app_install() {
    local dir="$CASE_DIR/$1"
    mkdir -p "$dir"
    cp "$VELLIDOR_EXE" "$dir/vellidor"
    echo "$dir"
}

# Sets the program's wall clock; it runs on in real time from there.
# The faked clock moves without the kernel's knowing, so no timer of the
# kernel's tells the program, which may be asleep until its next alarm: the
# case also puts a fresh copy of the zone file the program reads its local
# time from in place, as a time zone being set would, and the program looks
# at the clock again at once.
clock_set() {
    printf '@%s\n' "$1" >"$CASE_DIR/clock"
    zone_reset
}

# Puts the case's zone file in place anew, by a rename over it.
zone_reset() {
    [[ -f "$CASE_DIR/zone" ]] || return 0
    cp "$CASE_DIR/zone" "$CASE_DIR/zone.new" && mv -f "$CASE_DIR/zone.new" "$CASE_DIR/zone"
}

# Sets the program's time zone: its zone file becomes that of NAME.
zone_set() {
    cp "/usr/share/zoneinfo/$1" "$CASE_DIR/zone.new" && mv -f "$CASE_DIR/zone.new" "$CASE_DIR/zone"
}

# Starts the copy in folder $1 in the background with the faked clock, its
# output in $2; LAUNCHED_PID is its process id.
app_launch() {
    (
        cd "$HOME" || exit 1
        exec env LD_PRELOAD="$FAKETIME_LIB" FAKETIME_TIMESTAMP_FILE="$CASE_DIR/clock" \
            FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
            TZ=":$CASE_DIR/zone" \
            QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
            "${APP_ENV[@]}" "$1/vellidor"
    ) >"$2" 2>&1 &
    LAUNCHED_PID=$!
}

# Starts the copy in APP_DIR with the faked clock, and waits until its window
# is mapped, its tray icon is with the tray host there is, and its controls
# are in the accessibility tree.
app_start() {
    APP_DIR=$1
    [[ -x "$APP_DIR/vellidor" ]] || fail "no copy of the program in '$APP_DIR'"
    [[ -f "$CASE_DIR/clock" ]] || clock_set "$QUIET_TIME"
    app_launch "$APP_DIR" "$CASE_DIR/app-$(basename "$APP_DIR").log"
    APP_PID=$LAUNCHED_PID
    desktop_wait_for 30 main_window_mapped || {
        local box
        for box in $(other_toplevels); do
            import -window "$box" "$CASE_DIR/box.png" 2>/dev/null
            echo "the program opened a window '$(window_name "$box")' instead (see $CASE_DIR/box.png)" >&2
        done
        fail "no window captioned '$CAPTION' was mapped (windows of the program: $(describe_windows))"
    }
    MAIN_WIN=$(main_window)
    ICON_WIN=
    SNI_ITEM=
    case "$DESKTOP_TRAY" in
    xembed)
        desktop_wait_for 30 tray_icon_embedded ||
            fail "the tray icon was not embedded in the tray (windows of the program: $(describe_windows))"
        ICON_WIN=$(tray_icon)
        ;;
    sni)
        desktop_wait_for 30 sni_item_registered ||
            fail "the program registered no StatusNotifierItem (watcher's log: $(cat "$DESKTOP_DIR/log/sni-watcher.log"))"
        SNI_ITEM=$(sni_items | head -n 1)
        ;;
    esac
    desktop_wait_for 30 a11y ready || fail "the program's window is not in the accessibility tree"
    a11y_measure_scale
    note "program $APP_PID: window $MAIN_WIN, tray icon ${ICON_WIN:-${SNI_ITEM:-none}}"
}

# The start most cases share: a fresh copy of the program in the case's folder
# "app", with LIST (printf's escapes, as '07:30:00=开会\r\n') for its time.dat
# when one is given, started by app_start.
app_start_fresh() {
    local dir
    dir=$(app_install app)
    (($# == 0)) || printf '%b' "$1" >"$dir/time.dat"
    app_start "$dir"
}

app_running() {
    [[ -n "$APP_PID" ]] && kill -0 "$APP_PID" 2>/dev/null
}

# Ends the program the way a test that is done with it would: by its id.
app_stop() {
    if app_running; then
        kill -TERM "$APP_PID"
        desktop_wait_for 10 desktop__gone "$APP_PID" || kill -KILL "$APP_PID"
    fi
    wait "$APP_PID" 2>/dev/null
    APP_PID=
}

# --- X windows ----------------------------------------------------------------

root_window() {
    printf '%d\n' "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
}

# The program's windows (ids in decimal), mapped or not.
app_windows() {
    [[ -n "$APP_PID" ]] || return 0
    xdotool search --pid "$APP_PID" 2>/dev/null
}

window_parent() {
    local hex
    hex=$(xwininfo -children -id "$1" 2>/dev/null | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [[ -n "$hex" ]] && printf '%d\n' "$hex"
}

window_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

window_name() {
    xdotool getwindowname "$1" 2>/dev/null
}

describe_windows() {
    local w root
    root=$(root_window)
    for w in $(app_windows); do
        printf '[%s "%s" parent=%s %s] ' "$w" "$(window_name "$w")" \
            "$([[ "$(window_parent "$w")" == "$root" ]] && echo root || echo other)" \
            "$(window_viewable "$w" && echo mapped || echo unmapped)"
    done
}

# The top-level window whose name begins with the caption (the first case
# checks the whole name; the others only need to find the window).
main_window() {
    local w root
    root=$(root_window)
    for w in $(app_windows); do
        [[ "$(window_parent "$w")" == "$root" && "$(window_name "$w")" == "$CAPTION"* ]] &&
            echo "$w" && return 0
    done
    return 1
}

main_window_mapped() {
    local w
    w=$(main_window) && window_viewable "$w"
}

main_window_unmapped() {
    local w
    w=$(main_window) && ! window_viewable "$w"
}

# Mapped top-level windows of the program other than the main window: error
# boxes, menus, tooltips.
other_toplevels() {
    local w root
    root=$(root_window)
    for w in $(app_windows); do
        [[ "$w" != "$MAIN_WIN" && "$(window_parent "$w")" == "$root" ]] &&
            window_viewable "$w" && echo "$w"
    done
    return 0
}

# The tray icon: a mapped window of the program that the tray host has
# reparented into its panel.
tray_icon() {
    local w root
    root=$(root_window)
    for w in $(app_windows); do
        [[ "$(window_parent "$w")" != "$root" ]] && window_viewable "$w" &&
            tray_holds "$w" && echo "$w" && return 0
    done
    return 1
}

tray_icon_embedded() {
    tray_icon >/dev/null
}

tray_icon_gone() {
    ! xwininfo -id "$ICON_WIN" >/dev/null 2>&1 || ! window_viewable "$ICON_WIN" || ! tray_holds "$ICON_WIN"
}

tray_holds() {
    local panel
    panel=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "panel".*/\1/p' | head -n 1)
    [[ -n "$panel" ]] && xwininfo -tree -id "$panel" | grep -q "$(printf '0x%x' "$1") "
}

# Moves the mouse where it opens no tooltip.
park_mouse() {
    xdotool mousemove 5 400
}

tray_double_click() {
    xdotool mousemove --window "$ICON_WIN" 8 8 click --repeat 2 --delay 80 1
    park_mouse
}

popup_open() {
    [[ -n "$(other_toplevels)" ]]
}

popup_closed() {
    [[ -z "$(other_toplevels)" ]]
}

# Opens the tray menu with a right click and picks its entry NAME ("显示",
# "隐藏", "退出", "关于", "开机启动") with the keyboard, counted from the
# menu's end (the first Up comes to the last entry): while a ring sounds,
# "知道了" and the snooze stand above the others.
tray_menu_pick() {
    local name=$1 ups keys=(Up) i
    case "$name" in
    # While a ring sounds these two lead the menu: counted from its top.
    知道了) ups=-1 keys=(Down) ;;
    snooze) ups=-1 keys=(Down Down) ;;
    开机启动) ups=0 ;;
    关于) ups=1 ;;
    退出) ups=2 ;;
    隐藏) ups=3 ;;
    显示) ups=4 ;;
    *) fail "the tray menu has no entry '$name'" ;;
    esac
    desktop_wait_for 10 popup_closed || fail "a window of the program is in the way: $(describe_windows)"
    xdotool mousemove --window "$ICON_WIN" 8 8 click 3
    desktop_wait_for 10 popup_open || fail "a right click on the tray icon opened no menu"
    for ((i = 0; i < ups; i++)); do keys+=(Up); done
    xdotool key --delay 50 "${keys[@]}" Return
    park_mouse
    desktop_wait_for 10 popup_closed || true
}

# --- StatusNotifierItem --------------------------------------------------------

sni_items() {
    "$DESKTOP_PYTHON" "$DESKTOP_TESTS_DIR/sni-watcher.py" items
}

sni_item_registered() {
    [[ -n "$(sni_items)" ]]
}

# Calls METHOD (Activate, SecondaryActivate, ContextMenu) at 0,0 once on the
# program's item.
sni_call() {
    "$DESKTOP_PYTHON" "$DESKTOP_TESTS_DIR/sni-watcher.py" call "$SNI_ITEM" "$1"
}

# --- accessibility ------------------------------------------------------------
# Controls are found as a screen reader finds them, by role and accessible
# name ("push button" 删除, "text" 分钟, "page tab" 倒计时闹铃, "list item"
# 07:00:00=起床); NAME may give alternatives as "a|b". Never by a position
# copied from the form: what the mouse meets is what counts.

A11Y_SCALE=1

a11y() {
    APP_PID=$APP_PID A11Y_SCALE=$A11Y_SCALE "$DESKTOP_PYTHON" "$DESKTOP_TESTS_DIR/a11y.py" "$@"
}

# Qt gives extents in its own pixels, which a scale factor makes differ from
# the screen's: the window's width on the screen over its width in the tree.
a11y_measure_scale() {
    local tree_w screen_w
    A11Y_SCALE=1
    read -r _ _ tree_w _ <<<"$(a11y window)"
    screen_w=$(xwininfo -id "$MAIN_WIN" | sed -n 's/^ *Width: *//p')
    if [[ "$tree_w" =~ ^[0-9]+$ && "$screen_w" =~ ^[0-9]+$ ]] && ((tree_w > 0)); then
        A11Y_SCALE=$(awk -v s="$screen_w" -v t="$tree_w" 'BEGIN { printf "%.4f", s / t }')
    fi
}

# x y width height of the control, in screen pixels.
control_extents() {
    a11y extents "$1" "$2"
}

control_states() {
    a11y states "$1" "$2"
}

control_has_state() {
    [[ " $(control_states "$1" "$2") " == *" $3 "* ]]
}

control_lacks_state() {
    local states
    states=$(control_states "$1" "$2") && [[ " $states " != *" $3 "* ]]
}

control_text() {
    a11y text "$1" "$2"
}

# Role and name of the focused control, separated by a tab.
focused_control() {
    a11y focused
}

focused_is() {
    [[ "$(focused_control)" == "$1"$'\t'"$2" ]]
}

# The entries the list shows, one a line.
list_items() {
    a11y items
}

# Clicks the centre of the control as a person would, with mouse button
# BUTTON (1 left, 2 middle, 3 right) COUNT times. Whatever lies over that
# point takes the click, so the click must be seen to reach the control: an
# editable control or a list gets the focus, an item or a page tab gets
# selected. A button's effect is for the case to check.
click_control() {
    local role=$1 name=$2 button=${3:-1} count=${4:-1}
    local extents x y w h
    extents=$(control_extents "$role" "$name") || fail "no $role '$name' to click: $(a11y dump)"
    read -r x y w h <<<"$extents"
    if ! control_has_state "$role" "$name" showing || ((w <= 0 || h <= 0)); then
        fail "the $role '$name' is not on screen ($extents, $(control_states "$role" "$name"))"
    fi
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click --repeat "$count" --delay 80 "$button"
    park_mouse
    local want=
    case "$role" in
    text | "spin button" | "password text" | list) want=focused ;;
    "list item") want=selected ;;
    # Qt marks the current page tab focused, whether the tab bar is or not.
    "page tab") want=focused ;;
    esac
    [[ -z "$want" ]] || desktop_wait_for 5 control_has_state "$role" "$name" "$want" ||
        fail "a click in the centre of the $role '$name' ($extents) did not reach it: it is not $want;" \
            "the focus is on '$(focused_control)'"
}

# Focuses a field with a click in its centre and replaces its text by typing.
type_into() {
    click_control "$1" "$2"
    xdotool key --delay 30 ctrl+a
    xdotool type --delay 30 "$3"
}

screenshot() {
    import -window "$MAIN_WIN" "$1" || fail "could not save a screenshot to $1"
}

# --- sound --------------------------------------------------------------------

# RMS amplitude of what the null sink plays during the next $1 seconds.
sink_rms() {
    local rms
    rms=$(PULSE_LATENCY_MSEC=20 sox -q -t pulseaudio "$DESKTOP_SINK.monitor" -n trim 0 "$1" stat 2>&1 |
        awk '/^RMS +amplitude/ { print $3 }')
    echo "${rms:-nan}"
}

sink_inputs() {
    pactl list short sink-inputs | grep -c . || true
}

no_sink_inputs() {
    [[ "$(sink_inputs)" == 0 ]]
}

expect_loud() {
    local rms
    rms=$(sink_rms "${1:-1}")
    ge "$rms" "$LOUD_RMS" || fail "${2:-the ring} is not heard: RMS $rms (want >= $LOUD_RMS)"
    note "loud: RMS $rms"
}

expect_silent() {
    local rms
    rms=$(sink_rms "${1:-1}")
    le "$rms" "$SILENT_RMS" || fail "${2:-the sink} is not silent: RMS $rms (want <= $SILENT_RMS)"
    note "silent: RMS $rms"
}

sink_loud_now() {
    ge "$(sink_rms 0.3)" "$LOUD_RMS"
}

sink_silent_now() {
    le "$(sink_rms 0.3)" "$SILENT_RMS"
}

ring_clip_seconds() {
    soxi -D "$RING_CLIP" 2>/dev/null || echo 4
}

# --- notifications ------------------------------------------------------------

dunst_displayed() {
    dunstctl count displayed
}

displayed_is() {
    [[ "$(dunst_displayed)" == "$1" ]]
}

# One line per notification dunst received: id, appname, summary, body,
# separated by tabs.
dunst_received() {
    awk '
        /^[ \t]*appname: /  { sub(/^[ \t]*appname: /, "");  app = $0 }
        /^[ \t]*summary: /  { sub(/^[ \t]*summary: /, "");  sum = $0 }
        /^[ \t]*body: /     { sub(/^[ \t]*body: /, "");     body = $0 }
        /^[ \t]*id: /       { sub(/^[ \t]*id: /, "");       id = $0 }
        /^}/                { gsub(/^'"'"'|'"'"'$/, "", app); gsub(/^'"'"'|'"'"'$/, "", sum)
                              gsub(/^'"'"'|'"'"'$/, "", body)
                              printf "%s\t%s\t%s\t%s\n", id, app, sum, body }
    ' "$DESKTOP_DUNST_LOG"
}

# Bodies of the notifications in dunst's history (closed ones).
dunst_history_bodies() {
    dunstctl history | tr -d '\n' | grep -o '"body" *: *{[^}]*}' |
        sed 's/.*"data" *: *"\([^"]*\)".*/\1/'
}

# Whether the window can still be reached: mapped, or iconic (minimized) as
# WM_STATE says. Withdrawn (hidden) is not.
window_reachable() {
    window_viewable "$1" || xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'
}

# --- folders that take no new file ----------------------------------------------

# Makes folder $1 take no new file until the case ends: immutable for root,
# whom permission bits do not stop, and without write permission for anyone
# else.
lock_folder() {
    local dir=$1
    if [[ "$(id -u)" == 0 ]]; then
        chattr +i "$dir" || fail "cannot make $dir immutable on this file system"
        # case_end reports the case's own status, not that of the unlock.
        trap 'kept=$?; chattr -i "'"$dir"'"; (exit $kept); case_end' EXIT
    else
        chmod a-w "$dir" || fail "cannot take the write permission of $dir"
        trap 'kept=$?; chmod u+w "'"$dir"'"; (exit $kept); case_end' EXIT
    fi
    ! touch "$dir/probe" 2>/dev/null || fail "$dir still takes new files"
}

# A folder an earlier run left locked could not be removed.
unlock_folders() {
    chattr -R -i "$1" 2>/dev/null
    chmod -R u+w "$1" 2>/dev/null
    return 0
}

# --- a window manager ------------------------------------------------------------

wm_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# Starts openbox over the private desktop. It takes in the windows already
# there and frames them: a title bar with a close button, and Alt+F4.
wm_start() {
    openbox --sm-disable >"$CASE_DIR/openbox.log" 2>&1 &
    CASE_PIDS+=($!)
    desktop_wait_for 10 wm_running || fail "openbox did not start: $(tail -n 5 "$CASE_DIR/openbox.log")"
}

# The top-level window that holds window $1: the frame a window manager put
# around it, or the window itself.
frame_of() {
    local w=$1 root parent
    root=$(root_window)
    while parent=$(window_parent "$w") && [[ "$parent" != "$root" ]]; do
        w=$parent
    done
    echo "$w"
}

window_framed() {
    [[ "$(frame_of "$1")" != "$1" ]]
}

# Clicks the close button of the frame around window $1, read from the frame
# as it is on screen: openbox puts it at the right end of the title bar.
wm_click_close() {
    local frame x y width
    frame=$(frame_of "$1")
    read -r x y width < <(xwininfo -id "$frame" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } END { print x, y, w }')
    xdotool mousemove $((x + width - 12)) $((y + 10)) click 1
    park_mouse
}

# Alt+F4 to window $1, made the active window first.
wm_alt_f4() {
    xdotool windowactivate --sync "$1" key alt+F4
}

# --- files ----------------------------------------------------------------------

xdg_open_lines() {
    if [[ -f "$DESKTOP_XDG_OPEN_LOG" ]]; then
        grep -c . "$DESKTOP_XDG_OPEN_LOG"
    else
        echo 0
    fi
}

# The entries of a time.dat that holds plain ASCII lines, one a line.
dat_entries() {
    tr -d '\r' <"$1"
}

# Succeeds when the list shows exactly the lines given, in any order.
list_holds() {
    [[ "$(list_items | sort)" == "$(printf '%s\n' "$@" | sort)" ]]
}

xdg_open_count_is() {
    [[ "$(xdg_open_lines)" == "$1" ]]
}
