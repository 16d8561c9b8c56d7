#!/usr/bin/env bash
# From the moment an alarm rings until it is answered, the program holds a
# logind lock on the lid switch (mode block), so that a laptop woken with its
# lid closed does not suspend again at once; at no other time. logind is a
# stand-in on a private system bus that logs the lock taken and let go.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin awake-while-ringing

system_bus="$CASE_DIR/system-bus"
logind_log="$CASE_DIR/logind.log"
: >"$logind_log"
dbus-daemon --session --address="unix:path=$system_bus" --nofork --nopidfile &
CASE_PIDS+=($!)
desktop_wait_for 10 test -S "$system_bus" || fail "the private system bus did not start"
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$system_bus" \
    "$DESKTOP_PYTHON" "$(dirname "$0")/fake-logind.py" "$logind_log" &
CASE_PIDS+=($!)
logind_up() {
    dbus-send --bus="unix:path=$system_bus" --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.login1 |
        grep -q 'boolean true'
}
desktop_wait_for 10 logind_up || fail "the stand-in logind did not take its name"

APP_ENV+=("DBUS_SYSTEM_BUS_ADDRESS=unix:path=$system_bus")
app_start_fresh '07:30:00=开会\r\n'
sleep 1
[[ ! -s "$logind_log" ]] || fail "a lock before any alarm: $(cat "$logind_log")"

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 displayed_is 1 || fail "no notification for the alarm"
desktop_wait_for 5 grep -q '^taken handle-lid-switch block Vellidor$' "$logind_log" ||
    fail "no lock on the lid switch while ringing: $(cat "$logind_log")"
grep -q released "$logind_log" && fail "the lock went while the ring sounded"

click_control "push button" 知道了
desktop_wait_for 10 grep -q '^released$' "$logind_log" ||
    fail "the lock stays after 知道了: $(cat "$logind_log")"
[[ "$(grep -c taken "$logind_log")" == 1 ]] || fail "more than one lock: $(cat "$logind_log")"
note "ok"
