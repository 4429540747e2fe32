#!/usr/bin/python3
"""screenshot_scene.py SCENE PROGRAM OUT: starts PROGRAM on the X server in DISPLAY with Qt's
accessibility bridge on, waits over AT-SPI until its windows are shown and placed, plays the
scene as a person would, waits until the windows show its outcome, and writes the whole screen
to OUT (ImageMagick's import). Run inside a session bus (dbus-run-session), as scripts/screenshots
does. Scenes:
  run-all     VelmoraTestApp --virtual-operator: a click on "Run All Tests", then the wait until
              every stage has its Pass and the button is enabled again
  write-read  MemProbe: Write, then Read, then the wait until the dump shows the pattern
Windows are found by the start of their titles, which stay the same from version to version.
"""

import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

S = Atspi.StateType
PANEL = "Velmora PCI Test Panel"
BOARD_BENCH = "Virtual Velmora Board"
SDRAM = "SDRAM Demo"
SDRAM_BENCH = "Virtual SDRAM"
STAGES = ["LED Test", "Button Test", "DIP Test", "7-Segment Test", "Serial Port Test"]


class Failure(Exception):
    pass


def wait_for(predicate, what, seconds):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what} (waited {seconds:g} s)")
        time.sleep(0.05)


def has(acc, state):
    return acc.get_state_set().contains(state)


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def window_of(app, title):
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None and (window.get_name() or "").startswith(title):
            return window
    return None


def find(acc, name, role):
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is None:
            continue
        if child.get_name() == name and role in (None, child.get_role_name()):
            return child
        if child.get_role_name() not in ("combo box", "spin button", "text"):
            found = find(child, name, role)
            if found is not None:
                return found
    return None


def control(window, name, role):
    return wait_for(lambda: find(window, name, role), f"no {role} {name!r}", 10.0)


def extents(acc):
    box = acc.get_extents(Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


def placed(windows):
    # The window manager has framed and placed every window once none of them has moved for
    # half a second.
    def still():
        before = [extents(w) for w in windows]
        time.sleep(0.5)
        return all(has(w, S.SHOWING) for w in windows) and before == [extents(w) for w in windows]

    wait_for(still, "the windows did not come to rest", 20.0)


def click(acc):
    # A real click at the middle of the control, where the accessibility tree says it is: the
    # handler runs as a person's click runs it, however long it takes.
    x, y, width, height = extents(acc)
    Atspi.generate_mouse_event(x + width // 2, y + height // 2, "b1c")


def act(acc):
    Atspi.Action.do_action(acc, 0)


def run_all(windows):
    panel = windows[PANEL]
    button = control(panel, "Run All Tests", "push button")
    click(button)
    wait_for(lambda: not has(button, S.ENABLED), "Run All did not start", 10.0)
    # Run All takes about 50 s on its own clock; the operator answers every prompt.
    wait_for(lambda: has(button, S.ENABLED), "Run All did not end", 120.0)
    failed = [s for s in STAGES if not has(control(panel, f"{s} Pass", "check box"), S.CHECKED)]
    if failed:
        raise Failure(f"Run All did not pass: {', '.join(failed)}")


def write_read(windows):
    window = windows[SDRAM]
    act(control(window, "Write", "push button"))
    wait_for(lambda: (lambda n: n is not None and has(n, S.SHOWING))(
        find(window, "Write Complete", None)), "no Write Complete after a Write", 10.0)
    act(control(window, "Read", "push button"))

    def dump_shown():
        dump = find(window, "SDRAM contents", None)
        return dump is not None and has(dump, S.SHOWING) and \
            Atspi.Text.get_text(dump, 0, 8) == "0000000:"

    wait_for(dump_shown, "the dump does not show after a Read", 10.0)


SCENES = {
    "run-all": (run_all, [PANEL, BOARD_BENCH], ["--virtual-operator", "--seed", "20261221"]),
    "write-read": (write_read, [SDRAM, SDRAM_BENCH], []),
}


def main():
    scene, program, out = sys.argv[1:4]
    play, titles, options = SCENES[scene]
    # The session bus starts the accessibility bus when it is first asked for its address.
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                      GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    process = subprocess.Popen([program, *options], env=env)
    try:
        app = wait_for(lambda: application_of(process.pid),
                       f"{program} did not appear on the accessibility bus", 20.0)
        windows = {t: wait_for(lambda: window_of(app, t), f"no window {t!r}", 20.0)
                   for t in titles}
        placed(list(windows.values()))
        play(windows)
        # What the scene changed is painted in the next frame or two.
        placed(list(windows.values()))
        subprocess.run(["import", "-window", "root", out], check=True)
    except Failure as failure:
        print(f"{program}: {failure}", file=sys.stderr)
        return 1
    finally:
        process.terminate()
        process.wait(10)
    print(f"wrote {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
