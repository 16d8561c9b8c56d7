#!/usr/bin/env bash
# A second copy of the same folder started in another session (its own
# runtime folder, so it cannot reach the running copy) says in a box that the
# list is in use and leaves once the box is closed, without touching time.dat.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin two-runtime-folders

# Like app_launch, with another runtime folder. A short one: the socket's
# name there must not fall back to the abstract namespace, which every session
# of a user shares.
launch_in_other_session() {
    local run
    run=$(mktemp -d /tmp/vellidor-run.XXXXXX) || fail "no runtime folder for the second copy"
    OTHER_RUN=$run
    (
        cd "$HOME" || exit 1
        exec env XDG_RUNTIME_DIR="$run" LD_PRELOAD="$FAKETIME_LIB" \
            FAKETIME_TIMESTAMP_FILE="$CASE_DIR/clock" FAKETIME_NO_CACHE=1 \
            FAKETIME_DONT_FAKE_MONOTONIC=1 QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$1/vellidor"
    ) >"$2" 2>&1 &
    LAUNCHED_PID=$!
}

# A mapped top-level window of process $1.
toplevel_of() {
    local w root
    root=$(root_window)
    for w in $(xdotool search --pid "$1" 2>/dev/null); do
        [[ "$(window_parent "$w")" == "$root" ]] && window_viewable "$w" && echo "$w" && return 0
    done
    return 1
}

OTHER_RUN=
remove_other_run() {
    local status=$?
    [[ -n "$OTHER_RUN" ]] && rm -rf "$OTHER_RUN"
    (exit "$status")
    case_end
}
trap remove_other_run EXIT

dir=$(app_install app)
printf '07:30:00=开会\r\n' >"$dir/time.dat"
app_start "$dir"
dat_before=$(stat -c '%Y %s %i' "$dir/time.dat")
sum_before=$(sha256sum <"$dir/time.dat")

log="$CASE_DIR/app-second.log"
launch_in_other_session "$dir" "$log"
second_pid=$LAUNCHED_PID
desktop_wait_for 20 toplevel_of "$second_pid" || {
    kill -KILL "$second_pid" 2>/dev/null
    fail "the second copy opened no window"
}
box=$(toplevel_of "$second_pid")
title=$(window_name "$box")
import -window "$box" "$CASE_DIR/box.png" 2>/dev/null
[[ "$title" != "$CAPTION"* ]] || {
    kill -KILL "$second_pid" 2>/dev/null
    fail "the second copy opened its main window beside the first"
}
note "the second copy shows '$title' (see $CASE_DIR/box.png)"
grep -qF "另一个 Vellidor 正在使用提醒列表 $dir/time.dat" "$log" ||
    fail "the second copy does not say that $dir/time.dat is in use"
desktop__gone "$second_pid" && fail "the second copy left before its box was closed"

xdotool mousemove --window "$box" 20 20 windowfocus --sync "$box" key Return
park_mouse
desktop_wait_for 10 desktop__gone "$second_pid" || {
    kill -KILL "$second_pid" 2>/dev/null
    fail "the second copy kept running after its box was closed"
}
wait "$second_pid"
note "the second copy left with status $?"

app_running || fail "the running copy ended"
[[ "$(stat -c '%Y %s %i' "$dir/time.dat")" == "$dat_before" && "$(sha256sum <"$dir/time.dat")" == "$sum_before" ]] ||
    fail "the second copy touched time.dat"
app_stop
note "ok"
