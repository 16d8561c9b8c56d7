#!/usr/bin/env bash
# time.dat written by another program while the program runs: in place, as an
# editor saves; by a rename over it, as a sync tool does; deleted and created
# anew. Each time the list shows the file's lines within a second. An entry
# written by hand for two seconds ahead rings, and 添加 right after another
# line was written by hand keeps every line of the file.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin edited-on-disk

dir=$(app_install app)
dat="$dir/time.dat"
printf '01:00:00=a\r\n' >"$dat"
app_start "$dir"

# Waits for the list to show exactly the lines given, and says how long that
# took from STARTED; fails past a second.
shown_within_a_second() {
    local started=$1 how=$2
    shift 2
    until list_holds "$@"; do
        ge "$(elapsed_since "$started")" 3 &&
            fail "$how: the list still shows $(list_items | tr '\n' ' ')after 3 s"
        sleep 0.05
    done
    local took
    took=$(elapsed_since "$started")
    note "$how: shown after $took s"
    le "$took" 1 || fail "$how: the list showed the file's lines only after $took s"
}

written=$(now)
printf '01:00:00=a\r\n02:00:00=b\r\n' >"$dat"
shown_within_a_second "$written" "written in place" 01:00:00=a 02:00:00=b

printf '01:00:00=a\r\n02:00:00=b\r\n03:00:00=c\r\n' >"$dat.part"
written=$(now)
mv -f "$dat.part" "$dat"
shown_within_a_second "$written" "renamed over" 01:00:00=a 02:00:00=b 03:00:00=c

written=$(now)
rm -f "$dat"
printf '01:00:00=a\r\n03:00:00=c\r\n' >"$dat"
shown_within_a_second "$written" "deleted and created" 01:00:00=a 03:00:00=c

# In place again: the watch is on the file created anew.
written=$(now)
printf '01:00:00=a\r\n03:00:00=c\r\n03:30:00=d\r\n' >"$dat"
shown_within_a_second "$written" "in place again" 01:00:00=a 03:00:00=c 03:30:00=d

clock_set "2026-12-15 09:59:58"
jumped=$(now)
printf '10:00:00=hand\r\n' >>"$dat"
desktop_wait_for 15 displayed_is 1 || fail "no notification for the entry written by hand by 15 s after 09:59:58"
took=$(elapsed_since "$jumped")
note "the entry written by hand rang ${took} s after 09:59:58"
ge "$took" 1.5 || fail "the alarm came ${took} s after 09:59:58, before 10:00:00"
le "$took" 4.5 || fail "the alarm came ${took} s after 09:59:58, after 10:00:01"
IFS=$'\t' read -r _ _ summary body <<<"$(dunst_received | tail -n 1)"
[[ "$summary" == 信息提示 && "$body" == 通知内容hand ]] ||
    fail "the notification says '$summary' / '$body'"
dunstctl action 0

# Written by hand, and at once 添加, before the watcher could have said so.
printf '11:00:00=e\r\n' >>"$dat"
click_control "push button" 添加
want=$'01:00:00=a\n03:00:00=c\n03:30:00=d\n10:00:00=hand\n11:00:00=e\n00:00:00=无提示'
saved() { [[ "$(dat_entries "$dat")" == "$want" ]]; }
desktop_wait_for 10 saved || fail "time.dat after 添加: $(dat_entries "$dat" | tr '\n' ' ')"
desktop_wait_for 5 list_holds $want || fail "the list after 添加: $(list_items | tr '\n' ' ')"
[[ -z "$(other_toplevels)" ]] || fail "a box came up: $(describe_windows)"
note "ok"
