// The looks at the device lists after a notification, the wake from sleep
// and the MIDI IN error box of a device change; see device_recheck.h.
//
// Windows 11's MIDI service lists a port in the background, seconds after
// the DBT_DEVNODES_CHANGED that announced its device, and ports go on
// changing for a while after a plug-in, with no notification of their own:
// a device followed only at the notification would be missed until the next
// one. The looks compare snapshots of the lists, so that a look that finds
// nothing new reopens no port (a library port is reopened by every device-
// change step) and shows no box.
#include "app/device_recheck.h"

#include <initializer_list>

#include "app/device_change.h"
#include "app/device_snapshot.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/startup.h"
#include "midi/device_names.h"
#include "midi/midi_ports.h"

// The lists at the last look and at this one; each is about 130 KiB.
static DeviceSnapshot Snapshots[2];
static int LastSnapshot = 0;
static int LooksLeft = 0;
static HWND LookingWindow = nullptr;

// A box posted for the current notification and its looks; a failure whose
// box was held back because of it.
static bool BoxPosted = false;
static bool BoxHeldBack = false;

static void TakeSnapshot(DeviceSnapshot* snapshot)
{
    ClearDeviceSnapshot(snapshot);
    char name[DeviceNameBytes];
    for (int32_t list : {DeviceInputList, DeviceOutputList}) {
        uint32_t count = ListedDeviceCount(list);
        for (uint32_t i = 0; i < count; i++)
            AddSnapshotDevice(snapshot, list, ListedDeviceName(list, static_cast<int32_t>(i), name) ? name : nullptr);
    }
}

// A step that follows the devices says afresh whether the input failed: a
// failure held back from an earlier step no longer stands once this one
// found the input well.
static void FollowDevices(HWND owner)
{
    BoxHeldBack = false;
    FollowDeviceChange(owner);
}

void OnDevicesChanged(HWND owner)
{
    bool heldBack = BoxHeldBack;
    BoxPosted = false;
    FollowDevices(owner);
    // Taken after the step, so that the first queries of the devices after
    // the notification are the step's own.
    TakeSnapshot(&Snapshots[LastSnapshot]);
    // A look just before this notification may have followed its change
    // already, its box held back for the notification before: told now.
    if (heldBack && !BoxPosted)
        ReportDeviceError(owner);
    LookingWindow = owner;
    LooksLeft = SetTimer(owner, DeviceRecheckTimer, DeviceRecheckPeriodMs, nullptr) != 0 ? DeviceRecheckLooks : 0;
}

void OnResumedFromSleep(HWND owner)
{
    CloseAllPorts();
    OnDevicesChanged(owner);
}

void OnDeviceRecheckTimer(HWND owner)
{
    if (LooksLeft <= 0 || ExitStarted) {
        StopDeviceRecheck();
        return;
    }
    if (--LooksLeft == 0)
        KillTimer(owner, DeviceRecheckTimer);
    DeviceSnapshot* now = &Snapshots[1 - LastSnapshot];
    TakeSnapshot(now);
    if (SameDeviceLists(*now, Snapshots[LastSnapshot]))
        return;
    LastSnapshot = 1 - LastSnapshot;
    FollowDevices(owner);
}

void ReportDeviceError(HWND owner)
{
    if (BoxPosted) {
        BoxHeldBack = true;
        return;
    }
    BoxPosted = true;
    PostMessageW(owner, DeviceErrorMessage, 0, 0);
}

void ShowReportedDeviceError(HWND owner)
{
    if (!ExitStarted)
        ShowDeviceError(owner);
}

void StopDeviceRecheck()
{
    if (LookingWindow != nullptr) {
        KillTimer(LookingWindow, DeviceRecheckTimer);
        MSG queued;
        while (PeekMessageW(&queued, LookingWindow, DeviceErrorMessage, DeviceErrorMessage, PM_REMOVE)) {
        }
    }
    LooksLeft = 0;
    BoxPosted = false;
    BoxHeldBack = false;
}
