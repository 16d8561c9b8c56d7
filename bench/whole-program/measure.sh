#!/usr/bin/env bash
# Whole-program figures: the release Vellidor, unmodified, against a floor
# (vellidor_floor: the least a Qt Widgets program with this window's Chinese
# text and a ticking clock costs), on a private headless desktop
# (scripts/desktop-session.sh). Builds nothing.
#
#   measure.sh [--build DIR | --vellidor EXE --floor EXE] [--runs N] [--quick]
#              [--idle SECONDS] [--alarms N] [--startups N] [--sizes N,N,...]
#              [--out DIR]
#   measure.sh --report DIR    the table again, from the figures kept in DIR
#
# A run starts a fresh desktop and takes, Vellidor and the floor in turn
# (who goes first alternates), so that each figure comes as a pair taken
# under the same load of the machine:
#   - start-up: exec to the main window mapped (MapNotify on the root
#     window), --startups pairs a run;
#   - memory 10 s after exec: RSS, PSS, USS (Private_Clean+Private_Dirty
#     of smaps_rollup), anonymous memory, and where the USS lies;
#   - an idle window with both windows shown, then one with both hidden
#     (Vellidor with its "托盘" button, the floor with a click): per thread
#     (named from /proc/PID/task/*/comm) its wakeups (voluntary context
#     switches) and CPU time (schedstat), per minute;
#   - alarm latency (Vellidor alone): entries a few seconds ahead, one every
#     2 or 3 s; from each alarm's wall-clock second to the Notify call on the
#     session bus and to the new stream on the sound server, each alarm
#     acknowledged through its notification a second later;
#   - a scale run (Vellidor alone): lists of 0, 3 and --sizes entries of
#     every form (daily, weekdays, dated, paused), none due within the hour,
#     ascending in odd runs and descending in even ones: start-up to mapped;
#     添加 and 删除 clicked with real X input where the accessibility tree
#     puts them, from the click to time.dat replaced, as wall time and CPU of
#     the process; then all of them hidden together for one idle window, CPU
#     per minute.
# The table gives, per target, the median and the spread (min-max) of the
# per-run values, or of the ratios of the pairs; a verdict only when at
# least three runs were taken and the whole spread lies on one side of the
# target, else "undecided, more runs". Exits 0 when every figure was obtained
# (whether or not the targets are met), 1 when measuring failed, 2 on a
# usage error.

set -uo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
# shellcheck source=../../scripts/desktop-session.sh
source "$ROOT/scripts/desktop-session.sh"

usage() {
    echo "usage: measure.sh [--build DIR | --vellidor EXE --floor EXE] [--runs N] [--quick]" >&2
    echo "                  [--idle SECONDS] [--alarms N] [--startups N] [--sizes N,N,...] [--out DIR]" >&2
    echo "       measure.sh --report DIR    (the table again, from the figures in DIR)" >&2
    exit 2
}

runs=5
idle=60
alarms=10
startups=6
sizes=1000,10000,100000
settle=10
vellidor=
floor=
build=
out=
report=
while (($#)); do
    case $1 in
    --runs) runs=${2:-}; shift 2 || usage ;;
    --idle) idle=${2:-}; shift 2 || usage ;;
    --alarms) alarms=${2:-}; shift 2 || usage ;;
    --startups) startups=${2:-}; shift 2 || usage ;;
    --sizes) sizes=${2:-}; shift 2 || usage ;;
    --build) build=${2:-}; shift 2 || usage ;;
    --vellidor) vellidor=${2:-}; shift 2 || usage ;;
    --floor) floor=${2:-}; shift 2 || usage ;;
    --out) out=${2:-}; shift 2 || usage ;;
    --quick) runs=1 idle=5 alarms=3 startups=1 sizes=1000; shift ;;
    --report) report=${2:-}; shift 2 || usage ;;
    -h | --help) usage ;;
    *) echo "measure.sh: unknown argument '$1'" >&2; usage ;;
    esac
done
# The table of an earlier measurement, with the settings it was taken with.
if [[ -n "$report" ]]; then
    [[ -f "$report/raw.tsv" && -f "$report/settings" ]] || { echo "measure.sh: no figures in '$report'" >&2; exit 2; }
    # shellcheck source=/dev/null
    source "$report/settings"
fi
for n in "$runs" "$idle" "$alarms" "$startups"; do
    [[ "$n" =~ ^[1-9][0-9]*$ ]] || usage
done
[[ "$sizes" =~ ^[1-9][0-9]*(,[1-9][0-9]*)*$ ]] || usage
IFS=, read -r -a SIZES <<<"$sizes"
LARGEST=${SIZES[-1]}
for n in "${SIZES[@]}"; do ((n > LARGEST)) && LARGEST=$n; done
if [[ -n "$report" ]]; then
    out=$(realpath "$report")
    raw="$out/raw.tsv"
    threads="$out/threads.tsv"
else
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
    PYTHON=$(desktop__python) || { echo "measure.sh: no python3 with the GObject bindings" >&2; exit 1; }
    PROBE=$HERE/probe.py
    [[ -n "$out" ]] || out=$(mktemp -d "${TMPDIR:-/tmp}/vellidor-figures.XXXXXX")
    mkdir -p "$out"
    out=$(realpath "$out")
    rm -rf "$out"/run-*
    raw="$out/raw.tsv"
    threads="$out/threads.tsv"
    printf 'run\tprogram\tfigure\tvalue\n' >"$raw"
    printf 'run\tprogram\tstate\tthread\ttid\twakeups_per_min\tcpu_ms_per_min\n' >"$threads"
    printf 'runs=%s idle=%s alarms=%s startups=%s sizes=%s\n' "$runs" "$idle" "$alarms" "$startups" "$sizes" >"$out/settings"
fi

CAPTION=Vellidor1.0.20200203
FLOOR_NAME="vellidor-floor"
# A corner no window covers, for the mouse while the programs idle.
MOUSE_PARK=(1270 10)
# Threads of Qt and of the libraries under it; any other is the program's.
LIBRARY_THREADS='^(QXcbEventQueue|QDBusConnection|Thread \(pooled\)|QThread|gmain|gdbus|dconf worker|threaded-ml|pool-.*|QInotifyFileSys.*|QFileInfoGather.*)$'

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

# Waits up to SECONDS until a top-level window whose name begins with NAME of
# process PID is mapped, later than line SKIP of the map log; prints
# "time(us) window(decimal)".
wait_mapped() {
    local pid=$1 name=$2 skip=$3 deadline=$((SECONDS + $4)) seen=$3 lines when hex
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

# Starts a program, waits (up to MAP_WAIT seconds) for its main window; sets
# PID_OF[key], WIN_OF[key] and the start-up time in ms in STARTUP_MS.
MAP_WAIT=30
start_and_map() {
    local key=$1 name=$2
    shift 2
    local skip mapped when
    skip=$(maps_count)
    launch "$key" "$@"
    PID_OF[$key]=$LAUNCHED
    mapped=$(wait_mapped "$LAUNCHED" "$name" "$skip" "$MAP_WAIT") || {
        fail "$key: no window named '$name' was mapped within $MAP_WAIT s (log: $run_dir/$key.log)"
        return 1
    }
    read -r when "WIN_OF[$key]" <<<"$mapped"
    STARTUP_MS=$(awk -v a="$(<"$run_dir/$key.t0")" -v b="$when" 'BEGIN { printf "%.1f", (b - a) / 1000 }')
}

# The centres of controls of a program, found by role and name in the
# accessibility tree ("push button:托盘", "list-first:提醒列表"), one
# "x y" a line; tried again while the program is still joining the tree.
points() {
    local pid=$1
    shift
    local deadline=$((SECONDS + 30))
    until "$PYTHON" "$PROBE" points "$pid" "$@" 2>"$run_dir/probe.err"; do
        ((SECONDS < deadline)) || { fail "$(<"$run_dir/probe.err")"; return 1; }
        sleep 0.2
    done
}

click_at() {
    xdotool mousemove "$1" "$2" click 1
    xdotool mousemove "${MOUSE_PARK[@]}"
}

# Hides Vellidor's window with its "托盘" button.
hide_vellidor() {
    local key=$1 xy
    xy=$(points "${PID_OF[$key]}" "push button:托盘") || return 1
    # shellcheck disable=SC2086 # "x y"
    click_at $xy
    desktop_wait_for 10 window_unmapped "${WIN_OF[$key]}" ||
        { fail "$key: the \"托盘\" button did not hide the window"; return 1; }
}

# --- what /proc says ------------------------------------------------------------

# RSS, PSS, USS and anonymous memory in MiB. USS also counts the pages of
# libraries and fonts that no other process has mapped at that moment; the
# anonymous memory (heap, stacks, the program's own data) is the part of it
# that the program allocates itself.
memory_of() {
    awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } /^Private_(Clean|Dirty):/ { u += $2 } /^Anonymous:/ { a = $2 }
         END { if (r == "") exit 1; printf "%.1f %.1f %.1f %.1f\n", r / 1024, p / 1024, u / 1024, a / 1024 }' \
        "/proc/$1/smaps_rollup"
}

# Where a process's USS lies, in MiB: "ANONYMOUS EXECUTABLE WRITTEN QT
# LIBRARIES FONTS": the private pages of its anonymous mappings and of its
# own executable, the pages of libraries it has written (their relocated
# data), and the pages only read (code, constants) of Qt's libraries, of the
# other libraries and of font files. Taken while both programs run, a page
# read by both counts for neither; the split shows which part of a USS ratio
# code can move.
uss_parts_of() {
    awk -v exe="$(readlink "/proc/$1/exe")" '
        /^[0-9a-f]+-[0-9a-f]+ / { name = $6
            for (i = 7; i <= NF; i++) name = name " " $i
            if (name == "" || name ~ /^\[/) part = 1
            else if (name == exe) part = 2
            else if (name ~ /\/libQt6[^\/]*\.so/) part = 4
            else if (name ~ /\.(ttf|ttc|otf|pfb|pcf(\.gz)?)$/) part = 6
            else part = 5 }
        /^Private_Clean:/ { kb[part] += $2 }
        /^Private_Dirty:/ { kb[part < 4 ? part : 3] += $2 }
        END { if (part == "") exit 1
              for (i = 1; i <= 6; i++) printf "%.2f%s", kb[i] / 1024, (i < 6) ? " " : "\n" }' \
        "/proc/$1/smaps"
}

# Per living thread of a process: "TID VOLUNTARY INVOLUNTARY CPU_NS NAME".
snapshot() {
    local pid=$1 task key value vol invol name sched
    [[ -d /proc/$pid/task ]] || return 1
    for task in /proc/"$pid"/task/*; do
        vol=0 invol=0
        while read -r key value; do
            case $key in
            voluntary_ctxt_switches:) vol=$value ;;
            nonvoluntary_ctxt_switches:) invol=$value ;;
            esac
        done 2>/dev/null <"$task/status" || continue
        read -r name 2>/dev/null <"$task/comm" || continue
        read -r sched _ 2>/dev/null <"$task/schedstat" || continue
        echo "${task##*/} $vol $invol $sched $name"
    done
}

# Measures the processes given as key=pid over one idle window of the
# same span and records, under STATE, per minute: wakeups of the program's
# own threads and of all of them, CPU ms; and per thread into threads.tsv.
# A thread counts from where it stood in the first snapshot, or from nought
# when it began since; one that ended in between is not seen.
measure_idle() {
    local state=$1
    shift
    local entry key pid t0 t1 base line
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
        # Scaled to a minute; the main thread's name tells the program's own.
        awk -v run="$run" -v key="$key" -v state="$state" -v pid="$pid" -v d=$((t1 - t0)) \
            -v lib="$LIBRARY_THREADS" -v threads="$threads" -v raw="$raw" '
            NR == FNR { v[$1] = $2; c[$1] = $4; next }
            $1 == pid { main = $5 }
            { name = $5; for (i = 6; i <= NF; i++) name = name " " $i
              tid[++n] = $1; nm[n] = name
              w[n] = ($2 - (($1 in v) ? v[$1] : 0)) * 60e6 / d
              ms[n] = ($4 - (($1 in c) ? c[$1] : 0)) / 1e6 * 60e6 / d }
            END {
                for (i = 1; i <= n; i++) {
                    own = (nm[i] == main || nm[i] !~ lib)
                    printf "%s\t%s\t%s\t%s%s\t%s\t%.1f\t%.2f\n", run, key, state, nm[i],
                           own ? "" : " (Qt)", tid[i], w[i], ms[i] >> threads
                    all += w[i]; cpu += ms[i]; if (own) mine += w[i]
                }
                printf "%s\t%s\twakeups_own_%s\t%.1f\n", run, key, state, mine >> raw
                printf "%s\t%s\twakeups_all_%s\t%.1f\n", run, key, state, all >> raw
                printf "%s\t%s\tcpu_ms_%s\t%.2f\n", run, key, state, cpu >> raw
            }' "$base.before" "$base.after"
    done
}

# --- the lists ----------------------------------------------------------------------

# COUNT entries of every form in turn (daily, weekdays, dated, paused), their
# times spread over the 22 hours that begin an hour from now, so none is due
# while the figures are taken; Windows line ends, as the program writes.
entries() {
    local count=$1 now
    now=$(date '+%H %M %S')
    awk -v n="$count" -v now="$now" 'BEGIN {
        split(now, t, " "); base = t[1] * 3600 + t[2] * 60 + t[3] + 3600
        for (i = 0; i < n; i++) {
            s = (base + (i * 7919) % 79200) % 86400
            time = sprintf("%02d:%02d:%02d", int(s / 3600), int(s / 60) % 60, s % 60)
            form = i % 4
            if (form == 0) line = time "=提醒" i
            else if (form == 1) line = time "/12345=提醒" i
            else if (form == 2) line = time "/2027-01-05=提醒" i
            else line = "#" time "=提醒" i
            printf "%s\r\n", line
        }
    }'
}

# A copy of Vellidor in a folder of its own with COUNT entries; prints the folder.
vellidor_copy() {
    local dir="$run_dir/$1"
    mkdir -p "$dir"
    cp "$vellidor" "$dir/vellidor"
    entries "$2" >"$dir/time.dat"
    echo "$dir"
}

# --- one run ----------------------------------------------------------------------

declare -gA PID_OF WIN_OF

# One start-up of each, in the order given; stopped again unless KEEP.
startup_pair() {
    local pair=$1 keep=$2 key vdir
    shift 2
    vdir=$(vellidor_copy "vellidor-$pair" 3)
    for key in "$@"; do
        xdotool mousemove "${MOUSE_PARK[@]}"
        if [[ "$key" == floor ]]; then
            start_and_map floor "$FLOOR_NAME" "$floor" --at 20,20 || return 1
        else
            start_and_map vellidor "$CAPTION" "$vdir/vellidor" || return 1
        fi
        record "$run.$pair" "$key" startup_ms "$STARTUP_MS"
        note "run $run, pair $pair: $key mapped after $STARTUP_MS ms"
        sleep 0.5
    done
    [[ -n "$keep" ]] || stop_programs
}

measure_startup_memory_idle() {
    PID_OF=()
    WIN_OF=()
    local pair order key mem part
    for ((pair = 1; pair <= startups; pair++)); do
        # Who goes first alternates, so neither always meets a busier machine.
        if (((run + pair) % 2)); then order=(floor vellidor); else order=(vellidor floor); fi
        # The last pair stays for the memory and the idle windows.
        startup_pair "$pair" "$( ((pair == startups)) && echo keep)" "${order[@]}" || return 1
    done

    for key in floor vellidor; do
        sleep_until_us $(($(<"$run_dir/$key.t0") + settle * 1000000))
        mem=$(memory_of "${PID_OF[$key]}") || { fail "$key: no smaps_rollup"; return 1; }
        read -r -a mem <<<"$mem"
        record "$run" "$key" rss_mib "${mem[0]}"
        record "$run" "$key" pss_mib "${mem[1]}"
        record "$run" "$key" uss_mib "${mem[2]}"
        record "$run" "$key" anon_mib "${mem[3]}"
        mem=$(uss_parts_of "${PID_OF[$key]}") || { fail "$key: no smaps"; return 1; }
        read -r -a mem <<<"$mem"
        for part in "${!USS_PARTS[@]}"; do
            record "$run" "$key" "uss_${USS_PARTS[part]%%|*}_mib" "${mem[part]}"
        done
    done

    note "run $run: idle ${idle} s with both windows shown"
    measure_idle shown "vellidor=${PID_OF[vellidor]}" "floor=${PID_OF[floor]}" || return 1

    hide_vellidor vellidor || return 1
    xdotool mousemove --window "${WIN_OF[floor]}" 150 300 click 1
    desktop_wait_for 10 window_unmapped "${WIN_OF[floor]}" ||
        { fail "a click did not hide the floor's window"; return 1; }
    note "run $run: idle ${idle} s with both windows hidden"
    measure_idle hidden "vellidor=${PID_OF[vellidor]}" "floor=${PID_OF[floor]}" || return 1
    stop_programs
}

measure_alarms() {
    local adir k second seconds=() gap stream_pid bus_pid
    adir=$(vellidor_copy alarm-app 0)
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
    # The X server's watcher stays for what follows.
    stop_pid "$bus_pid"
    stop_pid "$stream_pid"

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
# Clicks the push button BUTTON of the scale copy KEY (in DIR) and records,
# under PREFIX, the wall and CPU time to time.dat replaced and the CPU of the
# second after it.
click_and_time() {
    local run=$1 key=$2 dir=$3 button=$4 prefix=$5 xy took measured
    xy=$(points "${PID_OF[$key]}" "push button:$button") || return 1
    # shellcheck disable=SC2086 # "x y"
    took=$("$PYTHON" "$PROBE" click-save "${PID_OF[$key]}" $xy "$dir/time.dat") ||
        { fail "$key: $button did not replace time.dat"; return 1; }
    xdotool mousemove "${MOUSE_PARK[@]}"
    read -r -a measured <<<"$took"
    record "$run" "$key" "${prefix}_wall_ms" "${measured[0]}"
    record "$run" "$key" "${prefix}_cpu_ms" "${measured[1]}"
    record "$run" "$key" "${prefix}_settled_cpu_ms" "${measured[2]}"
}



# Lists of 0, 3 and each of SIZES entries, one copy of Vellidor each: its
# start-up, 添加 and 删除 (the copies started before stay shown, beneath it);
# then all hidden together for one idle window.
measure_scale() {
    PID_OF=()
    WIN_OF=()
    local counts=(0 3 "${SIZES[@]}") order=() n key dir xy took measured idlers=()
    if ((run % 2)); then
        order=("${counts[@]}")
    else
        for ((n = ${#counts[@]} - 1; n >= 0; n--)); do order+=("${counts[n]}"); done
    fi
    for n in "${order[@]}"; do
        key=scale-$n
        dir=$(vellidor_copy "$key" "$n")
        xdotool mousemove "${MOUSE_PARK[@]}"
        MAP_WAIT=300 start_and_map "$key" "$CAPTION" "$dir/vellidor" || return 1
        record "$run" "$key" startup_ms "$STARTUP_MS"
        note "run $run: $n entries, mapped after $STARTUP_MS ms"

        click_and_time "$run" "$key" "$dir" 添加 add || return 1

        xy=$(points "${PID_OF[$key]}" "list-first:提醒列表") || return 1
        # shellcheck disable=SC2086 # "x y"
        click_at $xy
        sleep 0.5
        click_and_time "$run" "$key" "$dir" 删除 del || return 1
        [[ "$(grep -c . "$dir/time.dat")" == "$n" ]] ||
            { fail "$key: after 添加 and 删除 time.dat holds $(grep -c . "$dir/time.dat") entries, not $n"; return 1; }
        note "run $run: $n entries, 添加 and 删除 done"

        idlers=("$key=${PID_OF[$key]}" "${idlers[@]}")
    done
    # Hidden in quick succession, the window on top first (it was mapped
    # last), so that each idle window begins as long after its own hide.
    for key in "${idlers[@]}"; do
        hide_vellidor "${key%%=*}" || return 1
    done
    note "run $run: idle ${idle} s with the ${#idlers[@]} lists hidden"
    measure_idle hidden "${idlers[@]}" || return 1
    stop_programs
}

run_one() {
    run_dir="$out/run-$run"
    mkdir -p "$run_dir"
    desktop_session_start "$run_dir/session" || { fail "the private desktop did not start"; return 1; }
    start_map_watch
    measure_startup_memory_idle || return 1
    measure_alarms || return 1
    measure_scale || return 1
    stop_programs
    stop_watchers
    desktop_session_stop
}

# --- the table ------------------------------------------------------------------

# Sorts v[1..n] and prints "n median min max missed lo hi": lo-hi holds the
# median with at least 93% confidence (the sign test's order statistics,
# which for five values are their min and max); "- -" when n is too small.
SUMMARISE='
    function summarise(v, n, missed,   i, j, x, med, k, c, p) {
        if (n == 0) { printf "0 - - - %d - -\n", missed; return }
        for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
        med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        k = 0; c = 0; p = 0.5 ^ n
        for (j = 0; j < n; j++) { c += p; if (c > 0.032) break; k = j + 1; p = p * (n - j) / (j + 1) }
        if (k == 0) printf "%d %s %s %s %d - -\n", n, med, v[1], v[n], missed
        else printf "%d %s %s %s %d %s %s\n", n, med, v[1], v[n], missed, v[k], v[n + 1 - k]
    }'

# The values of a figure of a program, one per run (or start-up pair),
# summarised; the latency's "missed" counted apart.
stats() {
    awk -F'\t' -v p="$1" -v f="$2" "$SUMMARISE"'
        $2 == p && $3 == f { if ($4 == "missed") missed++; else v[++n] = $4 + 0 }
        END { summarise(v, n, missed + 0) }' "$raw"
}

# The ratios A/B of the pairs summarised: the values of figure F of programs
# A and B taken in the same run (or start-up pair).
pair_stats() {
    awk -F'\t' -v a="$1" -v b="$2" -v f="$3" "$SUMMARISE"'
        $3 == f && $2 == a { x[$1] = $4 }
        $3 == f && $2 == b { y[$1] = $4 }
        END {
            for (k in x) if (k in y) r[++n] = (y[k] == 0) ? (x[k] == 0 ? 1 : 1e9) : x[k] / y[k]
            summarise(r, n, 0)
        }' "$raw"
}

# met / MISSED / undecided for a summary against "<= TARGET": decided only
# when the interval that holds the median lies on one side of the target.
verdict() {
    local n lo hi
    read -r n _ _ _ _ lo hi <<<"$1"
    if ((n == 0)); then
        echo "FAILED (no figure)"
    elif [[ "$lo" == - ]]; then
        echo "undecided, more runs"
    else
        local word="undecided, more runs"
        if awk -v x="$hi" -v t="$2" 'BEGIN { exit !(x <= t + 1e-9) }'; then
            word=met
        elif awk -v x="$lo" -v t="$2" 'BEGIN { exit !(x > t + 1e-9) }'; then
            word=MISSED
        fi
        awk -v w="$word" -v a="$lo" -v b="$hi" 'BEGIN { printf "%s (median in %.3g-%.3g)\n", w, a, b }'
    fi
}

# "median [min-max]" with DECIMALS.
cell() {
    local n med min max
    read -r n med min max _ <<<"$1"
    ((n > 0)) || { echo "n/a"; return; }
    awk -v a="$med" -v b="$min" -v c="$max" -v d="$2" \
        'BEGIN { printf "%.*f [%.*f-%.*f]", d, a, d, b, d, c }'
}

USS_PARTS=("anon|anonymous mappings" "exe|own executable" "written|libraries' pages written"
    "qt|read only: Qt's libraries" "libs|read only: other libraries" "fonts|read only: font files")

VERDICTS=()
row() { # label value-cell ratio-or-dash target verdict
    printf '%-40s %-26s %-26s %-18s %s\n' "$@"
    VERDICTS+=("$5|$1")
}

table() {
    local v f r label n figure part
    printf '%-40s %-26s %-26s %-18s %s\n' figure "Vellidor" "floor, or ratio" target verdict
    echo "Paired with the floor (ratio of each pair; median [min-max]):"
    for figure in "startup_ms|start-up to mapped (ms)|1.25|1" "uss_mib|USS after ${settle} s (MiB)|-|1" \
        "pss_mib|PSS after ${settle} s (MiB)|1.25|1" "rss_mib|RSS after ${settle} s (MiB)|-|1" \
        "anon_mib|anonymous after ${settle} s (MiB)|1.15|1"; do
        IFS='|' read -r f label target dec <<<"$figure"
        v=$(stats vellidor "$f")
        r=$(pair_stats vellidor floor "$f")
        if [[ "$target" == - ]]; then
            printf '%-40s %-26s %-26s\n' "$label" "$(cell "$v" "$dec")" "x $(cell "$r" 2) (floor $(cell "$(stats floor "$f")" "$dec"))"
        else
            row "$label" "$(cell "$v" "$dec")" "x $(cell "$r" 2)" "<= ${target}x floor" "$(verdict "$r" "$target")"
        fi
    done
    echo "USS, where it lies (MiB, median over the runs; both running, so pages both touch count for neither):"
    for part in "${USS_PARTS[@]}"; do
        printf '%-40s %-26s %-26s\n' "  ${part#*|}" "$(cell "$(stats vellidor "uss_${part%%|*}_mib")" 2)" \
            "floor $(cell "$(stats floor "uss_${part%%|*}_mib")" 2)"
    done
    echo "Idle, per minute (per run; own threads: the program's, not Qt's):"
    row "wakeups/min hidden, own threads" "$(cell "$(stats vellidor wakeups_own_hidden)" 1)" \
        "floor $(cell "$(stats floor wakeups_own_hidden)" 1)" "<= 1" "$(verdict "$(stats vellidor wakeups_own_hidden)" 1)"
    printf '%-40s %-26s %-26s\n' "wakeups/min hidden, all threads" "$(cell "$(stats vellidor wakeups_all_hidden)" 1)" \
        "floor $(cell "$(stats floor wakeups_all_hidden)" 1)"
    # Which of Qt's threads woke while Vellidor was hidden, in any run.
    local woke
    woke=$(awk -F'\t' '$2 == "vellidor" && $3 == "hidden" && $4 ~ / \(Qt\)$/ && $6 > 0 {
            sub(/ \(Qt\)$/, "", $4); if ($6 > most[$4]) most[$4] = $6 }
        END { for (t in most) { printf "%s%s up to %.1f/min", sep, t, most[t]; sep = "; " } }' "$threads")
    printf '%-40s %s\n' "  Qt threads woken while hidden" "${woke:-none}"
    row "wakeups/min shown, all threads" "$(cell "$(stats vellidor wakeups_all_shown)" 1)" \
        "floor $(cell "$(stats floor wakeups_all_shown)" 1)" "<= 65" "$(verdict "$(stats vellidor wakeups_all_shown)" 65)"
    printf '%-40s %-26s %-26s\n' "wakeups/min shown, own threads" "$(cell "$(stats vellidor wakeups_own_shown)" 1)" \
        "floor $(cell "$(stats floor wakeups_own_shown)" 1)"
    for state in shown hidden; do
        printf '%-40s %-26s %-26s\n' "CPU ms/min $state" "$(cell "$(stats vellidor "cpu_ms_$state")" 2)" \
            "floor $(cell "$(stats floor "cpu_ms_$state")" 2)"
    done
    echo "Scale (Vellidor alone; lists of every form, none due within the hour):"
    for n in 0 3 "${SIZES[@]}"; do
        printf '%-40s %-26s\n' "start-up to mapped, $n entries (ms)" "$(cell "$(stats "scale-$n" startup_ms)" 1)"
    done
    r=$(pair_stats "scale-$LARGEST" scale-0 startup_ms)
    row "start-up, $LARGEST entries / empty" "x $(cell "$r" 2)" "-" "<= 2x" "$(verdict "$r" 2)"
    for n in 3 "${SIZES[@]}"; do
        printf '%-40s %-26s\n' "CPU ms/min hidden, $n entries" "$(cell "$(stats "scale-$n" cpu_ms_hidden)" 2)"
    done
    r=$(pair_stats "scale-$LARGEST" scale-3 cpu_ms_hidden)
    row "CPU/min hidden, $LARGEST entries / 3" "x $(cell "$r" 2)" "-" "<= 1x" "$(verdict "$r" 1)"
    for op in add:添加 del:删除; do
        for n in 0 "${SIZES[@]}"; do
            v=$(stats "scale-$n" "${op%%:*}_cpu_ms")
            row "${op#*:} CPU to file replaced, $n (ms)" "$(cell "$v" 1)" \
                "wall $(cell "$(stats "scale-$n" "${op%%:*}_wall_ms")" 1)" "<= 50 ms CPU" "$(verdict "$v" 50)"
            # What the list does after the file is written counts as well.
            v=$(stats "scale-$n" "${op%%:*}_settled_cpu_ms")
            row "  and the second after it (CPU ms)" "$(cell "$v" 1)" "" "<= 50 ms CPU" "$(verdict "$v" 50)"
        done
    done
    echo "Alarm latency (over every alarm of every run; the first after start apart):"
    local med min max missed figure
    for figure in "notify_ms|alarm to Notify on the bus (ms)" "stream_ms|alarm to sound stream (ms)" \
        "notify_first_ms|first alarm to Notify (ms)" "stream_first_ms|first alarm to sound stream (ms)"; do
        IFS='|' read -r f label <<<"$figure"
        v=$(stats vellidor "$f")
        read -r n med min max missed _ <<<"$v"
        local verdict_text
        if ((n == 0)); then
            verdict_text="FAILED (no figure)"
        elif ((missed > 0)) || awk -v x="$max" 'BEGIN { exit !(x > 100) }'; then
            verdict_text=MISSED
        else
            # Every alarm within 100 ms; the median as any other.
            verdict_text=$(verdict "$v" 20)
        fi
        # The first alarm after start is shown apart; the target is over all of them.
        if [[ "$f" == *first* ]]; then
            printf '%-40s %-26s %-26s\n' "$label" "$(cell "$v" 2)" "($n alarms, $missed missed)"
        else
            row "$label" "$(cell "$v" 2)" "($n alarms, $missed missed)" "med<=20 max<=100" "$verdict_text"
        fi
    done
    echo
    echo "Per thread, median over the runs (wakeups/min, CPU ms/min):"
    awk -F'\t' 'NR > 1 && $2 !~ /^scale-/ || $2 == "scale-'"$LARGEST"'" { k = $2 " " $3 "\t" $4; w[k] = w[k] " " $6; c[k] = c[k] " " $7 }
        END { for (k in w) { printf "  %-44s %8.1f %9.2f\n", k, med(w[k]), med(c[k]) } }
        function med(s,   v, n, i, j, x) { n = split(s, v, " ")
            for (i = 2; i <= n; i++) { x = v[i] + 0; for (j = i - 1; j >= 1 && v[j] + 0 > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
            return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }' "$threads" | sort
    echo
    echo "runs: $runs (start-up pairs: $((runs * startups))), idle windows: $idle s, alarms per run: $alarms."
    echo "Ranges are min-max. A verdict only when the interval that holds the median with"
    echo "93% confidence or more (sign test; five runs or pairs at least) lies on one side of the target."
    echo "Raw figures: $raw, per thread: $threads"
    local missed_targets=() undecided=() item
    for item in "${VERDICTS[@]}"; do
        case ${item%%|*} in
        MISSED*) missed_targets+=("${item#*|}") ;;
        FAILED*) missed_targets+=("${item#*|} (no figure)"); fail "no figure for '${item#*|}'" ;;
        undecided*) undecided+=("${item#*|}") ;;
        esac
    done
    ((${#missed_targets[@]} == 0)) || printf 'targets missed: %s\n' "$(printf '%s; ' "${missed_targets[@]}")"
    ((${#undecided[@]} == 0)) || printf 'undecided: %s\n' "$(printf '%s; ' "${undecided[@]}")"
    ((${#missed_targets[@]} + ${#undecided[@]})) || echo "every target met"
}

if [[ -n "$report" ]]; then
    table
    exit "$failed"
fi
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
