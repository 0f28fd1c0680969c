// Keys held at the X server of Wine's display, as a person's keyboard holds
// them (tests/bench/x_keys.py, through the server's XTEST extension). Wine's
// X11 driver brings its key state into line with the X server's whenever a
// window of the process gets the X focus (KeymapNotify after FocusIn); a key
// held only with keybd_event is up at the server and so is released there,
// while a key held here is down at the server too and stays down. Every key
// held here must be released before the test ends (ReleaseKeysAtServer, also
// in the fixture's tear-down), or the next window to appear brings it back
// down.
#pragma once

#include <windows.h>

// Presses virtualKey at the X server and leaves it down; returns once the
// server has sent the key on to the window with the X focus. False when the
// key has no X key here (only letters, digits, Shift, Ctrl, Alt, F1 to F12,
// Enter and Escape do) or the helper failed.
bool HoldKeyAtServer(BYTE virtualKey);
// Releases every key the X server has down. The release goes to the window
// with the X focus: where that is none of Wine's (the dialogs closed), Wine's
// key state keeps the keys down. True when the helper ran.
bool ReleaseKeysAtServer();
