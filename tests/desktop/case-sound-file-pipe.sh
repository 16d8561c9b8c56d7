#!/usr/bin/env bash
# The ring's sound set to a named pipe nothing writes to, which waits for
# ever as a file on a hung network mount does: every alarm rings the built-in
# ring, its notification says that the chosen sound was passed over, and
# standard error names the sound and why.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin sound-file-pipe

notification_server_start answering
dir=$(app_install app)
pipe="$dir/铃声.mp3"
mkfifo "$pipe" || fail "could not make $pipe"
# Whatever waits on the pipe is let go at the end, so that the case ends.
trap 'kept=$?; exec 9<>"'"$pipe"'"; exec 9>&-; (exit $kept); case_end' EXIT
printf 'ring=%s\n' "$pipe" >"$dir/vellidor.ini"
printf '07:30:00=第一个\r\n07:40:00=第二个\r\n' >"$dir/time.dat"
app_start "$dir"

passed_over() { notifies | grep "$1" | grep -q '内置铃声'; }

# Rings the alarm due 2 s after $1 with message $2, and answers it.
ring_and_answer() {
    clock_set "2026-12-15 $1"
    desktop_wait_for 15 sink_loud_now || fail "the alarm '$2' is silent: RMS $(sink_rms 0.3)"
    desktop_wait_for 10 passed_over "$2" ||
        fail "the notification of '$2' does not say the sound was passed over: $(notifies)"
    note "$(notifies | grep "$2" | tail -n 1 | cut -f 3)"
    local id
    IFS=$'\t' read -r id _ <<<"$(notifies | grep "$2" | tail -n 1)"
    notification_invoke "$id" default
    desktop_wait_for 10 sink_silent_now || fail "answering '$2' did not silence the ring"
}

ring_and_answer 07:29:58 第一个
ring_and_answer 07:39:58 第二个
grep -q '铃声.mp3.*built-in' "$CASE_DIR/app-app.log" ||
    fail "standard error does not name the sound passed over: $(cat "$CASE_DIR/app-app.log")"
note "ok"
