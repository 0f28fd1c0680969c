// The MIDI IN and MIDI OUT ports on winmm or on WinRTMidi.dll, MIDI thru,
// the device combo boxes and the status text of the tray tooltip.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>

#include "midi/winrt_midi_api.h"

const int StatusTextSize = 128;

extern HMIDIIN MidiInHandle;
extern HMIDIOUT MidiOutHandle;
extern WinRtMidiInPortPtr WinRtInPort;
// Read by the library's callback thread for MIDI thru.
extern std::atomic<WinRtMidiOutPortPtr> WinRtOutPort;

extern int32_t InDeviceIndex;   // committed MIDI IN device
extern int32_t OutDeviceIndex;  // committed MIDI OUT device, -1 none

extern wchar_t StatusText[StatusTextSize];

int32_t OpenMidiInput(int32_t index);
int32_t OpenMidiOutput(int32_t inIndex, int32_t outIndex);
int32_t FillInDeviceCombo(HWND combo, int32_t index);

// Closes the input of either kind, as every opening does first; a winmm input
// whose start failed is closed too.
void CloseMidiInput();

// Closes every open port at shutdown: the library in port before the library
// out port its callback sends to (an out port of a library that cannot free
// in ports is let go, never freed); each winmm port reset before it is closed.
void CloseAllPorts();
int32_t FillOutDeviceCombo(HWND combo, int32_t index);
