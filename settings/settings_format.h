// The text of "Virel.dat", apart from any file or device call: turning the
// bytes of the file into device indexes and a mapping table, and building the
// bytes from device names and a table. The file layout is line 1 the MIDI IN
// name, line 2 the MIDI OUT name, then index, polarity and key lines for each
// entry in use. Free of Win32 so tests and the fuzzer reach the same code as
// the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mapping/message_table.h"

// Lines are read at most this many bytes at a time, the line feed counted; a
// longer line goes on as the next line.
const size_t SettingsLinePieceBytes = 254;
const size_t SettingsLineBufferBytes = 256;

// Longest name the writer puts on a device line: together with its line feed
// it fits one piece, so the reader always sees the lines in step.
const size_t SettingsNameBytes = SettingsLinePieceBytes - 1;

// Everything a settings file holds.
struct SettingsContent {
    int32_t inDeviceIndex;
    int32_t outDeviceIndex;  // -1 none
    MappingEntry table[MessageCount];
};

// The two device lists a name is looked up in.
const int32_t SettingsInputList = 0;
const int32_t SettingsOutputList = 1;

// Looks a device up by its 8-bit name (zero-terminated) in the MIDI IN or the
// MIDI OUT list. Returns the position of the first device of that name, 0 when
// no device has it.
typedef int32_t (*FindDeviceFn)(void* context, int32_t list, const char* name);

// Reads the bytes of a settings file. The content is filled completely: the
// entries the file does not name are {0, 0}. A NUL byte ends the text of its
// line, as it would any 8-bit string; the rest of that line is passed over. A
// carriage return right before a line feed is part of the line end.
void ReadSettingsText(const unsigned char* bytes, size_t size, FindDeviceFn findDevice, void* context,
                      SettingsContent* content);

// Converts a number line: leading white space, one sign, then decimal digits up
// to the first other character; no digits gives 0. Values beyond the 32-bit
// range are clamped to it.
int32_t ConvertSettingsNumber(const char* text);

// Room that WriteSettingsText never exceeds: two device lines and every entry
// with 32-bit values at their widest ("-2147483648").
const size_t SettingsTextCapacity =
    SettingsNameBytes + 1 + SettingsNameBytes + MessageCount * (1 + 3 + 1 + 11 + 1 + 11);

// Builds the bytes of a settings file into `text` (no terminator added) and
// returns their count, or 0 when `capacity` is too small (a file always holds
// at least line 1's line feed). `inName` and `outName` may be null: an empty
// line 1; an empty line 2, no output (with no entry after it, the file ends
// in that line's own line feed, so that line 2 reads back as there and empty). A name is written up to its first line feed and at most
// SettingsNameBytes bytes; an output name whose line would be 1 to 3 digits,
// which the reader takes for an index line, is not written at all (line 2 is
// then empty, and the output reads back as none). Numbers in -99..999 take at
// most 3 characters; any other value (only a hand-edited file holds one) is
// written in full so that it reads back unchanged.
size_t WriteSettingsText(const char* inName, const char* outName, const MappingEntry* table, char* text,
                         size_t capacity);
