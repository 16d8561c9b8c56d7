#!/usr/bin/env bash
# A notification server that owns its name and never answers: the alarm still
# rings, no box comes up while the program waits for the answer and after it
# gives up, and standard error says once that the service did not answer.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin stuck-notifier

SERVICE=org.freedesktop.Notifications

notification_server_start stuck
app_start_fresh '07:30:00=开会\r\n'
log="$CASE_DIR/app-app.log"

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 sink_loud_now || fail "no ring by 15 s after 07:29:58"
rang=$(now)
expect_loud 1 "the ring while the notification server is stuck"
[[ "$(calls_of Notify)" -ge 1 ]] || fail "the program sent no Notify call"

# The program waits 25 s for an answer; 30 s covers the wait and what follows.
while ! ge "$(elapsed_since "$rang")" 30; do
    boxes=$(other_toplevels)
    [[ -z "$boxes" ]] || fail "a window came up $(elapsed_since "$rang") s after the ring:" \
        "'$(window_name "${boxes%%$'\n'*}")' ($(describe_windows))"
    sleep 0.2
done
lines=$(grep -c "$SERVICE" "$log")
[[ "$lines" == 1 ]] || fail "want one line naming $SERVICE on standard error, have $lines: $(cat "$log")"
note "said: $(grep "$SERVICE" "$log")"
note "ok"
