// Following MIDI devices being plugged in and removed: on DBT_DEVNODES_CHANGED
// the main window checks whether the open input and output still sit at their
// device indexes and reopens them where they do not.
#pragma once

#include <windows.h>

// Settles the input side, then the output side. Refills the device combo boxes
// of an open settings dialog for each side that was reopened or retried.
// A failed reopening of the input is reported with ShowDeviceError (owner).
void FollowDeviceChange(HWND owner);
