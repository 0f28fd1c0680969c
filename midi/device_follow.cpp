// Where a held port's device is after a device change. winmm renumbers its
// devices when one comes or goes, so an open winmm port is asked for its
// current identifier: a port that answers is followed there, one that
// answers no more is gone. A library port has no such query: it is taken to
// be where it was opened while that position is listed, and is reopened.
#include "midi/device_follow.h"

#include "midi/midi_ports.h"

template <typename Handle, typename Caps>
static HeldPortNow WinmmPortNow(Handle handle, int32_t openedAt, MMRESULT(WINAPI* getId)(Handle, UINT*),
                                MMRESULT(WINAPI* getCaps)(UINT_PTR, Caps*, UINT))
{
    UINT identifier = 0;
    if (getId(handle, &identifier) != MMSYSERR_NOERROR)
        return {HeldGone, -1, false};
    int32_t now = static_cast<int32_t>(identifier);
    Caps caps = {};
    bool answers = getCaps(identifier, &caps, sizeof caps) == MMSYSERR_NOERROR;
    return {HeldListed, now, now != openedAt || !answers};
}

static HeldPortNow LibraryPortNow(int32_t openedAt, int32_t list)
{
    if (static_cast<uint32_t>(openedAt) >= ListedDeviceCount(list))
        return {HeldLost, -1, false};
    return {HeldListed, openedAt, true};
}

static HeldPortNow HeldInputNow()
{
    int32_t openedAt = OpenInputDevice();
    if (openedAt < 0)
        return {NothingHeld, -1, false};
    if (WinRtInPort == nullptr)
        return WinmmPortNow(MidiInHandle, openedAt, midiInGetID, midiInGetDevCapsW);
    return LibraryPortNow(openedAt, DeviceInputList);
}

static HeldPortNow HeldOutputNow()
{
    int32_t openedAt = OpenOutputDevice();
    if (openedAt < 0)
        return {NothingHeld, -1, false};
    if (WinRtOutPort.load() == nullptr)
        return WinmmPortNow(MidiOutHandle, openedAt, midiOutGetID, midiOutGetDevCapsW);
    return LibraryPortNow(openedAt, DeviceOutputList);
}

DeviceChangeOutcome FollowDevicePositions()
{
    DeviceChangeOutcome outcome = {false, false, false};
    SettleInputAfterChange(HeldInputNow(), &outcome);
    SettleOutputAfterChange(HeldOutputNow(), &outcome);
    return outcome;
}
