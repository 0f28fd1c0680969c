// Device names by position and positions by name, on either back end, for
// the settings file and the device choice.
#include "midi/device_names.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>

#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"

// The record sizes the queries are called with.
static_assert(sizeof(MIDIINCAPSA) == 44, "MIDIINCAPSA");
static_assert(sizeof(MIDIOUTCAPSA) == 52, "MIDIOUTCAPSA");
static_assert(sizeof(MIDIINCAPSW) == 76, "MIDIINCAPSW");
static_assert(sizeof(MIDIOUTCAPSW) == 84, "MIDIOUTCAPSW");

// One list read at a time, on the UI thread.
static DeviceListing Scratch;

static WinRtMidiPortWatcherPtr LibraryWatcher(int32_t list)
{
    return winrt_get_portwatcher(WinRtMidiHandle, list == DeviceInputList ? WinRtPortTypeIn : WinRtPortTypeOut);
}

uint32_t ListedDeviceCount(int32_t list)
{
    if (WinRtServesDeviceLists()) {
        WinRtMidiPortWatcherPtr watcher = LibraryWatcher(list);
        return watcher != nullptr ? LibraryPortCount(watcher) : 0;
    }
    return list == DeviceInputList ? MidiInputCount() : MidiOutputCount();
}

// szPname of winmm device `id` in its 8-bit form, terminated within its 32 bytes.
static bool WinmmShortName(int32_t list, UINT id, char* name)
{
    char caps[sizeof(MIDIOUTCAPSA)] = {};
    MMRESULT result = list == DeviceInputList
                          ? midiInGetDevCapsA(id, reinterpret_cast<MIDIINCAPSA*>(caps), sizeof(MIDIINCAPSA))
                          : midiOutGetDevCapsA(id, reinterpret_cast<MIDIOUTCAPSA*>(caps), sizeof(MIDIOUTCAPSA));
    if (result != MMSYSERR_NOERROR)
        return false;
    memcpy(name, caps + offsetof(MIDIINCAPSA, szPname), MAXPNAMELEN);
    name[MAXPNAMELEN - 1] = '\0';
    return true;
}

// The wide szPname of winmm device `id` (terminated within its 32 units) in
// the system's 8-bit code page, whole.
static bool WinmmFullName(int32_t list, UINT id, char* name)
{
    char caps[sizeof(MIDIOUTCAPSW)] = {};
    MMRESULT result = list == DeviceInputList
                          ? midiInGetDevCapsW(id, reinterpret_cast<MIDIINCAPSW*>(caps), sizeof(MIDIINCAPSW))
                          : midiOutGetDevCapsW(id, reinterpret_cast<MIDIOUTCAPSW*>(caps), sizeof(MIDIOUTCAPSW));
    if (result != MMSYSERR_NOERROR)
        return false;
    WCHAR wide[MAXPNAMELEN];
    memcpy(wide, caps + offsetof(MIDIINCAPSW, szPname), sizeof wide);
    wide[MAXPNAMELEN - 1] = 0;
    int length = WideCharToMultiByte(CP_ACP, 0, wide, -1, name, static_cast<int>(DeviceNameBytes), nullptr, nullptr);
    if (length <= 0)
        return false;
    name[DeviceNameBytes - 1] = '\0';
    return true;
}

// The library's name of port `index` of a watcher that lists `count` ports.
static bool LibraryPortName(WinRtMidiPortWatcherPtr watcher, uint32_t count, int32_t index, char* name)
{
    if (watcher == nullptr || index < 0 || static_cast<uint32_t>(index) >= count)
        return false;
    const char* portName = winrt_watcher_get_port_name(watcher, static_cast<uint32_t>(index));
    if (portName == nullptr)
        return false;
    size_t length = strnlen(portName, DeviceNameBytes - 1);
    memcpy(name, portName, length);
    name[length] = '\0';
    return true;
}

void ReadDeviceListing(int32_t list, DeviceListing* listing)
{
    listing->count = 0;
    if (WinRtServesDeviceLists()) {
        WinRtMidiPortWatcherPtr watcher = LibraryWatcher(list);
        uint32_t count = watcher != nullptr ? LibraryPortCount(watcher) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            char* name = listing->name[i];
            if (!LibraryPortName(watcher, count, static_cast<int32_t>(i), name))
                name[0] = '\0';
            memcpy(listing->shortName[i], name, strlen(name) + 1);
        }
        listing->count = static_cast<int32_t>(count);
        return;
    }
    uint32_t count = list == DeviceInputList ? MidiInputCount() : MidiOutputCount();
    for (uint32_t i = 0; i < count; ++i) {
        char* name = listing->name[i];
        char* shortName = listing->shortName[i];
        bool full = WinmmFullName(list, i, name);
        if (!full || !WinmmShortName(list, i, shortName)) {
            // A device that gives no name is listed, but bears none.
            name[0] = '\0';
            shortName[0] = '\0';
        }
    }
    listing->count = static_cast<int32_t>(count);
}

bool ListedDeviceName(int32_t list, int32_t index, char* name)
{
    if (WinRtServesDeviceLists()) {
        WinRtMidiPortWatcherPtr watcher = LibraryWatcher(list);
        return watcher != nullptr && LibraryPortName(watcher, LibraryPortCount(watcher), index, name);
    }
    uint32_t count = list == DeviceInputList ? MidiInputCount() : MidiOutputCount();
    return index >= 0 && static_cast<uint32_t>(index) < count && WinmmFullName(list, static_cast<UINT>(index), name);
}

int32_t FindListedDevice(int32_t list, const char* name)
{
    ReadDeviceListing(list, &Scratch);
    for (int32_t i = 0; i < Scratch.count; ++i) {
        if (DeviceBearsName(&Scratch, i, name))
            return i;
    }
    return -1;
}
