#!/usr/bin/env bash
# check_deb.sh SOURCE_DIR BUILD_DIR WORK_DIR: builds the Debian package with dpkg-buildpackage
# from two copies of the sources in different folders, under nocheck (the programs only: the
# suite that runs this has built and run the tests), and checks that both give the same bytes,
# that Debian's checker (lintian) says nothing on it, that it holds what `cmake --install`
# installs from its build and that the install's manifest serves to uninstall, its
# dependencies, and the windows' look with no fonts but those the package depends on
# (BUILD_DIR's tst_legibility).
set -euo pipefail
source_dir="$1"
build="$2"
work="$3"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in dpkg-buildpackage dh lintian gpg apt-ftparchive; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

rm -rf "$work"
mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/copy_sources.sh"
# Two folders of different names and depths: nothing of the folder may reach the package.
first="$work/one/velmora-bench-tools"
second="$work/two/elsewhere/src"
velmora_copy_sources "$source_dir" "$first"
velmora_copy_sources "$source_dir" "$second"
# Both at once, on two processors each: the suite runs beside them.
jobs=2
build_package() {
    (cd "$1" && env -u MAKEFLAGS -u DESTDIR DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
        dpkg-buildpackage -us -uc -b) >"$1/../dpkg-buildpackage.log" 2>&1
}
build_package "$first" &
first_build=$!
build_package "$second" || fail "dpkg-buildpackage in $second: $(tail -n 30 "$second/../dpkg-buildpackage.log")"
wait "$first_build" || fail "dpkg-buildpackage in $first: $(tail -n 30 "$first/../dpkg-buildpackage.log")"

version="$(cd "$first" && dpkg-parsechangelog -S Version)"
changes="$work/one/velmora-bench-tools_${version}_$(dpkg --print-architecture).changes"
[ -f "$changes" ] || fail "dpkg-buildpackage made no $changes"
# Every file the build lists in its .changes, byte for byte the same from either folder.
mapfile -t built < <(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$changes")
[ ${#built[@]} -ge 1 ] || fail "$changes lists no files"
for file in "${built[@]}"; do
    case "$file" in *.buildinfo) continue ;; esac # names the build's folder and environment
    cmp -s "$work/one/$file" "$work/two/elsewhere/$file" ||
        fail "$file differs between builds in $first and $second"
done
debs=("$work"/one/velmora-bench-tools_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "dpkg-buildpackage made no single velmora-bench-tools .deb"
deb="${debs[0]}"

# Debian's own checker on everything the build made: not a word, at any level it shows.
if ! lintian --fail-on error,warning,info,pedantic --display-info --pedantic --tag-display-limit 0 "$changes" \
    >"$work/lintian.log" 2>&1 || grep -q '^[EWIPXO]: ' "$work/lintian.log"; then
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
# The package holds what the install rules of its build install, no more and no less: a file
# with an install() rule anywhere in the tree is in the package with nothing more to list.
prefix="$work/prefix"
package_build="$first/debian/build"
manifest="$package_build/install_manifest.txt"
cmake --install "$package_build" --prefix "$prefix" >"$work/install.log"
outside="$(grep -v "^$prefix/" "$manifest" || true)"
[ -z "$outside" ] || fail "$manifest lists files outside $prefix: $outside"
(cd "$prefix" && find . -type f | sort) >"$work/installed"
dpkg-deb -x "$deb" "$work/root"
(cd "$work/root/usr" && find . -type f | sort) >"$work/packaged"
diff -u "$work/installed" "$work/packaged" >"$work/files.diff" ||
    fail "the package's files differ from the install's: $(cat "$work/files.diff")"
cmp -s "$work/root/usr/share/doc/velmora-bench-tools/copyright" "$source_dir/debian/copyright" ||
    fail "the package's copyright file is not debian/copyright"

# Nothing to run at install or removal: the Korvel window's module is found by its path, never
# through the loader's cache.
scripts="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'pre|post' || true)"
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

[ "$(dpkg-deb -f "$deb" Package)" = velmora-bench-tools ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not debian/changelog's $version"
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
# docs/installing.md's flat apt repository, signed with a key made here, and a station's apt
# with a state of its own (no lock of the machine's is taken) fetching the package from it.
repo="$work/repo"
mkdir -p "$repo"
# gpg's agent listens on a socket in the folder, and a socket's path is short: not under the
# build folder. The agent and the folder end with the test.
GNUPGHOME="$(mktemp -d "${TMPDIR:-/tmp}/velmora-gpg.XXXXXX")"
export GNUPGHOME
trap 'gpgconf --kill all 2>/dev/null || true; rm -rf "$GNUPGHOME"' EXIT
gpg --batch --passphrase '' --quick-gen-key 'Velmora test repository <apt@test.invalid>' \
    ed25519 sign never >"$work/gpg.log" 2>&1 || fail "gpg: $(cat "$work/gpg.log")"
gpg --batch --export apt@test.invalid >"$work/repository.gpg"
cp "$deb" "$repo/"
(
    cd "$repo"
    dpkg-scanpackages --multiversion . >Packages 2>"$work/scan.log"
    gzip -9kf Packages
    apt-ftparchive -o APT::FTPArchive::Release::Origin='Velmora lab' \
        -o APT::FTPArchive::Release::Label=velmora-bench-tools release . >../Release
    mv ../Release Release
    gpg --batch --yes --clearsign -o InRelease Release
    gpg --batch --yes -abs -o Release.gpg Release
) >"$work/repo.log" 2>&1 || fail "making the repository: $(cat "$work/repo.log")"
station="$work/station"
mkdir -p "$station/sources.list.d" "$station/lists/partial" "$station/cache/archives/partial" \
    "$station/download"
cat >"$station/sources.list.d/velmora-lab.sources" <<EOF
Types: deb
URIs: file:$repo/
Suites: ./
Signed-By: $work/repository.gpg
EOF
cat >"$station/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$station/sources.list.d";
Dir::State::Lists "$station/lists";
Dir::Cache "$station/cache";
APT::Sandbox::User "root";
EOF
export APT_CONFIG="$station/apt.conf"
apt-get update >"$work/apt-update.log" 2>&1 && ! grep -q '^[WE]:' "$work/apt-update.log" ||
    fail "apt-get update from the repository: $(cat "$work/apt-update.log")"
[ "$(apt-cache policy velmora-bench-tools | sed -n 's/^ *Candidate: //p')" = "$version" ] ||
    fail "the repository does not offer velmora-bench-tools $version: $(apt-cache policy velmora-bench-tools)"
(cd "$station/download" && apt-get download velmora-bench-tools) >"$work/apt-download.log" 2>&1 ||
    fail "apt-get download: $(cat "$work/apt-download.log")"
cmp -s "$station/download/$(basename "$deb")" "$deb" || fail "the package fetched by apt is not the one built"
unset APT_CONFIG

echo "package ok: $(basename "$deb"), Depends: $depends"
