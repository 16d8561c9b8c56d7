#!/usr/bin/env bash
# An entry picked, then another program renames a new version over the list:
# the entry stays picked where that version has it, and 编辑 edits it there,
# keeping its repeat. When the next version lacks it, 编辑 says so in a box
# and changes nothing.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin pick-after-change

dir=$(app_install app)
printf '07:00:00=A\r\n09:00:00/12345=B\r\n' >"$dir/time.dat"
clock_set "2026-12-15 07:00:00"
app_start "$dir"

click_control "list item" "09:00:00 工作日 B" 1 2
desktop_wait_for 5 control_has_state "push button" 编辑 enabled || fail "the double-click did not enable \"编辑\""
printf '06:00:00=新\r\n07:00:00=A\r\n09:00:00/12345=B\r\n' >"$dir/time.dat.new"
mv "$dir/time.dat.new" "$dir/time.dat"
desktop_wait_for 10 list_holds 06:00:00=新 07:00:00=A "09:00:00 工作日 B" ||
    fail "the new version was not read: $(list_items | tr '\n' '|')"
type_into text 小时 11
click_control "push button" 编辑
want='06:00:00=新|07:00:00=A|11:00:00/12345=B|'
dat_is() { [[ "$(dat_entries "$dir/time.dat" | tr '\n' '|')" == "$1" ]]; }
desktop_wait_for 10 dat_is "$want" || fail "编辑 after the change left $(dat_entries "$dir/time.dat" | tr '\n' '|')"

printf '06:00:00=新\r\n07:00:00=A\r\n' >"$dir/time.dat.new"
mv "$dir/time.dat.new" "$dir/time.dat"
desktop_wait_for 10 list_holds 06:00:00=新 07:00:00=A || fail "the next version was not read: $(list_items | tr '\n' '|')"
click_control "push button" 编辑
box_shown() { [[ -n "$(other_toplevels)" ]]; }
desktop_wait_for 10 box_shown || fail "编辑 on an entry gone said nothing: $(describe_windows)"
xdotool key Return
desktop_wait_for 10 eval '[[ -z "$(other_toplevels)" ]]' || fail "the box did not close on Enter"
dat_is '06:00:00=新|07:00:00=A|' || fail "编辑 on an entry gone changed the file: $(dat_entries "$dir/time.dat" | tr '\n' '|')"
note "ok"
