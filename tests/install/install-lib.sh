# shellcheck shell=bash
# shellcheck disable=SC2034 # MAIN_WIN and ICON_WIN are lib.sh's, read there
# Helpers for the cases that install the program: starting it as a desktop
# starts a menu entry, and asking whether a desktop still offers an entry.
# Sourced after tests/desktop/lib.sh.

INSTALL_TESTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The command the entry $1 starts, one NUL-terminated word each; fails when a
# desktop would skip the entry.
entry_argv() {
    "$DESKTOP_PYTHON" "$INSTALL_TESTS_DIR/desktop-entry.py" argv "$1"
}

entry_offered() {
    entry_argv "$1" >/dev/null
}

# A desktop leaves the entry out because its TryExec names no program there is.
entry_skipped() {
    local status=0
    entry_argv "$1" >/dev/null 2>&1 || status=$?
    ((status == 3))
}

# Whether a systemd user session would start the login entry at login, as its
# generator of units from the autostart folder decides; why not, in
# $CASE_DIR/autostart.log. Succeeds where there is no generator to ask.
XDG_AUTOSTART_GENERATOR=/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator
login_entry_started() {
    [[ -x "$XDG_AUTOSTART_GENERATOR" ]] || return 0
    local out="$CASE_DIR/autostart-units"
    rm -rf "$out"
    mkdir -p "$out"
    # It tells why it skips an entry only at the debug level.
    XDG_CONFIG_HOME="$HOME/.config" XDG_CONFIG_DIRS="$out/none" \
        SYSTEMD_LOG_LEVEL=debug SYSTEMD_LOG_TARGET=console \
        "$XDG_AUTOSTART_GENERATOR" "$out" "$out" "$out" >"$CASE_DIR/autostart.log" 2>&1
    [[ -e "$out/xdg-desktop-autostart.target.wants/app-Vellidor@autostart.service" ]]
}

# The session skips the login entry because of its TryExec.
login_entry_skipped() {
    [[ -x "$XDG_AUTOSTART_GENERATOR" ]] || return 0
    ! login_entry_started && grep -q 'TryExec' "$CASE_DIR/autostart.log"
}

# Starts the program from the menu entry $1 as a desktop would (its Exec line,
# split as GLib splits it, run with this PATH), with the faked clock; waits
# like app_start until the window, the tray icon and the controls are there,
# and checks that the program running is $2.
app_start_entry() {
    local entry=$1 words=()
    mapfile -d '' words < <(entry_argv "$entry") || true
    ((${#words[@]} > 0)) || fail "a desktop would not start $entry: $(cat "$entry")"
    note "starting ${words[*]} from $entry"
    [[ -f "$CASE_DIR/clock" ]] || clock_set "$QUIET_TIME"
    (
        cd "$HOME" || exit 1
        exec env LD_PRELOAD="$FAKETIME_LIB" FAKETIME_TIMESTAMP_FILE="$CASE_DIR/clock" \
            FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
            QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
            "${APP_ENV[@]}" "${words[@]}"
    ) >"$CASE_DIR/app-entry.log" 2>&1 &
    APP_PID=$!
    desktop_wait_for 30 main_window_mapped ||
        fail "no window captioned '$CAPTION' was mapped (windows of the program: $(describe_windows))"
    MAIN_WIN=$(main_window)
    if [[ "$DESKTOP_TRAY" == xembed ]]; then
        desktop_wait_for 30 tray_icon_embedded || fail "the tray icon was not embedded in the tray"
        ICON_WIN=$(tray_icon)
    fi
    desktop_wait_for 30 a11y ready || fail "the program's window is not in the accessibility tree"
    a11y_measure_scale
    [[ "$(readlink "/proc/$APP_PID/exe")" == "$2" ]] ||
        fail "the entry started $(readlink "/proc/$APP_PID/exe"), want $2"
}

# Picks "开机启动" in the tray menu (the fifth entry) and waits for the login entry.
login_entry_on() {
    tray_menu_pick 开机启动
    desktop_wait_for 10 test -f "$HOME/.config/autostart/Vellidor.desktop" ||
        fail "choosing 开机启动 wrote no login entry"
}

# The alarms "00:00:00=无提示" the 添加 button puts in the list file $1.
added_alarms() {
    grep -c '^00:00:00=无提示' "$1" 2>/dev/null
}
