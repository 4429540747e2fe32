#!/usr/bin/env bash
# check_run_output.sh SOURCE_DIR WORK_DIR: scripts/run's standard output is the program's alone.
# A copy of the scripts beside a stand-in program, with a cmake on the PATH that talks on
# standard output as a build does: what the set-up and the build say must reach standard
# error, so `scripts/run VelmoraTestApp --run led --json > lines.jsonl` stays JSON Lines.
set -euo pipefail
source_dir="$1"
work="$2"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/clone/scripts" "$work/clone/build/apps/velmora_test_app" "$work/bin"
cp "$source_dir"/scripts/run "$source_dir"/scripts/setup.sh "$work/clone/scripts/"
cat >"$work/clone/build/apps/velmora_test_app/VelmoraTestApp" <<'PROGRAM'
#!/bin/sh
echo "{\"args\":\"$*\"}"
PROGRAM
chmod +x "$work/clone/build/apps/velmora_test_app/VelmoraTestApp"
cat >"$work/bin/cmake" <<'CMAKE'
#!/bin/sh
echo "[1/2] Building CXX object ... (cmake $*)"
echo "cmake says this on its standard error" >&2
CMAKE
chmod +x "$work/bin/cmake"

PATH="$work/bin:$PATH" bash "$work/clone/scripts/run" VelmoraTestApp --run led --json \
    >"$work/out" 2>"$work/err" || fail "scripts/run failed: $(cat "$work/err")"
[ "$(cat "$work/out")" = '{"args":"--run led --json"}' ] ||
    fail "standard output is not the program's alone: $(cat "$work/out")"
grep -q 'Building CXX object' "$work/err" || fail "the build's lines are lost: $(cat "$work/err")"
rm -rf "$work"
echo "scripts/run output ok"
