#!/usr/bin/env bash
# Builds the Debian package and checks it with lintian. What it runs is
# dpkg-buildpackage -b -us -uc, from a copy of the tree in build/package/
# (or the folder given), so the tree is left as it was and the package lands
# in that folder rather than beside the tree. The last line printed is the
# path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --package

out=${1:-build/package}
rm -rf "$out"
mkdir -p "$out/source"
out=$(cd "$out" && pwd)

# The tree as it stands: what git tracks and what it does not ignore, or,
# outside a clone, everything but the builds.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            [[ -e "$file" ]] && printf '%s\0' "$file"
        done |
        tar --null -T - -cf - | tar -xf - -C "$out/source"
else
    tar --exclude=./build -cf - . | tar -xf - -C "$out/source"
fi

jobs=$(nproc)
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$jobs"
echo "Building the package (log: $out/build.log)"
if ! (cd "$out/source" && dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    echo "package.sh: dpkg-buildpackage failed (log: $out/build.log)" >&2
    exit 1
fi
rm -rf "$out/source"

changes=("$out"/*.changes)
debs=("$out"/"$(dpkg-parsechangelog -l debian/changelog -S Source)"_*.deb)
[[ ${#changes[@]} == 1 && -f "${changes[0]}" && ${#debs[@]} == 1 && -f "${debs[0]}" ]] ||
    { echo "package.sh: want one .changes and one .deb in $out" >&2; exit 1; }

# No error and no warning; the notes lintian gives besides are shown too.
echo "lintian ${changes[0]##*/}:"
lintian --info --display-info --fail-on error,warning "${changes[0]}" | tee "$out/lintian.log"
echo "${debs[0]}"
