#!/usr/bin/env bash
# Renders the application icon from its vector source (ImageMagick's MVG, which
# ImageMagick draws without any delegate) into the PNG sizes the window, the
# tray and the desktop's icon theme use. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"

# Drawn large once, then scaled down, so the small sizes are smooth.
big=$(mktemp --suffix=.png)
trap 'rm -f "$big"' EXIT
convert -size 1024x1024 xc:none -draw "scale 4,4 $(grep -v -e "^#" -e "^viewbox" vellidor.mvg)" "PNG32:$big"
for size in $(cat sizes); do
    convert "$big" -filter Lanczos -resize "${size}x${size}" -strip "PNG32:vellidor-$size.png"
done
