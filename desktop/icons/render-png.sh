#!/usr/bin/env bash
# Renders the PNG icons from the SVG drawings in scalable/; the PNGs are kept in the
# repository, so the build needs no renderer. Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || {
    echo "render-png.sh needs rsvg-convert: install librsvg2-bin (Debian, Ubuntu) or librsvg2-tools (Fedora)" >&2
    exit 1
}
for svg in scalable/*.svg; do
    id="$(basename "$svg" .svg)"
    for size in 16 24 32 48 64 128 256; do
        mkdir -p "${size}x${size}"
        rsvg-convert -w "$size" -h "$size" "$svg" -o "${size}x${size}/$id.png"
    done
done
