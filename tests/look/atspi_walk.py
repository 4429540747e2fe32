#!/usr/bin/python3
"""atspi_walk.py VELMORATESTAPP MEMPROBE: starts each program on the X server in DISPLAY with
Qt's accessibility bridge on, and reads its windows over AT-SPI as a screen reader does: every
control has a role and a name, check boxes and option buttons say whether they are checked,
controls whether they are enabled, the board's LED, digits, button and switches their state as
text, which follows what is done to them; and Tab, from the control that has the focus, comes
round through every control of each window. Run inside a session bus (dbus-run-session).
Exit 0: all as it should be; 1: what is not is listed; 77: the accessibility bus cannot start.
"""

import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

SKIPPED = 77
S = Atspi.StateType
CONTROLS = {"push button", "check box", "radio button", "combo box", "spin button", "text"}
# Qt's own composite controls name their inner parts themselves.
COMPOSITE = {"combo box", "spin button", "text"}
TAB = 0xFF09

PANEL = "Velmora PCI Test Panel"
BOARD_BENCH = "Virtual Velmora Board"
SDRAM = "SDRAM Demo"
SDRAM_BENCH = "Virtual SDRAM"
PCI_DEVICE = "PCI Device"
DETAILS = "Test Details"

# What each window shows at start: the controls that are checked, the controls that are
# disabled, and the state that pictures and parts of the card give as text.
CHECKED = {
    PANEL: {"COM1", "9600 baud"},
    BOARD_BENCH: {"In COM1", "does nothing"},
    SDRAM: {"BAR 1"},
    SDRAM_BENCH: set(),
    PCI_DEVICE: set(),
    DETAILS: set(),
}
DISABLED = {
    PANEL: {"Proceed to Korvel Analog Board Test"},
    BOARD_BENCH: set(),
    SDRAM: set(),
    SDRAM_BENCH: set(),
    PCI_DEVICE: set(),
    DETAILS: set(),
}
STATE_TEXT = {
    PANEL: {
        "User LED": "dark",
        "Left digit": "shows 0",
        "Right digit": "shows 0",
        "User button": "released",
        "Serial test lamp": "hollow",
        **{f"DIP switch {n}": "OFF" for n in range(1, 9)},
    },
    BOARD_BENCH: {
        "User LED": "dark",
        "Left digit": "0",
        "Right digit": "0",
        "User push-button SW2": "released",
        "Board reach": "in the PC",
        "Velmora board": "serial cable in COM1",
        **{f"DIP switch {n}": "OFF" for n in range(1, 9)},
    },
    SDRAM: {},
    SDRAM_BENCH: {},
    PCI_DEVICE: {},
    DETAILS: {},
}
# Controls that Tab passes by, and the keys that reach them instead.
KEYS_INSTEAD_OF_TAB = {BOARD_BENCH: {f"DIP switch {n}": str(n) for n in range(1, 9)}}

failures = []


class Failure(Exception):
    pass


def fail(what):
    failures.append(what)


def has(acc, state):
    return acc.get_state_set().contains(state)


# Every wait is a ceiling for what hangs, never a speed the machine must keep: a loaded CI
# machine takes seconds where an idle one takes milliseconds.
SLOW = 20.0


def wait_for(predicate, what, seconds=SLOW):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what} (waited {seconds:g} s)")
        time.sleep(0.02)


# Qt's own inner parts of a control, read as the control (as the in-process walk leaves out
# Qt's "qt_" parts): the stack of pages beside a tab list, and a split pane's handles.
def is_inner(role, parent_role, sibling_roles):
    return ((role == "layered pane" and "page tab list" in sibling_roles) or
            (role == "unknown" and parent_role == "split pane"))


class Node:
    def __init__(self, acc, path, frame, inner=False):
        self.acc = acc
        self.path = path
        self.role = acc.get_role_name() or ""
        self.name = acc.get_name() or ""
        # The caption of the frame it sits in, which Qt gives as the name of a control that
        # has none of its own.
        self.frame = frame
        self.inner = inner

    def text(self):
        return self.acc.get_description() or ""

    def checked(self):
        return has(self.acc, S.CHECKED)

    def __str__(self):
        return f"{self.role} {self.name!r} ({self.path})"


def nodes_of(acc, path="", frame=None):
    found = []
    role = acc.get_role_name() or ""
    children = [acc.get_child_at_index(i) for i in range(acc.get_child_count())]
    roles = {child.get_role_name() for child in children if child is not None}
    for i, child in enumerate(children):
        if child is None:
            continue
        node = Node(child, f"{path}/{i}", frame,
                    is_inner(child.get_role_name() or "", role, roles))
        found.append(node)
        if node.role not in COMPOSITE:
            found += nodes_of(child, node.path, node.name if node.role == "panel" else frame)
    return found


def window_of(app, title):
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None and (window.get_name() or "").startswith(title):
            return window
    return None


# One walk of a window serves every look-up until what is done to it renames its controls.
walks = {}


def walk(window, again=False):
    key = window.get_name()
    if again or key not in walks:
        walks[key] = nodes_of(window)
    return walks[key]


def find(window, title, name, role=None, again=False):
    for node in walk(window, again):
        if node.name == name and (role is None or node.role == role):
            return node
    raise Failure(f"{title}: no {role or 'control'} named {name!r}")


def check_window(window, title):
    nodes = walk(window)
    for node in nodes:
        if node.inner:
            continue
        if node.role in ("", "invalid", "unknown"):
            fail(f"{title}: {node} has no role")
        if not node.name.strip():
            fail(f"{title}: {node} has no name")
        elif node.name == node.frame:
            fail(f"{title}: {node} has no name of its own, only its frame's caption")
    shown = [n for n in nodes if n.role in CONTROLS and has(n.acc, S.SHOWING)]
    checked = {n.name for n in shown if n.role in ("check box", "radio button") and n.checked()}
    if checked != CHECKED[title]:
        fail(f"{title}: checked {sorted(checked)}, expected {sorted(CHECKED[title])}")
    disabled = {n.name for n in shown if not has(n.acc, S.ENABLED)}
    if disabled != DISABLED[title]:
        fail(f"{title}: disabled {sorted(disabled)}, expected {sorted(DISABLED[title])}")
    for name, text in STATE_TEXT[title].items():
        try:
            node = find(window, title, name)
        except Failure as failure:
            fail(str(failure))
            continue
        if node.text() != text:
            fail(f"{title}: {node} reads {node.text()!r}, expected {text!r}")


def extents(window):
    box = window.get_extents(Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


def activate(window):
    # A click on the window manager's title bar, above the window's own area, activates the
    # window and touches none of its controls. The window may still be moving to make room
    # for the bench window, so the click waits until it stands still, and is tried again.
    if has(window, S.ACTIVE):
        return
    deadline = time.monotonic() + 2 * SLOW
    while time.monotonic() < deadline:
        box = extents(window)
        time.sleep(0.2)
        if extents(window) != box:
            continue
        x, y, width, _ = box
        log(f"{window.get_name()}: click at {x + width // 2}, {y - 8}")
        Atspi.generate_mouse_event(x + width // 2, y - 8, "b1c")
        try:
            wait_for(lambda: has(window, S.ACTIVE), "", 1.0)
            return
        except Failure:
            pass
    raise Failure(f"{window.get_name()} did not become active on a click on its title bar")


def press(key):
    Atspi.generate_keyboard_event(key, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)


def check_tab_order(window, title):
    shown = [n for n in walk(window) if has(n.acc, S.SHOWING) and has(n.acc, S.ENABLED)]
    controls = [n for n in shown if n.role in CONTROLS]
    if not controls:
        return
    activate(window)
    # Text that can be selected takes the focus too, whatever its role.
    stops = [n for n in shown if has(n.acc, S.FOCUSABLE)]

    def focused():
        return next((n for n in stops if has(n.acc, S.FOCUSED)), None)

    first = wait_for(focused, f"{title}: no control has the focus once the window is active")
    seen = [first]
    while True:
        before = seen[-1]
        press(TAB)
        now = wait_for(lambda: (lambda f: f if f is not None and f is not before else None)(focused()),
                       f"{title}: Tab from {before} moved the focus nowhere")
        if now is first:
            break
        if now in seen:
            fail(f"{title}: Tab comes round to {now} without reaching {first} again")
            break
        seen.append(now)
        if len(seen) > len(stops):
            fail(f"{title}: Tab never comes round")
            break
    # An option group is one stop: Tab reaches its chosen button, the arrows the others.
    groups = {n.path.rsplit("/", 1)[0] for n in seen if n.role == "radio button"}
    keys = KEYS_INSTEAD_OF_TAB.get(title, {})
    for node in controls:
        reached = node in seen or (
            node.role == "radio button" and node.path.rsplit("/", 1)[0] in groups)
        if not reached and node.name not in keys:
            fail(f"{title}: Tab does not reach {node}")
    # Each key flips its control, and a second round flips them all back.
    flips = []
    for name, key in keys.items():
        node = find(window, title, name)
        if has(node.acc, S.FOCUSABLE):
            fail(f"{title}: {node} takes the focus, yet is left to the key {key}")
        flips.append((node, key, node.checked()))
    for back in (False, True):
        for node, key, was in flips:
            press(ord(key))
            wait_for(lambda: node.checked() == (was if back else not was),
                     f"{title}: the key {key} does not flip {node}{' back' if back else ''}")


def act(node):
    if "Action" not in node.acc.get_interfaces() or Atspi.Action.get_n_actions(node.acc) == 0:
        raise Failure(f"{node} offers no action")
    Atspi.Action.do_action(node.acc, 0)


def check_board_follows(panel, bench):
    # Done from outside as a screen reader's user would do it: the text follows.
    act(find(panel, PANEL, "Turn LED On", "push button"))
    wait_for(lambda: find(panel, PANEL, "User LED").text() == "lit", "the panel's LED does not read lit")
    wait_for(lambda: find(bench, BOARD_BENCH, "User LED").text() == "lit", "the card's LED does not read lit")
    wait_for(lambda: find(panel, PANEL, "LED Test Pass", "check box").checked(),
             "the LED test's Pass box is not checked")
    find(panel, PANEL, "Turn LED Off", "push button", again=True)

    switch = find(bench, BOARD_BENCH, "DIP switch 3", "check box")
    act(switch)
    wait_for(lambda: switch.checked() and switch.text() == "ON", f"{switch} does not read ON")
    wait_for(lambda: find(panel, PANEL, "DIP switch 3").text() == "ON",
             "the panel's DIP switch 3 does not read ON after its next poll")
    act(switch)
    wait_for(lambda: not switch.checked() and switch.text() == "OFF", f"{switch} does not read OFF")


def check_dump_follows(window):
    act(find(window, SDRAM, "Write", "push button"))
    wait_for(lambda: next((n for n in walk(window)
                           if n.name == "Write Complete" and has(n.acc, S.SHOWING)), None),
             "no Write Complete after a Write")
    act(find(window, SDRAM, "Read", "push button"))
    dump = wait_for(
        lambda: next((n for n in walk(window, again=True)
                      if n.name == "SDRAM contents" and has(n.acc, S.SHOWING)), None),
        "the dump does not show after a Read")
    if "Text" not in dump.acc.get_interfaces():
        raise Failure(f"{dump} offers no text")
    words = Atspi.Text.get_text(dump.acc, 0, 26)
    if words != "0000000: A0A0A0A0 A0A0A0B0":
        fail(f"{dump} reads {words!r}")


def text_of(node):
    if "Text" not in node.acc.get_interfaces():
        raise Failure(f"{node} offers no text")
    return Atspi.Text.get_text(node.acc, 0, -1)


def check_details_follow(panel, bench, details):
    # Its tabs, and Run All's progress in words, read by name.
    tabs = {n.name for n in walk(details) if n.role == "page tab"}
    for tab in ("Results", "Serial bytes", "Board calls", "Ports"):
        if tab not in tabs:
            fail(f"{DETAILS}: no tab {tab!r} among {sorted(tabs)}")
    find(details, DETAILS, "No Run All under way", "label")
    # The LED test, done from outside, ends in a row of the results: its test and verdict.
    act(find(panel, PANEL, "Turn LED On", "push button"))

    def led_row():
        cells = [n for n in walk(details, again=True) if n.role == "table cell"]
        for i, cell in enumerate(cells):
            if cell.name == "LED" and i + 1 < len(cells) and cells[i + 1].name == "Pass":
                return cell
        return None

    cell = wait_for(led_row, f"{DETAILS}: no row reads LED, Pass after the LED test")
    # Chosen by its action, its evidence reads over the bus.
    act(cell)
    evidence = find(details, DETAILS, "Evidence", "text", again=True)
    wait_for(lambda: text_of(evidence).startswith("LED\n"),
             f"{DETAILS}: the evidence does not follow the LED row: {text_of(evidence)!r}")


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def fake_device(parent):
    """A folder laid out as a PCI device's in sysfs, with the board's two memory BARs."""
    folder = os.path.join(parent, "0000:03:00.0")
    os.makedirs(folder)
    files = {"vendor": "0xb7a1\n", "device": "0x5d12\n", "class": "0x058000\n"}
    table = ""
    for start, size in ((0xFE000000, 1024), (0xFC000000, 4 << 20)):
        table += f"0x{start:016x} 0x{start + size - 1:016x} 0x{0x40200:016x}\n"
    files["resource"] = table + "0x0000000000000000 0x0000000000000000 0x0000000000000000\n" * 5
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as out:
            out.write(text)
    for bar, size in enumerate((1024, 4 << 20)):
        with open(os.path.join(folder, f"resource{bar}"), "wb") as out:
            out.write(bytes(size))
    return folder


def run(program, titles, check_live, options=(), tab_order=None):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    walks.clear()
    process = subprocess.Popen([program, *options], env=env)
    try:
        app = wait_for(lambda: application_of(process.pid),
                       f"{program} did not appear on the accessibility bus", 10.0)
        windows = {}
        for title in titles:
            windows[title] = wait_for(lambda: window_of(app, title),
                                      f"{program}: no window {title!r}", 10.0)
        # The bench window is filled in once the window manager has placed the program's.
        for title, window in windows.items():
            wait_for(lambda: has(window, S.SHOWING) and window.get_child_count() > 0,
                     f"{title} shows nothing", 10.0)
        log(f"{program}: shown")
        for title, window in windows.items():
            check_window(window, title)
        log(f"{program}: walked")
        for title, window in windows.items():
            if tab_order is None or title in tab_order:
                check_tab_order(window, title)
            log(f"{title}: Tab order")
        check_live(*windows.values())
        log(f"{program}: live")
    except Failure as failure:
        fail(str(failure))
    finally:
        process.terminate()
        process.wait(10)
        log(f"{program}: ended")


def log(what):
    if os.environ.get("ATSPI_WALK_TRACE"):
        print(f"{time.monotonic() - START:6.2f} {what}", file=sys.stderr)


START = time.monotonic()


def main():
    velmora_test_app, memprobe = sys.argv[1:3]
    # The session bus starts the accessibility bus when it is first asked for its address.
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                          GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
    except GLib.Error as error:
        print(f"skipped: the accessibility bus cannot start: {error.message}", file=sys.stderr)
        return SKIPPED
    run(velmora_test_app, [PANEL, BOARD_BENCH], check_board_follows)
    # With the details window: its rows and texts read by name as tests end.
    run(velmora_test_app, [PANEL, BOARD_BENCH, DETAILS], check_details_follow, ["--details"],
        tab_order={DETAILS})
    run(memprobe, [SDRAM, SDRAM_BENCH], lambda window, bench: check_dump_follows(window))
    # On a card: the device's view stands where the SDRAM's bench view stood.
    with tempfile.TemporaryDirectory() as scratch:
        run(memprobe, [SDRAM, PCI_DEVICE], lambda window, view: None,
            ["--pci", fake_device(scratch)])
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
