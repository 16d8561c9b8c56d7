#!/usr/bin/env bash
# Installed like any Linux program: cmake --install to a prefix, and once more
# with DESTDIR, puts the program, its icons, its menu entry and its AppStream
# page where desktops look for them, all of them valid. The installed copy
# then runs on the private desktop from a bin folder it cannot write (made
# immutable, which stops root too) and keeps an added alarm in the user's
# data folder across a restart.
# The case gets VELLIDOR_BUILD (the build folder to install from) besides what
# the desktop cases get.
# shellcheck source=../desktop/lib.sh
source "$(dirname "$0")/../desktop/lib.sh"

[[ -d "${VELLIDOR_BUILD:-}" ]] || fail "no build folder at '${VELLIDOR_BUILD:-}'"
# An immutable bin left behind by an earlier run could not be removed.
chattr -R -i "$DESKTOP_WORK/installed" 2>/dev/null
case_begin installed

read -r -a icon_sizes <"$(dirname "$0")/../../resources/icons/sizes"

# Checks the tree under $1 holds everything, in its place and valid.
check_tree() {
    local root=$1 size desktop metainfo
    [[ -x "$root/bin/vellidor" && -f "$root/bin/vellidor" ]] || fail "no executable at $root/bin/vellidor"
    for size in "${icon_sizes[@]}"; do
        local icon="$root/share/icons/hicolor/${size}x${size}/apps/vellidor.png"
        [[ -f "$icon" ]] || fail "no icon at $icon"
        [[ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" == "${size}x${size}" ]] ||
            fail "$icon is not ${size}x${size}: $(identify "$icon" 2>&1)"
    done

    desktop="$root/share/applications/vellidor.desktop"
    [[ -f "$desktop" ]] || fail "no menu entry at $desktop"
    local complaints
    complaints=$(desktop-file-validate "$desktop" 2>&1) && [[ -z "$complaints" ]] ||
        fail "desktop-file-validate: $complaints"
    grep -qx 'Exec=vellidor' "$desktop" || fail "the menu entry does not run vellidor: $(grep Exec "$desktop")"
    grep -qx 'Icon=vellidor' "$desktop" || fail "the menu entry does not name the icon vellidor"
    grep -q '^Name\[zh_CN\]=' "$desktop" && grep -q '^Comment\[zh_CN\]=' "$desktop" ||
        fail "the menu entry has no Chinese name or comment"

    metainfo=$(find "$root/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
    [[ "$(grep -c . <<<"$metainfo")" == 1 && -f "$metainfo" ]] ||
        fail "want one AppStream file in $root/share/metainfo, found: '$metainfo'"
    appstreamcli validate --no-net "$metainfo" >"$CASE_DIR/appstream.log" 2>&1 ||
        fail "appstreamcli validate: $(cat "$CASE_DIR/appstream.log")"
    local id launchable
    id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
    [[ "${metainfo##*/}" == "$id.metainfo.xml" ]] || fail "${metainfo##*/} is not named after its id '$id'"
    launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
    [[ -f "$root/share/applications/$launchable" ]] ||
        fail "the AppStream page launches '$launchable', which is not installed"
    grep -q '<release version="1.0.20200203"' "$metainfo" || fail "the AppStream page has no release 1.0.20200203"
}

prefix="$CASE_DIR/prefix"
cmake --install "$VELLIDOR_BUILD" --prefix "$prefix" >"$CASE_DIR/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$CASE_DIR/install.log")"
check_tree "$prefix"
note "installed to a prefix"

# Packagers stage the tree under DESTDIR with the prefix it will have; the
# prefix itself stays untouched.
staged_prefix=/opt/vellidor-staged-$$
[[ ! -e "$staged_prefix" ]] || fail "$staged_prefix is in the way"
DESTDIR="$CASE_DIR/stage" cmake --install "$VELLIDOR_BUILD" --prefix "$staged_prefix" \
    >"$CASE_DIR/install-destdir.log" 2>&1 ||
    fail "cmake --install with DESTDIR failed: $(tail -n 5 "$CASE_DIR/install-destdir.log")"
check_tree "$CASE_DIR/stage$staged_prefix"
[[ ! -e "$staged_prefix" ]] || fail "the DESTDIR install wrote into $staged_prefix itself"
note "staged under DESTDIR"

# The installed copy, from a bin folder nobody can write.
bin="$prefix/bin"
chattr +i "$bin" || fail "cannot make $bin immutable on this file system"
trap 'chattr -i "$bin"; case_end' EXIT
touch "$bin/probe" 2>/dev/null && fail "root can still write $bin"
data="$HOME/.local/share/Vellidor/time.dat"

adds() {
    grep -c '^00:00:00=无提示' "$data" 2>/dev/null
}

adds_are() {
    [[ "$(adds)" == "$1" ]]
}

app_start "$bin"
[[ -z "$(other_toplevels)" ]] || fail "the installed program opened a box at start: $(describe_windows)"
click_control "push button" 添加
desktop_wait_for 10 adds_are 1 || fail "the added alarm is not in $data"
app_stop

app_start "$bin"
desktop_wait_for 10 list_holds "00:00:00=无提示" || fail "after a restart the list shows: $(list_items)"
click_control "push button" 添加
desktop_wait_for 10 adds_are 2 || fail "after a restart $data holds $(adds) alarms, want 2"
app_stop
# shellcheck disable=SC2012 # the names are ours
[[ "$(ls -A "$bin")" == vellidor ]] || fail "files were written beside the program: $(ls -A "$bin")"
note "ok"
