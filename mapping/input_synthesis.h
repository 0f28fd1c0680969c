// Turning decoded MIDI messages into keyboard and mouse input, and the capture
// used by the message probe. Runs on the MIDI callback threads and, for
// InjectMappingMessage, on the UI thread.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> MappingEnabled;  // 1 map, 0 capture into LearnedMessage
extern std::atomic<int32_t> LearnedMessage;  // MessageIndex or -1

void CALLBACK MidiInProc(HMIDIIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
void ApplyMapping(uint32_t index, int32_t state);
