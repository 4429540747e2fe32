#!/usr/bin/env bash
# debian/changelog.sh: writes CHANGELOG.md as a Debian changelog on standard output, under the
# source package's name and maintainer from debian/control. debian/changelog is its output,
# kept in the repository since dpkg-buildpackage reads it before anything is built:
#   debian/changelog.sh > debian/changelog
# Each "## VERSION (YYYY-MM-DD)" heading starts an entry; its lines follow, "- " items as
# "  * ", the lines under them indented to match.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
changelog="$root/CHANGELOG.md"
package="$(sed -n 's/^Source: *//p' "$root/debian/control")"
maintainer="$(sed -n 's/^Maintainer: *//p' "$root/debian/control")"

entry_end() {
    echo
    echo " -- $maintainer  $(LC_ALL=C date -u -R -d "$1")"
}
version="" date="" blank=0 lines=0
while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line =~ ^##\ ([0-9][^ ]*)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]]; then
        if [ -n "$version" ]; then
            entry_end "$date"
            echo
        fi
        version="${BASH_REMATCH[1]}" date="${BASH_REMATCH[2]}" blank=0 lines=0
        echo "$package ($version) unstable; urgency=medium"
        echo
        continue
    fi
    [ -n "$version" ] || continue
    if [ -z "$line" ]; then
        blank=1
        continue
    fi
    [ "$blank" -eq 0 ] || [ "$lines" -eq 0 ] || echo
    blank=0 lines=$((lines + 1))
    case "$line" in
    "- "*) echo "  * ${line#- }" ;;
    *) echo "  $line" ;;
    esac
done <"$changelog"
if [ -z "$version" ]; then
    echo "$changelog has no release heading such as '## 1.0.0 (2026-12-21)'" >&2
    exit 1
fi
entry_end "$date"
