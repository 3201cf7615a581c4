#!/usr/bin/python3
"""Defines RandR monitors on an X server that has one output (Xvfb), so that
clients see several screens. Monitors only live while this client is connected,
so it stays up and takes commands on stdin, answering "ok" (or "error ...") on
stdout once the server has them:

    set NAME X Y WIDTH HEIGHT [primary]   add or replace a monitor
    del NAME                              remove a monitor
    edid HEX                              the EDID of the monitor plugged into the
                                          server's output (empty: none)
"""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
xrandr = ctypes.CDLL("libXrandr.so.2")


class Monitor(ctypes.Structure):
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int), ("mwidth", ctypes.c_int),
                ("mheight", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong))]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xrandr.XRRAllocateMonitor.restype = ctypes.POINTER(Monitor)
xrandr.XRRAllocateMonitor.argtypes = [ctypes.c_void_p, ctypes.c_int]
xrandr.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Monitor)]
xrandr.XRRDeleteMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
xrandr.XRRChangeOutputProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                           ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_char_p, ctypes.c_int]
xrandr.XRRDeleteOutputProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
xrandr.XRRGetMonitors.restype = ctypes.POINTER(Monitor)
xrandr.XRRGetMonitors.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.POINTER(ctypes.c_int)]

display = x11.XOpenDisplay(None)
if not display:
    print("error cannot open display", flush=True)
    sys.exit(1)
root = x11.XDefaultRootWindow(display)

# The server's one output; the first monitor set takes it over so that the
# automatic monitor of the whole screen goes away.
count = ctypes.c_int()
existing = xrandr.XRRGetMonitors(display, root, 1, ctypes.byref(count))
output = existing[0].outputs[0] if count.value > 0 and existing[0].noutput > 0 else 0
owner = None


known = set()


def set_monitor(name, x, y, width, height, primary):
    global owner
    # The server refuses to change a monitor in place; it is replaced instead.
    if name in known:
        xrandr.XRRDeleteMonitor(display, root, x11.XInternAtom(display, name.encode(), 0))
    known.add(name)
    take_output = output != 0 and (owner is None or owner == name)
    m = xrandr.XRRAllocateMonitor(display, 1 if take_output else 0)
    m.contents.name = x11.XInternAtom(display, name.encode(), 0)
    m.contents.primary = 1 if primary else 0
    m.contents.x, m.contents.y = x, y
    m.contents.width, m.contents.height = width, height
    m.contents.mwidth, m.contents.mheight = width // 4, height // 4
    if take_output:
        m.contents.outputs[0] = output
        owner = name
    xrandr.XRRSetMonitor(display, root, m)


def set_edid(hex_text):
    if output == 0:
        raise ValueError("the server has no output")
    edid = x11.XInternAtom(display, b"EDID", 0)
    if not hex_text:
        xrandr.XRRDeleteOutputProperty(display, output, edid)
        return
    data = bytes.fromhex(hex_text)
    integer = x11.XInternAtom(display, b"INTEGER", 0)
    # PropModeReplace (0), 8-bit items.
    xrandr.XRRChangeOutputProperty(display, output, edid, integer, 8, 0, data, len(data))


for line in sys.stdin:
    words = line.split()
    try:
        if words and words[0] == "set":
            set_monitor(words[1], *map(int, words[2:6]), len(words) > 6 and words[6] == "primary")
        elif words and words[0] == "del":
            xrandr.XRRDeleteMonitor(display, root, x11.XInternAtom(display, words[1].encode(), 0))
            known.discard(words[1])
            if owner == words[1]:
                owner = None  # the output goes to the next monitor set
        elif words and words[0] == "edid":
            set_edid(words[1] if len(words) > 1 else "")
        else:
            raise ValueError("unknown command")
        x11.XSync(display, 0)
        print("ok", flush=True)
    except Exception as e:  # noqa: BLE001 - the test reads the reason
        print("error", e, flush=True)
