// Following MIDI devices being plugged in and removed: on DBT_DEVNODES_CHANGED
// the ports are checked against the device each was opened at and reopened
// where that device moved or went.
#pragma once

struct DeviceChangeOutcome {
    bool inputSettled;   // the input was reopened or retried: its combo box wants refilling
    bool inputFailed;    // the input could not be reopened: device 0 is committed and tried
    bool outputSettled;  // likewise for the output
};

// Settles the input side, then the output side. The caller refills the
// combo boxes and reports a failed input, once the ports are settled.
DeviceChangeOutcome FollowDevicePositions();
