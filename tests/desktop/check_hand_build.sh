#!/usr/bin/env bash
# check_hand_build.sh SOURCE_DIR WORK_DIR: the configure line of docs/building.md's "Building by
# hand", run as written (into WORK_DIR instead of build-release/), gives a tree that builds
# the programs alone: no tests, and so no benchmarks, which need the tests' fakes, even where
# Google Benchmark is installed. Configure only: nothing is built.
set -euo pipefail
source_dir="$1"
work="$2"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

line="$(grep -m1 '^cmake -S \. -B build-release ' "$source_dir/docs/building.md")" ||
    fail "docs/building.md has no configure line for building by hand"
rm -rf "$work"
mkdir -p "$work"
# The line's own words, with the build folder moved into the scratch folder.
read -r -a words <<<"${line/-B build-release/-B $work/tree}"
(cd "$source_dir" && "${words[@]}") >"$work/configure.log" 2>&1 ||
    fail "the line does not configure: $(tail -20 "$work/configure.log")"
[ -f "$work/tree/build.ninja" ] || fail "no build files from: $line"
[ ! -e "$work/tree/benchmarks" ] || fail "the benchmarks are configured without the tests' fakes"
[ ! -e "$work/tree/tests" ] || fail "the tests are configured though BUILD_TESTING is OFF"
grep -q 'build apps/velmora_test_app/VelmoraTestApp:' "$work/tree/build.ninja" ||
    fail "the tree does not build VelmoraTestApp"
rm -rf "$work"
echo "hand build configures"
