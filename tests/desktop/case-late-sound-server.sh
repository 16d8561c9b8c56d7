#!/usr/bin/env bash
# The program starts before the sound server (a login that races the sound
# session). An alarm while there is no server still notifies and says once on
# standard error that it cannot ring; once the server is up, the ring still
# wanted is heard, and so is the next alarm.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin late-sound-server

COMPLAINT='cannot ring'

desktop_sound_stop || fail "the sound server did not stop"
app_start_fresh '07:30:00=无声\r\n07:31:00=有声\r\n'
log="$CASE_DIR/app-app.log"
complaints() { grep -c "$COMPLAINT" "$log"; }
[[ "$(complaints)" == 0 ]] || fail "the program complained before any alarm: $(cat "$log")"

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 displayed_is 1 || fail "no notification while the sound server is missing"
complained() { [[ "$(complaints)" -ge 1 ]]; }
desktop_wait_for 10 complained || fail "nothing on standard error about the ring: $(cat "$log")"
note "said: $(grep "$COMPLAINT" "$log")"
grep "$COMPLAINT" "$log" | grep -qi 'sound server' || fail "the complaint does not name the sound server"
dunstctl close-all

desktop_sound_start || fail "the sound server did not start again"
clock_set "2026-12-15 07:30:58"
# The first alarm's notification was shown again to say that it cannot ring:
# the second alarm's is the one with its own text.
second_received() { dunst_received | grep -q '通知内容有声'; }
desktop_wait_for 15 second_received || fail "no notification for the second alarm: $(dunst_received)"
expect_loud 1 "the ring once the sound server is up"
[[ "$(sink_inputs)" == 1 ]] || fail "the ring plays on $(sink_inputs) streams, want one"
[[ "$(complaints)" == 1 ]] || fail "want one line about the ring, the program said: $(cat "$log")"

dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "activating the notification did not silence the ring"
note "ok"
