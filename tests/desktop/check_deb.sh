#!/usr/bin/env bash
# check_deb.sh BUILD_DIR WORK_DIR: builds the Debian package with CPack and checks its files
# and the dependencies worked out from the binaries.
set -euo pipefail
build="$1"
work="$2"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single .deb"
fi
deb="${debs[0]}"

contents="$(dpkg-deb -c "$deb")"
for path in ./usr/bin/VelmoraTestApp ./usr/bin/MemProbe \
    ./usr/share/applications/org.velmora.VelmoraTestApp.desktop \
    ./usr/share/applications/org.velmora.MemProbe.desktop \
    ./usr/share/icons/hicolor/scalable/apps/org.velmora.VelmoraTestApp.svg \
    ./usr/share/icons/hicolor/48x48/apps/org.velmora.MemProbe.png \
    ./usr/share/man/man1/VelmoraTestApp.1 ./usr/share/man/man1/MemProbe.1 \
    ./usr/share/metainfo/org.velmora.VelmoraTestApp.metainfo.xml \
    ./usr/share/metainfo/org.velmora.MemProbe.metainfo.xml; do
    grep -q " $path\$" <<<"$contents" || fail "$deb lacks $path"
done

[ "$(dpkg-deb -f "$deb" Package)" = velmora-bench-tools ] || fail "package name"
[ -n "$(dpkg-deb -f "$deb" Version)" ] || fail "no version"
depends="$(dpkg-deb -f "$deb" Depends)"
# The package names alone, one a line.
names="$(sed -e 's/ *([^)]*)//g' -e 's/, */\n/g' <<<"$depends")"
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6charts6 libstdc++6 \
    qt6-qpa-plugins; do
    grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done
echo "package ok: $(basename "$deb"), Depends: $depends"
