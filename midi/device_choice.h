// The user's choice of MIDI IN and MIDI OUT device, the committed device
// indexes, and every event that changes the ports with them: start-up, a
// pick in the settings dialog, OK, Cancel and device changes. Each event
// gathers what is known now and asks one rule (midi/device_rule.h) which
// device to hold; this file opens what the answer names, so that the
// choice, the indexes and the ports have one writer.
//
// The choice is held by name and unit: a position in a device list moves
// whenever a device comes or goes. The committed index is where the chosen
// device is listed now, or, while it is missing or cannot be opened, the
// stand-in held meanwhile. Only the user's pick confirmed with OK, or the
// settings file, changes the choice; Exit saves it.
#pragma once

#include <cstdint>

#include "midi/device_names.h"

extern int32_t InDeviceIndex;   // committed MIDI IN device
extern int32_t OutDeviceIndex;  // committed MIDI OUT device, -1 none

extern DeviceChoice InputChoice;
extern DeviceChoice OutputChoice;

// The defaults without a settings file, before any port is open: devices
// by position, not yet by name (-1 for the output is none).
void SetCommittedDevices(int32_t inIndex, int32_t outIndex);

// The settings file's choice: each name (null when the file names none) with
// the index it was found at, or 0 when no device bears it; -1 for the
// output is none.
void SetChosenDevices(const char* inName, int32_t inIndex, const char* outName, int32_t outIndex);

// Start-up: opens the input, then the output, once each. A failed input
// leaves no input held and device 0 committed; a failed output leaves no
// output held and none committed. Returns 1 when the input opened.
int32_t OpenCommittedDevices();

// A new opening of the settings dialog, whose combo boxes show the
// committed devices: no device picked yet.
void ForgetDevicePicks();

// A pick in the settings dialog's combo boxes: the device is opened at once
// and kept in use until OK or Cancel (after the close box, until it goes
// away); nothing is committed.
int32_t TryInputDevice(int32_t index);
int32_t TryOutputDevice(int32_t outIndex);

// The message probe's input on `device`, without thru, in use like a pick.
int32_t TryProbeInput(int32_t device);

// OK of the settings dialog, with the combo boxes' positions: a combo box
// whose entry the user picked, or that shows another device than the
// program put there, makes its device the choice; one left alone keeps the
// choice. Opens the input; OpenCommittedOutput follows once the dialog is
// hidden. Returns 1 when an input is open.
int32_t CommitDevices(int32_t inIndex, int32_t outIndex);

// Cancel, and the second half of OK: a device in use gives way to the
// chosen device, or to the stand-in while that is missing or busy.
int32_t OpenCommittedInput();
int32_t OpenCommittedOutput();

// A device change (midi/device_follow.cpp): what is known of the held port.
struct HeldPortNow {
    int32_t state;     // HeldState
    int32_t position;  // HeldListed: where its device is listed now
    bool mustReopen;   // listed, but the port must be opened again there
};

struct DeviceChangeOutcome {
    bool inputSettled;   // the input was reopened or retried: its combo box wants refilling
    bool inputFailed;    // the input held was lost and the chosen one could not be had: the box
    bool outputSettled;  // likewise for the output
};

// Settles the input, then the output, from what the device change left.
void SettleInputAfterChange(HeldPortNow held, DeviceChangeOutcome* outcome);
void SettleOutputAfterChange(HeldPortNow held, DeviceChangeOutcome* outcome);

// What the device combo boxes show after a device change: the device each
// port is held on, one in use included; the committed input, or "(なし)",
// when none is held. The settings dialog's OK takes these as left alone.
int32_t ShownInputDevice();
int32_t ShownOutputDevice();

// The name Exit writes for `list` (DeviceInputList or DeviceOutputList) into
// `name` (DeviceNameBytes): the chosen device's, else the committed device's.
// False for none, or when no name can be had.
bool DeviceNameToSave(int32_t list, char* name);
