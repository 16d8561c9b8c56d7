#!/usr/bin/env bash
# Installed like any Linux program: cmake --install to a prefix, and once more
# with DESTDIR, puts the program, its icons, its menu entry, its manual page
# and its AppStream page where desktops look for them, all of them valid; the
# menu entry names the program by its full path where the prefix's bin is
# not on the default PATH.
# Installed for the user alone into ~/.local, the program starts from its menu
# entry with a PATH that lacks ~/.local/bin, keeps its list in the data folder
# though it could write beside itself, brings a login entry an older version
# wrote up to date, and once removed by the install's manifest, as the README
# says, its launcher and login entry are skipped.
# An installed copy also runs from a bin folder it cannot write (made
# immutable, which stops root too) and keeps an added alarm in the data
# folder across a restart.
# The case gets VELLIDOR_BUILD (the build folder to install from) besides what
# the desktop cases get.
# shellcheck source=../desktop/lib.sh
source "$(dirname "$0")/../desktop/lib.sh"
# shellcheck source=install-lib.sh
source "$(dirname "$0")/install-lib.sh"

[[ -d "${VELLIDOR_BUILD:-}" ]] || fail "no build folder at '${VELLIDOR_BUILD:-}'"
# An immutable bin left behind by an earlier run could not be removed.
unlock_folders "$DESKTOP_WORK/installed"
case_begin installed

read -r -a icon_sizes <"$(dirname "$0")/../../resources/icons/sizes"

# Checks the tree under $1 holds everything, in its place and valid, and that
# its menu entry starts $2.
check_tree() {
    local root=$1 exec_want=$2 size desktop metainfo
    [[ -x "$root/bin/vellidor" && -f "$root/bin/vellidor" ]] || fail "no executable at $root/bin/vellidor"
    [[ -f "$root/share/vellidor/installed" ]] || fail "no install mark at $root/share/vellidor/installed"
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
    grep -qxF "Exec=$exec_want" "$desktop" && grep -qxF "TryExec=$exec_want" "$desktop" ||
        fail "the menu entry does not run $exec_want: $(grep Exec "$desktop")"
    grep -qx 'Icon=vellidor' "$desktop" || fail "the menu entry does not name the icon vellidor"
    grep -q '^Name\[zh_CN\]=' "$desktop" && grep -q '^Comment\[zh_CN\]=' "$desktop" ||
        fail "the menu entry has no Chinese name or comment"

    local manual="$root/share/man/man1/vellidor.1"
    [[ -f "$manual" ]] || fail "no manual page at $manual"
    complaints=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >/dev/null)
    [[ -z "$complaints" ]] || fail "man --warnings: $complaints"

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
    grep -q '<release version="1.0.20200203" date="2020-02-03"' "$metainfo" ||
        fail "the AppStream page has no release 1.0.20200203"
}

prefix="$CASE_DIR/prefix"
cmake --install "$VELLIDOR_BUILD" --prefix "$prefix" >"$CASE_DIR/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$CASE_DIR/install.log")"
check_tree "$prefix" "$prefix/bin/vellidor"
note "installed to a prefix"

# Packagers stage the tree under DESTDIR with the prefix it will have; the
# prefix itself stays untouched, and the menu entry names the final place.
staged_prefix=/opt/vellidor-staged-$$
[[ ! -e "$staged_prefix" ]] || fail "$staged_prefix is in the way"
DESTDIR="$CASE_DIR/stage" cmake --install "$VELLIDOR_BUILD" --prefix "$staged_prefix" \
    >"$CASE_DIR/install-destdir.log" 2>&1 ||
    fail "cmake --install with DESTDIR failed: $(tail -n 5 "$CASE_DIR/install-destdir.log")"
check_tree "$CASE_DIR/stage$staged_prefix" "$staged_prefix/bin/vellidor"
[[ ! -e "$staged_prefix" ]] || fail "the DESTDIR install wrote into $staged_prefix itself"
# Where every session has the prefix's bin on PATH, the entry names the program.
DESTDIR="$CASE_DIR/stage-usr" cmake --install "$VELLIDOR_BUILD" --prefix /usr \
    >"$CASE_DIR/install-usr.log" 2>&1 ||
    fail "cmake --install to /usr with DESTDIR failed: $(tail -n 5 "$CASE_DIR/install-usr.log")"
check_tree "$CASE_DIR/stage-usr/usr" vellidor
note "staged under DESTDIR"

# --- for the user alone, in ~/.local ---------------------------------------------

local_prefix="$HOME/.local"
data="$HOME/.local/share/Vellidor/time.dat"
adds_are() {
    [[ "$(added_alarms "$data")" == "$1" ]]
}
cmake --install "$VELLIDOR_BUILD" --prefix "$local_prefix" >"$CASE_DIR/install-local.log" 2>&1 ||
    fail "cmake --install --prefix ~/.local failed: $(tail -n 5 "$CASE_DIR/install-local.log")"
manifest="$VELLIDOR_BUILD/install_manifest.txt"
cp "$manifest" "$CASE_DIR/manifest-local.txt"
check_tree "$local_prefix" "$local_prefix/bin/vellidor"
# At the first login after ~/.local/bin is made, a session has it on PATH;
# until then it does not.
[[ ":$PATH:" != *":$local_prefix/bin:"* ]] || fail "PATH already holds $local_prefix/bin"
[[ -w "$local_prefix/bin" ]] || fail "$local_prefix/bin is not writable"

# A login entry as an older version wrote it, without TryExec: the start
# brings it up to date.
launcher="$HOME/Desktop/Vellidor.desktop"
login="$HOME/.config/autostart/Vellidor.desktop"
mkdir -p "${login%/*}"
printf '%s\n' '[Desktop Entry]' Type=Application Version=1.0 Name=Vellidor \
    "Exec=\"$local_prefix/bin/vellidor\" --autostart" Terminal=false \
    X-GNOME-Autostart-enabled=true >"$login"

app_start_entry "$local_prefix/share/applications/vellidor.desktop" "$local_prefix/bin/vellidor"
[[ -z "$(other_toplevels)" ]] || fail "the installed program opened a box at start: $(describe_windows)"
click_control "push button" 添加
desktop_wait_for 10 adds_are 1 || fail "the added alarm is not in $data"
grep -qxF "TryExec=$local_prefix/bin/vellidor" "$login" ||
    fail "the start left the older login entry as it was: $(cat "$login")"
entry_offered "$launcher" && entry_offered "$login" ||
    fail "a desktop would not offer the launcher or the login entry while the program is there"
login_entry_started || fail "the session would not start the login entry: $(cat "$CASE_DIR/autostart.log")"
app_stop
# shellcheck disable=SC2012 # the names are ours
[[ "$(ls -A "$local_prefix/bin")" == vellidor ]] ||
    fail "files were written beside the program: $(ls -A "$local_prefix/bin")"
note "home install: started from the menu entry, list in $data"

# Removed by the manifest, as the README says: the program's files go; the
# list, the launcher and the login entry stay, and desktops skip the latter.
xargs -d '\n' rm -f -- <"$CASE_DIR/manifest-local.txt"
rmdir "$local_prefix/share/vellidor" || fail "the install mark's folder is not empty: $(ls -A "$local_prefix/share/vellidor")"
while IFS= read -r file; do
    [[ ! -e "$file" ]] || fail "$file is still there after removing what the manifest lists"
done <"$CASE_DIR/manifest-local.txt"
[[ "$(added_alarms "$data")" == 1 ]] || fail "removing the program took the list $data"
entry_skipped "$launcher" || fail "a desktop still offers the launcher of the removed program: $(cat "$launcher")"
entry_skipped "$login" || fail "a desktop still starts the login entry of the removed program: $(cat "$login")"
login_entry_skipped || fail "the session still starts the login entry of the removed program: $(cat "$CASE_DIR/autostart.log")"
note "home install removed; the launcher and the login entry are skipped"
rm -rf "$HOME/.local/share/Vellidor" "$launcher" "$login"

# --- from a bin folder nobody can write -------------------------------------------

bin="$prefix/bin"
lock_folder "$bin"

app_start "$bin"
[[ -z "$(other_toplevels)" ]] || fail "the installed program opened a box at start: $(describe_windows)"
click_control "push button" 添加
desktop_wait_for 10 adds_are 1 || fail "the added alarm is not in $data"
app_stop

app_start "$bin"
desktop_wait_for 10 list_holds "00:00:00=无提示" || fail "after a restart the list shows: $(list_items)"
click_control "push button" 添加
desktop_wait_for 10 adds_are 2 || fail "after a restart $data holds $(added_alarms "$data") alarms, want 2"
app_stop
# shellcheck disable=SC2012 # the names are ours
[[ "$(ls -A "$bin")" == vellidor ]] || fail "files were written beside the program: $(ls -A "$bin")"
note "ok"
