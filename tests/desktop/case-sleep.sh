#!/usr/bin/env bash
# Hidden in the tray, the program sleeps until its next alarm and wakes for
# nothing else; the alarm still rings at its second. It also rings on time
# after the wall clock is set and after the time zone changes, which wake it
# at once.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin sleep

# Each of the program's threads with its wakeups so far (voluntary context
# switches): "TID COUNT" lines.
wakeups() {
    local task n
    for task in /proc/"$APP_PID"/task/*; do
        n=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null) || continue
        echo "${task##*/} ${n:-0}"
    done
}

# Wakeups between two listings; a thread that ended or began between them
# woke at least once to do so. Kept out of the case's folder, where the zone
# file is: the program watches that folder.
wakeups_between() {
    awk 'NR == FNR { was[$1] = $2; next }
         { n += ($1 in was) ? $2 - was[$1] : 1; seen[$1] = 1 }
         END { for (t in was) if (!(t in seen)) n++; print n + 0 }' <(echo "$1") <(echo "$2")
}

received_is() {
    [[ "$(dunst_received | grep -c .)" == "$1" ]]
}

# Seconds from START until the Nth notification has come.
rang_after() {
    local n=$1 start=$2
    desktop_wait_for "$3" received_is "$n" || return 1
    elapsed_since "$start"
}

dir=$(app_install app)
printf '07:02:10=睡醒\r\n07:30:03=改了时间\r\n16:10:03=换了时区\r\n' >"$dir/time.dat"
# The faked clock runs from 07:00:00 from here on.
clock_set "$QUIET_TIME"
started_at=$(now)
app_start "$dir"
click_control "push button" 托盘
desktop_wait_for 10 main_window_unmapped || fail "\"托盘\" left the window mapped"

# The ring is readied two minutes ahead (07:00:10); from a few seconds after
# that, nothing is due until 07:02:10.
while le "$(elapsed_since "$started_at")" 20; do sleep 0.5; done
before=$(wakeups)
sleep 60
slept=$(wakeups_between "$before" "$(wakeups)")
note "hidden, nothing due: $slept wakeups in 60 s"
((slept == 0)) || fail "the hidden program woke $slept times in a minute with nothing due"

took=$(rang_after 1 "$started_at" 150) || fail "the alarm at 07:02:10 did not come"
note "07:02:10 came ${took} s after the clock read 07:00:00"
ge "$took" 129.5 || fail "the alarm came at ${took} s, before its second"
le "$took" 131.5 || fail "the alarm came at ${took} s, late"
expect_loud 1 "the ring after sleeping"
main_window_unmapped || fail "the alarm brought the window back"
dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "the notification's action did not silence the ring"

# The wall clock set forward to two seconds before the next alarm.
clock_set "2026-12-15 07:30:00"
set_at=$(now)
took=$(rang_after 2 "$set_at" 10) || fail "no alarm within 10 s of the clock set to 07:30:00"
note "07:30:03 came ${took} s after the clock was set to 07:30:00"
ge "$took" 2 || fail "the alarm came ${took} s after the clock was set, before its second"
le "$took" 4.5 || fail "the alarm came ${took} s after the clock was set, late"
dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "the action did not silence the second ring"

# The zone changes under the same moment: 08:10 in UTC is 16:10 in Shanghai.
# The faked clock is set in local time, so it is written for the new zone
# first; the program, asleep until 16:10:03 UTC, reads it when the zone
# changes.
clock_set "2026-12-15 08:10:00"
sleep 1
printf '@%s\n' "2026-12-15 16:10:00" >"$CASE_DIR/clock"
zone_set Asia/Shanghai
zone_at=$(now)
took=$(rang_after 3 "$zone_at" 10) || fail "no alarm within 10 s of the zone set to Asia/Shanghai"
[[ "$(dunst_received | tail -n 1 | cut -f 4)" == 通知内容换了时区 ]] ||
    fail "the third alarm was not 16:10:03's: $(dunst_received)"
note "16:10:03 came ${took} s after the zone changed"
le "$took" 4.5 || fail "the alarm came ${took} s after the zone changed, late"
note "ok"
