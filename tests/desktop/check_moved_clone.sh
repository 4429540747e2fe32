#!/usr/bin/env bash
# check_moved_clone.sh SOURCE_DIR WORK_DIR: copies the clone, configures its build/ as the
# scripts do, moves the clone to another folder and configures again there, as scripts/run and
# scripts/test would after the move. Configure only: nothing is built.
set -euo pipefail
source_dir="$1"
work="$2"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/first"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # The files of the clone as they are now, new ones included, deleted ones left out.
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
        xargs -0 cp --parents -t "$work/first")
else
    (cd "$source_dir" && tar --exclude='./build*' -cf - .) | tar -C "$work/first" -xf -
fi
configure() {
    bash -c 'source "$1/scripts/setup.sh" && velmora_configure "$1/build"' _ "$1" >"$2" 2>&1
}

configure "$work/first" "$work/first.log" || fail "configuring the copy: $(cat "$work/first.log")"
! grep -q afresh "$work/first.log" || fail "a new build folder was said to be started afresh"

mv "$work/first" "$work/moved"
configure "$work/moved" "$work/moved.log" ||
    fail "configuring the moved clone: $(cat "$work/moved.log")"
[ "$(grep -c afresh "$work/moved.log")" -eq 1 ] ||
    fail "no single line says the build folder starts afresh: $(cat "$work/moved.log")"
grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$work/moved" "$work/moved/build/CMakeCache.txt" ||
    fail "the cache does not name the moved sources"
[ -f "$work/moved/build/build.ninja" ] || fail "no build files after the move"
! grep -q "$work/first" "$work/moved/build/build.ninja" || fail "build.ninja names the old folder"

configure "$work/moved" "$work/again.log" || fail "configuring once more: $(cat "$work/again.log")"
! grep -q afresh "$work/again.log" || fail "a build folder of these sources was started afresh"
rm -rf "$work"
echo "moved clone ok"
