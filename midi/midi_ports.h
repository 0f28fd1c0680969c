// The MIDI IN and MIDI OUT ports on winmm or on WinRTMidi.dll, MIDI thru and
// the status text of the tray tooltip. (The settings dialog's device combo
// boxes are filled by midi/device_combos.h.)
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>

#include "midi/device_choice.h"
#include "midi/winrt_midi_api.h"

const int StatusTextSize = 128;

extern HMIDIIN MidiInHandle;
extern HMIDIOUT MidiOutHandle;
extern WinRtMidiInPortPtr WinRtInPort;
// Read by the library's callback thread for MIDI thru.
extern std::atomic<WinRtMidiOutPortPtr> WinRtOutPort;

extern wchar_t StatusText[StatusTextSize];

// The only writers of the port variables above. Callers outside midi/ go
// through the device choice (midi/device_choice.h), which keeps the ports in
// line with the committed device indexes.
int32_t OpenMidiInput(int32_t index);
int32_t OpenMidiOutput(int32_t inIndex, int32_t outIndex);

// Opens the input for the message probe: no thru connection, and the tray
// tooltip keeps telling the state of the last regular opening. Returns 1 when
// the input is open and started.
int32_t OpenProbeInput(int32_t device);

// The device index the open input or output was opened at, -1 when none is open.
int32_t OpenInputDevice();
int32_t OpenOutputDevice();

// Device counts as the program takes them (midi/device_count.h).
UINT MidiInputCount();
UINT MidiOutputCount();
uint32_t LibraryPortCount(WinRtMidiPortWatcherPtr watcher);

// Closes the input of either kind, as every opening does first; a winmm input
// whose start failed is closed too.
void CloseMidiInput();

// Closes every open port, at shutdown and on waking from sleep: the library
// in port before the library out port its callback sends to (an out port of
// a library that cannot free in ports is let go, never freed); the winmm
// input disconnected from the output, and each winmm port reset before it is
// closed.
void CloseAllPorts();
