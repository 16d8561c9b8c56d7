#!/usr/bin/env bash
# What another user or program puts in the program's way keeps no alarm from
# ringing: another user's lock on the list's folder, and FIFOs where the
# settings and the snoozes are kept. The program starts, says once in a box
# that the settings are the defaults, logs that the snoozes are ignored, and
# the alarm rings at its second.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin neighbours

dir=$(app_install app)
printf '07:30:00=开会\r\n' >"$dir/time.dat"
mkfifo "$dir/vellidor.ini"
# The snoozes' file is named after the list's path as the program finds it.
list=$(realpath "$dir")/time.dat
state="$HOME/.local/state/Vellidor"
snoozes="$state/snoozes-$(printf '%s' "$list" | sha256sum | cut -c 1-16).json"
mkdir -p "$state"
mkfifo "$snoozes"

# Another user holds a lock on the list's folder for as long as the case runs;
# as root, nobody does, who may read the folder as anyone may.
holder=("$DESKTOP_PYTHON" -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", flush=True)
time.sleep(600)
' "$dir")
if [[ "$(id -u)" == 0 ]] && setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$dir"; then
    holder=(setpriv --reuid=65534 --regid=65534 --clear-groups "${holder[@]}")
fi
"${holder[@]}" >"$CASE_DIR/holder.log" 2>&1 &
CASE_PIDS+=($!)
desktop_wait_for 10 grep -qx held "$CASE_DIR/holder.log" ||
    fail "the other user's lock was not taken: $(cat "$CASE_DIR/holder.log")"
note "the list's folder is locked by process $! ($(stat -c %U "/proc/$!"))"

# A box captioned with the program's name, over no main window yet.
box() {
    local w
    for w in $(other_toplevels); do
        [[ "$(window_name "$w")" == Vellidor ]] && echo "$w" && return 0
    done
    return 1
}

clock_set "$QUIET_TIME"
log="$CASE_DIR/app-app.log"
app_launch "$dir" "$log"
APP_PID=$LAUNCHED_PID
desktop_wait_for 20 box || fail "no box about the settings (windows of the program: $(describe_windows))"
shown=$(box)
import -window "$shown" "$CASE_DIR/box.png" 2>/dev/null
xdotool mousemove --window "$shown" 20 20 windowfocus --sync "$shown" key Return
park_mouse
desktop_wait_for 30 main_window_mapped ||
    fail "no main window after the box (see $CASE_DIR/box.png; the program $(app_running && echo runs || echo ended))"
MAIN_WIN=$(main_window)
grep -qF "vellidor: the snoozes kept in $snoozes are ignored: Not a regular file" "$log" ||
    fail "the log does not say that the snoozes are ignored: $(cat "$log")"
[[ -p "$dir/vellidor.ini" ]] || fail "vellidor.ini is no longer the FIFO"

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 displayed_is 1 || fail "no notification by 15 s after 07:29:58"
expect_loud 1 "the ring"
dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "activating the notification did not silence the ring"
app_stop
note "ok"
