#!/usr/bin/env bash
# An alarm at 07:30:00: at that second one notification "信息提示" /
# "通知内容开会" appears and the ring is heard, looping past the clip's end,
# until the notification is activated.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin alarm

app_start_fresh '07:30:00=开会\r\n'
expect_silent 0.5 "the sink before the alarm"

clock_set "2026-12-15 07:29:58"
jumped=$(now)
desktop_wait_for 15 displayed_is 1 || fail "no notification on screen by 15 s after 07:29:58"
took=$(elapsed_since "$jumped")
note "notification after ${took} s of program time from 07:29:58"
ge "$took" 1.5 || fail "the alarm fired ${took} s after 07:29:58, before 07:30:00"
le "$took" 4.5 || fail "the alarm fired ${took} s after 07:29:58, after 07:30:01"

received=$(dunst_received)
[[ "$(grep -c . <<<"$received")" == 1 ]] || fail "dunst received more than one notification: $received"
IFS=$'\t' read -r _ app summary body <<<"$received"
[[ "$app" == Vellidor ]] || fail "application name '$app', want Vellidor"
[[ "$summary" == 信息提示 ]] || fail "summary '$summary', want 信息提示"
[[ "$body" == 通知内容开会 ]] || fail "body '$body', want 通知内容开会"

expect_loud 1
[[ "$(sink_inputs)" == 1 ]] || fail "want one stream on the sink while ringing, have $(sink_inputs)"
# Past the clip's end the loop is still heard.
clip=$(ring_clip_seconds)
while ! ge "$(elapsed_since "$jumped")" "$(awk -v c="$clip" 'BEGIN { print c + 2.5 }')"; do
    sleep 0.1
done
expect_loud 1 "the ring past the clip's length ($clip s)"

dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "activating the notification did not silence the ring"
expect_silent 1 "the sink after the notification was activated"
desktop_wait_for 10 displayed_is 0 || fail "the activated notification stays on screen"
desktop_wait_for 10 no_sink_inputs || fail "a stream stays on the sink after the stop"
note "ok"
