// What the run command's demonstration plays, apart from any Win32 call: the
// mapping it gives Virel.exe (the factory mapping with a note for the space
// bar and one for Enter), that mapping as the text of Virel.dat, and the MIDI
// messages that type a phrase through it: a Note On and Note Off per
// character, the sustain pedal (the controller that drives Shift) held
// around capitals. The notes are looked up in the mapping, so the messages
// type what the table says, not what this file assumes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapping/message_table.h"

// The line the demonstration types into Notepad.
const char* const DemoPhrase = "Hello Virel 2026";

// The simulated devices, as 8-bit names in code page 932 (what winmm's A
// functions report under the Japanese locale): 「デモ キーボード」 and 「デモ 音源」.
const char* const DemoInputName = "\x83\x66\x83\x82 \x83\x4c\x81\x5b\x83\x7b\x81\x5b\x83\x68";
const char* const DemoOutputName = "\x83\x66\x83\x82 \x89\xb9\x8c\xb9";

// The notes the demonstration adds to the factory mapping, above its letters.
const int DemoSpaceNote = 84;
const int DemoEnterNote = 85;

// The factory mapping of the program plus the two notes above, all with
// polarity 0 (press on Note On).
void DemoMappingTable(MappingEntry table[MessageCount]);

// The bytes of a Virel.dat naming the two devices and holding `table`.
std::string DemoSettingsText(const char* inName, const char* outName, const MappingEntry* table);

struct DemoMessage {
    uint8_t bytes[3];
    char typed;  // the character this message presses, 0 for releases and the pedal
};

// The messages that type `phrase` through `table`: letters (either case),
// digits, space and line feed (Enter). False when a character has no key in
// the table, or capitals are wanted and no controller drives Shift.
bool DemoMessagesForPhrase(const std::string& phrase, const MappingEntry* table, std::vector<DemoMessage>* out);

// A short text for a message, for the pictures: "Note On 65 (H)",
// "CC 64 = 127 (pedal down: Shift held)".
std::string DescribeDemoMessage(const DemoMessage& message);

// The same in Japanese (UTF-8), with the note's name as the settings list
// gives it, for the Japanese guide's animation: "ノート オン 65（F3）→ H".
std::string DescribeDemoMessageJa(const DemoMessage& message);
