# shellcheck shell=bash
# For cases that need a notification server of their own (notification-server.py)
# in dunst's place: to read what a Notify call carries, to choose an action
# other than the default, or to meet a server that never answers. Sourced
# after lib.sh and case_begin; call notification_server_start before the
# program starts, so that it asks the new server from the first.

NOTIFY_LOG=

notification_server() {
    "$DESKTOP_PYTHON" "$DESKTOP_TESTS_DIR/notification-server.py" "$@"
}

notification_name_owned() {
    dbus-send --session --dest=org.freedesktop.DBus --print-reply / \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q 'boolean true'
}

notification_name_free() {
    ! notification_name_owned
}

# Ends dunst by its process id and starts the tests' server in its place,
# "answering" or "stuck" (it answers nothing). The session's teardown ends it.
notification_server_start() {
    local mode=() pid kept=()
    case "$1" in
    answering) ;;
    stuck) mode=(--hold) ;;
    *) fail "notification_server_start: '$1' is neither answering nor stuck" ;;
    esac
    for pid in "${DESKTOP_PIDS[@]}"; do
        if [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == dunst ]]; then
            kill -TERM "$pid" 2>/dev/null
            desktop_wait_for 5 desktop__gone "$pid" || kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        else
            kept+=("$pid")
        fi
    done
    DESKTOP_PIDS=("${kept[@]}")
    desktop_wait_for 10 notification_name_free || fail "dunst still owns the notification service"
    NOTIFY_LOG="$CASE_DIR/notifications.log"
    : >"$NOTIFY_LOG"
    notification_server serve "${mode[@]}" "$NOTIFY_LOG" >"$DESKTOP_DIR/log/notification-server.log" 2>&1 &
    DESKTOP_PIDS+=($!)
    printf '%s\n' "${DESKTOP_PIDS[@]}" >"$DESKTOP_DIR/pids"
    desktop_wait_for 10 notification_name_owned || fail "the tests' notification server did not start"
}

# The Notify calls the server answered, one a line (see notification-server.py).
notifies() {
    notification_server notifies "$NOTIFY_LOG"
}

notify_count() {
    notifies | grep -c . || true
}

notify_count_is() {
    [[ "$(notify_count)" == "$1" ]]
}

# Calls of METHOD the server received, answered or not.
calls_of() {
    grep -c "\"call\": \"$1\"" "$NOTIFY_LOG" || true
}

# Chooses action KEY of notification ID, as a click on its button would.
notification_invoke() {
    notification_server invoke "$1" "$2" || fail "could not invoke action '$2' of notification $1"
}

# Closes notification ID with REASON (1 expired, 2 dismissed by the user), as
# the server does when it times out or the user clicks its ✕.
notification_close() {
    notification_server close "$1" "$2" || fail "could not close notification $1"
}

# Ends the tests' server; notification_server_start answering starts it again.
notification_server_stop() {
    # This case's own server: cases that run beside it have theirs.
    pkill -TERM -f "notification-server.py serve.* $NOTIFY_LOG\$" ||
        fail "no notification server of the tests' to end"
    desktop_wait_for 10 notification_name_free || fail "the tests' notification server did not end"
}
