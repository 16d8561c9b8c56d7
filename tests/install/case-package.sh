#!/usr/bin/env bash
# The Debian package, installed as a user would install it: apt pulls what it
# needs, the menu entry, icons, manual page and AppStream page land under
# /usr/share, and software centres find the program. Started from its menu
# entry's Exec line on the private desktop, the program keeps an added alarm
# in the user's data folder, never beside itself (root could write there).
# Installed, its helper that wakes the machine holds the capability to set
# the kernel's alarm timer, and the program started from the menu starts
# that helper. Purged, it leaves no file of the package behind (the helper
# and its capability with it), and the launcher and login entry it wrote in
# the home are skipped by desktops.
# Installing and purging need root, and a machine where no other copy of the
# package is installed; elsewhere the package is unpacked into a folder and
# the same checks run on that, which is said.
# The case gets VELLIDOR_PACKAGE_DIR (where scripts/package.sh put the
# package) besides what the desktop cases get.
# shellcheck source=../desktop/lib.sh
source "$(dirname "$0")/../desktop/lib.sh"
# shellcheck source=install-lib.sh
source "$(dirname "$0")/install-lib.sh"
# shellcheck source=../desktop/wake-lib.sh
source "$(dirname "$0")/../desktop/wake-lib.sh"

debs=("${VELLIDOR_PACKAGE_DIR:-}"/vellidor_*_*.deb)
[[ ${#debs[@]} == 1 && -f "${debs[0]}" ]] || fail "want one package in '${VELLIDOR_PACKAGE_DIR:-}', found: ${debs[*]}"
deb=$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")
package=vellidor

installing=
if [[ "$(id -u)" != 0 ]]; then
    # CI runs as root on a machine of its own: there the install must happen.
    [[ "${CI:-}" != true ]] || fail "CI must run as root to install the package"
    skip="not root"
elif [[ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != "" &&
    "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != not-installed ]]; then
    [[ "${CI:-}" != true ]] || fail "the package is already on the CI machine: $(dpkg-query -W "$package")"
    skip="the package is already installed on this machine, and is left as it is"
else
    installing=1
fi

case_begin package

apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@"
}

purged=
purge() {
    [[ -n "$installing" && -z "$purged" ]] || return 0
    purged=1
    apt_get purge -y "$package" >"$CASE_DIR/purge.log" 2>&1
}
# case_end reports the case's own status, not the purge's.
# shellcheck disable=SC2154 # status is set by the trap itself
trap 'status=$?; purge; (exit "$status"); case_end' EXIT

# What the package's control says it needs: the libraries found by their
# shared-library dependencies, the sound server's client and the sound file
# decoder, opened when the ring needs them and so named by hand, and setcap
# for the wake helper's capability.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6dbus6 libqt6core6 libpulse0 libsndfile1 libcap2-bin; do
    [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] ||
        fail "the package does not depend on $needed: $depends"
done
[[ "$(dpkg-deb -f "$deb" Suggests)" == *fcitx5-frontend-qt6* ]] ||
    fail "the package does not suggest fcitx5's Qt 6 frontend"

if [[ -n "$installing" ]]; then
    apt_get install -y "$deb" >"$CASE_DIR/install.log" 2>&1 ||
        fail "apt-get install $deb failed: $(tail -n 5 "$CASE_DIR/install.log")"
    root=
    dpkg-query -L "$package" >"$CASE_DIR/files.txt"
    note "installed with apt-get"
else
    root="$CASE_DIR/unpacked"
    dpkg-deb -x "$deb" "$root" || fail "cannot unpack $deb"
    dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $6 }' | sed 's|/$||' >"$CASE_DIR/files.txt"
    export PATH="$root/usr/bin:$PATH"
    note "SKIPPED install and purge ($skip): the package was unpacked into $root instead"
fi

# --- in place -------------------------------------------------------------------------

executable="$root/usr/bin/vellidor"
wake="$root/usr/libexec/vellidor/vellidor-wake"
for file in /usr/bin/vellidor /usr/libexec/vellidor/vellidor-wake /usr/share/applications/vellidor.desktop \
    /usr/share/metainfo/com.example.Vellidor.metainfo.xml /usr/share/man/man1/vellidor.1.gz \
    /usr/share/icons/hicolor/48x48/apps/vellidor.png /usr/share/vellidor/installed \
    /usr/share/doc/vellidor/copyright; do
    grep -qxF "$file" "$CASE_DIR/files.txt" || fail "the package has no $file"
    [[ -f "$root$file" ]] || fail "$root$file is not there"
done
menu="$root/usr/share/applications/vellidor.desktop"
grep -qx 'Exec=vellidor' "$menu" || fail "the menu entry does not run vellidor from PATH: $(grep Exec "$menu")"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$executable" --version) ||
    fail "vellidor --version failed"
[[ "$version" == "Vellidor $(dpkg-deb -f "$deb" Version)" ]] ||
    fail "vellidor --version says '$version', the package is $(dpkg-deb -f "$deb" Version)"

if [[ -n "$installing" ]]; then
    [[ "$(man -w vellidor)" == /usr/share/man/man1/vellidor.1.gz ]] || fail "man does not find vellidor(1)"
    appstreamcli refresh-cache --force >"$CASE_DIR/appstream.log" 2>&1 ||
        fail "appstreamcli refresh-cache: $(cat "$CASE_DIR/appstream.log")"
    appstreamcli get com.example.Vellidor >>"$CASE_DIR/appstream.log" 2>&1 ||
        fail "software centres do not find the program: $(cat "$CASE_DIR/appstream.log")"
    note "man and appstreamcli find it"
    capability=$(getcap "$wake")
    [[ "$capability" == *" cap_wake_alarm=ep" ]] ||
        fail "the installed helper does not hold cap_wake_alarm=ep: '$capability'"
    [[ ! -u "$wake" && ! -g "$wake" ]] || fail "the helper is setuid or setgid: $(stat -c %A "$wake")"
    note "the wake helper holds $capability"
fi

# --- run from the menu ------------------------------------------------------------------

data="$HOME/.local/share/Vellidor/time.dat"
adds_are() {
    [[ "$(added_alarms "$data")" == "$1" ]]
}
app_start_entry "$menu" "$executable"
[[ -z "$(other_toplevels)" ]] || fail "the installed program opened a box at start: $(describe_windows)"
click_control "push button" 添加
desktop_wait_for 10 adds_are 1 || fail "the added alarm is not in $data"
[[ ! -e "$root/usr/bin/time.dat" ]] || fail "the installed program wrote its list beside itself"
login_entry_on
launcher="$HOME/Desktop/Vellidor.desktop"
login="$HOME/.config/autostart/Vellidor.desktop"
desktop_wait_for 10 test -f "$launcher" || fail "no launcher at $launcher"
entry_offered "$launcher" && entry_offered "$login" ||
    fail "a desktop would not offer the launcher or the login entry while the program is there"
login_entry_started || fail "the session would not start the login entry: $(cat "$CASE_DIR/autostart.log")"
# The alarm added is due: the installed program finds its helper in libexec.
if [[ -n "$installing" ]]; then
    desktop_wait_for 10 eval '[[ -n "$(wake_helper)" ]]' ||
        fail "the installed program started no wake helper: $(wake_describe)"
    [[ "$(readlink "/proc/$(wake_helper)/exe")" == "$wake" ]] ||
        fail "the program started $(readlink "/proc/$(wake_helper)/exe"), not $wake"
    desktop_wait_for 10 eval '[[ "$(wake_timer "$(wake_helper)")" == "8 "* ]]' ||
        fail "the installed helper has no alarm timer: $(wake_describe)"
fi
app_stop
note "started from the menu entry; the list is in $data"

# --- purged -------------------------------------------------------------------------------

if [[ -n "$installing" ]]; then
    purge || fail "apt-get purge failed: $(tail -n 5 "$CASE_DIR/purge.log")"
    [[ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" =~ ^(not-installed)?$ ]] ||
        fail "dpkg still knows $package: $(dpkg-query -W -f='${db:Status-Abbrev}' "$package")"
    appstreamcli refresh-cache --force >"$CASE_DIR/appstream.log" 2>&1
    ! appstreamcli get com.example.Vellidor >/dev/null 2>&1 ||
        fail "software centres still find the purged program"
else
    rm -rf "$root"
fi
while IFS= read -r file; do
    # Folders the package shares with others stay.
    [[ -z "$file" || -d "$root$file" ]] && continue
    [[ ! -e "$root$file" && ! -L "$root$file" ]] || fail "$root$file is still there after the purge"
done <"$CASE_DIR/files.txt"
for folder in /usr/share/vellidor /usr/share/doc/vellidor /usr/libexec/vellidor; do
    [[ ! -e "$root$folder" ]] || fail "$root$folder is still there after the purge"
done
[[ "$(added_alarms "$data")" == 1 ]] || fail "purging the package took the list $data"
entry_skipped "$launcher" || fail "a desktop still offers the launcher of the purged program: $(cat "$launcher")"
entry_skipped "$login" || fail "a desktop still starts the login entry of the purged program: $(cat "$login")"
login_entry_skipped || fail "the session still starts the login entry of the removed program: $(cat "$CASE_DIR/autostart.log")"
note "removed: nothing of the package is left; the launcher and the login entry are skipped"
note "ok"
