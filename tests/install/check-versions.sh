#!/usr/bin/env bash
# The version and names are set once, in CMake; the files that must carry
# them literally (the Debian changelog and control, the window's version
# field) say the same. The package build refuses a changelog that does not;
# this finds it without building the package.
# Gets VELLIDOR_VERSION and VELLIDOR_PRODUCT_ID from CMake.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[[ -n "${VELLIDOR_VERSION:-}" && -n "${VELLIDOR_PRODUCT_ID:-}" ]] || fail "no version or product id given"

read -r source version _ <debian/changelog
version=${version#(}
version=${version%)}
[[ "$source" == "$VELLIDOR_PRODUCT_ID" ]] || fail "debian/changelog is for '$source', not $VELLIDOR_PRODUCT_ID"
# The part before a Debian revision, if the package ever gets one.
[[ "${version%-*}" == "$VELLIDOR_VERSION" ]] ||
    fail "debian/changelog's latest version is $version; CMake's is $VELLIDOR_VERSION"

[[ "$(sed -n 's/^Source: *//p' debian/control)" == "$VELLIDOR_PRODUCT_ID" &&
    "$(sed -n 's/^Package: *//p' debian/control)" == "$VELLIDOR_PRODUCT_ID" ]] ||
    fail "debian/control does not name the source and package $VELLIDOR_PRODUCT_ID"

# The window shows the version in a field of its form.
field=$(awk '/name="Edit_SoftVer"/ { found = 1 }
    found && /<property name="text">/ { text = 1 }
    text && match($0, /<string>[^<]*<\/string>/) { print substr($0, RSTART + 8, RLENGTH - 17); exit }' app/Unit1.ui)
[[ "$field" == "$VELLIDOR_VERSION" ]] || fail "the window shows version '$field'; CMake's is $VELLIDOR_VERSION"
echo "-- $VELLIDOR_PRODUCT_ID $VELLIDOR_VERSION in step"
