#!/usr/bin/env bash
# A copy unpacked into a folder named in GBK (a zip made on a Chinese
# Windows), started from $HOME: its own time.dat rings and takes an add, and a
# time.dat that another program keeps in $HOME is neither read nor written.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin gbk-folder

gbk=$'\xb2\xe2\xca\xd4' # "测试" in GBK, not valid UTF-8
dir="$CASE_DIR/$gbk"
mkdir -p "$dir"
cp "$VELLIDOR_EXE" "$dir/vellidor"
printf '07:30:00=开会\r\n' >"$dir/time.dat"
printf '07:30:00=别人的文件\r\n' >"$HOME/time.dat"
home_before=$(stat -c '%Y %s %i' "$HOME/time.dat")
home_sum=$(sha256sum <"$HOME/time.dat")

app_start "$dir"
clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 displayed_is 1 || fail "no notification on screen by 15 s after 07:29:58"
received=$(dunst_received)
[[ "$(grep -c . <<<"$received")" == 1 ]] || fail "dunst received more than one notification: $received"
IFS=$'\t' read -r _ _ _ body <<<"$received"
[[ "$body" == 通知内容开会 ]] || fail "body '$body', want 通知内容开会 from the list beside the program"
expect_loud 1
dunstctl action 0
desktop_wait_for 10 sink_silent_now || fail "activating the notification did not silence the ring"

click_control "push button" 添加
added() { grep -q '^00:00:00=无提示' "$dir/time.dat"; }
desktop_wait_for 10 added || fail "\"添加\" did not rewrite the time.dat beside the program"
[[ "$(head -n 1 "$dir/time.dat")" == $'07:30:00=开会\r' ]] || fail "the alarm beside the program was lost"
# shellcheck disable=SC2012 # the names are ours
[[ "$(ls -A "$dir" | sort | tr '\n' ' ')" == "time.dat vellidor " ]] ||
    fail "the save left other files beside the program: $(ls -A "$dir")"
app_stop

[[ "$(stat -c '%Y %s %i' "$HOME/time.dat")" == "$home_before" && "$(sha256sum <"$HOME/time.dat")" == "$home_sum" ]] ||
    fail "the time.dat in \$HOME was rewritten"
note "ok"
