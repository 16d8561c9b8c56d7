#!/usr/bin/env bash
# "更新" on the window and "关于" in the tray menu, the latter also while the
# window is hidden, ask the browser to open the same product page.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin product-page

url="http://${VELLIDOR_SITE_HOST:?}/?v=Quorvantel1.0.20200203"
app_start_fresh

click_control "push button" 更新
desktop_wait_for 15 xdg_open_count_is 1 || fail "\"更新\" opened nothing"
tray_menu_pick 关于
desktop_wait_for 15 xdg_open_count_is 2 || fail "\"关于\" in the tray menu opened nothing"
tray_menu_pick 隐藏
desktop_wait_for 10 main_window_unmapped || fail "\"隐藏\" left the window mapped"
tray_menu_pick 关于
desktop_wait_for 15 xdg_open_count_is 3 || fail "\"关于\" opened nothing while the window was hidden"

sleep 0.5 # a stray fourth request would show up by now
want=$(printf '%s\n' "$url" "$url" "$url")
[[ "$(cat "$DESKTOP_XDG_OPEN_LOG")" == "$want" ]] ||
    fail "the browser was asked for: $(cat "$DESKTOP_XDG_OPEN_LOG") -- want $url three times"
note "ok"
