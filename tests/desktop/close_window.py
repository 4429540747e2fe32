#!/usr/bin/python3
"""Closes a top-level window of $DISPLAY as a window manager's close button does: it sends
the WM_DELETE_WINDOW message to the client that owns it, which then closes it itself.

Usage: close_window.py PID TITLE-START. Exit status 0 once a message went to each window of
process PID (its _NET_WM_PID) whose title starts so, 1 when it has none, 2 when the display
does not open.
Plain ctypes over libX11, which the X11 platform plugin brings, so no tool is needed."""

import ctypes
import sys

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", Window), ("message_type", Atom), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    # XEvent is as large as 24 longs, whatever its kind.
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]


def main():
    pid = int(sys.argv[1])
    start = sys.argv[2].encode()
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = Window
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = Atom
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window),
                             ctypes.POINTER(Window), ctypes.POINTER(ctypes.POINTER(Window)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
    x.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(Event)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
        ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong))]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    # A window that goes between the listing and the look at it (the program makes and drops
    # windows of its own) is an X error, on which Xlib would end this script: it is passed over.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore = handler_type(lambda display, error: 0)
    x.XSetErrorHandler.argtypes = [handler_type]
    x.XSetErrorHandler(ignore)

    display = x.XOpenDisplay(None)
    if not display:
        print("close_window: the display does not open", file=sys.stderr)
        return 2
    protocols = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    delete = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    pid_atom = x.XInternAtom(display, b"_NET_WM_PID", 0)

    def owner(window):
        kind, size = Atom(), ctypes.c_int()
        count, left = ctypes.c_ulong(), ctypes.c_ulong()
        value = ctypes.POINTER(ctypes.c_ulong)()
        cardinal = 6  # XA_CARDINAL
        if x.XGetWindowProperty(display, window, pid_atom, 0, 1, 0, cardinal, ctypes.byref(kind),
                                ctypes.byref(size), ctypes.byref(count), ctypes.byref(left),
                                ctypes.byref(value)) != 0 or not value:
            return None
        found = value[0] if count.value == 1 else None
        x.XFree(value)
        return found
    root, parent = Window(), Window()
    children = ctypes.POINTER(Window)()
    count = ctypes.c_uint()
    x.XQueryTree(display, x.XDefaultRootWindow(display), ctypes.byref(root),
                 ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
    sent = 0
    for i in range(count.value):
        window = children[i]
        name = ctypes.c_char_p()
        if owner(window) == pid and x.XFetchName(display, window, ctypes.byref(name)) and \
                name.value and name.value.startswith(start):
            event = Event()
            event.message.type = 33  # ClientMessage
            event.message.window = window
            event.message.message_type = protocols
            event.message.format = 32
            event.message.data[0] = delete
            x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            sent += 1
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XSync(display, 0)
    x.XCloseDisplay(display)
    return 0 if sent else 1


if __name__ == "__main__":
    sys.exit(main())
