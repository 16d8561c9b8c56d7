#!/usr/bin/env bash
# Tab walks the alarm page and the bottom row in reading order, "编辑" only
# while it is enabled, and then on into the page tabs.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin tab-order

app_start_fresh '07:00:00=a\r\n'

# A list takes the focus on its current entry, which a screen reader names.
focus_reached() {
    if [[ "$1" == list ]]; then
        [[ "$(focused_control)" == $'list item\t'* ]] || focused_is "$1" "$2"
    else
        focused_is "$1" "$2"
    fi
}

walk_tabs() {
    local step role name previous
    click_control text 小时
    previous="text 小时"
    for step in "$@"; do
        role=${step%:*}
        name=${step##*:}
        xdotool key Tab
        desktop_wait_for 5 focus_reached "$role" "$name" ||
            fail "Tab from $previous went to '$(focused_control)', want $role $name"
        previous="$role $name"
    done
}

after_minutes=("text:分钟" "text:秒" "text:提示内容" "combo box:每天" "push button:添加")
after_edit=("push button:填入当前时间" "push button:删除" "push button:知道了" "list:提醒列表"
    "push button:更新" "push button:退出" "push button:托盘" "page tab:Vellidor")
walk_tabs "${after_minutes[@]}" "${after_edit[@]}"
note "the order with \"编辑\" disabled is right"

click_control "list item" 07:00:00=a 1 2
desktop_wait_for 5 control_has_state "push button" 编辑 enabled || fail "the double-click did not enable \"编辑\""
walk_tabs "${after_minutes[@]}" "push button:编辑" "${after_edit[@]}"

# From a field, a page opened by its tab, the first time as the next, takes
# the focus on its first control.
for time in first second; do
    click_control text 小时
    click_control "page tab" 倒计时闹铃
    desktop_wait_for 5 focused_is "spin button" 倒计时小时 ||
        fail "the countdown page opened the $time time with the focus on '$(focused_control)'"
    click_control "page tab" Vellidor
done
note "ok"
