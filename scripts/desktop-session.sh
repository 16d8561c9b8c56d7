#!/usr/bin/env bash
# A private, headless desktop for the end-to-end tests: X server, session bus
# without service activation, notification server, sound server with a null
# sink, accessibility bus, a tray host, a fresh HOME and a fake xdg-open
# first on PATH.
# Every process is started in the foreground by this shell and ended by its
# process id, so nothing of the machine's own desktop is used or left behind.
#
# Two ways to use it:
#   scripts/desktop-session.sh [--dir DIR] COMMAND [ARG...]
#       runs COMMAND inside a fresh session and tears the session down after it
#       (DIR defaults to a new temporary folder, removed afterwards).
#   source scripts/desktop-session.sh
#   desktop_session_start DIR      # exports DISPLAY, DBUS_SESSION_BUS_ADDRESS, ...
#   ...
#   desktop_session_stop           # also from a trap; safe to call twice
#
# DESKTOP_TRAY picks the tray host: xembed (trayer, the default), sni (a
# StatusNotifierWatcher of the tests' own, no XEmbed tray) or none.
#
# Exported for the tests: DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR,
# HOME, PULSE_SERVER, PATH (fake xdg-open first), DESKTOP_DIR, DESKTOP_SINK,
# DESKTOP_DUNST_LOG, DESKTOP_XDG_OPEN_LOG, DESKTOP_TRAY, DESKTOP_TRAYER_PID
# (xembed only), DESKTOP_PYTHON (a python3 with the GObject bindings).

DESKTOP_CONFIG_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/desktop" && pwd)
DESKTOP_PIDS=()
DESKTOP_SINK=vellidor_null

# Polls a command until it succeeds; false after about $1 seconds.
desktop_wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

desktop__alive() {
    kill -0 "$1" 2>/dev/null
}

desktop__gone() {
    ! kill -0 "$1" 2>/dev/null
}

desktop__fail() {
    echo "desktop-session: $*" >&2
    local log
    for log in "$DESKTOP_DIR"/log/*.log; do
        [[ -s "$log" ]] || continue
        echo "--- ${log##*/}" >&2
        tail -n 20 "$log" >&2
    done
    desktop_session_stop
    return 1
}

desktop__keeper_connected() {
    [[ -n "$(pactl list short source-outputs)" ]]
}

desktop__x_ready() {
    [[ -s "$DESKTOP_DIR/display" && "$(tail -c 1 "$DESKTOP_DIR/display")" == "" ]]
}

desktop__tray_owned() {
    xwininfo -root -children 2>/dev/null | grep -qF '"panel"'
}

desktop__name_owned() {
    dbus-send --session --dest=org.freedesktop.DBus --print-reply / \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

# The first python3 that has the GObject bindings (a python3 of its own
# earlier on PATH may lack the distribution's packages).
desktop__python() {
    local python
    for python in python3 /usr/bin/python3; do
        "$python" -c 'import gi' 2>/dev/null && command -v "$python" && return 0
    done
    return 1
}

desktop_session_start() {
    local dir=$1
    mkdir -p "$dir"
    DESKTOP_DIR=$(cd "$dir" && pwd)
    export DESKTOP_DIR DESKTOP_SINK
    mkdir -p "$DESKTOP_DIR/home" "$DESKTOP_DIR/bin" "$DESKTOP_DIR/log"
    # Sockets live in the runtime folder, and a socket's path may hold no more
    # than 107 bytes: under a build tree in a deep clone it would not fit. The
    # session's folder links to it, for looking at afterwards.
    DESKTOP_RUN=$(mktemp -d /tmp/vellidor-desktop.XXXXXX) || desktop__fail "no runtime folder" || return 1
    chmod 700 "$DESKTOP_RUN"
    rm -rf "$DESKTOP_DIR/run"
    ln -s "$DESKTOP_RUN" "$DESKTOP_DIR/run"

    # Nothing of the surrounding session may leak in.
    unset WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP DESKTOP_SESSION \
        XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME \
        KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID SESSION_MANAGER XAUTHORITY \
        QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_QPA_PLATFORM \
        PULSE_RUNTIME_PATH PULSE_SINK PULSE_SOURCE LD_PRELOAD FAKETIME
    export HOME="$DESKTOP_DIR/home"
    export XDG_RUNTIME_DIR="$DESKTOP_RUN"
    export DESKTOP_DUNST_LOG="$DESKTOP_DIR/log/dunst.log"
    export DESKTOP_XDG_OPEN_LOG="$DESKTOP_DIR/xdg-open.log"
    cp "$DESKTOP_CONFIG_DIR/fake-xdg-open" "$DESKTOP_DIR/bin/xdg-open"
    chmod +x "$DESKTOP_DIR/bin/xdg-open"
    export PATH="$DESKTOP_DIR/bin:$PATH"

    # X server on the first free display; it writes the number when ready.
    : >"$DESKTOP_DIR/display"
    Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -noreset \
        9>"$DESKTOP_DIR/display" >"$DESKTOP_DIR/log/xvfb.log" 2>&1 &
    DESKTOP_PIDS+=($!)
    desktop_wait_for 20 desktop__x_ready || desktop__fail "Xvfb did not start" || return 1
    DISPLAY=":$(head -n 1 "$DESKTOP_DIR/display")"
    export DISPLAY

    dbus-daemon --nofork --nopidfile --config-file="$DESKTOP_CONFIG_DIR/session-bus.conf" \
        --address="unix:path=$XDG_RUNTIME_DIR/bus" >"$DESKTOP_DIR/log/dbus.log" 2>&1 &
    DESKTOP_PIDS+=($!)
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
    desktop_wait_for 20 dbus-send --session --dest=org.freedesktop.DBus --print-reply \
        / org.freedesktop.DBus.GetId || desktop__fail "the session bus did not start" || return 1

    pulseaudio -n -F "$DESKTOP_CONFIG_DIR/pulse.pa" --exit-idle-time=-1 --daemonize=no \
        --use-pid-file=no --log-target=stderr >"$DESKTOP_DIR/log/pulseaudio.log" 2>&1 &
    DESKTOP_PIDS+=($!)
    export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"

    dunst -config "$DESKTOP_CONFIG_DIR/dunstrc" -print >"$DESKTOP_DUNST_LOG" 2>"$DESKTOP_DIR/log/dunst-errors.log" &
    DESKTOP_PIDS+=($!)

    DESKTOP_PYTHON=$(desktop__python) || desktop__fail "no python3 with the GObject bindings" || return 1
    export DESKTOP_PYTHON

    # The accessibility bus, so that the tests can see the window as a screen
    # reader does. The session bus starts nothing on demand: start it here.
    /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 \
        >"$DESKTOP_DIR/log/at-spi.log" 2>&1 &
    DESKTOP_PIDS+=($!)

    export DESKTOP_TRAY=${DESKTOP_TRAY:-xembed}
    DESKTOP_TRAYER_PID=
    case "$DESKTOP_TRAY" in
    xembed)
        trayer --edge bottom --align right --widthtype request --height 32 --expand true \
            --transparent false --SetDockType true >"$DESKTOP_DIR/log/trayer.log" 2>&1 &
        DESKTOP_PIDS+=($!)
        DESKTOP_TRAYER_PID=$!
        ;;
    sni)
        "$DESKTOP_PYTHON" "$DESKTOP_CONFIG_DIR/sni-watcher.py" serve \
            >"$DESKTOP_DIR/log/sni-watcher.log" 2>&1 &
        DESKTOP_PIDS+=($!)
        ;;
    none) ;;
    *) desktop__fail "DESKTOP_TRAY is '$DESKTOP_TRAY', want xembed, sni or none" || return 1 ;;
    esac
    export DESKTOP_TRAYER_PID

    desktop_wait_for 20 pactl info || desktop__fail "pulseaudio did not start" || return 1
    # An idle null sink renders in blocks of two seconds, so a new stream (the
    # program's ring, or a recording) would start up to two seconds late. One
    # low-latency reader of the monitor keeps the sink on short blocks, and a
    # suspend and resume drops the long block already under way.
    parec --latency-msec=20 --raw --device="$DESKTOP_SINK.monitor" >/dev/null \
        2>"$DESKTOP_DIR/log/parec.log" &
    DESKTOP_PIDS+=($!)
    desktop_wait_for 20 desktop__keeper_connected || desktop__fail "parec did not connect" || return 1
    pactl suspend-sink "$DESKTOP_SINK" 1 && pactl suspend-sink "$DESKTOP_SINK" 0 ||
        desktop__fail "cannot restart the null sink" || return 1
    desktop_wait_for 20 dunstctl count displayed || desktop__fail "dunst did not start" || return 1
    desktop_wait_for 20 desktop__name_owned org.a11y.Bus ||
        desktop__fail "the accessibility bus did not start" || return 1
    case "$DESKTOP_TRAY" in
    xembed) desktop_wait_for 20 desktop__tray_owned || desktop__fail "trayer did not start" || return 1 ;;
    sni)
        desktop_wait_for 20 desktop__name_owned org.kde.StatusNotifierWatcher ||
            desktop__fail "the StatusNotifierWatcher did not start" || return 1
        ;;
    esac
    printf '%s\n' "${DESKTOP_PIDS[@]}" >"$DESKTOP_DIR/pids"
}

# Ends what desktop_session_start started, newest first, by process id.
desktop_session_stop() {
    local i pid
    for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${DESKTOP_PIDS[i]}
        desktop__alive "$pid" && kill -TERM "$pid" 2>/dev/null
    done
    for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${DESKTOP_PIDS[i]}
        if ! desktop_wait_for 5 desktop__gone "$pid"; then
            kill -KILL "$pid" 2>/dev/null
        fi
        wait "$pid" 2>/dev/null
    done
    DESKTOP_PIDS=()
    [[ -z "${DESKTOP_RUN:-}" ]] || rm -rf "$DESKTOP_RUN"
    DESKTOP_RUN=
    return 0
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    set -uo pipefail
    dir=
    keep=
    if [[ "${1:-}" == "--dir" ]]; then
        dir=$2
        keep=1
        shift 2
    fi
    if (($# == 0)); then
        echo "usage: $0 [--dir DIR] COMMAND [ARG...]" >&2
        exit 2
    fi
    [[ -n "$dir" ]] || dir=$(mktemp -d)
    # shellcheck disable=SC2317 # run by the trap
    desktop__cleanup() {
        desktop_session_stop
        [[ -n "$keep" ]] || rm -rf "$dir"
    }
    trap desktop__cleanup EXIT
    trap 'exit 130' INT TERM
    desktop_session_start "$dir" || exit 1
    "$@"
    exit $?
fi

# --- the sound server on its own ----------------------------------------------
# For cases where the sound server is missing at first, or goes away and comes
# back, while the rest of the desktop stays.

desktop__sound_pids() {
    local pid
    for pid in "${DESKTOP_PIDS[@]}"; do
        case "$(cat "/proc/$pid/comm" 2>/dev/null)" in
        pulseaudio | parec) echo "$pid" ;;
        esac
    done
}

# Ends the sound server and the reader of its monitor, by their process ids.
desktop_sound_stop() {
    local pid kept=() gone
    gone=$(desktop__sound_pids)
    for pid in $gone; do
        kill -TERM "$pid" 2>/dev/null
        desktop_wait_for 5 desktop__gone "$pid" || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    for pid in "${DESKTOP_PIDS[@]}"; do
        grep -qx "$pid" <<<"$gone" || kept+=("$pid")
    done
    DESKTOP_PIDS=("${kept[@]}")
    printf '%s\n' "${DESKTOP_PIDS[@]}" >"$DESKTOP_DIR/pids"
    ! pactl info >/dev/null 2>&1
}

# Starts the sound server again on the same socket, as desktop_session_start does.
desktop_sound_start() {
    pulseaudio -n -F "$DESKTOP_CONFIG_DIR/pulse.pa" --exit-idle-time=-1 --daemonize=no \
        --use-pid-file=no --log-target=stderr >>"$DESKTOP_DIR/log/pulseaudio.log" 2>&1 &
    DESKTOP_PIDS+=($!)
    desktop_wait_for 20 pactl info || return 1
    parec --latency-msec=20 --raw --device="$DESKTOP_SINK.monitor" >/dev/null \
        2>>"$DESKTOP_DIR/log/parec.log" &
    DESKTOP_PIDS+=($!)
    desktop_wait_for 20 desktop__keeper_connected || return 1
    pactl suspend-sink "$DESKTOP_SINK" 1 && pactl suspend-sink "$DESKTOP_SINK" 0 || return 1
    printf '%s\n' "${DESKTOP_PIDS[@]}" >"$DESKTOP_DIR/pids"
}
