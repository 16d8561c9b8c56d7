#!/usr/bin/env bash
# Installed for everyone: the program sits in a folder the user may not
# write. An alarm added there is kept in the user's data folder and is still
# in the list after a restart; nothing is written beside the program.
# The tests run as root, who may write anywhere, so the program runs as
# nobody here.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin readonly-folder

user=nobody
group=$(id -gn "$user")
home="$CASE_DIR/home-$user"
run="$CASE_DIR/run-$user"
mkdir -p "$home" "$run"
chown "$user:$group" "$home" "$run"
chmod 700 "$run"
dir=$(app_install system-bin)
chmod 755 "$CASE_DIR" "$dir"
[[ -f "$CASE_DIR/clock" ]] || clock_set "$QUIET_TIME"
chmod 644 "$CASE_DIR/clock"
data="$home/.local/share/Vellidor/time.dat"

# Like app_start, as $user with the session's display and a home of its own.
start_as_user() {
    setpriv --reuid="$user" --regid="$group" --clear-groups \
        env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$run" DISPLAY="$DISPLAY" \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" LD_PRELOAD="$FAKETIME_LIB" \
        FAKETIME_TIMESTAMP_FILE="$CASE_DIR/clock" FAKETIME_NO_CACHE=1 \
        FAKETIME_DONT_FAKE_MONOTONIC=1 QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
        "$dir/vellidor" >>"$CASE_DIR/app-$user.log" 2>&1 &
    APP_PID=$!
    desktop_wait_for 30 main_window_mapped ||
        fail "no window captioned '$CAPTION' was mapped (windows of the program: $(describe_windows))"
    MAIN_WIN=$(main_window)
    desktop_wait_for 30 tray_icon_embedded || fail "the tray icon was not embedded in the tray"
    [[ -z "$(other_toplevels)" ]] || fail "the program opened a box at start: $(describe_windows)"
    note "program $APP_PID as $user: window $MAIN_WIN"
}

adds() {
    grep -c '^00:00:00=无提示' "$data" 2>/dev/null
}

adds_are() {
    [[ "$(adds)" == "$1" ]]
}

start_as_user
click_page $((145 + 37)) $((26 + 12)) # Button3 "添加"
desktop_wait_for 10 adds_are 1 || {
    import -window root "$CASE_DIR/screen.png" 2>/dev/null
    fail "the added alarm is not in $data (see $CASE_DIR/screen.png)"
}
app_stop

# After a restart the list holds the first alarm: a second add writes both.
start_as_user
click_page $((145 + 37)) $((26 + 12))
desktop_wait_for 10 adds_are 2 || fail "after a restart $data holds $(adds) alarms, want 2"
app_stop

[[ "$(stat -c %U "$data")" == "$user" ]] || fail "$data does not belong to $user"
# shellcheck disable=SC2012 # the names are ours
[[ "$(ls -A "$dir")" == vellidor ]] || fail "files were written beside the program: $(ls -A "$dir")"
note "ok"
