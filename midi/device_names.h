// The 8-bit device names of the back end in use, as the settings file keeps
// them and as the device choice recognises its devices by: the library's
// port names when WinRTMidi.dll serves the device lists; for winmm the full
// name of the wide caps in the system's 8-bit code page, which may be longer
// than the 31 bytes of winmm's own 8-bit caps (the name an older Virel.dat
// holds, still recognised).
#pragma once

#include <cstddef>
#include <cstdint>

#include "midi/device_rule.h"

const int32_t DeviceInputList = 0;
const int32_t DeviceOutputList = 1;

// The number of devices the back end in use lists in `list`.
uint32_t ListedDeviceCount(int32_t list);

// Every device of `list` with its names; a device that gives no name has
// empty ones, which no name matches.
void ReadDeviceListing(int32_t list, DeviceListing* listing);

// The full name of device `index` into `name` (DeviceNameBytes), terminated.
// Returns false when the device is not listed or gives no name.
bool ListedDeviceName(int32_t list, int32_t index, char* name);

// The first device that bears `name` (its full name or an older file's
// short one), -1 when none does.
int32_t FindListedDevice(int32_t list, const char* name);
