#!/usr/bin/env bash
# A list with one line of ten million characters: the alarm beside it comes
# on time, the window takes typed text at once, and the list shows the long
# entry cut short.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin long-line

dir=$(app_install app)
printf '07:00:05=%s\r\n07:30:00=开会\r\n' "$(head -c 10000000 /dev/zero | tr '\0' x)" >"$dir/time.dat"
# Started past the long entry's time, so that only 07:30:00 rings.
clock_set "2026-12-15 07:20:00"
app_start "$dir"

# The Notify call timed on the bus, not when a poll of dunst happens to see it.
monitor_log="$CASE_DIR/notify-calls.log"
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$monitor_log" 2>&1 &
monitor=$!
monitoring() { grep -q NameLost "$monitor_log"; }
desktop_wait_for 10 monitoring || fail "dbus-monitor did not start: $(cat "$monitor_log")"

clock_set "2026-12-15 07:29:58"
jumped=$(now)
desktop_wait_for 15 displayed_is 1 || fail "no notification by 15 s after 07:29:58"
kill -TERM "$monitor"
wait "$monitor" 2>/dev/null
called=$(sed -n 's/^method call time=\([0-9.]*\) .*member=Notify$/\1/p' "$monitor_log" | head -n 1)
[[ -n "$called" ]] || fail "no Notify call seen on the bus: $(cat "$monitor_log")"
took=$(awk -v a="$jumped" -v b="$called" 'BEGIN { printf "%.2f", b - a }')
note "Notify called ${took} s after the clock was set to 07:29:58"
# Two seconds to 07:30:00, and up to one more before the program reads the
# clock it was given (its next tick).
ge "$took" 1.9 || fail "the alarm fired ${took} s after 07:29:58, before 07:30:00"
le "$took" 3.5 || fail "the alarm fired ${took} s after 07:29:58, late"
IFS=$'\t' read -r _ _ _ body <<<"$(dunst_received)"
[[ "$body" == 通知内容开会 ]] || fail "body '$body', want 通知内容开会"
dunstctl close-all

type_into text 提示内容 hello
typed=$(now)
text_is_hello() { [[ "$(control_text text 提示内容)" == hello ]]; }
desktop_wait_for 10 text_is_hello || fail "the field reads '$(control_text text 提示内容)', want hello"
took=$(elapsed_since "$typed")
note "the typed text was there ${took} s after the last key"
le "$took" 2 || fail "the typed text took ${took} s to show"

items=$(list_items)
long=$(grep '^07:00:05=' <<<"$items")
[[ "$(grep -c . <<<"$long")" == 1 ]] || fail "want one list item for the long entry, have: ${items:0:300}"
[[ "$long" == *… ]] || fail "the long entry is not cut short with …: ${long:0:200}…${long: -20}"
((${#long} < 1000)) || fail "the list shows ${#long} characters of the long entry"
grep -qx '07:30:00=开会' <<<"$items" || fail "the list lacks 07:30:00=开会: ${items:0:300}"
note "ok"
