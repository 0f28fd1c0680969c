// MIDI IN and MIDI OUT ports, thru, device lists and the status text.
#include "midi/midi_ports.h"

HMIDIIN MidiInHandle = nullptr;
HMIDIOUT MidiOutHandle = nullptr;
WinRtMidiInPortPtr WinRtInPort = nullptr;
std::atomic<WinRtMidiOutPortPtr> WinRtOutPort{nullptr};
int32_t InDeviceIndex = 0;
int32_t OutDeviceIndex = 0;
wchar_t StatusText[StatusTextSize] = {};
