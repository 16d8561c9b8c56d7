#!/usr/bin/env bash
# Whole-program figures: the release Vellidor, unmodified, against a bare Qt
# Widgets floor (vellidor_floor), both measured in the same run on a private
# headless desktop (scripts/desktop-session.sh). Builds nothing.
#
#   measure.sh [--build DIR | --vellidor EXE --floor EXE] [--runs N] [--quick]
#              [--idle SECONDS] [--alarms N] [--out DIR]
#
# Each run starts a fresh desktop and measures, for Vellidor and the floor:
#   - time from exec to the main window being mapped (MapNotify seen on the
#     root window, against a timestamp taken just before exec);
#   - RSS and PSS 10 s after exec (smaps_rollup);
#   - CPU seconds (utime+stime) and context switches (voluntary+involuntary,
#     summed over the threads) over an idle window, twice: window shown with
#     its clock ticking, and hidden (Vellidor with its "托盘" button, the floor
#     with its label on a tab that is never shown);
#   - alarm latency (Vellidor only): entries a few seconds ahead, one every 2
#     or 3 s; for each, the time from its wall-clock second to the Notify call
#     seen on the session bus and to the new stream on the sound server.
#     Each alarm is acknowledged through its notification's action a second
#     later, as a user would, so the next one starts from silence. The first
#     alarm after start is also reported apart from the later ones: whatever
#     the program put off at start, it may pay for there.
# Prints medians with min-max, ratios to the floor and the targets. Exits 0
# when every figure was obtained (whether or not the targets are met), 1 when
# measuring failed, 2 on a usage error.

set -uo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
# shellcheck source=../../scripts/desktop-session.sh
source "$ROOT/scripts/desktop-session.sh"

usage() {
    echo "usage: measure.sh [--build DIR | --vellidor EXE --floor EXE] [--runs N] [--quick]" >&2
    echo "                  [--idle SECONDS] [--alarms N] [--out DIR]" >&2
    exit 2
}

runs=5
idle=60
alarms=20
settle=10
vellidor=
floor=
build=
out=
while (($#)); do
    case $1 in
    --runs) runs=${2:-}; shift 2 || usage ;;
    --idle) idle=${2:-}; shift 2 || usage ;;
    --alarms) alarms=${2:-}; shift 2 || usage ;;
    --build) build=${2:-}; shift 2 || usage ;;
    --vellidor) vellidor=${2:-}; shift 2 || usage ;;
    --floor) floor=${2:-}; shift 2 || usage ;;
    --out) out=${2:-}; shift 2 || usage ;;
    --quick) runs=1 idle=5 alarms=5; shift ;;
    -h | --help) usage ;;
    *) echo "measure.sh: unknown argument '$1'" >&2; usage ;;
    esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ && "$idle" =~ ^[1-9][0-9]*$ && "$alarms" =~ ^[1-9][0-9]*$ ]] || usage
if [[ -n "$build" ]]; then
    [[ -n "$vellidor" ]] || vellidor=$build/app/vellidor
    [[ -n "$floor" ]] || floor=$build/bench/vellidor_floor
fi
[[ -x "$vellidor" && -x "$floor" ]] || {
    echo "measure.sh: need the two executables (Vellidor: '$vellidor', floor: '$floor')" >&2
    usage
}
vellidor=$(realpath "$vellidor")
floor=$(realpath "$floor")
for tool in Xvfb xev xdotool xwininfo dbus-monitor pactl dunstctl stdbuf awk; do
    command -v "$tool" >/dev/null || { echo "measure.sh: '$tool' is not installed" >&2; exit 1; }
done
[[ -n "$out" ]] || out=$(mktemp -d "${TMPDIR:-/tmp}/vellidor-figures.XXXXXX")
mkdir -p "$out"
out=$(realpath "$out")
rm -rf "$out"/run-*
raw="$out/raw.tsv"
printf 'run\tprogram\tfigure\tvalue\n' >"$raw"

CAPTION=Vellidor1.0.20200203
FLOOR_NAME=vellidor-floor
# Where the "托盘" button's middle is in Vellidor's window (246,454 75x25).
TRAY_BUTTON_X=$((246 + 75 / 2))
TRAY_BUTTON_Y=$((454 + 25 / 2))
# A corner no window covers, for the mouse while the programs idle.
MOUSE_PARK=(1270 10)
CLK_TCK=$(getconf CLK_TCK)

PROGRAM_PIDS=()
# The watchers of the X server, the bus and the sound server.
WATCH_PIDS=()
failed=0

fail() {
    echo "measure.sh: $*" >&2
    failed=1
}

note() {
    echo "-- $*" >&2
}

record() { # run program figure value
    printf '%s\t%s\t%s\t%s\n' "$@" >>"$raw"
}

# Wall-clock time in microseconds.
now_us() {
    local t=$EPOCHREALTIME
    echo $((10#${t%.*}${t#*.}))
}

sleep_until_us() {
    local left=$(($1 - $(now_us)))
    ((left > 0)) && sleep "$(printf '%d.%06d' $((left / 1000000)) $((left % 1000000)))"
    return 0
}

# Starts a program from HOME with the desktop's environment; the time taken
# just before exec lands in NAME.t0 (microseconds). Sets LAUNCHED.
launch() {
    local name=$1
    shift
    (
        cd "$HOME" || exit 1
        export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
        t=$EPOCHREALTIME
        printf '%s\n' "$((10#${t%.*}${t#*.}))" >"$run_dir/$name.t0"
        exec "$@"
    ) >"$run_dir/$name.log" 2>&1 &
    LAUNCHED=$!
    PROGRAM_PIDS+=("$LAUNCHED")
}

stop_pid() {
    local pid=$1
    if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null
        desktop_wait_for 10 desktop__gone "$pid" || kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    return 0
}

stop_programs() {
    local pid
    for pid in "${PROGRAM_PIDS[@]}"; do
        stop_pid "$pid"
    done
    PROGRAM_PIDS=()
}

stop_watchers() {
    local pid
    for pid in "${WATCH_PIDS[@]}"; do
        stop_pid "$pid"
    done
    WATCH_PIDS=()
}

cleanup() {
    stop_programs
    stop_watchers
    desktop_session_stop
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- what the X server saw mapped --------------------------------------------

# Every top-level window mapped, one line each: time (us), window id (hex).
start_map_watch() {
    : >"$run_dir/maps"
    stdbuf -oL xev -root -event substructure 2>/dev/null > >(
        pending=
        while IFS= read -r line; do
            if [[ "$line" == MapNotify* ]]; then
                t=$EPOCHREALTIME
                pending=$((10#${t%.*}${t#*.}))
            elif [[ -n "$pending" && "$line" =~ event\ 0x[0-9a-f]+,\ window\ (0x[0-9a-f]+) ]]; then
                printf '%s %s\n' "$pending" "${BASH_REMATCH[1]}"
                pending=
            fi
        done >"$run_dir/maps"
    ) &
    WATCH_PIDS+=($!)
    # xev prints nothing until the first event; give it time to select them.
    sleep 0.5
}

maps_count() {
    local n=0 line
    while IFS= read -r line; do ((n++)); done <"$run_dir/maps"
    echo "$n"
}

# Waits until a top-level window whose name begins with NAME of process PID is mapped, later
# than line SKIP of the map log; prints "time(us) window(decimal)".
wait_mapped() {
    local pid=$1 name=$2 skip=$3 deadline=$((SECONDS + 30)) seen=$3 lines when hex
    while ((SECONDS < deadline)); do
        kill -0 "$pid" 2>/dev/null || return 1
        mapfile -t lines <"$run_dir/maps"
        while ((seen < ${#lines[@]})); do
            read -r when hex <<<"${lines[seen]}"
            ((seen++))
            if [[ "$(xdotool getwindowname "$((hex))" 2>/dev/null)" == "$name"* &&
                "$(xdotool getwindowpid "$((hex))" 2>/dev/null)" == "$pid" ]]; then
                echo "$when $((hex))"
                return 0
            fi
        done
        sleep 0.02
    done
    return 1
}

window_unmapped() {
    ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# Starts a program, waits for its main window; sets PID_OF[key], WIN_OF[key]
# and the start-up time in ms in STARTUP_MS.
start_and_map() {
    local key=$1 name=$2
    shift 2
    local skip mapped when
    skip=$(maps_count)
    launch "$key" "$@"
    PID_OF[$key]=$LAUNCHED
    mapped=$(wait_mapped "$LAUNCHED" "$name" "$skip") || {
        fail "$key: no window named '$name' was mapped within 30 s (log: $run_dir/$key.log)"
        return 1
    }
    read -r when WIN_OF[$key] <<<"$mapped"
    STARTUP_MS=$(awk -v a="$(<"$run_dir/$key.t0")" -v b="$when" 'BEGIN { printf "%.1f", (b - a) / 1000 }')
}

# --- what /proc says ------------------------------------------------------------

# RSS and PSS in MiB.
memory_of() {
    awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { if (r == "") exit 1; printf "%.1f %.1f\n", r / 1024, p / 1024 }' \
        "/proc/$1/smaps_rollup"
}

# A snapshot of a process: "cpu TICKS" (utime+stime of the whole process,
# ended threads included), then per living thread "TID SWITCHES CPU_NS NAME"
# (voluntary+involuntary context switches, time on a CPU).
snapshot() {
    local pid=$1 stat fields task key value switches name sched
    read -r stat <"/proc/$pid/stat" || return 1
    read -r -a fields <<<"${stat##*) }"
    echo "cpu $((fields[11] + fields[12]))"
    for task in /proc/"$pid"/task/*; do
        switches=0
        while read -r key value; do
            case $key in
            voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) switches=$((switches + value)) ;;
            esac
        done 2>/dev/null <"$task/status" || continue
        read -r name 2>/dev/null <"$task/comm" || continue
        read -r sched _ 2>/dev/null <"$task/schedstat" || continue
        echo "${task##*/} $switches $sched $name"
    done
}

# Context switches between two snapshots: a thread counts from where it stood
# in the first, or from nought when it began since; a thread that ended in
# between is not seen (the kernel keeps no per-process total to read).
switches_between() {
    awk 'NR == FNR { if ($1 != "cpu") b[$1] = $2; next }
         $1 != "cpu" { s += $2 - (($1 in b) ? b[$1] : 0) }
         END { print s + 0 }' "$1" "$2"
}

# Per thread, for finding where the time and the switches went.
threads_between() {
    awk -v title="$1" 'NR == FNR { if ($1 != "cpu") { s[$1] = $2; c[$1] = $3 } next }
        FNR == 1 { print title }
        $1 != "cpu" { name = $4; for (i = 5; i <= NF; i++) name = name " " $i
                     printf "  %-6s %-18s %6d switches %8.1f ms on a CPU\n", $1, name,
                            $2 - s[$1], ($3 - c[$1]) / 1e6 }' "$2" "$3"
}

cpu_ticks_of() {
    awk '$1 == "cpu" { print $2 }' "$1"
}

# Measures the processes given as key=pid over the idle window and records
# their CPU seconds and context switches under STATE.
measure_idle() {
    local state=$1
    shift
    local entry key pid t0 t1 base cpu switches
    xdotool mousemove "${MOUSE_PARK[@]}"
    sleep 1
    t0=$(now_us)
    for entry in "$@"; do
        snapshot "${entry#*=}" >"$run_dir/${entry%%=*}-$state.before" ||
            { fail "${entry%%=*} ended before the idle window"; return 1; }
    done
    sleep_until_us $((t0 + idle * 1000000))
    t1=$(now_us)
    for entry in "$@"; do
        key=${entry%%=*}
        pid=${entry#*=}
        base="$run_dir/$key-$state"
        snapshot "$pid" >"$base.after" || { fail "$key ended during the idle window"; return 1; }
        cpu=$(($(cpu_ticks_of "$base.after") - $(cpu_ticks_of "$base.before")))
        switches=$(switches_between "$base.before" "$base.after")
        threads_between "$key, $state" "$base.before" "$base.after" >>"$run_dir/threads.txt"
        # Scaled to the nominal window, which the sampling overran by a little.
        record "$run" "$key" "cpu_$state" \
            "$(awk -v c="$cpu" -v hz="$CLK_TCK" -v w="$idle" -v d=$((t1 - t0)) \
                'BEGIN { printf "%.3f", c / hz * w * 1e6 / d }')"
        record "$run" "$key" "switches_$state" \
            "$(awk -v s="$switches" -v w="$idle" -v d=$((t1 - t0)) 'BEGIN { printf "%.0f", s * w * 1e6 / d }')"
    done
}

# --- one run ----------------------------------------------------------------------

# Alarm entries for a time that will not come during the run.
quiet_entries() {
    local base=$(($(date +%s) + 6 * 3600)) i
    for i in 0 1 2; do
        date -d "@$((base + i * 3671))" "+%H:%M:%S=闹铃$i"
    done | sed 's/$/\r/'
}

measure_startup_memory_idle() {
    declare -gA PID_OF WIN_OF
    PID_OF=()
    WIN_OF=()
    local vdir="$run_dir/idle-app" order key mem
    mkdir -p "$vdir"
    cp "$vellidor" "$vdir/vellidor"
    quiet_entries >"$vdir/time.dat"

    # Who goes first alternates, so neither always meets a busier machine.
    if ((run % 2)); then order=(floor vellidor); else order=(vellidor floor); fi
    for key in "${order[@]}"; do
        xdotool mousemove "${MOUSE_PARK[@]}"
        if [[ "$key" == floor ]]; then
            start_and_map floor "$FLOOR_NAME" "$floor" --at 20,20 || return 1
        else
            start_and_map vellidor "$CAPTION" "$vdir/vellidor" || return 1
        fi
        record "$run" "$key" startup_ms "$STARTUP_MS"
        note "run $run: $key mapped after $STARTUP_MS ms"
        sleep 0.5
    done
    start_and_map floor-hidden "$FLOOR_NAME" "$floor" --hidden-label --at 900,20 || return 1

    for key in floor vellidor; do
        sleep_until_us $(($(<"$run_dir/$key.t0") + settle * 1000000))
        mem=$(memory_of "${PID_OF[$key]}") || { fail "$key: no smaps_rollup"; return 1; }
        record "$run" "$key" rss_mib "${mem% *}"
        record "$run" "$key" pss_mib "${mem#* }"
    done

    note "run $run: idle ${idle} s with the windows shown"
    measure_idle shown "vellidor=${PID_OF[vellidor]}" "floor=${PID_OF[floor]}" || return 1

    xdotool mousemove --window "${WIN_OF[vellidor]}" "$TRAY_BUTTON_X" "$TRAY_BUTTON_Y" click 1
    desktop_wait_for 10 window_unmapped "${WIN_OF[vellidor]}" ||
        { fail "the \"托盘\" button did not hide Vellidor's window"; return 1; }
    note "run $run: idle ${idle} s with Vellidor in the tray and the floor's label on a hidden tab"
    measure_idle hidden "vellidor=${PID_OF[vellidor]}" "floor-hidden=${PID_OF[floor-hidden]}" || return 1
    stop_programs
}

measure_alarms() {
    local adir="$run_dir/alarm-app" k second seconds=() gap stream_pid bus_pid
    mkdir -p "$adir"
    cp "$vellidor" "$adir/vellidor"
    # Far enough ahead for start-up on a loaded machine.
    second=$(($(date +%s) + 5))
    for ((k = 0; k < alarms; k++)); do
        seconds+=("$second")
        gap=$((k % 2 ? 3 : 2))
        second=$((second + gap))
    done
    for second in "${seconds[@]}"; do
        date -d "@$second" "+%H:%M:%S=闹铃$second"
    done | sed 's/$/\r/' >"$adir/time.dat"

    dbus-monitor --profile --session \
        "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
        >"$run_dir/notify.log" 2>"$run_dir/dbus-monitor.err" &
    bus_pid=$!
    WATCH_PIDS+=("$bus_pid")
    pactl subscribe 2>"$run_dir/pactl.err" > >(
        while IFS= read -r line; do
            [[ "$line" == *"'new' on sink-input"* ]] || continue
            t=$EPOCHREALTIME
            printf '%s\n' "$((10#${t%.*}${t#*.}))"
        done >"$run_dir/streams.log"
    ) &
    stream_pid=$!
    WATCH_PIDS+=("$stream_pid")
    # Both monitors are listening once the bus has answered through them.
    desktop_wait_for 10 grep -q NameAcquired "$run_dir/notify.log" ||
        { fail "dbus-monitor did not start"; return 1; }
    sleep 0.3

    start_and_map alarm "$CAPTION" "$adir/vellidor" || return 1
    (($(now_us) < seconds[0] * 1000000)) ||
        { fail "Vellidor took longer than 5 s to start; the first alarm was missed"; return 1; }
    note "run $run: $alarms alarms from $(date -d "@${seconds[0]}" +%T)"
    xdotool mousemove "${MOUSE_PARK[@]}"
    for second in "${seconds[@]}"; do
        # Acknowledged a second after it rang, as a user would.
        sleep_until_us $(((second + 1) * 1000000))
        dunstctl action 0 >/dev/null 2>&1
    done
    sleep 1
    stop_programs
    stop_watchers

    awk -F'\t' '$1 == "mc" && $NF == "Notify" { split($2, t, "."); print t[1] substr(t[2] "000000", 1, 6) }' \
        "$run_dir/notify.log" >"$run_dir/notifies.log"
    local kind
    for kind in notifies streams; do
        # For each alarm second, the first event from half a second before it
        # to a second and a half after.
        awk -v run="$run" -v kind="$kind" -v list="${seconds[*]}" '
            NR == FNR { t[++n] = $1; next }
            END {
                m = split(list, s, " ")
                for (i = 1; i <= m; i++) {
                    at = s[i] * 1e6; found = ""
                    for (j = 1; j <= n; j++)
                        if (t[j] >= at - 5e5 && t[j] < at + 15e5) { found = t[j]; break }
                    fig = (kind == "notifies") ? "notify" : "stream"
                    value = found == "" ? "missed" : sprintf("%.2f", (found - at) / 1000)
                    printf "%s\tvellidor\t%s_ms\t%s\n", run, fig, value
                    # The first alarm after start apart: it may pay for what was put off at start.
                    printf "%s\tvellidor\t%s_%s_ms\t%s\n", run, fig, i == 1 ? "first" : "rest", value
                }
            }' "$run_dir/$kind.log" /dev/null >>"$raw"
    done
}

run_one() {
    run_dir="$out/run-$run"
    mkdir -p "$run_dir"
    desktop_session_start "$run_dir/session" || { fail "the private desktop did not start"; return 1; }
    start_map_watch
    measure_startup_memory_idle || return 1
    measure_alarms || return 1
    stop_programs
    stop_watchers
    desktop_session_stop
}

# --- the table ------------------------------------------------------------------

# "median min max count missed" of a figure for a program over all runs.
summary() {
    awk -F'\t' -v p="$1" -v f="$2" '
        $2 == p && $3 == f { if ($4 == "missed") missed++; else v[++n] = $4 + 0 }
        END {
            if (n == 0) { printf "- - - 0 %d\n", missed; exit }
            for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
            med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            printf "%s %s %s %d %d\n", med, v[1], v[n], n, missed
        }' "$raw"
}

fmt() { # value decimals
    [[ "$1" == - ]] && echo - || awk -v v="$1" -v d="$2" 'BEGIN { printf "%.*f", d, v }'
}

cell() { # "median min max" decimals
    local med min max
    read -r med min max _ <<<"$1"
    [[ "$med" == - ]] && { echo "n/a"; return; }
    printf '%s [%s-%s]' "$(fmt "$med" "$2")" "$(fmt "$min" "$2")" "$(fmt "$max" "$2")"
}

table() {
    local missed_targets=()
    printf '%-30s %-24s %-24s %-7s %-14s %s\n' figure Vellidor floor ratio target verdict
    local row figure label decimals factor fprog v f vmed fmed ratio verdict target
    for row in "startup_ms|start-up to mapped (ms)|1|1.25|floor" \
        "rss_mib|RSS after ${settle} s (MiB)|1|1.15|floor" \
        "pss_mib|PSS after ${settle} s (MiB)|1|1.25|floor" \
        "cpu_shown|CPU s / ${idle} s, shown|2|1|floor" \
        "switches_shown|ctx switches / ${idle} s, shown|0|1|floor" \
        "cpu_hidden|CPU s / ${idle} s, hidden|2|1|floor-hidden" \
        "switches_hidden|ctx switches / ${idle} s, hidden|0|1|floor-hidden"; do
        IFS='|' read -r figure label decimals factor fprog <<<"$row"
        v=$(summary vellidor "$figure")
        f=$(summary "$fprog" "$figure")
        vmed=${v%% *}
        fmed=${f%% *}
        if [[ "$vmed" == - || "$fmed" == - ]]; then
            ratio=n/a verdict=FAILED
            missed_targets+=("$label (no figure)")
            fail "no figure for '$label'"
        else
            ratio=$(awk -v a="$vmed" -v b="$fmed" 'BEGIN { if (b == 0) print (a == 0 ? "1.00" : "inf"); else printf "%.2f", a / b }')
            if awk -v a="$vmed" -v b="$fmed" -v k="$factor" 'BEGIN { exit !(a <= k * b + 1e-9) }'; then
                verdict=met
            else
                verdict=MISSED
                missed_targets+=("$label")
            fi
        fi
        if [[ "$factor" == 1 ]]; then target="<= floor"; else target="<= ${factor}x floor"; fi
        printf '%-30s %-24s %-24s %-7s %-14s %s\n' "$label" "$(cell "$v" "$decimals")" \
            "$(cell "$f" "$decimals")" "$ratio" "$target" "$verdict"
    done
    for row in "notify_ms|alarm to Notify on the bus (ms)" "stream_ms|alarm to sound stream (ms)" \
        "notify_first_ms|first alarm to Notify (ms)|notify_rest_ms" \
        "notify_rest_ms|later alarms to Notify (ms)" \
        "stream_first_ms|first alarm to sound stream (ms)|stream_rest_ms" \
        "stream_rest_ms|later alarms to stream (ms)"; do
        local rest=
        IFS='|' read -r figure label rest <<<"$row"
        local med min max n missed ratio=-
        read -r med min max n missed <<<"$(summary vellidor "$figure")"
        # The first alarm's median against the later ones': as fast is about 1.
        if [[ -n "$rest" && "$med" != - ]]; then
            local rmed
            read -r rmed _ <<<"$(summary vellidor "$rest")"
            [[ "$rmed" == - ]] ||
                ratio=$(awk -v a="$med" -v b="$rmed" 'BEGIN { if (b == 0) print "inf"; else printf "%.2f", a / b }')
        fi
        if ((n == 0)); then
            verdict=FAILED
            missed_targets+=("$label (no figure)")
            fail "no figure for '$label'"
        elif ((missed > 0)) || ! awk -v m="$med" -v x="$max" 'BEGIN { exit !(m <= 20 && x <= 100) }'; then
            verdict=MISSED
            missed_targets+=("$label")
        else
            verdict=met
        fi
        printf '%-30s %-24s %-24s %-7s %-14s %s\n' "$label" \
            "$(cell "$med $min $max" 2)" "($n alarms, $missed missed)" "$ratio" "med<=20 max<=100" "$verdict"
    done
    echo
    echo "runs: $runs, idle windows: $idle s, alarms per run: $alarms; ranges are min-max over the runs"
    echo "(latency: over every alarm of every run). Raw figures: $raw"
    echo "The first alarm after each start is also shown apart; its ratio is to the later alarms' median."
    echo "Where each thread spent its time and switches while idle: $out/run-*/threads.txt"
    if ((${#missed_targets[@]})); then
        printf 'targets missed: %s\n' "$(IFS=';'; echo "${missed_targets[*]}" | sed 's/;/; /g')"
    else
        echo "every target met"
    fi
}

note "Vellidor: $vellidor"
note "floor:    $floor"
note "figures in $out"
for ((run = 1; run <= runs; run++)); do
    if ! run_one; then
        fail "run $run did not complete"
        break
    fi
done
cleanup
echo
table >"$out/table.txt"
cat "$out/table.txt"
exit "$failed"
