// The committed device indexes and the operations of start-up, the settings
// file and the settings dialog that change them or the ports with them.
#include "midi/device_choice.h"

#include "midi/midi_ports.h"

int32_t InDeviceIndex = 0;
int32_t OutDeviceIndex = 0;

void SetCommittedDevices(int32_t inIndex, int32_t outIndex)
{
    InDeviceIndex = inIndex;
    OutDeviceIndex = outIndex;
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
    if (!opened) {
        CloseMidiInput();  // a winmm input whose start failed would stay open on the old device
        InDeviceIndex = 0;
    }
    // A failed midiConnect leaves the output open: it is closed, since the
    // dialog would show "(なし)" and Exit would save none.
    if (!OpenMidiOutput(InDeviceIndex, OutDeviceIndex)) {
        OutDeviceIndex = -1;
        OpenMidiOutput(InDeviceIndex, -1);
    }
    return opened;
}

int32_t TryInputDevice(int32_t index)
{
    return OpenMidiInput(index);
}

int32_t TryOutputDevice(int32_t outIndex)
{
    return OpenMidiOutput(InputToKeep(), outIndex);
}

int32_t CommitDevices(int32_t inIndex, int32_t outIndex)
{
    InDeviceIndex = inIndex;
    OutDeviceIndex = outIndex;
    return OpenMidiInput(InDeviceIndex);
}

int32_t OpenCommittedInput()
{
    return OpenMidiInput(InDeviceIndex);
}

int32_t OpenCommittedOutput()
{
    return OpenMidiOutput(InDeviceIndex, OutDeviceIndex);
}

int32_t ShownInputDevice()
{
    return InputToKeep();
}

int32_t ShownOutputDevice()
{
    return OpenOutputDevice();
}
