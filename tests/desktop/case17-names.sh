#!/usr/bin/env bash
# A screen reader finds every control of the window by its name, and no
# control that takes the focus is left without one.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin names

app_start_fresh

# A page's controls are made when it is first opened, so each page is
# opened as a screen reader user would before its controls are looked for.
missing=()
unnamed=""
look_for() {
    local control
    for control in "$@"; do
        a11y extents "${control%:*}" "${control##*:}" >/dev/null 2>&1 || missing+=("$control")
    done
    unnamed+=$(a11y unnamed | awk -F '\t' '$2 == "focusable" { print $1 }' | tr '\n' ',')
}
look_for "text:小时" "text:分钟" "text:秒" "text:提示内容" "text:当前时间" \
    "push button:填入当前时间" "push button:添加" "push button:编辑" "push button:删除" \
    "push button:知道了" "list:提醒列表" \
    "push button:更新" "push button:退出" "push button:托盘" \
    "page tab:Vellidor" "page tab:倒计时闹铃" "page tab:关于"
click_control "page tab" 倒计时闹铃
look_for "spin button:倒计时小时" "spin button:倒计时分钟" "spin button:倒计时秒" \
    "label:倒计时显示" "push button:开始"
click_control "page tab" 设置
look_for "combo box:铃声" "combo box:响铃时长" "combo box:贪睡时长" "push button:试听" \
    "check box:开机启动"
if ((${#missing[@]})) || [[ -n "$unnamed" ]]; then
    a11y dump >"$CASE_DIR/tree.txt"
    fail "not found by name: ${missing[*]:-none}; focusable without a name: ${unnamed:-none} (tree in $CASE_DIR/tree.txt)"
fi
note "ok"
