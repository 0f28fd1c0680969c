// The ports' side of a device change. winmm renumbers its devices when one
// comes or goes, so an open winmm port is asked for its current identifier;
// a library port has no such query and is always reopened. Each port is
// compared with the device it was opened at: a port the settings dialog or
// the message probe opened for trial follows its device without being
// committed, and only a committed port that moved takes the committed index
// with it. Then, unless a device is on trial, the chosen device is taken
// again wherever it is listed: it may have come back, or moved.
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

// The held input follows its device. Returns where it is held now, -1 when
// it could not be reopened.
static int32_t FollowHeldInput(int32_t openedAt, DeviceChangeOutcome* outcome)
{
    bool committed = openedAt == InDeviceIndex;
    int32_t target = openedAt;
    if (WinRtInPort == nullptr && WinmmInputInPlace(openedAt, &target))
        return openedAt;
    outcome->inputSettled = true;
    if (!OpenMidiInput(target))
        return -1;
    if (committed)
        CommitFollowedInput(target);
    return target;
}

// The chosen input, when it is listed elsewhere than the port held: a
// failed opening goes back quietly to the port held before.
static int32_t TakeChosenInput(int32_t heldAt, DeviceChangeOutcome* outcome)
{
    int32_t committed = InDeviceIndex;
    int32_t chosen = ReturnToChosenInput();
    if (chosen < 0 || chosen == heldAt)
        return heldAt;
    outcome->inputSettled = true;
    if (OpenMidiInput(chosen))
        return chosen;
    CommitFollowedInput(committed);
    if (heldAt >= 0 && !OpenMidiInput(heldAt))
        return -1;
    return heldAt;
}

static void SettleInput(DeviceChangeOutcome* outcome)
{
    int32_t openedAt = OpenInputDevice();
    if (openedAt < 0) {
        if (ListedDeviceCount(DeviceInputList) == 0)
            return;
        // A device was plugged in: try the chosen one, then the committed
        // one, then the first, quietly.
        outcome->inputSettled = true;
        if (TakeChosenInput(-1, outcome) >= 0 || OpenMidiInput(InDeviceIndex))
            return;
        CommitFollowedInput(0);
        OpenMidiInput(0);
        return;
    }

    int32_t heldAt = FollowHeldInput(openedAt, outcome);
    if (!InputOnTrial())
        heldAt = TakeChosenInput(heldAt, outcome);
    if (heldAt >= 0)
        return;
    // The device held went away: a trial one gives way to the chosen or the
    // committed device, and failing that, like a committed one, to the first
    // device. Reset before anyone is told: the box that reports it runs a
    // message loop in which the user may open and commit another input.
    bool backOnCommitted = false;
    if (InputOnTrial()) {
        ReturnToChosenInput();
        backOnCommitted = OpenMidiInput(InDeviceIndex) != 0;
    }
    if (!backOnCommitted) {
        CommitFollowedInput(0);
        OpenMidiInput(0);
    }
    outcome->inputFailed = true;
}

static int32_t FollowHeldOutput(int32_t keptInput, int32_t openedAt, DeviceChangeOutcome* outcome)
{
    bool committed = openedAt == OutDeviceIndex;
    int32_t target = openedAt;
    if (WinRtOutPort.load() == nullptr && WinmmOutputInPlace(openedAt, &target))
        return openedAt;
    outcome->outputSettled = true;
    if (OpenMidiOutput(keptInput, target)) {
        if (committed)
            CommitFollowedOutput(target);
        return target;
    }
    if (committed)
        CommitFollowedOutput(-1);
    OpenMidiOutput(keptInput, -1);
    return -1;
}

static void TakeChosenOutput(int32_t keptInput, int32_t heldAt, DeviceChangeOutcome* outcome)
{
    int32_t committed = OutDeviceIndex;
    int32_t chosen = ReturnToChosenOutput();
    if (chosen < 0 || chosen == heldAt)
        return;
    outcome->outputSettled = true;
    if (OpenMidiOutput(keptInput, chosen))
        return;
    CommitFollowedOutput(committed);
    if (!OpenMidiOutput(keptInput, heldAt))
        OpenMidiOutput(keptInput, -1);
}

// A failed output only turns thru off; nothing is shown.
static void SettleOutput(DeviceChangeOutcome* outcome)
{
    int32_t keptInput = ShownInputDevice();
    int32_t openedAt = OpenOutputDevice();
    int32_t heldAt = -1;
    if (openedAt < 0) {
        if (ListedDeviceCount(DeviceOutputList) == 0)
            return;
        if (!OpenMidiOutput(keptInput, OutDeviceIndex)) {
            CommitFollowedOutput(-1);
            OpenMidiOutput(keptInput, -1);
        }
        outcome->outputSettled = true;
        heldAt = OpenOutputDevice();
    } else {
        heldAt = FollowHeldOutput(keptInput, openedAt, outcome);
    }
    if (!OutputOnTrial())
        TakeChosenOutput(keptInput, heldAt, outcome);
}

DeviceChangeOutcome FollowDevicePositions()
{
    DeviceChangeOutcome outcome = {false, false, false};
    SettleInput(&outcome);
    SettleOutput(&outcome);
    return outcome;
}
