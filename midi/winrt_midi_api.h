// The plain C interface of the optional WinRTMidi.dll: the ten exports the
// program looks up by name, and the input callback it hands to the library.
// Everything uses the C calling convention, also on 32-bit x86.
#pragma once

#include <cstdint>

typedef void* WinRtMidiPtr;
typedef void* WinRtMidiPortWatcherPtr;
typedef void* WinRtMidiInPortPtr;
typedef void* WinRtMidiOutPortPtr;

// 0 is success; 4, 6 and 7 are the failures the program tells apart.
typedef int32_t WinRtMidiResult;

typedef void(__cdecl* WinRtMidiInCallbackFn)(WinRtMidiInPortPtr port, double timeStamp, const unsigned char* message,
                                             uint32_t count);

typedef WinRtMidiResult(__cdecl* winrt_initialize_midi_fn)(void* watcherCallback, WinRtMidiPtr* handle);
typedef void(__cdecl* winrt_free_midi_fn)(WinRtMidiPtr handle);
typedef WinRtMidiPortWatcherPtr(__cdecl* winrt_get_portwatcher_fn)(WinRtMidiPtr handle, int32_t type);
typedef uint32_t(__cdecl* winrt_watcher_get_port_count_fn)(WinRtMidiPortWatcherPtr watcher);
typedef const char*(__cdecl* winrt_watcher_get_port_name_fn)(WinRtMidiPortWatcherPtr watcher, uint32_t index);
typedef WinRtMidiResult(__cdecl* winrt_open_midi_in_port_fn)(WinRtMidiPtr handle, uint32_t index,
                                                             WinRtMidiInCallbackFn callback, WinRtMidiInPortPtr* port);
typedef void(__cdecl* winrt_free_midi_in_port_fn)(WinRtMidiInPortPtr port);
typedef WinRtMidiResult(__cdecl* winrt_open_midi_out_port_fn)(WinRtMidiPtr handle, uint32_t index,
                                                              WinRtMidiOutPortPtr* port);
typedef void(__cdecl* winrt_free_midi_out_port_fn)(WinRtMidiOutPortPtr port);
typedef void(__cdecl* winrt_midi_out_port_send_fn)(WinRtMidiOutPortPtr port, const unsigned char* message,
                                                   uint32_t count);

const int32_t WinRtPortTypeIn = 0;
const int32_t WinRtPortTypeOut = 1;
