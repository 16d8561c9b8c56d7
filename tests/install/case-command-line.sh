#!/usr/bin/env bash
# The command line of a Linux program: --help and --version print to standard
# output and leave with 0, with no display to be had; a failed write of them
# is an error; an argument neither the program nor Qt knows is named on
# standard error and ends it with 2 before a window or a file is touched.
# Qt's own options, with their values, and --autostart still start it.
# The case gets VELLIDOR_EXE and VELLIDOR_VERSION.
set -uo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[[ -x "${VELLIDOR_EXE:-}" ]] || fail "no executable at '${VELLIDOR_EXE:-}'"
work=$(mktemp -d)
pid=
cleanup() {
    [[ -z "$pid" ]] || { kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; }
    rm -rf "$work"
}
trap cleanup EXIT
# A portable copy of its own, whose list would land beside it, and a home of
# its own: whatever a refused start touched would show there.
mkdir -p "$work/app" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$VELLIDOR_EXE" "$work/app/vellidor"
exe="$work/app/vellidor"

# Runs the program with no display, no session and no way to reach one.
run() {
    env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" LC_ALL=C.UTF-8 \
        "$exe" "$@" >"$work/out" 2>"$work/err"
}

usage='^Usage: vellidor \[OPTION\]\.\.\.$'
version="^Vellidor ${VELLIDOR_VERSION//./\\.}$"
# arguments | exit status | standard output's first line | standard error names
cases=(
    "--help|0|$usage|"
    "-h|0|$usage|"
    "--version|0|$version|"
    "--autostart --version|0|$version|"
    "-platform offscreen -style Fusion --help|0|$usage|"
    "--platform offscreen --stylesheet=x.qss -reverse --version|0|$version|"
    "--bogus|2||'--bogus'"
    "--autostart -x|2||'-x'"
    "--helpme|2||'--helpme'"
    "tomorrow|2||'tomorrow'"
    "-- --help|2||'--help'"
    "-platform|2||'-platform'"
    "--bogus --help|2||'--bogus'"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r arguments want_status want_out want_err <<<"$entry"
    read -r -a words <<<"$arguments"
    run "${words[@]}"
    status=$?
    [[ "$status" == "$want_status" ]] || fail "vellidor $arguments: exit $status, want $want_status ($(cat "$work/err"))"
    if [[ -n "$want_out" ]]; then
        [[ "$(head -n 1 "$work/out")" =~ $want_out ]] || fail "vellidor $arguments printed: $(cat "$work/out")"
        [[ ! -s "$work/err" ]] || fail "vellidor $arguments wrote to standard error: $(cat "$work/err")"
    else
        [[ ! -s "$work/out" ]] || fail "vellidor $arguments wrote to standard output: $(cat "$work/out")"
        grep -qF -- "$want_err" "$work/err" || fail "vellidor $arguments does not name $want_err: $(cat "$work/err")"
        grep -qF -- "vellidor --help" "$work/err" || fail "vellidor $arguments does not point to --help"
    fi
done
[[ -z "$(ls -A "$work/home")" && "$(ls -A "$work/app")" == vellidor ]] ||
    fail "a start that printed or refused wrote files: $(ls -AR "$work/home" "$work/app")"
echo "-- $((${#cases[@]})) command lines"

for arguments in --help --version; do
    "$exe" "$arguments" >/dev/full 2>"$work/err"
    status=$?
    [[ "$status" == 1 ]] || fail "vellidor $arguments to a full disk: exit $status, want 1"
done
echo "-- a failed write is an error"

# Qt's options, ours and their values pass to a real start: the program comes
# up (offscreen) and writes its launcher, as every start does.
env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" LC_ALL=C.UTF-8 \
    "$exe" -platform offscreen -style Fusion --autostart -reverse -qwindowtitle "a title" \
    >"$work/out" 2>"$work/err" &
pid=$!
deadline=$((SECONDS + 30))
until [[ -f "$work/home/Desktop/Vellidor.desktop" ]]; do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "the program ended with $? on Qt's options: $(cat "$work/err")"; }
    ((SECONDS < deadline)) || fail "the program did not come up on Qt's options: $(cat "$work/err")"
    sleep 0.1
done
echo "-- Qt's options start the program"
echo "-- ok"
