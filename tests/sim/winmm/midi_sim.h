// Internal interface between the parts of the simulated winmm.dll.
#pragma once

// Sets up the locks of the MIDI part; called once at process attach.
void MidiSimInitialize();

// The text of an MMSYSERR_* or MIDIERR_* code in English or Japanese, null
// for a code that has none.
const wchar_t* MidiErrorText(unsigned code, bool japanese);
