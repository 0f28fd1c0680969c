// The device choice by name, the committed device indexes, and the
// operations of start-up, the settings file and the settings dialog that
// change them or the ports with them.
#include "midi/device_choice.h"

#include <cstring>

#include "midi/midi_ports.h"

int32_t InDeviceIndex = 0;
int32_t OutDeviceIndex = 0;
DeviceChoice InputChoice = {ChoiceUnnamed, {}, 0};
DeviceChoice OutputChoice = {ChoiceUnnamed, {}, 0};

// A device picked in the settings dialog since it opened, until OK or Cancel.
static bool InputPicked = false;
static bool OutputPicked = false;

static void NameChoice(DeviceChoice* choice, const char* name, int32_t position)
{
    choice->kind = ChoiceNamed;
    size_t length = strnlen(name, DeviceNameBytes - 1);
    memcpy(choice->name, name, length);
    choice->name[length] = '\0';
    choice->position = position;
}

static void UnnamedChoice(DeviceChoice* choice, int32_t kind)
{
    choice->kind = kind;
    choice->name[0] = '\0';
    choice->position = 0;
}

// The choice of the device listed at `index` (-1 none for the output).
static void ChooseListed(DeviceChoice* choice, int32_t list, int32_t index)
{
    char name[DeviceNameBytes];
    if (index == -1)
        UnnamedChoice(choice, ChoiceNone);
    else if (ListedDeviceName(list, index, name))
        NameChoice(choice, name, index);
    else
        UnnamedChoice(choice, ChoiceUnnamed);
}

// A choice by index only takes the name of its device once that device is
// held, so that the device comes back after it moved or went.
static void NameHeldDevice(DeviceChoice* choice, int32_t list, int32_t index)
{
    if (choice->kind == ChoiceUnnamed && index >= 0)
        ChooseListed(choice, list, index);
}

void SetCommittedDevices(int32_t inIndex, int32_t outIndex)
{
    InDeviceIndex = inIndex;
    OutDeviceIndex = outIndex;
    UnnamedChoice(&InputChoice, ChoiceUnnamed);
    UnnamedChoice(&OutputChoice, outIndex == -1 ? ChoiceNone : ChoiceUnnamed);
    InputPicked = false;
    OutputPicked = false;
}

void SetChosenDevices(const char* inName, int32_t inIndex, const char* outName, int32_t outIndex)
{
    SetCommittedDevices(inIndex, outIndex);
    if (inName != nullptr && inName[0] != '\0')
        NameChoice(&InputChoice, inName, inIndex);
    if (outIndex != -1 && outName != nullptr && outName[0] != '\0')
        NameChoice(&OutputChoice, outName, outIndex);
}

// The input an output opening must leave in place: the one held, or else
// the committed one.
static int32_t InputToKeep()
{
    int32_t held = OpenInputDevice();
    return held >= 0 ? held : InDeviceIndex;
}

int32_t OpenCommittedDevices()
{
    int32_t opened = OpenMidiInput(InDeviceIndex);
    if (opened) {
        NameHeldDevice(&InputChoice, DeviceInputList, InDeviceIndex);
    } else {
        CloseMidiInput();  // a winmm input whose start failed would stay open on the old device
        InDeviceIndex = 0;
    }
    // A failed midiConnect leaves the output open: it is closed, since the
    // dialog would show "(なし)".
    if (OpenMidiOutput(InDeviceIndex, OutDeviceIndex)) {
        NameHeldDevice(&OutputChoice, DeviceOutputList, OutDeviceIndex);
    } else {
        OutDeviceIndex = -1;
        OpenMidiOutput(InDeviceIndex, -1);
        // Only the first device by default, not one the user named: that
        // one is taken again when it can be opened.
        if (OutputChoice.kind == ChoiceUnnamed)
            UnnamedChoice(&OutputChoice, ChoiceNone);
    }
    return opened;
}

void ForgetDevicePicks()
{
    InputPicked = false;
    OutputPicked = false;
}

int32_t TryInputDevice(int32_t index)
{
    InputPicked = true;
    return OpenMidiInput(index);
}

int32_t TryOutputDevice(int32_t outIndex)
{
    OutputPicked = true;
    return OpenMidiOutput(InputToKeep(), outIndex);
}

bool InputOnTrial()
{
    return InputPicked;
}

bool OutputOnTrial()
{
    return OutputPicked;
}

// Where the choice's device is listed, the committed device first among
// those of its name, so that no unit is swapped for another of the same model.
static int32_t ChosenPosition(DeviceChoice* choice, int32_t list, int32_t committed)
{
    if (choice->kind != ChoiceNamed)
        return -1;
    int32_t position = FindListedDevice(list, choice->name, committed);
    if (position >= 0 && position != committed)
        position = FindListedDevice(list, choice->name, choice->position);
    if (position >= 0)
        choice->position = position;
    return position;
}

int32_t ReturnToChosenInput()
{
    int32_t position = ChosenPosition(&InputChoice, DeviceInputList, InDeviceIndex);
    if (position >= 0)
        InDeviceIndex = position;
    return position;
}

int32_t ReturnToChosenOutput()
{
    int32_t position = ChosenPosition(&OutputChoice, DeviceOutputList, OutDeviceIndex);
    if (position >= 0)
        OutDeviceIndex = position;
    return position;
}

// The chosen input where it is listed; when it cannot be opened there
// (another program holds it), the committed stand-in, as before.
static int32_t OpenChosenInput()
{
    int32_t committed = InDeviceIndex;
    int32_t chosen = ReturnToChosenInput();
    if (chosen >= 0 && chosen != committed) {
        if (OpenMidiInput(chosen))
            return 1;
        InDeviceIndex = committed;
    }
    return OpenMidiInput(InDeviceIndex);
}

int32_t CommitDevices(int32_t inIndex, int32_t outIndex)
{
    if (InputPicked || inIndex != InDeviceIndex)
        ChooseListed(&InputChoice, DeviceInputList, inIndex);
    if (OutputPicked || outIndex != OutDeviceIndex)
        ChooseListed(&OutputChoice, DeviceOutputList, outIndex);
    InDeviceIndex = inIndex;
    OutDeviceIndex = outIndex;
    ForgetDevicePicks();
    return OpenChosenInput();
}

int32_t OpenCommittedInput()
{
    InputPicked = false;
    return OpenChosenInput();
}

int32_t OpenCommittedOutput()
{
    OutputPicked = false;
    int32_t committed = OutDeviceIndex;
    int32_t chosen = ReturnToChosenOutput();
    if (chosen >= 0 && chosen != committed) {
        if (OpenMidiOutput(InDeviceIndex, chosen))
            return 1;
        OutDeviceIndex = committed;
    }
    return OpenMidiOutput(InDeviceIndex, OutDeviceIndex);
}

void CommitFollowedInput(int32_t index)
{
    InDeviceIndex = index;
}

void CommitFollowedOutput(int32_t index)
{
    OutDeviceIndex = index;
}

int32_t ShownInputDevice()
{
    return InputToKeep();
}

int32_t ShownOutputDevice()
{
    return OpenOutputDevice();
}

bool DeviceNameToSave(int32_t list, char* name)
{
    const DeviceChoice* choice = list == DeviceInputList ? &InputChoice : &OutputChoice;
    if (choice->kind == ChoiceNone)
        return false;
    if (choice->kind == ChoiceNamed) {
        memcpy(name, choice->name, DeviceNameBytes);
        return true;
    }
    int32_t index = list == DeviceInputList ? InDeviceIndex : OutDeviceIndex;
    return index != -1 && ListedDeviceName(list, index, name);
}
