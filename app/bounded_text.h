// Bounded building of UTF-16 text in fixed-size buffers. Every function keeps
// the buffer terminated, never writes past `capacity` code units and never
// cuts a surrogate pair in half. Free of Win32 so tests and fuzzers reach it.
#pragma once

#include <cstddef>
#include <cstdint>

// Length of `text`, looking at no more than `capacity` code units.
size_t BoundedLength(const wchar_t* text, size_t capacity);

// Copies as much of `source` as fits (capacity - 1 code units at most).
void CopyBounded(wchar_t* buffer, size_t capacity, const wchar_t* source);

// Appends as much of `source` as fits behind the text already in `buffer`.
void AppendBounded(wchar_t* buffer, size_t capacity, const wchar_t* source);

// Appends an 8-bit string widened byte by byte (each byte becomes the code
// unit of the same value, no code page conversion).
void AppendWidenedBytes(wchar_t* buffer, size_t capacity, const char* source);

// Appends at most `limit` code units of `source` (and no more than fits).
// A source that has to be cut ends in "…" (one unit, counted in the
// limit), so a reader sees that something is missing.
void AppendFitted(wchar_t* buffer, size_t capacity, const wchar_t* source, size_t limit);

// Writes `value` in decimal, with a leading '-' when negative, cut to fit.
void FormatDecimal(wchar_t* buffer, size_t capacity, int32_t value);
