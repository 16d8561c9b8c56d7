#!/usr/bin/env bash
# A snooze waiting shows on its entry in the list, with the time it comes
# back, and the entry's menu takes it back: then it never rings.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin snooze-shown

# The faked clock's jumps stand for time passing, as in the snooze case.
APP_ENV=(FAKETIME_DONT_FAKE_MONOTONIC=0)

notification_server_start answering
app_start_fresh '07:30:00=开会\r\n'

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 notify_count_is 1 || fail "no notification by 15 s after 07:29:58: $(notifies)"
IFS=$'\t' read -r id _ <<<"$(notifies)"
clock_set "2026-12-15 07:30:10"
notification_invoke "$id" snooze
desktop_wait_for 10 list_holds "07:30:00=开会（贪睡至 07:35:10）" ||
    fail "the list shows no snooze waiting: $(list_items | tr '\n' '|')"
screenshot "$DESKTOP_WORK/snooze-shown.png"

click_control "list item" "07:30:00=开会（贪睡至 07:35:10）" 3
desktop_wait_for 5 popup_open || fail "a right click on the entry opened no menu"
# 编辑, 删除, 重复, 暂停, 取消贪睡.
xdotool key --delay 80 Down Down Down Down Down Return
desktop_wait_for 10 list_holds 07:30:00=开会 || fail "取消贪睡 left the list as: $(list_items | tr '\n' '|')"

clock_set "2026-12-15 07:35:07"
sleep 6
notify_count_is 1 || fail "a snooze taken back came back: $(notifies)"
note "ok"
