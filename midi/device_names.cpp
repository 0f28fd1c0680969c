// Device names by position and positions by name, on either back end, for
// the settings file and the device choice.
#include "midi/device_names.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>

#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"

// The record sizes the "A" queries are called with.
static_assert(sizeof(MIDIINCAPSA) == 44, "MIDIINCAPSA");
static_assert(sizeof(MIDIOUTCAPSA) == 52, "MIDIOUTCAPSA");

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

// szPname of winmm device `id`, terminated within its 32 bytes.
static bool WinmmDeviceName(int32_t list, UINT id, char* name)
{
    if (list == DeviceInputList) {
        MIDIINCAPSA caps;
        ZeroMemory(&caps, sizeof caps);
        if (midiInGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
            return false;
        memcpy(name, caps.szPname, sizeof caps.szPname);
    } else {
        MIDIOUTCAPSA caps;
        ZeroMemory(&caps, sizeof caps);
        if (midiOutGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
            return false;
        memcpy(name, caps.szPname, sizeof caps.szPname);
    }
    name[MAXPNAMELEN - 1] = '\0';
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

bool ListedDeviceName(int32_t list, int32_t index, char* name)
{
    if (WinRtServesDeviceLists()) {
        WinRtMidiPortWatcherPtr watcher = LibraryWatcher(list);
        return watcher != nullptr && LibraryPortName(watcher, LibraryPortCount(watcher), index, name);
    }
    return index >= 0 && WinmmDeviceName(list, static_cast<UINT>(index), name);
}

// One pass over the list, the watcher and its count taken once.
int32_t FindListedDevice(int32_t list, const char* name, int32_t preferred)
{
    WinRtMidiPortWatcherPtr watcher = nullptr;
    uint32_t count = 0;
    bool library = WinRtServesDeviceLists();
    if (library) {
        watcher = LibraryWatcher(list);
        if (watcher == nullptr)
            return -1;
        count = LibraryPortCount(watcher);
    } else {
        count = list == DeviceInputList ? MidiInputCount() : MidiOutputCount();
    }
    char listed[DeviceNameBytes];
    auto bears = [&](int32_t i) {
        bool named =
            library ? LibraryPortName(watcher, count, i, listed)
                    : i >= 0 && static_cast<uint32_t>(i) < count && WinmmDeviceName(list, static_cast<UINT>(i), listed);
        return named && strcmp(listed, name) == 0;
    };
    if (bears(preferred))
        return preferred;
    for (uint32_t i = 0; i < count; ++i) {
        if (bears(static_cast<int32_t>(i)))
            return static_cast<int32_t>(i);
    }
    return -1;
}
