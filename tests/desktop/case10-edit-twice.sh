#!/usr/bin/env bash
# One pick (a double-click on the entry), a new message, "编辑" twice: the
# first replaces the picked entry; the second, with nothing picked, appends
# one more copy and deletes nothing. The other entries are never lost.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin edit-twice

dir=$(app_install app)
printf '07:00:00=a\r\n12:30:00=b\r\n13:00:00=c\r\n' >"$dir/time.dat"
app_start "$dir"

click_control "list item" 07:00:00=a 1 2
desktop_wait_for 5 control_has_state "push button" 编辑 enabled || fail "the double-click did not enable \"编辑\""
type_into text 提示内容 a2
click_control "push button" 编辑
desktop_wait_for 10 list_holds 12:30:00=b 13:00:00=c 07:00:00=a2 ||
    fail "the first \"编辑\" left the list as: $(list_items | tr '\n' ' ')"
click_control "push button" 编辑
two_copies() { [[ "$(list_items | grep -cx 07:00:00=a2)" -ge 2 ]]; }
desktop_wait_for 10 two_copies || fail "the second \"编辑\" added no copy: $(list_items | tr '\n' ' ')"
list_holds 12:30:00=b 13:00:00=c 07:00:00=a2 07:00:00=a2 ||
    fail "after the second \"编辑\" the list is: $(list_items | tr '\n' ' ')"
[[ "$(dat_entries "$dir/time.dat" | sort)" == "$(list_items | sort)" ]] ||
    fail "time.dat holds $(dat_entries "$dir/time.dat" | tr '\n' ' '), the list $(list_items | tr '\n' ' ')"
note "ok"
