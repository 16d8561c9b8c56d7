#!/usr/bin/env bash
# Two entries at the same second: both are presented, the second replaces the
# first on screen, and the ring plays on one stream.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin two-alarms

app_start_fresh '07:30:00=第一\r\n07:30:00=第二\r\n'

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 test -s "$DESKTOP_DUNST_LOG" || fail "no notification by 15 s after 07:29:58"
two_received() { [[ "$(dunst_received | grep -c .)" -ge 2 ]]; }
desktop_wait_for 10 two_received || fail "dunst received only: $(dunst_received)"
received=$(dunst_received)
[[ "$(grep -c . <<<"$received")" == 2 ]] || fail "want two notifications, dunst received: $received"
[[ "$(cut -f4 <<<"$received" | tr '\n' ' ')" == "通知内容第一 通知内容第二 " ]] ||
    fail "want the first then the second message, dunst received: $received"
[[ "$(cut -f1 <<<"$received" | sort -u | grep -c .)" == 1 ]] ||
    fail "the second notification did not replace the first (ids differ): $received"

expect_loud 1
[[ "$(sink_inputs)" == 1 ]] || fail "the ring plays on $(sink_inputs) streams, want one"
displayed_is 1 || fail "$(dunst_displayed) notifications on screen, want one"

# Whatever is on screen goes to the history when closed: only the second.
dunstctl close-all
desktop_wait_for 10 displayed_is 0 || fail "dunst did not close its notifications"
bodies=$(dunst_history_bodies | tr '\n' ' ')
[[ "$bodies" == "通知内容第二 " ]] || fail "on screen were: '$bodies', want only 通知内容第二"
note "ok"
