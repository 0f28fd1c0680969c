// What the device lists held at one look: every device's name (or that it
// gave none), in list order, for the MIDI IN and the MIDI OUT list. Two such
// snapshots tell whether anything changed between two looks; a device listed,
// gone, moved or renamed all count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "midi/device_count.h"
#include "midi/device_names.h"

// Each device takes a mark byte, its name and a terminator: a name the
// device list gives is at most DeviceNameBytes with its terminator.
const size_t ListSnapshotBytes = MaxDeviceCount * (DeviceNameBytes + 1);

struct ListSnapshot {
    uint32_t count;
    uint32_t length;  // bytes of `text` in use
    char text[ListSnapshotBytes];
};

struct DeviceSnapshot {
    ListSnapshot lists[2];  // DeviceInputList, DeviceOutputList
};

void ClearDeviceSnapshot(DeviceSnapshot* snapshot);
// Adds the next device of `list`: its name, or null for a device that gave
// none. A device beyond MaxDeviceCount is not kept.
void AddSnapshotDevice(DeviceSnapshot* snapshot, int32_t list, const char* name);
// True when both hold the same devices, in the same order, under the same names.
bool SameDeviceLists(const DeviceSnapshot& a, const DeviceSnapshot& b);
