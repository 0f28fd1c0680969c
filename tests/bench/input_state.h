// Test bench: the keyboard, mouse and pointer as every test finds them and
// leaves them. The wineserver keeps one key state for its whole desktop, so a
// key that one test (or a program it ran) left down would still be down for
// the next test of the run, whatever process it is in; and a pointer resting
// where the dialogs open makes Wine's X11 driver reset the modifiers whenever
// one of them appears (see PressChord). Every test executable starts each test
// from no key or button down and the pointer in the corner, and a test that
// leaves one down fails (tests/bench/test_main.cpp).
#pragma once

#include <windows.h>

#include <string>

// The keys and mouse buttons the desktop holds down now, e.g. "VK 0xA4, VK 0x53";
// empty when none is.
std::string HeldInputNames();
// Releases every key and mouse button that is down and waits, with a bound,
// until the desktop shows none down. True when none is left.
bool ReleaseHeldInput();
// Puts the pointer in the bottom right corner of the screen, where no window
// of the program or of the tests opens.
void ParkPointer();

// Presses key while modifier is held, as a person types Alt+S: modifier down,
// key down and up, modifier up. Wine's X11 driver brings the modifiers of its
// key state into line with the X server's whenever a window of the process
// gets the X focus (a dialog that just opened) or the pointer (KeymapNotify);
// on the virtual display no key is down there, so a modifier this thread holds
// at that moment is released under it and the key arrives alone. The low-level
// hooks show whether the key went down with the modifier held; when the driver
// broke the chord, it is pressed again, up to three times. False when it never
// arrived whole.
bool PressChord(BYTE modifier, BYTE key);
