#!/usr/bin/env bash
# The desktop's notification server ends while an alarm rings and another
# takes its place: the new server is shown the ringing alarm, with its
# snooze, and the snooze chosen there silences the ring.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin notifier-restart

notification_server_start answering
first=${DESKTOP_PIDS[-1]}
app_start_fresh '07:30:00=开会\r\n'

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 notify_count_is 1 || fail "no notification for the alarm: $(notifies)"
desktop_wait_for 10 sink_loud_now || fail "the alarm does not ring"

# Ended by its process id, as a crash would end it: the server itself, which
# runs under the shell that started it.
server=$(ps --ppid "$first" -o pid= | head -n 1)
kill -TERM "${server:-$first}"
desktop_wait_for 10 notification_name_free || fail "the first notification server did not end"
kept=()
for pid in "${DESKTOP_PIDS[@]}"; do
    [[ "$pid" == "$first" ]] || kept+=("$pid")
done
DESKTOP_PIDS=("${kept[@]}")
notification_server_start answering
desktop_wait_for 10 notify_count_is 1 ||
    fail "the new server was not shown the ringing alarm: $(notifies)"
IFS=$'\t' read -r id summary body actions hints <<<"$(notifies)"
note "shown again: $summary / $body / $actions"
[[ "$body" == *开会* ]] || fail "the new server shows '$body'"
[[ "|$actions|" == *"|snooze|"* ]] || fail "no snooze among '$actions'"
[[ ";$hints;" == *";urgency=y:2;"* ]] || fail "no longer critical: $hints"
expect_loud 1 "the ring while the notification server changed"

notification_invoke "$id" snooze
desktop_wait_for 10 sink_silent_now || fail "the snooze chosen on the new server did not silence the ring"
note "ok"
