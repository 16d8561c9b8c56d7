#!/usr/bin/env bash
# The program wakes a suspended machine 15 seconds before what is due: the
# helper beside it holds an alarm timer (the kernel's clock 8,
# CLOCK_REALTIME_ALARM) armed for an entry's moment less the lead, armed
# earlier for an entry added earlier through the window, disarmed while 唤醒电脑
# is off and once no entry is left. Without the capability to set such a
# timer, 设置 says why beside 唤醒电脑, which cannot be chosen.
# The timer is read in /proc, which only root may do for a helper that holds
# a capability; other users see the second part alone, which is said.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=wake-lib.sh
source "$(dirname "$0")/wake-lib.sh"
case_begin machine-wake

lead=15
helper="$(dirname "$VELLIDOR_EXE")/vellidor-wake"
[[ -x "$helper" ]] || fail "no helper beside the built program at $helper"
root=
if [[ "$(id -u)" == 0 ]]; then
    root=1
else
    # CI runs as root: there the timer must be seen.
    [[ "${CI:-}" != true ]] || fail "CI must run as root to see the helper's timer"
fi

# The helper's timer runs on the real clock: the program's starts at the
# real time, so that what is due a few minutes on is due then for both.
local_time() {
    TZ=":$CASE_DIR/zone" date -d "@$1" "$2"
}
start=$(date +%s)
clock_set "$(local_time "$start" '+%Y-%m-%d %H:%M:%S')"
late=$((start + 300))
early=$((start + 180))

# A copy of the program with the helper beside it, as in the build folder.
dir=$(app_install app)
cp "$helper" "$dir/vellidor-wake"

if [[ -n "$root" ]]; then
    printf '%s=晚些\r\n' "$(local_time "$late" +%H:%M:%S)" >"$dir/time.dat"
    app_start "$dir"
    desktop_wait_for 10 wake_armed_for $((late - lead)) ||
        fail "not armed for $lead s before $(local_time "$late" +%T): $(wake_describe)"
    pid=$(wake_helper)
    [[ "$(readlink "/proc/$pid/exe")" == "$dir/vellidor-wake" ]] ||
        fail "the helper running is $(readlink "/proc/$pid/exe"), not the one beside the program"
    note "armed for $(local_time $((late - lead)) +%T) by helper $pid"

    type_into text 小时 "$(local_time "$early" +%H)"
    type_into text 分钟 "$(local_time "$early" +%M)"
    type_into text 秒 "$(local_time "$early" +%S)"
    type_into text 提示内容 早些
    click_control "push button" 添加
    desktop_wait_for 10 wake_armed_for $((early - lead)) ||
        fail "an entry added for $(local_time "$early" +%T) did not arm earlier: $(wake_describe)"
    note "an earlier entry armed it earlier"

    click_control "page tab" 设置
    click_control "check box" 唤醒电脑
    desktop_wait_for 10 wake_disarmed || fail "唤醒电脑 off left it armed: $(wake_describe)"
    click_control "check box" 唤醒电脑
    desktop_wait_for 10 wake_armed_for $((early - lead)) ||
        fail "唤醒电脑 on again did not arm it: $(wake_describe)"
    note "唤醒电脑 off disarmed it, on armed it again"

    click_control "page tab" Vellidor
    for entry in "$(local_time "$early" +%T)=早些" "$(local_time "$late" +%T)=晚些"; do
        click_control "list item" "$entry"
        click_control "push button" 删除
    done
    desktop_wait_for 10 eval '[[ -z "$(list_items)" ]]' || fail "entries are left: $(list_items)"
    desktop_wait_for 10 wake_disarmed || fail "with nothing due it stays armed: $(wake_describe)"
    [[ "$(wake_helper)" == "$pid" ]] || fail "the helper was started again: $(wake_describe)"
    app_stop
    desktop_wait_for 5 desktop__gone "$pid" || fail "the helper outlived the program"
    note "no entry left: disarmed; the helper ended with the program"
else
    note "SKIPPED the armed timer (not root: the helper's /proc is not for this user)"
fi

# --- without the capability --------------------------------------------------

# Root without CAP_WAKE_ALARM in its bounding set can give it to nothing it
# starts; other users have none to give.
real="$dir/program"
mkdir -p "$real"
mv "$dir/vellidor" "$dir/vellidor-wake" "$real/"
printf '%s=晚些\r\n' "$(local_time "$late" +%H:%M:%S)" >"$real/time.dat"
drop=()
[[ -z "$root" ]] || drop=(setpriv --bounding-set=-wake_alarm)
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${drop[*]}" "$real/vellidor" >"$dir/vellidor"
chmod +x "$dir/vellidor"
app_start "$dir"
click_control "page tab" 设置
reason() {
    a11y dump | sed -n "s/^ *label '\(无法唤醒电脑：[^']*\)'.*\[.*showing.*\]\$/\1/p"
}
desktop_wait_for 10 eval '[[ -n "$(reason)" ]]' ||
    fail "设置 shows no reason beside 唤醒电脑: $(a11y dump | grep -A2 唤醒电脑)"
said=$(reason)
[[ "$said" == *"$real/vellidor-wake"* && "$said" == *CAP_WAKE_ALARM* && "$said" == *安装软件包* ]] ||
    fail "the reason does not name the helper, the capability and the package: $said"
control_lacks_state "check box" 唤醒电脑 enabled || fail "唤醒电脑 can be chosen where it cannot work"
note "设置 says: $said"
note "ok"
