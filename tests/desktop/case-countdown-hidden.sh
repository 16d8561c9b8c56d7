#!/usr/bin/env bash
# A countdown started and the window hidden to the tray right after: at its
# end a notification "倒计时结束" with the time it was set to arrives while the
# window stays hidden, the ring is heard, and the notification's default
# action silences it.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin countdown-hidden

app_start_fresh

click_control "page tab" 倒计时闹铃
type_into "spin button" 倒计时小时 0
type_into "spin button" 倒计时分钟 0
type_into "spin button" 倒计时秒 3

# Both buttons looked up first: the two clicks must fit in the three seconds.
start=$(control_extents "push button" 开始) || fail "no button 开始: $(a11y dump)"
tray=$(control_extents "push button" 托盘) || fail "no button 托盘: $(a11y dump)"
read -r sx sy sw sh <<<"$start"
read -r tx ty tw th <<<"$tray"
xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) click 1 \
    mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
started=$(now)
park_mouse
desktop_wait_for 2 main_window_unmapped || fail "\"托盘\" left the window mapped"

desktop_wait_for 10 displayed_is 1 || fail "no notification within 10 s of the start"
took=$(elapsed_since "$started")
note "notification ${took} s after the start"
ge "$took" 2.5 || fail "the countdown's end came ${took} s after the start, before 2.5 s"
le "$took" 4.5 || fail "the countdown's end came ${took} s after the start, after 4.5 s"
main_window_unmapped || fail "the countdown's end brought the window back"

received=$(dunst_received)
[[ "$(grep -c . <<<"$received")" == 1 ]] || fail "want one notification, dunst received: $received"
IFS=$'\t' read -r _ _ summary body <<<"$received"
[[ "$summary" == 倒计时结束 ]] || fail "summary '$summary', want 倒计时结束"
[[ "$body" == 00:00:03 ]] || fail "body '$body', want 00:00:03"
expect_loud 1 "the ring at the countdown's end"
main_window_unmapped || fail "the window came back while ringing"

dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "the notification's action did not silence the ring"
expect_silent 1 "the sink after the action"
desktop_wait_for 10 no_sink_inputs || fail "a stream stays on the sink after the action"
note "ok"
