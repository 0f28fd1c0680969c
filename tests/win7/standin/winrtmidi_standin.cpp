// A WinRTMidi.dll for the Windows 7 tests only: the ten exports, one in port
// and one out port that open and stay silent. It lies beside the copies of
// Virel.exe that those tests run, so that a program that loaded it would list
// its ports; on Windows 7 the program must not load it at all.
#include <cstdint>

#include "midi/winrt_midi_api.h"

#define STANDIN_EXPORT extern "C" __declspec(dllexport)

static int32_t Watchers[2];
static int32_t Ports[2];
static int32_t Library;

STANDIN_EXPORT WinRtMidiResult __cdecl winrt_initialize_midi(void*, WinRtMidiPtr* handle)
{
    *handle = &Library;
    return 0;
}

STANDIN_EXPORT void __cdecl winrt_free_midi(WinRtMidiPtr) {}

STANDIN_EXPORT WinRtMidiPortWatcherPtr __cdecl winrt_get_portwatcher(WinRtMidiPtr, int32_t type)
{
    return type == WinRtPortTypeIn || type == WinRtPortTypeOut ? &Watchers[type] : nullptr;
}

STANDIN_EXPORT uint32_t __cdecl winrt_watcher_get_port_count(WinRtMidiPortWatcherPtr)
{
    return 1;
}

STANDIN_EXPORT const char* __cdecl winrt_watcher_get_port_name(WinRtMidiPortWatcherPtr watcher, uint32_t)
{
    return watcher == &Watchers[WinRtPortTypeIn] ? "Stand-in WinRT IN" : "Stand-in WinRT OUT";
}

STANDIN_EXPORT WinRtMidiResult __cdecl winrt_open_midi_in_port(WinRtMidiPtr, uint32_t index, WinRtMidiInCallbackFn,
                                                                WinRtMidiInPortPtr* port)
{
    if (index != 0)
        return 4;
    *port = &Ports[0];
    return 0;
}

STANDIN_EXPORT void __cdecl winrt_free_midi_in_port(WinRtMidiInPortPtr) {}

STANDIN_EXPORT WinRtMidiResult __cdecl winrt_open_midi_out_port(WinRtMidiPtr, uint32_t index, WinRtMidiOutPortPtr* port)
{
    if (index != 0)
        return 4;
    *port = &Ports[1];
    return 0;
}

STANDIN_EXPORT void __cdecl winrt_free_midi_out_port(WinRtMidiOutPortPtr) {}

STANDIN_EXPORT void __cdecl winrt_midi_out_port_send(WinRtMidiOutPortPtr, const unsigned char*, uint32_t) {}
