// The user's choice of MIDI IN and MIDI OUT device, and the committed device
// indexes with the operations that change them together with the ports.
// Start-up, the settings file, the settings dialog and device changes all
// come through here, so that the choice, the indexes and the ports have one
// writer and stay in line with each other.
//
// The choice is held by name: a position in a device list moves whenever a
// device comes or goes. The committed index is where the chosen device is
// listed now, or, while it is missing or cannot be opened, the stand-in the
// program runs on meanwhile (device 0). Only the user's pick confirmed with
// OK, or the settings file, changes the choice; the program's own fallbacks
// change the index alone, and Exit saves the choice.
#pragma once

#include <cstdint>

#include "midi/device_names.h"

extern int32_t InDeviceIndex;   // committed MIDI IN device
extern int32_t OutDeviceIndex;  // committed MIDI OUT device, -1 none

enum DeviceChoiceKind : int32_t {
    ChoiceUnnamed = 0,  // no name known: the device the committed index names
    ChoiceNamed = 1,    // the device of that name
    ChoiceNone = 2,     // MIDI OUT only: no thru
};

struct DeviceChoice {
    int32_t kind;
    char name[DeviceNameBytes];  // 8-bit, as the device lists give it
    // Which of several devices of the same name: the one the user picked, or
    // the settings file's first match, as long as it bears the name.
    int32_t position;
};

extern DeviceChoice InputChoice;
extern DeviceChoice OutputChoice;

// The defaults without a settings file, before any port is open: devices
// by index, not yet by name (-1 for the output is none).
void SetCommittedDevices(int32_t inIndex, int32_t outIndex);

// The settings file's choice: each name (null when the file names none) with
// the index it was found at, or 0 when no device bears it; -1 for the
// output is none.
void SetChosenDevices(const char* inName, int32_t inIndex, const char* outName, int32_t outIndex);

// Start-up: opens the committed input, then the committed output. A failed
// input leaves no input held and device 0 committed; a failed output leaves
// no output held and none committed. Neither changes a choice by name.
// Returns 1 when the input opened.
int32_t OpenCommittedDevices();

// A new opening of the settings dialog: no device picked yet.
void ForgetDevicePicks();

// A choice in the settings dialog's combo boxes: the device is opened at
// once, for trial, and nothing is committed. The output keeps whichever
// input is open (a trial one included).
int32_t TryInputDevice(int32_t index);
int32_t TryOutputDevice(int32_t outIndex);

// True while a device picked in the settings dialog is on trial.
bool InputOnTrial();
bool OutputOnTrial();

// OK of the settings dialog, with the combo boxes' positions: a device the
// user picked (or a position other than the committed one) becomes the
// choice; a combo box left alone keeps the choice it had. Commits both and
// opens the input; OpenCommittedOutput follows once the dialog is hidden.
// Returns 1 when the input opened.
int32_t CommitDevices(int32_t inIndex, int32_t outIndex);

// Cancel, and the second half of OK: back to the chosen devices where they
// are listed, else to the committed ones.
int32_t OpenCommittedInput();
int32_t OpenCommittedOutput();

// Where the chosen device is listed now (-1 when the choice is not by name
// or no device bears its name). Among devices of that name the committed
// one comes first, then the one the user picked. The committed index is
// moved there, and the choice remembers the position.
int32_t ReturnToChosenInput();
int32_t ReturnToChosenOutput();

// Device changes (midi/device_follow.cpp): the committed port was followed
// to `index`, or a fallback was taken; the choice stays.
void CommitFollowedInput(int32_t index);
void CommitFollowedOutput(int32_t index);

// What the device combo boxes show after a device change: the device each
// port is held on, a trial one included; the committed input, or "(なし)",
// when none is held.
int32_t ShownInputDevice();
int32_t ShownOutputDevice();

// The name Exit writes for `list` (DeviceInputList or DeviceOutputList) into
// `name` (DeviceNameBytes): the chosen device's, else the committed device's.
// False for none, or when no name can be had.
bool DeviceNameToSave(int32_t list, char* name);
