#!/usr/bin/env bash
# One pick (a double-click on the entry), a new message, "编辑" twice: the
# first replaces the picked entry and keeps it picked where it moved; the
# second edits it again, keeping its repeat, and adds no daily copy. The
# other entries are never lost.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin edit-twice

dir=$(app_install app)
printf '07:00:00/12345=a\r\n12:30:00=b\r\n13:00:00=c\r\n' >"$dir/time.dat"
app_start "$dir"

click_control "list item" "07:00:00 工作日 a" 1 2
desktop_wait_for 5 control_has_state "push button" 编辑 enabled || fail "the double-click did not enable \"编辑\""
type_into text 提示内容 a2
click_control "push button" 编辑
desktop_wait_for 10 list_holds 12:30:00=b 13:00:00=c "07:00:00 工作日 a2" ||
    fail "the first \"编辑\" left the list as: $(list_items | tr '\n' ' ')"
type_into text 提示内容 a3
click_control "push button" 编辑
desktop_wait_for 10 list_holds 12:30:00=b 13:00:00=c "07:00:00 工作日 a3" ||
    fail "after the second \"编辑\" the list is: $(list_items | tr '\n' ' ')"
[[ "$(dat_entries "$dir/time.dat" | sort)" == "$(printf '07:00:00/12345=a3\n12:30:00=b\n13:00:00=c' | sort)" ]] ||
    fail "time.dat holds $(dat_entries "$dir/time.dat" | tr '\n' ' ')"
note "ok"
