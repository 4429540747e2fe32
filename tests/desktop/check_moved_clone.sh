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
source "$(dirname "${BASH_SOURCE[0]}")/copy_sources.sh"
velmora_copy_sources "$source_dir" "$work/first"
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
