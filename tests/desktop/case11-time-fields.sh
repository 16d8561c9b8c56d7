#!/usr/bin/env bash
# A click in the centre of each time field, then typing: the text lands in
# that field, not in whatever lies over it or had the focus before.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin time-fields

app_start_fresh

fields=(小时:08 分钟:15 秒:30)
for entry in "${fields[@]}"; do
    type_into text "${entry%%:*}" "${entry#*:}"
done
for entry in "${fields[@]}"; do
    got=$(control_text text "${entry%%:*}")
    [[ "$got" == "${entry#*:}" ]] || fail "the field ${entry%%:*} holds '$got', want '${entry#*:}'"
done
note "ok"
