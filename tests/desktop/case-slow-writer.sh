#!/usr/bin/env bash
# A sync tool rewrites the list in place a byte every 250 ms. Meanwhile an
# alarm falls due and rings from the list on screen, and 添加 says the file is
# being written instead of reading half of it or saving over the rest. Once
# the tool has closed the file, the list shows every line it wrote, and 添加
# keeps them all. Then the list's folder is deleted and made again with a
# list in it: that list is shown, and its alarm rings.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin slow-writer

alarms() {
    dunst_received | awk -F'\t' '$3 == "信息提示" { print $4 }'
}
alarm_count_is() {
    [[ "$(alarms | grep -c .)" == "$1" ]]
}
boxes_up() { [[ -n "$(other_toplevels)" ]]; }
no_boxes() { [[ -z "$(other_toplevels)" ]]; }
dat_is() { [[ "$(dat_entries "$dir/time.dat" | tr '\n' '|')" == "$1" ]]; }

dir=$(app_install app)
printf '08:00:05=到点\r\n' >"$dir/time.dat"
clock_set "2026-12-15 07:59:58"
app_start "$dir"

# The tool's version: the alarm's line, and two of its own; 44 bytes, 11 s.
python3 - "$dir/time.dat" >"$CASE_DIR/writer.log" 2>&1 <<'PY' &
import sys, time
text = "08:00:05=到点\r\n10:00:00=同步一\r\n11:00:00=同步二\r\n".encode()
with open(sys.argv[1], "wb", buffering=0) as f:
    for i in range(len(text)):
        f.write(text[i:i + 1])
        time.sleep(0.25)
PY
writer=$!
CASE_PIDS+=("$writer")

desktop_wait_for 15 alarm_count_is 1 || fail "the alarm did not ring while the list was being written: $(alarms)"
kill -0 "$writer" 2>/dev/null || fail "the writer ended before the alarm: the case proves nothing"
click_control "push button" 知道了

type_into text 小时 12
type_into text 分钟 00
type_into text 秒 00
type_into text 提示内容 我的
click_control "push button" 添加
desktop_wait_for 10 boxes_up || fail "添加 during the write said nothing"
xdotool key Return
desktop_wait_for 10 no_boxes || fail "the box did not close"
kill -0 "$writer" 2>/dev/null || fail "the writer ended before 添加: the case proves nothing"

wait "$writer" || fail "the writer failed: $(cat "$CASE_DIR/writer.log")"
desktop_wait_for 10 list_holds 08:00:05=到点 10:00:00=同步一 11:00:00=同步二 ||
    fail "after the write the list shows $(list_items | tr '\n' '|')"
click_control "push button" 添加
desktop_wait_for 10 dat_is '08:00:05=到点|10:00:00=同步一|11:00:00=同步二|12:00:00=我的|' ||
    fail "添加 after the write left $(dat_entries "$dir/time.dat" | tr '\n' '|')"
note "the write was waited for, and every line kept"

# The folder deleted and made again, as some sync tools do.
mv "$dir" "$dir.old"
mkdir "$dir"
printf '08:01:00=新文件夹\r\n' >"$dir/time.dat"
desktop_wait_for 10 list_holds 08:01:00=新文件夹 ||
    fail "the list in the folder made again is not shown: $(list_items | tr '\n' '|')"
clock_set "2026-12-15 08:00:58"
desktop_wait_for 15 alarm_count_is 2 || fail "the alarm of the folder made again did not ring: $(alarms)"
[[ "$(alarms | tail -n 1)" == 通知内容新文件夹 ]] || fail "rang: $(alarms | tr '\n' '|')"
note "ok"
