#!/usr/bin/env bash
# check_atspi.sh VELMORATESTAPP MEMPROBE: an X server of its own (Xvfb) with a window manager
# (openbox) and a session bus of its own, on which atspi_walk.py reads both programs' windows
# over the accessibility bus. Exit 77 (skipped) only where that bus cannot start.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# The system's Python, which the Debian package python3-pyatspi serves.
python=/usr/bin/python3
for tool in Xvfb openbox dbus-run-session "$python"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
"$python" -c 'import gi; gi.require_version("Atspi", "2.0"); import pyatspi' 2>/dev/null ||
    fail "AT-SPI for Python is missing (Debian package python3-pyatspi)"

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
# Xvfb takes a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
# Each server is waited for while it runs, however loaded the machine: one that ended says so
# at once; the ceiling is only for one that hangs.
for _ in $(seq 800); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb gave no display: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The window manager, whose title bars are clicked to activate a window.
openbox >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 800); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    fail "openbox did not start: $(kill -0 "$wm" 2>/dev/null || echo "it ended; ")$(cat "$work/openbox.log")"

if ! dbus-run-session -- true >"$work/bus.log" 2>&1; then
    echo "skipped: no session bus can start here: $(cat "$work/bus.log")"
    exit 77
fi
status=0
dbus-run-session -- "$python" "$here/atspi_walk.py" "$@" >"$work/bus.log" 2>"$work/walk.log" ||
    status=$?
# What the walk says, without the buses' own chatter.
grep -v -e '^dbus-daemon' -e 'SpiRegistry' "$work/walk.log" || true
[ "$status" -ne 0 ] || echo "accessibility walk ok"
exit "$status"
