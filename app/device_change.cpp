// The main window's reaction to DBT_DEVNODES_CHANGED; see device_change.h.
// winmm renumbers its devices when one comes or goes, so an open winmm port is
// asked for its current identifier; a library port has no such query and is
// always reopened.
#include "app/device_change.h"

#include <mmsystem.h>

#include "app/startup.h"
#include "midi/midi_ports.h"
#include "res/resource.h"
#include "ui/settings_dialog.h"

// The message probe button is usable exactly when the IN combo is, and the
// combo is disabled when no input device is listed.
static void RefreshInputControls()
{
    FillInDeviceCombo(InDeviceCombo, InDeviceIndex);
    if (InDeviceCombo == nullptr)
        return;
    HWND probeButton = GetDlgItem(GetAncestor(InDeviceCombo, GA_ROOT), IDC_PROBE_MESSAGE);
    EnableWindow(probeButton, IsWindowEnabled(InDeviceCombo));
}

// True when the open winmm input still reports the committed index and answers.
// Otherwise *candidate is its identifier, or 0 when it cannot tell.
static bool InputStillInPlace(int32_t* candidate)
{
    UINT identifier = 0;
    if (midiInGetID(MidiInHandle, &identifier) != MMSYSERR_NOERROR) {
        *candidate = 0;
        return false;
    }
    *candidate = static_cast<int32_t>(identifier);
    if (*candidate != InDeviceIndex)
        return false;
    MIDIINCAPSW caps = {};
    return midiInGetDevCapsW(identifier, &caps, sizeof caps) == MMSYSERR_NOERROR;
}

static bool OutputStillInPlace(int32_t* candidate)
{
    UINT identifier = 0;
    if (midiOutGetID(MidiOutHandle, &identifier) != MMSYSERR_NOERROR) {
        *candidate = 0;
        return false;
    }
    *candidate = static_cast<int32_t>(identifier);
    if (*candidate != OutDeviceIndex)
        return false;
    MIDIOUTCAPSW caps = {};
    return midiOutGetDevCapsW(identifier, &caps, sizeof caps) == MMSYSERR_NOERROR;
}

static void SettleInput(HWND owner)
{
    if (WinRtInPort == nullptr && MidiInHandle == nullptr) {
        if (midiInGetNumDevs() == 0)
            return;
        // A device was plugged in: try the committed one, then the first, quietly.
        if (!OpenMidiInput(InDeviceIndex)) {
            InDeviceIndex = 0;
            OpenMidiInput(0);
        }
        RefreshInputControls();
        return;
    }

    int32_t candidate = InDeviceIndex;
    if (WinRtInPort == nullptr && InputStillInPlace(&candidate))
        return;

    if (OpenMidiInput(candidate)) {
        InDeviceIndex = candidate;
    } else {
        ShowDeviceError(owner);
        InDeviceIndex = 0;
        OpenMidiInput(0);
    }
    RefreshInputControls();
}

// A failed output only turns thru off; nothing is shown.
static void SettleOutput()
{
    if (WinRtOutPort.load() == nullptr && MidiOutHandle == nullptr) {
        if (midiOutGetNumDevs() == 0)
            return;
        if (!OpenMidiOutput(InDeviceIndex, OutDeviceIndex)) {
            OutDeviceIndex = -1;
            OpenMidiOutput(InDeviceIndex, -1);
        }
        FillOutDeviceCombo(OutDeviceCombo, OutDeviceIndex);
        return;
    }

    int32_t candidate = OutDeviceIndex;
    if (WinRtOutPort.load() == nullptr && OutputStillInPlace(&candidate))
        return;

    if (OpenMidiOutput(InDeviceIndex, candidate)) {
        OutDeviceIndex = candidate;
    } else {
        OutDeviceIndex = -1;
        OpenMidiOutput(InDeviceIndex, -1);
    }
    FillOutDeviceCombo(OutDeviceCombo, OutDeviceIndex);
}

void FollowDeviceChange(HWND owner)
{
    SettleInput(owner);
    SettleOutput();
}
