// The demonstration's mapping, settings text and messages; see demo_script.h.
#include "tests/demo/tool/demo_script.h"

#include <vector>

#include "settings/settings_format.h"
#include "ui/display_names.h"

static const int32_t ShiftKey = 16;
static const int32_t SpaceKey = 32;
static const int32_t EnterKey = 13;
static const int NoteBase = 128;

void DemoMappingTable(MappingEntry table[MessageCount])
{
    ClearMappingTables();
    ApplyFactoryMapping();
    for (int32_t index = 0; index < MessageCount; index++)
        table[index] = ReadMappingEntry(index);
    ClearMappingTables();
    table[NoteBase + DemoSpaceNote] = {SpaceKey, 0};
    table[NoteBase + DemoEnterNote] = {EnterKey, 0};
}

std::string DemoSettingsText(const char* inName, const char* outName, const MappingEntry* table)
{
    std::vector<char> text(SettingsTextCapacity);
    size_t size = WriteSettingsText(inName, outName, table, text.data(), text.size());
    return std::string(text.data(), size);
}

// The key code that types c, 0 when none does; *shifted tells whether Shift
// must be held.
static int32_t KeyOfCharacter(char c, bool* shifted)
{
    *shifted = false;
    if (c >= 'a' && c <= 'z')
        return 'A' + (c - 'a');
    if (c >= 'A' && c <= 'Z') {
        *shifted = true;
        return c;
    }
    if (c >= '0' && c <= '9')
        return c;
    if (c == ' ')
        return SpaceKey;
    if (c == '\n')
        return EnterKey;
    return 0;
}

// The lowest message of [first, first + 128) that presses `key` when on, -1 when none.
static int FindMessage(const MappingEntry* table, int first, int32_t key)
{
    for (int index = first; index < first + 128; index++) {
        if (table[index].key == key && table[index].polarity == 0)
            return index;
    }
    return -1;
}

bool DemoMessagesForPhrase(const std::string& phrase, const MappingEntry* table, std::vector<DemoMessage>* out)
{
    out->clear();
    int pedal = -1;
    bool held = false;
    for (char c : phrase) {
        bool shifted = false;
        int32_t key = KeyOfCharacter(c, &shifted);
        int note = key != 0 ? FindMessage(table, NoteBase, key) : -1;
        if (note < 0)
            return false;
        if (shifted && pedal < 0) {
            pedal = FindMessage(table, 0, ShiftKey);
            if (pedal < 0)
                return false;
        }
        // The pedal stays down across a run of capitals, as a player would hold it.
        if (shifted != held) {
            out->push_back({{0xB0, static_cast<uint8_t>(pedal), static_cast<uint8_t>(shifted ? 127 : 0)}, 0});
            held = shifted;
        }
        uint8_t number = static_cast<uint8_t>(note - NoteBase);
        out->push_back({{0x90, number, 100}, c});
        out->push_back({{0x80, number, 64}, 0});
    }
    if (held)
        out->push_back({{0xB0, static_cast<uint8_t>(pedal), 0}, 0});
    return true;
}

// The note's name as the settings list shows it ("60. C3" gives "C3").
static std::string NoteName(int note)
{
    wchar_t name[NoteNameSize];
    FormatNoteName(note, name);
    std::string text;
    for (const wchar_t* c = name; *c != 0; c++)
        text += static_cast<char>(*c);
    return text.substr(text.find(". ") + 2);
}

// The words of a caption in one language.
struct CaptionWords {
    const char* controller;
    const char* pedalDown;
    const char* pedalUp;
    const char* noteOn;
    const char* noteOff;
    bool noteName;  // the note's name after its number
    const char* typedBefore;
    const char* typedAfter;
};

static std::string Describe(const DemoMessage& message, const CaptionWords& words)
{
    int kind = message.bytes[0] & 0xF0;
    std::string number = std::to_string(message.bytes[1]);
    if (kind == 0xB0) {
        bool down = message.bytes[2] >= 64;
        return words.controller + number + " = " + std::to_string(message.bytes[2]) +
               (down ? words.pedalDown : words.pedalUp);
    }
    std::string text = (kind == 0x90 ? words.noteOn : words.noteOff) + number;
    if (words.noteName)
        text += "（" + NoteName(message.bytes[1]) + "）";
    if (message.typed == 0)
        return text;
    std::string typed = message.typed == ' '    ? "Space"
                        : message.typed == '\n' ? "Enter"
                                                : std::string(1, message.typed);
    return text + words.typedBefore + typed + words.typedAfter;
}

std::string DescribeDemoMessage(const DemoMessage& message)
{
    static const CaptionWords english = {
        "CC ", " (pedal down: Shift held)", " (pedal up: Shift released)", "Note On ", "Note Off ", false, " (", ")"};
    return Describe(message, english);
}

std::string DescribeDemoMessageJa(const DemoMessage& message)
{
    static const CaptionWords japanese = {"コントロール チェンジ ",
                                          "（ペダルを踏む: Shift を押す）",
                                          "（ペダルを離す: Shift を離す）",
                                          "ノート オン ",
                                          "ノート オフ ",
                                          true,
                                          "→ ",
                                          ""};
    return Describe(message, japanese);
}
