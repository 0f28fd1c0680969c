// The committed MIDI IN and MIDI OUT devices, and the operations that change
// them together with the ports. Start-up, the settings file, the settings
// dialog and device changes all come through here, so that the indexes and
// the ports have one writer and stay in line with each other.
#pragma once

#include <cstdint>

extern int32_t InDeviceIndex;   // committed MIDI IN device
extern int32_t OutDeviceIndex;  // committed MIDI OUT device, -1 none

// The choice read from the settings file, or the defaults, before any port is open.
void SetCommittedDevices(int32_t inIndex, int32_t outIndex);

// Start-up: opens the committed input, then the committed output. A failed
// input leaves no input held and commits device 0; a failed output leaves no
// output held and commits none, so that what is held, what the dialog shows
// and what Exit saves agree. Returns 1 when the input opened.
int32_t OpenCommittedDevices();

// A choice in the settings dialog's combo boxes: the device is opened at
// once, for trial, and nothing is committed. The output keeps whichever
// input is open (a trial one included).
int32_t TryInputDevice(int32_t index);
int32_t TryOutputDevice(int32_t outIndex);

// OK of the settings dialog: commits both devices and opens the input;
// OpenCommittedOutput follows once the dialog is hidden. Returns 1 when the
// input opened.
int32_t CommitDevices(int32_t inIndex, int32_t outIndex);

// Cancel, and the second half of OK: back to the committed devices.
int32_t OpenCommittedInput();
int32_t OpenCommittedOutput();

// What the device combo boxes show after a device change: the device each
// port is held on, a trial one included; the committed input, or "(なし)",
// when none is held.
int32_t ShownInputDevice();
int32_t ShownOutputDevice();
