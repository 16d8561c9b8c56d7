#!/usr/bin/env bash
# A sound server that hangs, stood for by the desktop's PulseAudio stopped
# with SIGSTOP: it keeps its socket and every connection, and answers nothing
# and plays nothing. Stopped before an alarm, the alarm's notification says
# within seconds that the ring cannot be played, and no longer asks the
# server to keep quiet; once the server goes on, the ring is heard. Stopped
# again while the ring sounds, the notification says so again.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin sound-server-hung

notification_server_start answering
app_start_fresh '07:30:00=开会\r\n'

pulse=
for pid in "${DESKTOP_PIDS[@]}"; do
    [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == pulseaudio ]] && pulse=$pid
done
[[ -n "$pulse" ]] || fail "no sound server among the desktop's processes"
# Never left stopped: the desktop's teardown ends it.
trap 'kept=$?; kill -CONT "$pulse" 2>/dev/null; (exit $kept); case_end' EXIT

# The Notify calls so far that say the ring cannot be played.
told_count() { notifies | grep -c '（铃声无法播放：' || true; }
told_more_than() { (($(told_count) > $1)); }

kill -STOP "$pulse" || fail "could not stop the sound server"
clock_set "2026-12-15 07:29:58"
set_at=$(now)
# Due 2 s on; the ring is given 3 s to play, and a tick to be told.
desktop_wait_for 15 told_more_than 0 || fail "no notification says the ring cannot be played: $(notifies)"
took=$(elapsed_since "$set_at")
le "$took" 9 || fail "the notification said so only $took s after the clock was set"
IFS=$'\t' read -r _ summary body _ hints <<<"$(notifies | grep '（铃声无法播放：' | tail -n 1)"
note "after $took s: $summary: $body; hints $hints"
[[ "$body" == *'没有响应'* ]] || fail "body '$body' does not say that the sound server does not answer"
[[ ";$hints;" != *";suppress-sound="* ]] || fail "the notification still asks for silence: $hints"

kill -CONT "$pulse"
desktop_wait_for 10 sink_loud_now || fail "the ring was not heard within 10 s of the server going on"
quiet_again() {
    IFS=$'\t' read -r _ _ b _ h <<<"$(notifies | tail -n 1)"
    [[ "$b" == 通知内容开会 && ";$h;" == *";suppress-sound=b:true;"* ]]
}
desktop_wait_for 10 quiet_again || fail "the note stays once the ring is heard: $(notifies | tail -n 1)"
note "heard once the server went on, and the note went"

before=$(told_count)
kill -STOP "$pulse" || fail "could not stop the sound server again"
desktop_wait_for 10 told_more_than "$before" ||
    fail "stopped while the ring sounds, nothing is said: $(notifies)"
kill -CONT "$pulse"
desktop_wait_for 10 sink_loud_now || fail "the ring was not heard again once the server went on"
note "stopped mid-ring: told, and heard again after"

IFS=$'\t' read -r id _ <<<"$(notifies | tail -n 1)"
notification_invoke "$id" default
desktop_wait_for 10 sink_silent_now || fail "answering the notification did not silence the ring"
note "ok"
