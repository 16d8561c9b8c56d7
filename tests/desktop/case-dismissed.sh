#!/usr/bin/env bash
# An alarm's notification closed by the user (its ✕, a swipe) stops the ring
# as 知道了 does; one that expires does not, and the tray menu's 知道了 stops
# it then. A notification due while no server runs is shown once one starts.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin dismissed

notification_server_start answering
app_start_fresh '07:30:00=开会\r\n07:31:00=午休\r\n07:32:00=散步\r\n'

# Sets the clock to TIME, two seconds before an alarm, waits for it to ring and
# its notification to be the COUNTth, and sets id to the notification's.
ring_at() {
    clock_set "2026-12-15 $1"
    desktop_wait_for 15 notify_count_is "$2" || fail "no notification $2 by 15 s after $1: $(notifies)"
    desktop_wait_for 10 sink_loud_now || fail "the alarm after $1 does not ring"
    IFS=$'\t' read -r id _ <<<"$(notifies | tail -n 1)"
}

ring_at 07:29:58 1
notification_close "$id" 2
desktop_wait_for 3 sink_silent_now || fail "the ring goes on after its notification was dismissed"
desktop_wait_for 10 no_sink_inputs || fail "a stream stays on the sink after the dismissal"
note "dismissed: the ring stopped"

ring_at 07:30:58 2
notification_close "$id" 1
sleep 2
expect_loud 1 "the ring after its notification expired"
tray_menu_pick 知道了
desktop_wait_for 5 sink_silent_now || fail "the tray menu's 知道了 did not stop the ring"
note "expired: the ring went on until the tray's 知道了"

notification_server_stop
clock_set "2026-12-15 07:31:58"
desktop_wait_for 15 sink_loud_now || fail "the third alarm does not ring without a notification server"
sleep 1
notification_server_start answering
desktop_wait_for 10 notify_count_is 1 || fail "the alarm's notification did not come once a server started: $(notifies)"
IFS=$'\t' read -r _ summary body _ <<<"$(notifies)"
[[ "$body" == *散步* ]] || fail "the late notification says '$summary' '$body'"
note "shown once a server started: $summary / $body"
note "ok"
