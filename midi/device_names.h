// The 8-bit device names of the back end in use, as the settings file keeps
// them and as the device choice recognises its devices by: the library's
// port names when WinRTMidi.dll serves the device lists, winmm's "A" names
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

const int32_t DeviceInputList = 0;
const int32_t DeviceOutputList = 1;

// Room for a name: a library name is cut to 255 bytes, a winmm one has at most 31.
const size_t DeviceNameBytes = 256;

// The number of devices the back end in use lists in `list`.
uint32_t ListedDeviceCount(int32_t list);

// The name of device `index` into `name` (DeviceNameBytes), terminated.
// Returns false when the device is not listed or gives no name.
bool ListedDeviceName(int32_t list, int32_t index, char* name);

// Where a device of that name is listed: `preferred` when that device bears
// the name, else the first of the name; -1 when none does.
int32_t FindListedDevice(int32_t list, const char* name, int32_t preferred);
