#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing: those to build and run
# Vellidor; with --package also those that build and check its Debian
# package; with --test those and everything the test suite drives. This is
# the one place the package list lives.
set -euo pipefail

build_packages=(
    g++ cmake ninja-build
    qt6-base-dev qt6-base-dev-tools
    libqt6dbus6 qt6-qpa-plugins qt6-wayland qt6-translations-l10n
    libpulse-dev libsndfile1-dev libfontconfig-dev pkgconf
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-wqy-microhei
)

# A private headless desktop for the tests: X server, session bus, notification
# server, sound server with a null sink, tray host, accessibility bus, input
# and time faking, a Wayland compositor, a window manager, and the tools that
# look at what the program did.
test_packages=(
    xvfb xauth x11-utils xdotool imagemagick
    at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi python3-dbus
    dbus dbus-bin dbus-daemon dunst trayer
    pulseaudio pulseaudio-utils sox libsox-fmt-pulse
    faketime libfaketime desktop-file-utils appstream procps weston openbox
    clang libclang-rt-14-dev clang-format
)

# The Debian package: its build (debian/control's Build-Depends are the
# build packages above) and lintian.
package_packages=(
    dpkg-dev debhelper lintian
)

wanted=("${build_packages[@]}")
case "${1:-}" in
--package) wanted+=("${package_packages[@]}") ;;
--test) wanted+=("${package_packages[@]}" "${test_packages[@]}") ;;
esac

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

as_root=()
if [[ "$(id -u)" != 0 ]]; then
    if ! command -v sudo >/dev/null; then
        echo "These packages are missing: ${missing[*]}" >&2
        echo "Install them as root, or install sudo, and run this again." >&2
        exit 1
    fi
    as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
