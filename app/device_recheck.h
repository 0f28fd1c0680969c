// Device changes as Windows makes them: a notification, a wake from sleep,
// and the devices that are listed only after the notification that announced
// them. After each notification the device lists are looked at again every
// second for 30 seconds (a new notification starts the 30 seconds again); a
// look that finds them changed follows the change as the notification does,
// one that finds them as they were does nothing. Outside those windows no
// timer runs. The MIDI IN error box comes at most once for a notification
// and the looks after it, from a posted message.
#pragma once

#include <windows.h>

const UINT_PTR DeviceRecheckTimer = 1;  // the main window's timer for the looks
const UINT DeviceRecheckPeriodMs = 1000;
const int DeviceRecheckLooks = 30;

// DBT_DEVNODES_CHANGED: the device-change step (app/device_change.h), then the looks.
void OnDevicesChanged(HWND owner);
// PBT_APMRESUMEAUTOMATIC: a port can come out of a sleep open and answering
// but receiving nothing, so both are closed and the device-change step
// opens the chosen devices again; then the looks.
void OnResumedFromSleep(HWND owner);
// WM_TIMER with DeviceRecheckTimer: one look.
void OnDeviceRecheckTimer(HWND owner);

// The device-change step's report of an input it could not reopen: posts
// DeviceErrorMessage to `owner`, unless a box was already posted for this
// notification and its looks (that failure is then told at the next
// notification, if no later step has reopened the input meanwhile).
void ReportDeviceError(HWND owner);
// DeviceErrorMessage: the MIDI IN error box, unless Exit has begun.
void ShowReportedDeviceError(HWND owner);

// Ends the looks and drops a box not yet shown: at shutdown, when no loop
// is left to show it.
void StopDeviceRecheck();
