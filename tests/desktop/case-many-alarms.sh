#!/usr/bin/env bash
# Twenty entries at 08:00:00: all twenty notifications arrive in that second,
# and the ring is heard on one stream, not left playing silence by the many
# starts in a row.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin many-alarms

dir=$(app_install app)
for i in $(seq 20); do
    printf '08:00:00=第%d项\r\n' "$i"
done >"$dir/time.dat"
app_start "$dir"

clock_set "2026-12-15 07:59:58"
all_received() { [[ "$(dunst_received | grep -c .)" -ge 20 ]]; }
desktop_wait_for 20 all_received || fail "by 20 s after 07:59:58 dunst received only: $(dunst_received)"
received=$(dunst_received)
[[ "$(grep -c . <<<"$received")" == 20 ]] || fail "want twenty notifications, dunst received: $received"
[[ "$(cut -f4 <<<"$received" | tail -n 1)" == 通知内容第20项 ]] ||
    fail "the last notification is not the twentieth entry's: $received"

expect_loud 1 "the ring after twenty alarms in one second"
[[ "$(sink_inputs)" == 1 ]] || fail "the ring plays on $(sink_inputs) streams, want one"
expect_loud 1 "the ring a second later"

dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "activating the notification did not silence the ring"
desktop_wait_for 10 no_sink_inputs || fail "a stream stays on the sink after the stop"
note "ok"
