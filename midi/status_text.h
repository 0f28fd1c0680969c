// The pure decisions behind the ports module's texts: the tray tooltip's
// status text built from its pieces, the library's open results told as
// winmm codes, and library port names widened for display. No Win32 here,
// so tests and fuzzers reach every cut directly.
#pragma once

#include <cstddef>
#include <cstdint>

// The winmm error code whose text explains a failed winrt_open_midi_in_port:
// 4 -> MMSYSERR_BADDEVICEID (2), 6 -> MMSYSERR_INVALPARAM (11),
// 7 -> MMSYSERR_NOMEM (7), anything else -> MMSYSERR_ERROR (1).
int32_t WinRtOpenErrorCode(int32_t result);

// Builds "Virel v2.2:" name ":" outcome, or "Virel v2.2:" outcome when
// `name` is null, in `capacity` units. When it does not all fit, the name
// gives way first, down to 31 units (the longest winmm name), so that the
// outcome ("OK" or the error text) stays readable; whatever is cut ends in
// an ellipsis. The result is always terminated within the buffer.
void BuildStatusText(wchar_t* status, size_t capacity, const wchar_t* name, const wchar_t* outcome);

// Widens a library port name byte by byte (each byte the code unit of the
// same value) into `capacity` units; a longer name is cut and ends in an
// ellipsis. A null name gives an empty one.
void WidenPortName(wchar_t* buffer, size_t capacity, const char* name);
