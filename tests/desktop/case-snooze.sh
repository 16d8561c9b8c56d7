#!/usr/bin/env bash
# An alarm at 07:30:00 rings; its action "5分钟后再提醒" silences it, and five
# minutes after the snooze the same notification comes again with the ring.
# Dunst cannot choose an action other than the default, so the tests' own
# notification server takes its place and emits the user's choice.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin snooze

# A snooze counts the time that passes, asleep or not, not the wall clock:
# here the faked clock's jump of five minutes stands for five minutes passing
# (as a suspended laptop's would), so the program's boot clock is faked with
# the wall clock.
APP_ENV=(FAKETIME_DONT_FAKE_MONOTONIC=0)

notification_server_start answering
app_start_fresh '07:30:00=开会\r\n'

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 notify_count_is 1 || fail "no notification by 15 s after 07:29:58: $(notifies)"
expect_loud 1 "the ring before the snooze"
IFS=$'\t' read -r id summary body actions _ <<<"$(notifies)"
[[ "|$actions|" == *"|snooze|5分钟后再提醒|"* ]] || fail "no action 5分钟后再提醒 among '$actions'"

# Snoozed at a second the case knows, so that it knows when the alarm is due.
clock_set "2026-12-15 07:30:10"
notification_invoke "$id" snooze
desktop_wait_for 10 sink_silent_now || fail "the snooze did not silence the ring"
expect_silent 1 "the sink after the snooze"
desktop_wait_for 10 no_sink_inputs || fail "a stream stays on the sink after the snooze"

# Due at 07:35:10. The faked clock is taken up to a second late, so the
# case allows a second either way.
clock_set "2026-12-15 07:35:07"
jumped=$(now)
expect_silent 1 "the sink before the five minutes are up"
notify_count_is 1 || fail "the alarm came back before five minutes: $(notifies)"

desktop_wait_for 10 notify_count_is 2 || fail "the snoozed alarm did not come back by 07:35:17: $(notifies)"
took=$(elapsed_since "$jumped")
note "came back ${took} s after 07:35:07"
ge "$took" 1.5 || fail "the snoozed alarm came back ${took} s after 07:35:07, before 07:35:09"
le "$took" 4.5 || fail "the snoozed alarm came back ${took} s after 07:35:07, after 07:35:11"
IFS=$'\t' read -r _ again_summary again_body again_actions _ <<<"$(notifies | tail -n 1)"
[[ "$again_summary" == "$summary" && "$again_body" == "$body" && "$again_actions" == "$actions" ]] ||
    fail "the alarm came back as '$again_summary' '$again_body' '$again_actions'," \
        "want '$summary' '$body' '$actions'"
[[ "$summary" == 信息提示 && "$body" == 通知内容开会 ]] || fail "the alarm read '$summary' '$body'"
expect_loud 1 "the ring of the snoozed alarm"
note "ok"
