// Following MIDI devices being plugged in and removed: on DBT_DEVNODES_CHANGED
// each held port is looked up where its device is now, and the device rule
// decides what to hold (midi/device_choice.h).
#pragma once

#include "midi/device_choice.h"

// Settles the input side, then the output side. The caller refills the
// combo boxes and reports a failed input, once the ports are settled.
DeviceChangeOutcome FollowDevicePositions();
