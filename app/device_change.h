// Following MIDI devices being plugged in and removed: on DBT_DEVNODES_CHANGED
// the main window has the ports follow their devices and shows the result.
#pragma once

#include <windows.h>

// Settles the input side, then the output side; refills the device combo
// boxes of an open settings dialog for each side that was reopened or
// retried; then reports a failed reopening of the input (ReportDeviceError,
// app/device_recheck.h: the MIDI IN error box, owned by `owner`, comes from a
// posted message).
void FollowDeviceChange(HWND owner);
