// Snapshots of the device lists and their comparison; see device_snapshot.h.
// A device is kept as a mark ('N' named, 'U' no name), its name and a
// terminator, so that no name can pass for another device or for none.
#include "app/device_snapshot.h"

#include <cstring>
#include <initializer_list>

void ClearDeviceSnapshot(DeviceSnapshot* snapshot)
{
    for (ListSnapshot& list : snapshot->lists) {
        list.count = 0;
        list.length = 0;
    }
}

void AddSnapshotDevice(DeviceSnapshot* snapshot, int32_t list, const char* name)
{
    if (list != DeviceInputList && list != DeviceOutputList)
        return;
    ListSnapshot& kept = snapshot->lists[list];
    if (kept.count >= MaxDeviceCount)
        return;
    size_t length = name != nullptr ? strnlen(name, DeviceNameBytes - 1) : 0;
    char* at = kept.text + kept.length;
    at[0] = name != nullptr ? 'N' : 'U';
    memcpy(at + 1, name != nullptr ? name : "", length);
    at[1 + length] = '\0';
    kept.length += static_cast<uint32_t>(length + 2);
    kept.count++;
}

bool SameDeviceLists(const DeviceSnapshot& a, const DeviceSnapshot& b)
{
    for (int32_t list : {DeviceInputList, DeviceOutputList}) {
        const ListSnapshot& one = a.lists[list];
        const ListSnapshot& other = b.lists[list];
        if (one.count != other.count || one.length != other.length || memcmp(one.text, other.text, one.length) != 0)
            return false;
    }
    return true;
}
