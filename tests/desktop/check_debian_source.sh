#!/usr/bin/env bash
# check_debian_source.sh SOURCE_DIR: what debian/ says against the tree: its changelog is the one
# debian/changelog.sh makes from CHANGELOG.md and carries the project's version, every package
# it builds or tests with is one scripts/setup.sh installs, and the licence is Apache 2.0 in
# LICENSE, the copyright file, both metainfo files and the README.
set -euo pipefail
root="$1"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

made="$(bash "$root/debian/changelog.sh")"
[ "$made" = "$(cat "$root/debian/changelog")" ] ||
    fail "debian/changelog is not made from CHANGELOG.md; run debian/changelog.sh > debian/changelog: $(diff <(echo "$made") "$root/debian/changelog" | head)"
version="$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$root/debian/changelog")"
project="$(sed -n 's/^project(Velmora VERSION \([^ ]*\)$/\1/p' "$root/CMakeLists.txt")"
[ -n "$project" ] || fail "no project(Velmora VERSION ...) in CMakeLists.txt"
[ "$version" = "$project" ] ||
    fail "debian/changelog's newest entry is $version, CMakeLists.txt's project version $project"

# The set-up's packages, one a line.
setup="$(bash -c 'source "$1/scripts/setup.sh" && printf "%s\n" "${VELMORA_PACKAGES[@]}"' _ "$root")"
# names FIELD FILE: the packages a control field names, one a line, without versions, build
# profiles and architectures; @ and @builddeps@ (autopkgtest's own) left out.
names() {
    awk -v field="$1" '
        tolower($0) ~ "^" tolower(field) ":" { on = 1; sub(/^[^:]*:/, ""); print; next }
        on && /^[ \t]/ { print; next }
        { on = 0 }' "$2" |
        tr ',|' '\n\n' | sed -e 's/([^)]*)//g' -e 's/<[^>]*>//g' -e 's/\[[^]]*\]//g' -e 's/[[:space:]]//g' |
        grep -v -e '^$' -e '^@' || true
}
needed="$({ names Build-Depends "$root/debian/control"; names Depends "$root/debian/tests/control"; } |
    sed 's/^debhelper-compat$/debhelper/' | sort -u)"
[ -n "$needed" ] || fail "debian/control names no build dependencies"
missing="$(comm -23 <(echo "$needed") <(echo "$setup" | sort -u))"
[ -z "$missing" ] || fail "debian/ builds or tests with packages scripts/setup.sh does not install: $missing"

cmp -s "$root/LICENSE" /usr/share/common-licenses/Apache-2.0 ||
    fail "LICENSE is not the Apache License 2.0 as Debian ships it (/usr/share/common-licenses/Apache-2.0)"
grep -qx 'License: Apache-2.0' "$root/debian/copyright" || fail "debian/copyright does not state Apache-2.0"
! grep -q -i 'proprietary\|no licence' "$root/debian/copyright" || fail "debian/copyright keeps the old terms"
for metainfo in "$root"/desktop/*.metainfo.xml.in; do
    grep -q '<project_license>Apache-2.0</project_license>' "$metainfo" ||
        fail "$metainfo does not state Apache-2.0"
done
tail -n 1 "$root/README.md" | grep -q 'Apache License 2.0' ||
    fail "the README's last line does not name the Apache License 2.0"
echo "debian/ agrees with the tree: $version"
