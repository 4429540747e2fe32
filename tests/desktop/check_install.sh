#!/usr/bin/env bash
# check_install.sh BUILD_DIR WORK_DIR SOURCE_DIR: installs the build into a scratch DESTDIR and
# checks what a desktop needs: the programs, their desktop entries, icons, manual pages,
# metainfo; then that scripts/uninstall takes it all away again.
set -euo pipefail
build="$1"
work="$2"
source="$3"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log"
root="$work/root/usr"

for program in VelmoraTestApp MemProbe; do
    id="org.velmora.$program"
    [ -x "$root/bin/$program" ] || fail "$program is not in bin"

    entry="$root/share/applications/$id.desktop"
    [ -f "$entry" ] || fail "no desktop entry $entry"
    desktop-file-validate "$entry" || fail "$entry does not validate"
    grep -qx "Exec=$program" "$entry" || fail "$entry does not start $program"
    grep -qx "Icon=$id" "$entry" || fail "$entry does not name the icon $id"
    grep -q '^Categories=.*Development;.*Electronics;' "$entry" || fail "$entry: categories"

    svg="$root/share/icons/hicolor/scalable/apps/$id.svg"
    grep -q '<svg' "$svg" || fail "no scalable icon $svg"
    for size in 16 24 32 48 64 128 256; do
        png="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
        [ -f "$png" ] || fail "no icon $png"
        file "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not $size x $size"
    done

    page="$root/share/man/man1/$program.1.gz"
    [ -f "$page" ] || fail "no manual page $page"
    rendered="$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man-$program.err")"
    [ ! -s "$work/man-$program.err" ] || fail "man warns about $page: $(cat "$work/man-$program.err")"
    version="$("$root/bin/$program" --version | cut -d' ' -f2)"
    grep -q "^NAME" <<<"$rendered" || fail "$page renders no NAME section"
    grep -q "$program $version" <<<"$rendered" || fail "$page does not carry version $version"

    metainfo="$root/share/metainfo/$id.metainfo.xml"
    [ -f "$metainfo" ] || fail "no metainfo $metainfo"
    appstreamcli validate --no-net "$metainfo" >"$work/appstream-$program.log" ||
        fail "$metainfo does not validate: $(cat "$work/appstream-$program.log")"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo: release $version"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "$metainfo does not name its desktop entry"
done

# The Korvel window's module, in the library folder the test panel looks in; the panel
# itself starts without the chart library.
module=""
for candidate in "$root"/lib/velmora/modules/libvelmora-korvel.so \
    "$root"/lib/*/velmora/modules/libvelmora-korvel.so; do
    [ ! -f "$candidate" ] || module="$candidate"
done
[ -n "$module" ] || fail "the Korvel window's module is not in the library folder"
! ldd "$module" | grep -q "not found" || fail "$module: $(ldd "$module" | grep "not found")"
! LD_TRACE_LOADED_OBJECTS=1 "$root/bin/VelmoraTestApp" | grep -q libQt6Charts ||
    fail "VelmoraTestApp loads the chart library at start"

# The package's copyright and changelog, in Debian's formats.
doc="$root/share/doc/velmora-bench-tools"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$doc/copyright" || fail "$doc/copyright is not in the machine-readable format"
for metainfo in "$root"/share/metainfo/*.metainfo.xml; do
    license="$(sed -n 's:.*<project_license>\(.*\)</project_license>.*:\1:p' "$metainfo")"
    grep -qxF "License: $license" "$doc/copyright" ||
        fail "$doc/copyright does not state $license, the licence of $metainfo"
done
zcat "$doc/changelog.gz" | sed -n 1p | grep -q '^velmora-bench-tools ([0-9.]*) ' ||
    fail "$doc/changelog.gz does not open with an entry of the package"
# The register map's page and its example maps, where the manual page says they are.
[ -f "$doc/real-card.md" ] || fail "the register map's page is not in $doc"
[ -n "$(find "$doc/board-maps" -name '*.json' 2>/dev/null)" ] || fail "no example maps in $doc/board-maps"
zcat "$root/share/man/man1/VelmoraTestApp.1.gz" | grep -qF "/usr/share/doc/velmora-bench-tools/real-card.md" ||
    fail "the manual page does not point at $doc/real-card.md"

# The labgrid glue where Debian's python3 finds it, the LAVA converter ready to run.
[ -x "$root/lib/velmora-bench-tools/lava/velmora-lava-cases" ] || fail "the LAVA converter is not executable"
if /usr/bin/python3 -c 'import labgrid' 2>/dev/null; then
    (cd / && PYTHONPATH="$root/lib/python3/dist-packages" /usr/bin/python3 -c 'import velmora_labgrid') ||
        fail "velmora_labgrid does not import from $root/lib/python3/dist-packages"
fi

# Only the programs are executable.
executable="$(cd "$work/root" && find ./usr/share -type f -perm /111)"
[ -z "$executable" ] || fail "data files installed executable: $executable"

# Nothing but what belongs to the two programs.
unexpected="$(cd "$work/root" && find . -type f |
    grep -v -E '^\./usr/(bin/(VelmoraTestApp|MemProbe)|share/(applications|metainfo|man/man1|icons/hicolor|doc/velmora-bench-tools)/)' |
    grep -v -E '^\./usr/lib/([^/]+/)?velmora/modules/libvelmora-korvel\.so$' |
    grep -v -E '^\./usr/(lib/python3/dist-packages/velmora_labgrid/[a-z_]+\.py|share/velmora-bench-tools/(labgrid|lava)/[^/]+|lib/velmora-bench-tools/lava/velmora-lava-cases)$' ||
    true)"
[ -z "$unexpected" ] || fail "installed beside the programs: $unexpected"

# scripts/uninstall takes away every file and every folder that held only them; the prefix's
# own folders stay.
DESTDIR="$work/root" bash "$source/scripts/uninstall" "$build" >"$work/uninstall.log" || fail "uninstall: $(cat "$work/uninstall.log")"
left="$(cd "$work/root" && find . -mindepth 1 ! -type d)"
[ -z "$left" ] || fail "files left after the uninstall: $left"
folders="$(cd "$work/root" && find . -mindepth 1 -type d | sort | tr '\n' ' ')"
[ "$folders" = "./usr ./usr/bin ./usr/lib ./usr/share ./usr/share/man " ] ||
    fail "folders left after the uninstall: $folders"
echo "install layout ok"
