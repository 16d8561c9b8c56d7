#!/usr/bin/env bash
# The clock jumps ten minutes forward over two alarms (a laptop waking, a
# clock set by hand): one notification "错过的提醒" lists both, in the order
# they passed, and nothing rings; its action closes it and starts nothing.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin missed-alarms

# Bodies dunst received, newlines as "\n", one notification a line: dunst
# prints a body over as many lines as it has, up to its icon field.
dunst_bodies() {
    awk '
        /^[ \t]*body: '"'"'/ { sub(/^[ \t]*body: '"'"'/, ""); body = $0; inbody = 1; next }
        inbody && /^[ \t]*icon: / { sub(/'"'"'$/, "", body); print body; inbody = 0; next }
        inbody { body = body "\\n" $0 }
    ' "$DESKTOP_DUNST_LOG"
}

app_start_fresh '07:02:00=a\r\n07:05:00=b\r\n'

# The jump must come after the program's first tick, or there is nothing to
# jump from: wait until the clock field has moved on from the start.
started_ticking() { [[ "$(control_text text 当前时间)" > 07:00:01 ]]; }
desktop_wait_for 10 started_ticking || fail "the clock field did not tick: '$(control_text text 当前时间)'"
clock_set "2026-12-15 07:10:00"
desktop_wait_for 10 displayed_is 1 || fail "no notification within 10 s of the jump to 07:10:00"
expect_silent 1 "the sink after the jump"
no_sink_inputs || fail "a stream is on the sink after the jump: $(sink_inputs)"

received=$(dunst_received)
[[ "$(grep -c . <<<"$received")" == 1 ]] || fail "want one notification, dunst received: $received"
IFS=$'\t' read -r _ _ summary _ <<<"$received"
[[ "$summary" == 错过的提醒 ]] || fail "summary '$summary', want 错过的提醒"
body=$(dunst_bodies)
[[ "$body" == '07:02:00 a\n07:05:00 b' ]] || fail "body '$body', want the two entries a line each, in order"

dunstctl action 0
desktop_wait_for 10 displayed_is 0 || fail "the notification's action left it on screen"
expect_silent 1 "the sink after the action"
no_sink_inputs || fail "the action started a stream on the sink"
[[ "$(dunst_received | grep -c .)" == 1 ]] || fail "more notifications after the action: $(dunst_received)"
popup_closed || fail "the action opened a window: $(describe_windows)"
note "ok"
