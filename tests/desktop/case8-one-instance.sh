#!/usr/bin/env bash
# A second start of the same copy (the launcher clicked again) brings back the
# running copy's window, also from the tray, and leaves at once without
# touching time.dat or the launcher. A copy in another folder runs beside it.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin one-instance

dir=$(app_install app)
printf '07:30:00=开会\r\n' >"$dir/time.dat"
app_start "$dir"
first_pid=$APP_PID
launcher="$HOME/Desktop/Vellidor.desktop"
desktop_wait_for 10 test -f "$launcher" || fail "no launcher at $launcher"

tray_menu_pick 隐藏
desktop_wait_for 10 main_window_unmapped || fail "\"隐藏\" left the window mapped"
rm "$launcher"
dat_before=$(stat -c '%Y %s' "$dir/time.dat")
sum_before=$(sha256sum <"$dir/time.dat")

started=$(now)
app_launch "$dir" "$CASE_DIR/app-second.log"
second_pid=$LAUNCHED_PID
desktop_wait_for 10 desktop__gone "$second_pid" || fail "the second copy kept running"
wait "$second_pid"
status=$?
((status == 0)) || fail "the second copy ended with status $status"
note "the second copy left after $(elapsed_since "$started") s"

desktop_wait_for 10 main_window_mapped || fail "the running copy's window did not come back"
app_running || fail "the running copy ended"
[[ ! -e "$launcher" ]] || fail "the second copy wrote the launcher"
[[ "$(stat -c '%Y %s' "$dir/time.dat")" == "$dat_before" && "$(sha256sum <"$dir/time.dat")" == "$sum_before" ]] ||
    fail "the second copy touched time.dat"

# Another folder holds another list: that copy runs as well.
other=$(app_install other)
app_start "$other"
kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended when another folder's copy started"
app_stop
APP_PID=$first_pid
app_stop
note "ok"
