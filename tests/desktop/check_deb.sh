#!/usr/bin/env bash
# check_deb.sh BUILD_DIR WORK_DIR: installs the build under a prefix, builds the Debian package
# from the same folder with CPack, and checks the package as Debian checks it (lintian), its
# files against the install's, its dependencies, that the install's manifest still serves to
# uninstall, and the windows' look with no fonts but those the package depends on.
set -euo pipefail
build="$1"
work="$2"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
manifest="$build/install_manifest.txt"

# The install first, then the package from the same folder, as a user would.
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
cp "$manifest" "$work/manifest.before"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
cmp -s "$manifest" "$work/manifest.before" ||
    fail "building the package rewrote $manifest: $(diff "$work/manifest.before" "$manifest" | head)"
outside="$(grep -v "^$prefix/" "$manifest" || true)"
[ -z "$outside" ] || fail "$manifest lists files outside $prefix: $outside"

debs=("$work"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single .deb"
fi
deb="${debs[0]}"

# Debian's own checker: nothing to report at warning level or above.
command -v lintian >/dev/null || fail "lintian is missing (Debian package lintian)"
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
    grep -q '^[EW]: ' "$work/lintian.log"; then
    fail "lintian: $(cat "$work/lintian.log")"
fi

contents="$(dpkg-deb -c "$deb")"
for path in ./usr/bin/VelmoraTestApp ./usr/bin/MemProbe \
    ./usr/share/applications/org.velmora.VelmoraTestApp.desktop \
    ./usr/share/applications/org.velmora.MemProbe.desktop \
    ./usr/share/icons/hicolor/scalable/apps/org.velmora.VelmoraTestApp.svg \
    ./usr/share/icons/hicolor/48x48/apps/org.velmora.MemProbe.png \
    ./usr/share/man/man1/VelmoraTestApp.1.gz ./usr/share/man/man1/MemProbe.1.gz \
    ./usr/share/metainfo/org.velmora.VelmoraTestApp.metainfo.xml \
    ./usr/share/metainfo/org.velmora.MemProbe.metainfo.xml \
    ./usr/share/doc/velmora-bench-tools/copyright ./usr/share/doc/velmora-bench-tools/changelog.gz; do
    grep -q " $path\$" <<<"$contents" || fail "$deb lacks $path"
done
# The package holds what the install rules install, no more and no less.
(cd "$prefix" && find . -type f | sort) >"$work/installed"
dpkg-deb -x "$deb" "$work/root"
(cd "$work/root/usr" && find . -type f | sort) >"$work/packaged"
diff -u "$work/installed" "$work/packaged" >"$work/files.diff" ||
    fail "the package's files differ from the install's: $(cat "$work/files.diff")"

# Nothing to run at install or removal: the Korvel window's module is found by its path, never
# through the loader's cache.
scripts="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'pre|post' || true)"
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

[ "$(dpkg-deb -f "$deb" Package)" = velmora-bench-tools ] || fail "package name"
[ -n "$(dpkg-deb -f "$deb" Version)" ] || fail "no version"
depends="$(dpkg-deb -f "$deb" Depends)"
# The package names alone, one a line.
names="$(sed -e 's/ *([^)]*)//g' -e 's/, */\n/g' <<<"$depends")"
fonts=(fonts-liberation2 fonts-dejavu-core)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6charts6 libstdc++6 \
    qt6-qpa-plugins "${fonts[@]}"; do
    grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done

# The README's uninstall, from the manifest, takes away what the install put under the prefix
# and nothing else.
xargs rm -- <"$manifest"
left="$(find "$prefix" -type f)"
[ -z "$left" ] || fail "the uninstall left: $left"

# The windows with no fonts but those of the packages the package depends on: a private
# fontconfig set-up that knows only their folders. The look is checked by the suite's own
# legibility test of the same windows (every caption whole, none wrapped), since a window of
# the installed program can only be seen from outside as a picture, and the suite has no
# picture of it to compare with.
font_dirs="$(for font in "${fonts[@]}"; do dpkg -L "$font"; done |
    grep -E '\.(ttf|otf)$' | xargs -n 1 dirname | sort -u)"
[ -n "$font_dirs" ] || fail "no font files in ${fonts[*]}"
{
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    sed 's:.*:  <dir>&</dir>:' <<<"$font_dirs"
    echo "  <cachedir>$work/fontconfig-cache</cachedir>"
    echo '</fontconfig>'
} >"$work/fonts.conf"
export FONTCONFIG_FILE="$work/fonts.conf"
for face in "Liberation Sans" "Liberation Mono" "DejaVu Sans Mono"; do
    [ "$(fc-match -f '%{family[0]}' "$face")" = "$face" ] || fail "$face is not among ${fonts[*]}"
done
legibility="$build/tests/look/tst_legibility"
[ -x "$legibility" ] || fail "$legibility is not built"
QT_QPA_PLATFORM=offscreen "$legibility" >"$work/legibility.log" 2>&1 ||
    fail "with only the package's fonts: $(grep -E 'FAIL|Loc' "$work/legibility.log")"
echo "package ok: $(basename "$deb"), Depends: $depends"
