// The factory mapping as a user meets it on a first start: the sustain pedal
// (Control Change 64) holds Shift, notes 48 to 57 type the digits and notes
// 58 to 83 the letters A to Z. Written out entry by entry, so that a test
// holding the program to it shares no arithmetic with the program.
#pragma once

#include <cstdint>
#include <string>

struct FactoryMappingEntry {
    int32_t messageIndex;  // 0..127 Control Change, 128 + note for notes
    int32_t key;           // virtual key; the polarity of every entry is 0
};

constexpr FactoryMappingEntry FactoryMappingEntries[] = {
    {64, 0x10},  // Control Change 64 (the sustain pedal): Shift
    {176, '0'},  // note 48
    {177, '1'},  // note 49
    {178, '2'},  // note 50
    {179, '3'},  // note 51
    {180, '4'},  // note 52
    {181, '5'},  // note 53
    {182, '6'},  // note 54
    {183, '7'},  // note 55
    {184, '8'},  // note 56
    {185, '9'},  // note 57
    {186, 'A'},  // note 58
    {187, 'B'},  // note 59
    {188, 'C'},  // note 60
    {189, 'D'},  // note 61
    {190, 'E'},  // note 62
    {191, 'F'},  // note 63
    {192, 'G'},  // note 64
    {193, 'H'},  // note 65
    {194, 'I'},  // note 66
    {195, 'J'},  // note 67
    {196, 'K'},  // note 68
    {197, 'L'},  // note 69
    {198, 'M'},  // note 70
    {199, 'N'},  // note 71
    {200, 'O'},  // note 72
    {201, 'P'},  // note 73
    {202, 'Q'},  // note 74
    {203, 'R'},  // note 75
    {204, 'S'},  // note 76
    {205, 'T'},  // note 77
    {206, 'U'},  // note 78
    {207, 'V'},  // note 79
    {208, 'W'},  // note 80
    {209, 'X'},  // note 81
    {210, 'Y'},  // note 82
    {211, 'Z'},  // note 83
};

static_assert(sizeof FactoryMappingEntries / sizeof FactoryMappingEntries[0] == 37, "1 + 10 digits + 26 letters");

// The key of an entry under the factory mapping, 0 for the entries it leaves empty.
inline int32_t FactoryKey(int32_t messageIndex)
{
    for (const FactoryMappingEntry& entry : FactoryMappingEntries) {
        if (entry.messageIndex == messageIndex)
            return entry.key;
    }
    return 0;
}

// The entry lines of Virel.dat under the factory mapping: each entry as a
// line feed, its index, a line feed, the polarity 0, a line feed, its key.
inline std::string FactoryMappingFileLines()
{
    std::string lines;
    for (const FactoryMappingEntry& entry : FactoryMappingEntries) {
        lines += '\n';
        lines += std::to_string(entry.messageIndex);
        lines += "\n0\n";
        lines += std::to_string(entry.key);
    }
    return lines;
}
