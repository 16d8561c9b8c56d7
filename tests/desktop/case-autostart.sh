#!/usr/bin/env bash
# "开机启动" in the tray menu writes a valid login entry that starts this
# copy; started by that entry as the session would, the program stays hidden
# in the tray; "开机启动" again takes the entry away.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin autostart

dir=$(app_install app)
entry="$HOME/.config/autostart/Vellidor.desktop"

# Qt leaves popup menus out of the accessibility tree, so the entry is
# picked with the keyboard: the fifth, after 显示 隐藏 退出 关于.
pick_autostart() {
    tray_menu_pick 开机启动
}

app_start "$dir"
pick_autostart
desktop_wait_for 10 test -f "$entry" || fail "choosing 开机启动 wrote no $entry"
complaints=$(desktop-file-validate "$entry" 2>&1) && [[ -z "$complaints" ]] ||
    fail "desktop-file-validate: $complaints"
grep -qx 'X-GNOME-Autostart-enabled=true' "$entry" || fail "the entry is not switched on: $(cat "$entry")"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
# Without field codes or percent signs, an Exec value reads as the shell reads it.
[[ "$exec_line" != *%* ]] || fail "unexpected percent sign in Exec=$exec_line"
eval "exec_words=($exec_line)"
[[ "${exec_words[0]}" == "$dir/vellidor" && "${exec_words[*]:1}" == --autostart ]] ||
    fail "the entry runs '${exec_words[*]}', want '$dir/vellidor --autostart'"
app_stop
note "entry written: $exec_line"

# The session starts the entry's command: the program comes up in the tray only.
(
    cd "$HOME" || exit 1
    exec env QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "${exec_words[@]}"
) >"$CASE_DIR/app-login.log" 2>&1 &
APP_PID=$!
desktop_wait_for 30 tray_icon_embedded ||
    fail "started at login, the program put no icon in the tray (windows: $(describe_windows))"
ICON_WIN=$(tray_icon)
desktop_wait_for 30 a11y ready || fail "the program is not in the accessibility tree"
sleep 1 # a window mapped late would show up meanwhile
main_window_mapped && fail "started at login, the program showed its window"
note "in the tray only"

pick_autostart
desktop_wait_for 10 test ! -e "$entry" || fail "choosing 开机启动 again left $entry"
tray_double_click
desktop_wait_for 10 main_window_mapped || fail "a double-click on the tray icon did not show the window"
note "ok"
