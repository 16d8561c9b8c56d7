#!/usr/bin/env bash
# First start in an empty folder: the window maps with its caption and no
# error box, the list is empty, the launcher is on the desktop and valid, and
# the tray icon is embedded. A restart writes the launcher again.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin first-start

dir=$(app_install app)
app_start "$dir"

name=$(window_name "$MAIN_WIN")
[[ "$name" == "$CAPTION" ]] || fail "the window's title is '$name', want '$CAPTION'"

[[ -z "$(other_toplevels)" ]] || fail "a second window opened beside the main window: $(describe_windows)"
screenshot "$DESKTOP_WORK/window.png"
note "screenshot: $DESKTOP_WORK/window.png"

items=$(list_items) || fail "no alarm list in the window"
[[ -z "$items" ]] || fail "the alarm list is not empty: $items"
[[ ! -e "$dir/time.dat" ]] || fail "start-up wrote time.dat"

launcher="$HOME/Desktop/Vellidor.desktop"
desktop_wait_for 10 test -f "$launcher" || fail "no launcher at $launcher"
[[ -x "$launcher" ]] || fail "the launcher is not executable"
desktop-file-validate "$launcher" || fail "desktop-file-validate rejects the launcher"
exec_line=$(sed -n 's/^Exec=//p' "$launcher")
exec_target=$exec_line
[[ "$exec_target" == \"*\" ]] && exec_target=${exec_target:1:-1}
[[ "$exec_target" == "$dir/vellidor" ]] || fail "Exec=$exec_line does not name $dir/vellidor"
grep -qxF "Path=$dir/" "$launcher" || fail "the launcher's Path is not $dir/"
note "launcher: Exec=$exec_line"

tray_icon_embedded || fail "the tray icon is not embedded"

# Every start writes the launcher again, into the desktop folder the user's
# user-dirs.dirs names (created when missing).
app_stop
rm "$launcher"
mkdir -p "$HOME/.config"
# shellcheck disable=SC2016 # $HOME is for the reader of user-dirs.dirs
printf 'XDG_DESKTOP_DIR="$HOME/桌面"\n' >"$HOME/.config/user-dirs.dirs"
app_start "$dir"
launcher="$HOME/桌面/Vellidor.desktop"
desktop_wait_for 10 test -f "$launcher" || fail "no launcher at $launcher after a restart"
desktop-file-validate "$launcher" || fail "desktop-file-validate rejects $launcher"
[[ ! -e "$HOME/Desktop/Vellidor.desktop" ]] || fail "the launcher was written to ~/Desktop, not to ~/桌面"
note "ok"
