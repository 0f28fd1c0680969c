// How many devices the program takes from a list that a driver or
// WinRTMidi.dll reports. The count comes from outside the program: a broken
// library or driver can report billions, and every list is walked on the UI
// thread (the combo boxes, the settings file's name search). No real system
// has more than a few dozen MIDI ports, so a count past the limit is cut.
#pragma once

#include <cstdint>

const uint32_t MaxDeviceCount = 256;

inline uint32_t BoundedDeviceCount(uint32_t reported)
{
    return reported < MaxDeviceCount ? reported : MaxDeviceCount;
}
