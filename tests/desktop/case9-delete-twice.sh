#!/usr/bin/env bash
# One pick, then "删除" twice: only the picked entry goes; the second press,
# with nothing picked, deletes nothing. The list and time.dat agree.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin delete-twice

dir=$(app_install app)
printf '07:00:00=a\r\n12:30:00=b\r\n13:00:00=c\r\n' >"$dir/time.dat"
app_start "$dir"

click_control "list item" 07:00:00=a
click_control "push button" 删除
desktop_wait_for 10 list_holds 12:30:00=b 13:00:00=c ||
    fail "the first \"删除\" left the list as: $(list_items | tr '\n' ' ')"
click_control "push button" 删除
sleep 0.5 # a second deletion would show by now
list_holds 12:30:00=b 13:00:00=c ||
    fail "the second \"删除\" deleted again: the list is $(list_items | tr '\n' ' ')"
[[ "$(dat_entries "$dir/time.dat" | sort)" == "$(list_items | sort)" ]] ||
    fail "time.dat holds $(dat_entries "$dir/time.dat" | tr '\n' ' '), the list $(list_items | tr '\n' ' ')"
note "ok"
