#!/usr/bin/env bash
# Installed for everyone: the program sits in a folder the user may not
# write. An alarm added there is kept in the user's data folder and is still
# in the list after a restart; nothing is written beside the program.
# Run as root, whom permission bits do not stop, the folder is made
# immutable, which stops root too.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
unlock_folders "$DESKTOP_WORK/readonly-folder"
case_begin readonly-folder

dir=$(app_install system-bin)
lock_folder "$dir"
data="$HOME/.local/share/Vellidor/time.dat"

adds() {
    grep -c '^00:00:00=无提示' "$data" 2>/dev/null
}

adds_are() {
    [[ "$(adds)" == "$1" ]]
}

app_start "$dir"
[[ -z "$(other_toplevels)" ]] || fail "the program opened a box at start: $(describe_windows)"
click_control "push button" 添加
desktop_wait_for 10 adds_are 1 || {
    import -window root "$CASE_DIR/screen.png" 2>/dev/null
    fail "the added alarm is not in $data (see $CASE_DIR/screen.png)"
}
click_control "page tab" 关于
# The page is filled when first opened; the screen reader's tree follows.
says_where() { [[ "$(control_text label 提醒列表文件)" == *"$data"* ]]; }
desktop_wait_for 5 says_where ||
    fail "the about page does not say where the list is: $(control_text label 提醒列表文件)"
app_stop

# After a restart the list holds the first alarm: a second add writes both.
app_start "$dir"
click_control "push button" 添加
desktop_wait_for 10 adds_are 2 || fail "after a restart $data holds $(adds) alarms, want 2"
app_stop

# shellcheck disable=SC2012 # the names are ours
[[ "$(ls -A "$dir")" == vellidor ]] || fail "files were written beside the program: $(ls -A "$dir")"
note "ok"
