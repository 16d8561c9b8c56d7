#!/usr/bin/env bash
# A time.dat in UTF-16 LE with its mark, and one in GBK without a mark: an
# add through the window keeps each file's form and changes nothing but the
# new line at the end.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
case_begin encodings

lines=$'07:30:00=开会\r\n12:00:00=午饭 = 休息\r\n'
added=$'00:00:00=无提示\r\n' # "添加" with the fields as they open and no message

check_add() {
    local name=$1 encoding=$2 mark=$3
    local dir
    dir=$(app_install "$name")
    { printf '%b' "$mark"; printf '%s' "$lines" | iconv -f UTF-8 -t "$encoding"; } >"$dir/time.dat"
    { printf '%b' "$mark"; printf '%s' "$lines$added" | iconv -f UTF-8 -t "$encoding"; } >"$CASE_DIR/$name.want"
    cp "$dir/time.dat" "$CASE_DIR/$name.before"
    app_start "$dir"
    click_control "push button" 添加
    changed() { ! cmp -s "$dir/time.dat" "$CASE_DIR/$name.before"; }
    desktop_wait_for 10 changed || fail "$name: \"添加\" did not rewrite time.dat"
    app_stop
    cmp "$dir/time.dat" "$CASE_DIR/$name.want" || {
        echo "written:" >&2
        od -A d -t x1 "$dir/time.dat" | tail -n 4 >&2
        echo "want:" >&2
        od -A d -t x1 "$CASE_DIR/$name.want" | tail -n 4 >&2
        fail "$name: time.dat is not the old bytes plus the new line in $encoding"
    }
    note "$name: kept as $encoding"
}

check_add utf16le UTF-16LE '\xff\xfe'
check_add gbk GBK ''
note "ok"
