// The display names that need no system call: the fixed key texts, the
// controller names, note names, message-type texts, and the rule that builds
// the key table around the layout's names (BuildKeyNames supplies those).
#include "ui/display_names.h"

#include "app/bounded_text.h"

// Codes without a name of their own carry "( Key n )" in its place.
// clang-format off
static const wchar_t* const FixedKeyNameTable[FixedKeyNameCount] = {
    L"0. アサインなし", L"1. Mouse Left", L"2. Mouse Right", L"3. Ctrl + Break", L"4. Mouse Middle",
    L"5. ( Key 5 )", L"6. ( Key 6 )", L"7. ( Key 7 )", L"8. Back Space", L"9. Tab",
    L"10. ( Key 10 )", L"11. ( Key 11 )", L"12. Clear", L"13. Enter", L"14. ( Key 14 )",
    L"15. ( Key 15 )", L"16. Shift", L"17. Ctrl", L"18. Alt", L"19. Pause", L"20. Caps Lock",
    L"21. Ctrl + Caps Lock", L"22. ( Key 22 )", L"23. ( Key 23 )", L"24. ( Key 24 )",
    L"25. Alt + 漢字", L"26. ( Key 26 )", L"27. Esc", L"28. 変換", L"29. 無変換", L"30. ( Key 30 )",
    L"31. ( Key 31 )", L"32. Space", L"33. Page Up", L"34. Page Down", L"35. End", L"36. Home",
    L"37. ←", L"38. ↑", L"39. →", L"40. ↓", L"41. Select", L"42. Print", L"43. Execute",
    L"44. Print Screen", L"45. Insert", L"46. Delete", L"47. Help", L"48. 0", L"49. 1",
    L"50. 2", L"51. 3", L"52. 4", L"53. 5", L"54. 6", L"55. 7", L"56. 8", L"57. 9",
    L"58. ( Key 58 )", L"59. ( Key 59 )", L"60. ( Key 60 )", L"61. ( Key 61 )",
    L"62. ( Key 62 )", L"63. ( Key 63 )", L"64. ( Key 64 )", L"65. A", L"66. B", L"67. C",
    L"68. D", L"69. E", L"70. F", L"71. G", L"72. H", L"73. I", L"74. J", L"75. K", L"76. L",
    L"77. M", L"78. N", L"79. O", L"80. P", L"81. Q", L"82. R", L"83. S", L"84. T", L"85. U",
    L"86. V", L"87. W", L"88. X", L"89. Y", L"90. Z", L"91. Left Windows", L"92. Right Windows",
    L"93. Application", L"94. ( Key 94 )", L"95. ( Key 95 )", L"96. Num 0", L"97. Num 1",
    L"98. Num 2", L"99. Num 3", L"100. Num 4", L"101. Num 5", L"102. Num 6", L"103. Num 7",
    L"104. Num 8", L"105. Num 9", L"106. Num *", L"107. Num +", L"108. Num Separator",
    L"109. Num -", L"110. Num .", L"111. Num /", L"112. F1", L"113. F2", L"114. F3", L"115. F4",
    L"116. F5", L"117. F6", L"118. F7", L"119. F8", L"120. F9", L"121. F10", L"122. F11",
    L"123. F12", L"124. F13", L"125. F14", L"126. F15", L"127. F16", L"128. F17", L"129. F18",
    L"130. F19", L"131. F20", L"132. F21", L"133. F22", L"134. F23", L"135. F24",
    L"136. ( Key 136 )", L"137. ( Key 137 )", L"138. ( Key 138 )", L"139. ( Key 139 )",
    L"140. ( Key 140 )", L"141. ( Key 141 )", L"142. ( Key 142 )", L"143. ( Key 143 )",
    L"144. Num Lock", L"145. Scroll Lock",
};
// clang-format on

// Numbers without a name carry "( Control n )"; 16..19 and 48..51 are the
// longest texts (36 characters) and must reach the key change dialog whole.
// clang-format off
const wchar_t* const ControllerNameTable[128] = {
    L"0. Bank Select MSB", L"1. Modulation MSB", L"2. Breath Control MSB", L"3. ( Control 3 )",
    L"4. Foot Control MSB", L"5. Portamento Time MSB", L"6. Data Entry MSB",
    L"7. Main Volume MSB", L"8. Balance Control MSB", L"9. ( Control 9 )", L"10. Pan MSB",
    L"11. Expression MSB", L"12. Effect Control 1 MSB", L"13. Effect Control 2 MSB",
    L"14. ( Control 14 )", L"15. ( Control 15 )", L"16. General Purpose Controller 1 MSB",
    L"17. General Purpose Controller 2 MSB", L"18. General Purpose Controller 3 MSB",
    L"19. General Purpose Controller 4 MSB", L"20. ( Control 20 )", L"21. ( Control 21 )",
    L"22. ( Control 22 )", L"23. ( Control 23 )", L"24. ( Control 24 )", L"25. ( Control 25 )",
    L"26. ( Control 26 )", L"27. ( Control 27 )", L"28. ( Control 28 )", L"29. ( Control 29 )",
    L"30. ( Control 30 )", L"31. ( Control 31 )", L"32. Bank Select LSB", L"33. Modulation LSB",
    L"34. Breath Control LSB", L"35. ( Control 35 )", L"36. Foot Control LSB",
    L"37. Portamento Time LSB", L"38. Data Entry LSB", L"39. Main Volume LSB",
    L"40. Balance Control LSB", L"41. ( Control 41 )", L"42. Pan LSB", L"43. Expression LSB",
    L"44. Effect Control 1 LSB", L"45. Effect Control 2 LSB", L"46. ( Control 46 )",
    L"47. ( Control 47 )", L"48. General Purpose Controller 1 LSB",
    L"49. General Purpose Controller 2 LSB", L"50. General Purpose Controller 3 LSB",
    L"51. General Purpose Controller 4 LSB", L"52. ( Control 52 )", L"53. ( Control 53 )",
    L"54. ( Control 54 )", L"55. ( Control 55 )", L"56. ( Control 56 )", L"57. ( Control 57 )",
    L"58. ( Control 58 )", L"59. ( Control 59 )", L"60. ( Control 60 )", L"61. ( Control 61 )",
    L"62. ( Control 62 )", L"63. ( Control 63 )", L"64. Hold 1", L"65. Portamento",
    L"66. Sostenuto", L"67. Soft Pedal", L"68. Legato Foot Switch", L"69. Hold 2",
    L"70. Sound Variation", L"71. Harmonic Content", L"72. Release Time", L"73. Attack Time",
    L"74. Brightness", L"75. Sound Controller 6", L"76. Sound Controller 7",
    L"77. Sound Controller 8", L"78. Sound Controller 9", L"79. Sound Controller 10",
    L"80. General Purpose Controller 5", L"81. General Purpose Controller 6",
    L"82. General Purpose Controller 7", L"83. General Purpose Controller 8",
    L"84. Portamento Control", L"85. ( Control 85 )", L"86. ( Control 86 )",
    L"87. ( Control 87 )", L"88. ( Control 88 )", L"89. ( Control 89 )", L"90. ( Control 90 )",
    L"91. Effect 1 Depth", L"92. Effect 2 Depth", L"93. Effect 3 Depth", L"94. Effect 4 Depth",
    L"95. Effect 5 Depth", L"96. RPN Increment", L"97. RPN Decrement", L"98. NRPN LSB",
    L"99. NRPN MSB", L"100. RPN LSB", L"101. RPN MSB", L"102. ( Control 102 )",
    L"103. ( Control 103 )", L"104. ( Control 104 )", L"105. ( Control 105 )",
    L"106. ( Control 106 )", L"107. ( Control 107 )", L"108. ( Control 108 )",
    L"109. ( Control 109 )", L"110. ( Control 110 )", L"111. ( Control 111 )",
    L"112. ( Control 112 )", L"113. ( Control 113 )", L"114. ( Control 114 )",
    L"115. ( Control 115 )", L"116. ( Control 116 )", L"117. ( Control 117 )",
    L"118. ( Control 118 )", L"119. ( Control 119 )", L"120. All Sound Off",
    L"121. Reset All Controllers", L"122. Local Control", L"123. All Note Off",
    L"124. Omni Off", L"125. Omni On", L"126. Mono", L"127. Poly",
};
// clang-format on

const wchar_t* const MessageTypeNameTable[2] = {L"コントロール チェンジ", L"ノート オン／オフ"};
// Shares its index with MessageTypeNameTable, so the two must keep the same order.
// RefreshMessageList checks that the type is 0 or 1 before it indexes this table.
const wchar_t* const MessageColumnHeaderTable[2] = {L"MIDI コントロール ナンバー", L"MIDI ノート ナンバー"};

// The position is the polarity value. FillKeyNames copies these into PolarityNameTable, and
// FindPolarityPosition turns a cell's text back into that position, so the two texts must stay
// different from each other.
static const wchar_t* const PolarityTexts[2] = {L"＋", L"－"};  // full-width, U+FF0B and U+FF0D

// Indexed by the note number modulo 12, starting at C. No name is longer than two characters,
// which the size of the note name buffer relies on.
static const wchar_t* const PitchClassNames[12] = {
    L"C", L"C#", L"D", L"D#", L"E", L"F", L"F#", L"G", L"G#", L"A", L"A#", L"B",
};

// Builds the text from left to right: number, separator, pitch class, octave. The longest results
// for 0..127 have eight characters, such as "126. F#8" and "10. A#-2", and with the terminator
// they fill NoteNameSize exactly. A longer pitch name or separator would need a larger buffer.
void FormatNoteName(int32_t note, wchar_t* buffer)
{
    // Clears all of the buffer first, so the caller may pass one that was never initialised.
    for (int i = 0; i < NoteNameSize; i++)
        buffer[i] = 0;
    FormatDecimal(buffer, NoteNameSize, note);
    AppendBounded(buffer, NoteNameSize, L". ");
    // Note 60 gives 60 % 12 = 0, which is C; note 127 gives 7, which is G.
    int pitch = note % 12;
    // The remainder takes the sign of the dividend in C++: -1 % 12 is -1, which would index before
    // the table. Adding 12 turns it into 11, which is B.
    if (pitch < 0)  // only numbers outside 0..127 get here
        pitch += 12;
    AppendBounded(buffer, NoteNameSize, PitchClassNames[pitch]);
    // Room for two characters and the terminator, which the lowest octave, "-2", needs.
    wchar_t octave[3] = {};
    // The offset of 2 makes note 60 octave 3 (60 / 12 - 2). Over 0..127 the octaves run from -2 to
    // 8.
    FormatDecimal(octave, 3, note / 12 - 2);
    AppendBounded(buffer, NoteNameSize, octave);
}

bool IsLayoutDependentKey(int32_t code)
{
    // These 11 codes are the ones FillKeyNames passes to its source. All of them lie above the
    // fixed range, so a code added here below 146 would have no effect on the table.
    return (code >= 186 && code <= 192) || (code >= 219 && code <= 222);
}

// The number comes first and is never what gets cut, so two entries stay distinct even if the
// layout gives both keys the same name or none. With an empty name, code 186 becomes "186. ". The
// entry is written before `keyName` is read, so the two must not share a buffer.
void FormatKeyEntry(int32_t code, const wchar_t* keyName, wchar_t* entry)
{
    // Four units hold the three digits of a code up to 255 and the terminator. Digits and
    // separator then take 5 of the entry's 21 units, which leaves 15 for the name beside the
    // terminator.
    FormatDecimal(entry, 4, code);
    AppendBounded(entry, DisplayNameSize, L". ");
    AppendBounded(entry, DisplayNameSize, keyName);
}

// Each code is written at the position equal to itself, which the combo boxes and FindKeyPosition
// depend on. `keyNames` must have 256 entries and `polarityNames` two. No entry ends up empty, so
// an empty list cell matches no name. The tables must be filled before the key change dialog
// copies them into its combo boxes.
void FillKeyNames(wchar_t (*keyNames)[DisplayNameSize], wchar_t (*polarityNames)[DisplayNameSize],
                  LayoutKeyNameSource source)
{
    // The longest fixed text, "21. Ctrl + Caps Lock", has 20 characters and fills an entry exactly
    // with its terminator. A longer one would be cut.
    for (int code = 0; code < FixedKeyNameCount; code++)
        CopyBounded(keyNames[code], DisplayNameSize, FixedKeyNameTable[code]);
    // The fixed texts already contain their numbers; from here on the number is put in front by
    // FormatKeyEntry.
    for (int code = FixedKeyNameCount; code < 256; code++) {
        // Fresh and all zero for each code, because the source may return without writing:
        // SystemKeyName does so for a code without a scan code.
        wchar_t name[DisplayNameSize] = {};
        if (IsLayoutDependentKey(code)) {
            source(code, name, DisplayNameSize);
            name[DisplayNameSize - 1] = 0;  // a source that filled the buffer stays terminated
        } else {
            // The number appears twice in such an entry: code 146 gives the name "( Key 146 )" and
            // then "146. ( Key 146 )", the same pattern as the unnamed codes in the fixed table.
            wchar_t number[4] = {};
            FormatDecimal(number, 4, code);
            CopyBounded(name, DisplayNameSize, L"( Key ");
            AppendBounded(name, DisplayNameSize, number);
            AppendBounded(name, DisplayNameSize, L" )");
        }
        // Both branches meet here, so a name from the layout and a made-up one get their number in
        // the same way.
        FormatKeyEntry(code, name, keyNames[code]);
    }
    // Polarities carry no number in front, unlike the keys; their texts are copied as they are.
    for (int polarity = 0; polarity < 2; polarity++)
        CopyBounded(polarityNames[polarity], DisplayNameSize, PolarityTexts[polarity]);
}
