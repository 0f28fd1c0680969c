#!/usr/bin/env python3
"""Keys held and released at the X server of $DISPLAY through its XTEST
extension, as a person's keyboard would: Wine's X11 driver sees them as
physical keys, and brings its key state into line with them on every
KeymapNotify instead of releasing them there. A key held here does not
repeat: a repeat would put back down a key that the program had dropped, as
holding it again would (release-all turns the repeat of those keys on
again). The server releases the keys a client pressed when that client
goes; the connection that presses keys is therefore kept by the server
after this program ends (RetainTemporary) until release-all ends such
connections.

    x_keys.py [--over WINDOW]  down KEYSYM...   press each key and leave it down
    x_keys.py [--over WINDOW]  up KEYSYM...     release each key
    x_keys.py [--over WINDOW]  repeat KEYSYM... turn the repeat of each held key
                                                on and press it once more: the
                                                server takes that press for the
                                                key's first repeat and repeats it
                                                from then on, at its delay and
                                                rate, until it is released, as it
                                                repeats a person's key (a
                                                modifier never repeats)
    x_keys.py [--over WINDOW]  release-all      release every key the server has
                                                down and end the connections
                                                kept for held keys
    x_keys.py held                              print the keycodes the server has down

KEYSYM is an X keysym name (b, 6, Shift_L, Alt_L, F4, Down). The keys go to the
window with the X input focus. Wine sets the focus itself when a window is
activated, with a timestamp of its own reckoning, which the server ignores
when it finds it out of step: under load the focus was seen to stay on the
root window, and the keys then go to the window under the pointer. With
--over the pointer is first moved into WINDOW (an X window id), so that they
reach that window also then. Exits 1 when the display cannot be opened or a keysym
has no keycode.
"""
import ctypes
import os
import sys

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char * 32]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XSetCloseDownMode.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XKillClient.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
RetainTemporary = 2
AllTemporary = 0


class XKeyboardControl(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("key_click_percent", "bell_percent", "bell_pitch", "bell_duration",
                                                  "led", "led_mode", "key", "auto_repeat_mode")]


x11.XChangeKeyboardControl.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XKeyboardControl)]


class XKeyboardState(ctypes.Structure):
    _fields_ = [("key_click_percent", ctypes.c_int), ("bell_percent", ctypes.c_int), ("bell_pitch", ctypes.c_uint),
                ("bell_duration", ctypes.c_uint), ("led_mask", ctypes.c_ulong), ("global_auto_repeat", ctypes.c_int),
                ("auto_repeats", ctypes.c_ubyte * 32)]


x11.XGetKeyboardControl.argtypes = [ctypes.c_void_p, ctypes.POINTER(XKeyboardState)]
KBKey = 1 << 6
KBAutoRepeatMode = 1 << 7
AutoRepeatModeOff = 0
AutoRepeatModeOn = 1
# The keys whose repeat was turned off, to be turned on again by release-all.
REPEAT_FILE = "/tmp/virel-x-keys-" + os.environ.get("DISPLAY", "").replace(":", "").replace("/", "_") + ".repeat"
x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 2 + [ctypes.c_int] * 2
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def set_repeat(display, code, mode):
    control = XKeyboardControl(key=code, auto_repeat_mode=mode)
    x11.XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, ctypes.byref(control))


def stop_repeat(display, code):
    state = XKeyboardState()
    x11.XGetKeyboardControl(display, ctypes.byref(state))
    if state.auto_repeats[code // 8] & (1 << (code % 8)):
        set_repeat(display, code, AutoRepeatModeOff)
        with open(REPEAT_FILE, "a") as stopped:
            stopped.write("%d\n" % code)


def restore_repeat(display):
    if os.path.exists(REPEAT_FILE):
        with open(REPEAT_FILE) as stopped:
            for line in stopped:
                set_repeat(display, int(line), AutoRepeatModeOn)
        os.remove(REPEAT_FILE)


def held(display):
    keys = (ctypes.c_char * 32)()
    x11.XQueryKeymap(display, keys)
    return [code for code in range(8, 256) if keys.raw[code // 8] & (1 << (code % 8))]


def main(args):
    display = x11.XOpenDisplay(None)
    if not display or not args:
        return 1
    if args[0] == "--over" and len(args) > 2:
        x11.XWarpPointer(display, 0, int(args[1], 0), 0, 0, 0, 0, 4, 4)
        args = args[2:]
    command, names = args[0], args[1:]
    if command in ("down", "up", "repeat"):
        symbols = [x11.XStringToKeysym(name.encode()) for name in names]
        codes = [x11.XKeysymToKeycode(display, symbol) if symbol else 0 for symbol in symbols]
        if 0 in codes:
            return 1
        x11.XSetCloseDownMode(display, RetainTemporary)
        for code in codes:
            if command == "down":
                stop_repeat(display, code)
            elif command == "repeat":
                set_repeat(display, code, AutoRepeatModeOn)
            xtst.XTestFakeKeyEvent(display, code, command != "up", 0)
    elif command == "release-all":
        x11.XKillClient(display, AllTemporary)
        x11.XSync(display, False)
        for code in held(display):
            xtst.XTestFakeKeyEvent(display, code, False, 0)
        restore_repeat(display)
    elif command == "held":
        print(" ".join(str(code) for code in held(display)))
    else:
        return 1
    # Once the server has answered, it has taken the events and sent them on
    # to the window with the input focus.
    x11.XSync(display, False)
    x11.XCloseDisplay(display)
    return 0


sys.exit(main(sys.argv[1:]))
