// Binding to the optional WinRTMidi.dll, loaded at start-up on Windows 10 and
// later. A null pointer means the export is absent; the ports module then uses winmm.
#pragma once

#include <windows.h>

#include <cstdint>

#include "midi/winrt_midi_api.h"

extern HMODULE WinRtMidiModule;
extern WinRtMidiPtr WinRtMidiHandle;

extern winrt_initialize_midi_fn winrt_initialize_midi;
extern winrt_free_midi_fn winrt_free_midi;
extern winrt_get_portwatcher_fn winrt_get_portwatcher;
extern winrt_watcher_get_port_count_fn winrt_watcher_get_port_count;
extern winrt_watcher_get_port_name_fn winrt_watcher_get_port_name;
extern winrt_open_midi_in_port_fn winrt_open_midi_in_port;
extern winrt_free_midi_in_port_fn winrt_free_midi_in_port;
extern winrt_open_midi_out_port_fn winrt_open_midi_out_port;
extern winrt_free_midi_out_port_fn winrt_free_midi_out_port;
extern winrt_midi_out_port_send_fn winrt_midi_out_port_send;

// Loads the library from the program's folder or the system folder only, on
// Windows 10 and later. Returns 1 when the library is in use, else 0 (start-up
// does not look at it: every pointer is then null and winmm serves all). A
// library whose initialisation leaves the handle null is not used, nor one
// whose exports fail WinRtPortsCanBeFreed.
int32_t LoadWinRtMidi();
void FreeWinRtMidi();
// Sets every export pointer to null, so that winmm serves everything.
void ForgetWinRtMidiExports();
void __cdecl WinRtMidiInCallback(WinRtMidiInPortPtr port, double timeStamp, const unsigned char* message,
                                 uint32_t count);

// True when every port the library's exports can open can also be freed,
// every in port is opened the one way the program opens it, and every out
// port can be sent to.
bool WinRtPortsCanBeFreed();

// The back end choices of the ports module, made anew at every step.
bool WinRtServesDeviceLists();  // watcher, count and name present
