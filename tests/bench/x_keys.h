// Keys held at the X server of Wine's display, as a person's keyboard holds
// them (tests/bench/x_keys.py, through the server's XTEST extension). Wine's
// X11 driver brings its key state into line with the X server's whenever a
// window of the process gets the X focus (KeymapNotify after FocusIn); a key
// held only with keybd_event is up at the server and so is released there,
// while a key held here is down at the server too and stays down. Every key
// held here must be released before the test ends (ReleaseKeysAtServer, also
// in the fixture's tear-down), or the next window to appear brings it back
// down. Wine keeps the X window of a top-level window in its property
// "__wine_x11_whole_window".
#pragma once

#include <windows.h>

// Moves the pointer into window's X window, then presses virtualKey at the
// X server and leaves it down; returns once the server has sent the key on
// to the window with the X focus, or, where the focus is on the root window
// (as it was seen to stay under load while a window of the program was
// active), to the window under the pointer. False when window has no X
// window, the key has no X key here (only letters, digits, Shift, Ctrl, Alt,
// F1 to F12, Enter, Escape and the down arrow do) or the helper failed.
bool HoldKeyAtServer(HWND window, BYTE virtualKey);
// Lets a key held by HoldKeyAtServer repeat from now on, as the X server
// repeats a person's key: its repeat turned back on and the key pressed once
// more at the server, which takes that press for its first repeat and goes
// on repeating it at the server's delay and rate (Xvfb's are 660 ms and 25 a second) until
// it is released. Wine's X11 driver takes each repeat for one more key-down
// of a key that is down. Modifiers never repeat at the server. False as for
// HoldKeyAtServer.
bool RepeatKeyAtServer(HWND window, BYTE virtualKey);
// Releases every key the X server has down, with the pointer first moved
// into window when it is not null, so that the release reaches the program
// there. True when the helper ran.
bool ReleaseKeysAtServer(HWND window = nullptr);
