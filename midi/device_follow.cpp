// The ports' side of a device change. winmm renumbers its devices when one
// comes or goes, so an open winmm port is asked for its current identifier;
// a library port has no such query and is always reopened. Each port is
// compared with the device it was opened at: a port the settings dialog or
// the message probe opened for trial follows its device without being
// committed, and only a committed port that moved takes the committed index
// with it.
#include "midi/device_follow.h"

#include "midi/device_choice.h"
#include "midi/midi_ports.h"

// True when the open winmm input still sits at `openedAt` and answers.
// Otherwise *now is its current identifier, or 0 when it cannot tell.
static bool WinmmInputInPlace(int32_t openedAt, int32_t* now)
{
    UINT identifier = 0;
    if (midiInGetID(MidiInHandle, &identifier) != MMSYSERR_NOERROR) {
        *now = 0;
        return false;
    }
    *now = static_cast<int32_t>(identifier);
    if (*now != openedAt)
        return false;
    MIDIINCAPSW caps = {};
    return midiInGetDevCapsW(identifier, &caps, sizeof caps) == MMSYSERR_NOERROR;
}

static bool WinmmOutputInPlace(int32_t openedAt, int32_t* now)
{
    UINT identifier = 0;
    if (midiOutGetID(MidiOutHandle, &identifier) != MMSYSERR_NOERROR) {
        *now = 0;
        return false;
    }
    *now = static_cast<int32_t>(identifier);
    if (*now != openedAt)
        return false;
    MIDIOUTCAPSW caps = {};
    return midiOutGetDevCapsW(identifier, &caps, sizeof caps) == MMSYSERR_NOERROR;
}

static void SettleInput(DeviceChangeOutcome* outcome)
{
    int32_t openedAt = OpenInputDevice();
    if (openedAt < 0) {
        if (MidiInputCount() == 0)
            return;
        // A device was plugged in: try the committed one, then the first, quietly.
        if (!OpenMidiInput(InDeviceIndex)) {
            InDeviceIndex = 0;
            OpenMidiInput(0);
        }
        outcome->inputSettled = true;
        return;
    }

    bool committed = openedAt == InDeviceIndex;
    int32_t target = openedAt;
    if (WinRtInPort == nullptr && WinmmInputInPlace(openedAt, &target))
        return;

    if (OpenMidiInput(target)) {
        if (committed)
            InDeviceIndex = target;
    } else {
        // Reset before anyone is told: the box that reports it runs a
        // message loop in which the user may open and commit another input.
        InDeviceIndex = 0;
        OpenMidiInput(0);
        outcome->inputFailed = true;
    }
    outcome->inputSettled = true;
}

// A failed output only turns thru off; nothing is shown.
static void SettleOutput(DeviceChangeOutcome* outcome)
{
    int32_t keptInput = ShownInputDevice();
    int32_t openedAt = OpenOutputDevice();
    if (openedAt < 0) {
        if (MidiOutputCount() == 0)
            return;
        if (!OpenMidiOutput(keptInput, OutDeviceIndex)) {
            OutDeviceIndex = -1;
            OpenMidiOutput(keptInput, -1);
        }
        outcome->outputSettled = true;
        return;
    }

    bool committed = openedAt == OutDeviceIndex;
    int32_t target = openedAt;
    if (WinRtOutPort.load() == nullptr && WinmmOutputInPlace(openedAt, &target))
        return;

    if (OpenMidiOutput(keptInput, target)) {
        if (committed)
            OutDeviceIndex = target;
    } else {
        if (committed)
            OutDeviceIndex = -1;
        OpenMidiOutput(keptInput, -1);
    }
    outcome->outputSettled = true;
}

DeviceChangeOutcome FollowDevicePositions()
{
    DeviceChangeOutcome outcome = {false, false, false};
    SettleInput(&outcome);
    SettleOutput(&outcome);
    return outcome;
}
