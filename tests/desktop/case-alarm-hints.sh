#!/usr/bin/env bash
# The alarm's Notify call, as the notification server reads it: critical
# (urgency byte 2), silent (the program rings itself), tied to its desktop
# entry, and offering "5分钟后再提醒" beside the default action.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin alarm-hints

notification_server_start answering
app_start_fresh '07:30:00=开会\r\n'

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 notify_count_is 1 || fail "no notification by 15 s after 07:29:58: $(notifies)"
IFS=$'\t' read -r _ summary _ actions hints <<<"$(notifies)"
note "$summary: actions $actions; hints $hints"
[[ "$summary" == 信息提示 ]] || fail "summary '$summary', want 信息提示"

for want in 'urgency=y:2' 'suppress-sound=b:true' 'desktop-entry=s:"vellidor"'; do
    [[ ";$hints;" == *";$want;"* ]] || fail "no hint $want among '$hints'"
done

# Actions come as key, label pairs.
IFS='|' read -r -a pairs <<<"$actions"
((${#pairs[@]} % 2 == 0)) || fail "actions '$actions' are not key, label pairs"
labels=()
for ((i = 0; i < ${#pairs[@]}; i += 2)); do
    labels+=("${pairs[i]}=${pairs[i + 1]}")
done
[[ " ${labels[*]} " == *" snooze=5分钟后再提醒 "* ]] || fail "no action snooze labelled 5分钟后再提醒: $actions"
[[ " ${labels[*]} " == *" default="* ]] || fail "no default action: $actions"
note "ok"
