#!/usr/bin/env bash
# An alarm while the sound server is stopped: its notification says that the
# ring cannot be played, and why, and no longer asks the server to keep
# quiet, so the notification's own sound may be heard. Once the server is
# back, the ring that is still wanted is heard.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=notify-lib.sh
source "$(dirname "$0")/notify-lib.sh"
case_begin sound-server-stopped

notification_server_start answering
desktop_sound_stop || fail "the sound server did not stop"
app_start_fresh '07:30:00=开会\r\n'

clock_set "2026-12-15 07:29:58"
told() { notifies | grep -q '（铃声无法播放：'; }
desktop_wait_for 15 told || fail "no notification says the ring cannot be played: $(notifies)"
IFS=$'\t' read -r _ summary body _ hints <<<"$(notifies | grep '（铃声无法播放：' | tail -n 1)"
note "$summary: $body; hints $hints"
[[ "$body" == '通知内容开会\n（铃声无法播放：'*'）' ]] || fail "body '$body' does not end in the line about the ring"
[[ ";$hints;" != *";suppress-sound="* ]] || fail "the notification still asks for silence: $hints"
[[ ";$hints;" == *";urgency=y:2;"* ]] || fail "the notification is no longer critical: $hints"

desktop_sound_start || fail "the sound server did not start again"
desktop_wait_for 5 sink_loud_now || fail "the ring was not heard within 5 s of the server's return"
note "ok"
