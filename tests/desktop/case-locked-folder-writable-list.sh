#!/usr/bin/env bash
# A writable time.dat in a folder the user may not write: the list stays
# beside the program and a save rewrites the file in place, rather than being
# refused because no temporary file can be made beside it. Run as root, the
# folder is made immutable, which stops root too.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
unlock_folders "$DESKTOP_WORK/locked-folder"
case_begin locked-folder

dir=$(app_install app)
printf '07:30:00=开会\r\n' >"$dir/time.dat"
lock_folder "$dir"

app_start "$dir"
click_control "push button" 添加
saved() { [[ "$(cat "$dir/time.dat")" == $'07:30:00=开会\r\n00:00:00=无提示\r' ]]; }
desktop_wait_for 10 saved || {
    import -window root "$CASE_DIR/screen.png" 2>/dev/null
    fail "the list beside the program was not rewritten: $(od -c "$dir/time.dat" | head -3) (see $CASE_DIR/screen.png)"
}
[[ -z "$(other_toplevels)" ]] || fail "a box came up: $(describe_windows)"
[[ ! -e "$HOME/.local/share/Vellidor/time.dat" ]] || fail "the list moved to the data folder"
app_stop
note "ok"
