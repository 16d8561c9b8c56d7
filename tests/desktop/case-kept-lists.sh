#!/usr/bin/env bash
# Lists the program cannot keep whole are kept as they are: UTF-16 without a
# mark is read, rings and takes an add byte for byte; a list cut at a NUL
# refuses the add with a box that says why; a time.dat that is a link to
# /dev/zero or a FIFO gives a box naming the file at once, in little memory.
# The boxes are read through the accessibility bus.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin kept-lists

added=$'00:00:00=无提示\r\n' # "添加" with the fields as they open and no message
# A load that reads without end is stopped here, long before it hurts.
MAX_RSS_KB=200000

# --- the boxes' text, read on the private desktop's accessibility bus -----------

kept_lists_end() {
    local status=$?
    app_stop
    (exit "$status")
    case_end
}
trap kept_lists_end EXIT


# "text": the text of the program's open boxes, one line each; "ok": presses
# their OK button.
a11y_boxes() {
    "$DESKTOP_PYTHON" - "$APP_PID" "$1" <<'PY'
import sys
import pyatspi

pid, command = int(sys.argv[1]), sys.argv[2]


def find(accessible, role):
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None:
            continue
        if child.getRole() == role:
            yield child
        yield from find(child, role)


for app in pyatspi.Registry.getDesktop(0):
    if app is None or app.get_process_id() != pid:
        continue
    for box in find(app, pyatspi.ROLE_ALERT):
        if command == "text":
            print(" ".join(label.name for label in find(box, pyatspi.ROLE_LABEL)))
        else:
            for button in find(box, pyatspi.ROLE_PUSH_BUTTON):
                button.queryAction().doAction(0)
PY
}

rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$APP_PID/status" 2>/dev/null || echo 0
}

# True once a box captioned with the program's name is up, or once the
# program's memory has run away (BLOATED, and the program is ended).
BLOATED=
box_up() {
    local rss
    rss=$(rss_kb)
    if ((rss >= MAX_RSS_KB)); then
        BLOATED=$rss
        kill -KILL "$APP_PID"
        return 0
    fi
    box_open
}

box_open() {
    local w
    for w in $(other_toplevels); do
        [[ "$(window_name "$w")" == Vellidor ]] && return 0
    done
    return 1
}

box_closed() {
    ! box_open
}

box_text_has() {
    a11y_boxes text | grep -qF "$1"
}

# Waits for a box holding $1 (the window's caption is the program's name),
# then closes it.
expect_box() {
    desktop_wait_for 20 box_up || fail "no box came up (windows of the program: $(describe_windows))"
    [[ -z "$BLOATED" ]] || fail "the program grew to $BLOATED kB before any box"
    desktop_wait_for 10 box_text_has "$1" || {
        echo "the box says: $(a11y_boxes text)" >&2
        fail "the box does not say: $1"
    }
    note "box: $(a11y_boxes text)"
    a11y_boxes ok
    desktop_wait_for 10 box_closed || fail "the box did not close"
}

# Starts the copy in $1 where start-up shows a box: the box comes within the
# usual time, and the window once it is closed.
app_start_with_box() {
    APP_DIR=$1
    [[ -f "$CASE_DIR/clock" ]] || clock_set "$QUIET_TIME"
    app_launch "$APP_DIR" "$CASE_DIR/app-$(basename "$APP_DIR").log"
    APP_PID=$LAUNCHED_PID
    MAIN_WIN=
    expect_box "$2"
    desktop_wait_for 30 main_window_mapped || fail "no main window after the box"
    # shellcheck disable=SC2034 # read by lib.sh
    MAIN_WIN=$(main_window)
    note "memory after start: $(rss_kb) kB"
}

click_add() {
    click_control "push button" 添加
}

# --- UTF-16 without a mark ----------------------------------------------------

check_utf16() {
    local name=$1 encoding=$2 lines=$'07:30:00=开会\r\n07:30:02=午饭\r\n' dir
    dir=$(app_install "$name")
    printf '%s' "$lines" | iconv -f UTF-8 -t "$encoding" >"$dir/time.dat"
    printf '%s' "$lines$added" | iconv -f UTF-8 -t "$encoding" >"$CASE_DIR/$name.want"
    cp "$dir/time.dat" "$CASE_DIR/$name.before"
    app_start "$dir"
    [[ -z "$(other_toplevels)" ]] || fail "$name: a box came up at start: $(a11y_boxes text)"
    click_add
    changed() { ! cmp -s "$dir/time.dat" "$CASE_DIR/$name.before"; }
    desktop_wait_for 10 changed || fail "$name: \"添加\" did not rewrite time.dat"
    cmp "$dir/time.dat" "$CASE_DIR/$name.want" || {
        od -A d -t x1 "$dir/time.dat" | tail -n 4 >&2
        fail "$name: time.dat is not the old bytes plus the new line in $encoding without a mark"
    }
    note "$name: both entries kept, the new one added in $encoding"
}

check_utf16 utf16le UTF-16LE
# Both entries of the list ring.
clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 displayed_is 2 || fail "want two notifications by 07:30:02, have $(dunst_displayed)"
bodies=$(dunst_received | cut -f 4 | sort | tr '\n' ' ')
[[ "$bodies" == "通知内容午饭 通知内容开会 " ]] || fail "notification bodies: $bodies"
note "utf16le: both entries rang"
app_stop
clock_set "$QUIET_TIME"
check_utf16 utf16be UTF-16BE
app_stop

# --- a NUL in the list --------------------------------------------------------

dir=$(app_install nul)
printf '07:30:00=开会\r\n07:40\0:00=后面\r\n08:00:00=读不到\r\n' >"$dir/time.dat"
cp "$dir/time.dat" "$CASE_DIR/nul.before"
app_start "$dir"
[[ -z "$(other_toplevels)" ]] || fail "nul: a box came up at start: $(a11y_boxes text)"
click_add
expect_box "Cannot create file \"$dir/time.dat\". It holds a NUL character"
cmp "$dir/time.dat" "$CASE_DIR/nul.before" || fail "nul: time.dat changed"
note "nul: time.dat unchanged"
app_stop

# --- not a regular file -------------------------------------------------------

dir=$(app_install zero)
ln -s /dev/zero "$dir/time.dat"
app_start_with_box "$dir" "Cannot open file \"$dir/time.dat\". Not a regular file"
# No add here: a faulty save as root would replace the device itself.
app_stop

dir=$(app_install fifo)
mkfifo "$dir/time.dat"
app_start_with_box "$dir" "Cannot open file \"$dir/time.dat\". Not a regular file"
click_add
expect_box "Cannot create file \"$dir/time.dat\". It could not be read when the list was loaded"
[[ -p "$dir/time.dat" ]] || fail "fifo: time.dat is no longer the FIFO"
app_stop
note "ok"
