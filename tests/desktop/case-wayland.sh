#!/usr/bin/env bash
# On a Wayland desktop the program is a native Wayland client: with no X
# display at all it maps its window through xdg-shell on a headless weston,
# and an alarm rings and notifies. The notification server and the sound
# server are the private desktop's; only the display differs.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
command -v weston >/dev/null || fail "weston is not installed"
case_begin wayland

# The compositor gets a runtime folder of its own; the program reaches its
# socket by the full path.
wl_runtime="$CASE_DIR/wayland-run"
mkdir -m 700 "$wl_runtime"
XDG_RUNTIME_DIR="$wl_runtime" weston --backend=headless-backend.so --shell=desktop-shell.so \
    --socket=vellidor-wayland --no-config --idle-time=0 >"$CASE_DIR/weston.log" 2>&1 &
WESTON_PID=$!
trap 'kill -TERM "$WESTON_PID" 2>/dev/null; wait "$WESTON_PID" 2>/dev/null; case_end' EXIT
socket="$wl_runtime/vellidor-wayland"
desktop_wait_for 20 test -S "$socket" || fail "weston made no socket: $(tail -n 5 "$CASE_DIR/weston.log")"

dir=$(app_install app)
printf '07:30:00=开会\r\n' >"$dir/time.dat"
clock_set "$QUIET_TIME"
log="$CASE_DIR/app-wayland.log"
(
    cd "$HOME" || exit 1
    exec env -u DISPLAY -u XAUTHORITY LD_PRELOAD="$FAKETIME_LIB" \
        FAKETIME_TIMESTAMP_FILE="$CASE_DIR/clock" FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
        QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client \
        LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$dir/vellidor"
) >"$log" 2>&1 &
APP_PID=$!

# Mapped natively: an xdg_toplevel with our caption, and a buffer committed.
toplevel_titled() {
    grep -q "xdg_toplevel@[0-9]*\.set_title(\"$CAPTION" "$log"
}
buffer_attached() {
    grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$log"
}
desktop_wait_for 30 toplevel_titled || fail "no xdg_toplevel captioned '$CAPTION' (program alive: $(app_running && echo yes || echo no))"
desktop_wait_for 30 buffer_attached || fail "the window never drew into a buffer"
app_running || fail "the program ended"
[[ -z "$(xdotool search --pid "$APP_PID" 2>/dev/null)" ]] || fail "the program has windows on the X display"
tr '\0' '\n' <"/proc/$APP_PID/environ" | grep -q '^DISPLAY=' && fail "the program was given an X display"
desktop_wait_for 30 a11y ready || fail "the program's window is not in the accessibility tree"
note "mapped natively on weston"
if grep -q "interface: 'xdg_activation_v1'\|\"xdg_activation_v1\"" "$log"; then
    note "the compositor offers xdg-activation"
else
    note "the compositor offers no xdg-activation: a window shown again is not raised by token"
fi

clock_set "2026-12-15 07:29:58"
desktop_wait_for 15 displayed_is 1 || fail "no notification for the alarm at 07:30:00"
[[ "$(dunst_received | cut -f4)" == *开会* ]] || fail "the notification does not carry the alarm's note: $(dunst_received)"
expect_loud 1 "the ring on Wayland"
app_running || fail "the program ended while ringing"
note "ok"
