# shellcheck shell=bash
# For cases that look at the helper the program starts to wake the machine
# (vellidor-wake) and at its alarm timer, as the kernel shows them in /proc.
# Sourced after lib.sh. Another user's helper with a file capability hides
# its descriptors: these are for root.

# The process id of the helper the program APP_PID started.
wake_helper() {
    pgrep -P "$APP_PID" -x vellidor-wake | head -n 1
}

# "CLOCKID SECONDS NANOSECONDS" of the timerfd the process $1 holds: its
# clock and what is left of it; nothing when it holds none.
wake_timer() {
    local fd
    for fd in /proc/"$1"/fd/*; do
        [[ "$(readlink "$fd" 2>/dev/null)" == 'anon_inode:[timerfd]' ]] || continue
        awk '$1 == "clockid:" { clock = $2 }
             $1 == "it_value:" { gsub(/[(),]/, " "); seconds = $2; nanoseconds = $3 }
             END { print clock, seconds, nanoseconds }' "/proc/$1/fdinfo/${fd##*/}"
        return 0
    done
    return 1
}

# Succeeds once the program's helper has its alarm timer (clock 8,
# CLOCK_REALTIME_ALARM) armed for the second $1 since the epoch, give or take
# a second: what is left of it, read between two looks at the clock, lies
# between them.
wake_armed_for() {
    local at=$1 pid clock seconds before after
    pid=$(wake_helper) && [[ -n "$pid" ]] || return 1
    before=$(date +%s)
    read -r clock seconds _ <<<"$(wake_timer "$pid")" || return 1
    after=$(date +%s)
    [[ "$clock" == 8 ]] && ((seconds >= at - after - 2 && seconds <= at - before + 1))
}

# Succeeds once the program's helper has its alarm timer and nothing armed.
wake_disarmed() {
    local pid clock seconds nanoseconds
    pid=$(wake_helper) && [[ -n "$pid" ]] || return 1
    read -r clock seconds nanoseconds <<<"$(wake_timer "$pid")" || return 1
    [[ "$clock" == 8 && "$seconds" == 0 && "$nanoseconds" == 0 ]]
}

# What the program's helper and its timer are, for a failure's message.
wake_describe() {
    local pid
    pid=$(wake_helper)
    if [[ -z "$pid" ]]; then
        echo "no helper among the program's children: $(pgrep -a -P "$APP_PID" | tr '\n' ' ')"
        return
    fi
    echo "helper $pid ($(readlink "/proc/$pid/exe")), timer: $(wake_timer "$pid" || echo none)," \
        "now $(date +%s)"
}
