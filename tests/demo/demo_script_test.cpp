// The demonstration's script: the messages it plays type the phrase when the
// program's own decoder runs them through the demo mapping, the pedal is
// down exactly around capitals, characters without a key are refused, and
// the Virel.dat it writes gives Virel that mapping and the simulated devices
// (read by the program's LoadSettings against the winmm simulator); the
// animation's captions name each message in English and in Japanese, the
// Japanese ones with the note's name as the settings list gives it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "mapping/decode.h"
#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "settings/settings_file.h"
#include "settings/settings_format.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/demo/tool/demo_script.h"

namespace {

const int ShiftKey = 16;

// The character a US keyboard gives for a key, '?' for none.
char CharacterOfKey(int key, bool shift)
{
    if (key >= 'A' && key <= 'Z')
        return static_cast<char>(shift ? key : key - 'A' + 'a');
    if (key >= '0' && key <= '9')
        return shift ? '?' : static_cast<char>(key);
    if (key == 32)
        return ' ';
    if (key == 13)
        return '\n';
    return '?';
}

struct Typing {
    std::string text;
    std::vector<int> keysLeftDown;
};

// What a keyboard driven by these messages through `table` types, with the
// program's decoding, press rule and choice of input event.
Typing TypeThrough(const std::vector<DemoMessage>& messages, const MappingEntry* table)
{
    bool down[256] = {};
    Typing typing;
    for (const DemoMessage& message : messages) {
        DecodedMessage decoded = {};
        if (!DecodeShortMessage(PackShortMessage(message.bytes), &decoded))
            continue;
        MappingEntry entry = table[decoded.index];
        InputEvent event = ChooseInputEvent(entry.key, IsPress(decoded.state, entry.polarity));
        if (event.kind != KeyboardInput)
            continue;
        bool up = (event.keyboardFlags & KeyUpFlag) != 0;
        if (!up && !down[event.virtualKey] && event.virtualKey != ShiftKey)
            typing.text += CharacterOfKey(event.virtualKey, down[ShiftKey]);
        down[event.virtualKey] = !up;
    }
    for (int key = 0; key < 256; key++) {
        if (down[key])
            typing.keysLeftDown.push_back(key);
    }
    return typing;
}

size_t PedalMessages(const std::vector<DemoMessage>& messages)
{
    size_t count = 0;
    for (const DemoMessage& message : messages)
        count += (message.bytes[0] & 0xF0) == 0xB0 ? 1 : 0;
    return count;
}

struct PhraseCase {
    const char* phrase;
    size_t pedalMessages;  // down and up around each run of capitals
};

class DemoPhraseTest : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(DemoPhraseTest, TypesThePhraseAndReleasesEveryKey)
{
    MappingEntry table[MessageCount];
    DemoMappingTable(table);
    std::vector<DemoMessage> messages;
    ASSERT_TRUE(DemoMessagesForPhrase(GetParam().phrase, table, &messages));
    Typing typing = TypeThrough(messages, table);
    EXPECT_EQ(GetParam().phrase, typing.text);
    EXPECT_TRUE(typing.keysLeftDown.empty()) << "first key left down: " << typing.keysLeftDown[0];
    EXPECT_EQ(GetParam().pedalMessages, PedalMessages(messages));
    std::string typedMarks;
    for (const DemoMessage& message : messages) {
        if (message.typed != 0)
            typedMarks += message.typed;
    }
    EXPECT_EQ(GetParam().phrase, typedMarks);
}

INSTANTIATE_TEST_SUITE_P(Phrases, DemoPhraseTest,
                         ::testing::Values(PhraseCase{DemoPhrase, 4}, PhraseCase{"", 0}, PhraseCase{"a", 0},
                                           PhraseCase{"Q", 2}, PhraseCase{"ABC def", 2}, PhraseCase{"ZZ zz\nAz 09", 4},
                                           PhraseCase{"xY", 2}));

TEST(DemoScript, RefusesCharactersWithoutAKey)
{
    MappingEntry table[MessageCount];
    DemoMappingTable(table);
    std::vector<DemoMessage> messages;
    for (const char* phrase : {"Hello, Virel", "!", "\t", "caf\xc3\xa9", "a-b"})
        EXPECT_FALSE(DemoMessagesForPhrase(phrase, table, &messages)) << phrase;
}

TEST(DemoScript, CapitalsNeedAControllerForShift)
{
    MappingEntry table[MessageCount];
    DemoMappingTable(table);
    table[64] = {0, 0};
    std::vector<DemoMessage> messages;
    EXPECT_FALSE(DemoMessagesForPhrase("Hello", table, &messages));
    EXPECT_TRUE(DemoMessagesForPhrase("hello", table, &messages));
}

TEST(DemoScript, TheDeviceNamesAreTheJapaneseNamesInCodePage932)
{
    wchar_t wide[64] = {};
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, DemoInputName, -1, wide, 64);
    EXPECT_STREQ(L"デモ キーボード", wide);
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, DemoOutputName, -1, wide, 64);
    EXPECT_STREQ(L"デモ 音源", wide);
    // winmm's A functions give at most 31 bytes of a name.
    EXPECT_LE(strlen(DemoInputName), 31u);
    EXPECT_LE(strlen(DemoOutputName), 31u);
}

TEST(DemoScript, TheMappingIsTheFactoryMappingWithSpaceAndEnter)
{
    MappingEntry table[MessageCount];
    DemoMappingTable(table);
    ClearMappingTables();
    ApplyFactoryMapping();
    for (int index = 0; index < MessageCount; index++) {
        MappingEntry factory = ReadMappingEntry(index);
        if (index == 128 + DemoSpaceNote) {
            EXPECT_EQ(0, factory.key);
            EXPECT_EQ(32, table[index].key);
        } else if (index == 128 + DemoEnterNote) {
            EXPECT_EQ(0, factory.key);
            EXPECT_EQ(13, table[index].key);
        } else {
            EXPECT_EQ(factory.key, table[index].key) << index;
        }
        EXPECT_EQ(0, table[index].polarity) << index;
    }
    ClearMappingTables();
}

int32_t FindInLists(void* context, int32_t list, const char* name)
{
    const std::vector<std::string>* lists = static_cast<const std::vector<std::string>*>(context);
    const std::vector<std::string>& names = lists[list];
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i] == name)
            return static_cast<int32_t>(i);
    }
    return 0;
}

TEST(DemoScript, TheSettingsTextReadsBackAsTheDevicesAndTheMapping)
{
    MappingEntry table[MessageCount];
    DemoMappingTable(table);
    std::string text = DemoSettingsText(DemoInputName, DemoOutputName, table);
    std::vector<std::string> lists[2] = {{"Other keyboard", DemoInputName}, {"Other synth", "x", DemoOutputName}};
    SettingsContent content = {};
    ReadSettingsText(reinterpret_cast<const unsigned char*>(text.data()), text.size(), FindInLists, lists, &content);
    EXPECT_EQ(1, content.inDeviceIndex);
    EXPECT_EQ(2, content.outDeviceIndex);
    for (int index = 0; index < MessageCount; index++) {
        EXPECT_EQ(table[index].key, content.table[index].key) << index;
        EXPECT_EQ(table[index].polarity, content.table[index].polarity) << index;
    }
}

// The names must be the very bytes the winmm simulator reports, or Virel
// would fall back to the first device.
TEST(DemoScript, VirelsLoadSettingsFindsTheSimulatedDevices)
{
    ASSERT_TRUE(SimStartSession());
    SimSetInputs(SimWinmm, {"Other keyboard", DemoInputName});
    SimSetOutputs(SimWinmm, {"Other synth", DemoOutputName});
    MappingEntry table[MessageCount];
    DemoMappingTable(table);
    CurrentTempFolder folder;
    ASSERT_TRUE(EnterTempFolder(&folder, L"virel-demo-dat"));
    bool written = WriteFileBytes(L"Virel.dat", DemoSettingsText(DemoInputName, DemoOutputName, table));
    ClearMappingTables();
    LoadSettings();
    LeaveTempFolder(&folder);
    ASSERT_TRUE(written);
    EXPECT_EQ(1, InDeviceIndex);
    EXPECT_EQ(1, OutDeviceIndex);
    EXPECT_EQ(32, ReadMappingEntry(128 + DemoSpaceNote).key);
    EXPECT_EQ(13, ReadMappingEntry(128 + DemoEnterNote).key);
    EXPECT_EQ(16, ReadMappingEntry(64).key);
    ClearMappingTables();
}

}  // namespace

TEST(DemoScript, CaptionsNameTheMessageInBothLanguages)
{
    struct Case {
        DemoMessage message;
        const char* english;
        const char* japanese;
    };
    const Case cases[] = {
        {{{0xB0, 64, 127}, 0},
         "CC 64 = 127 (pedal down: Shift held)",
         "コントロール チェンジ 64 = 127（ペダルを踏む: Shift を押す）"},
        {{{0xB0, 64, 0}, 0},
         "CC 64 = 0 (pedal up: Shift released)",
         "コントロール チェンジ 64 = 0（ペダルを離す: Shift を離す）"},
        {{{0x90, 65, 100}, 'H'}, "Note On 65 (H)", "ノート オン 65（F3）→ H"},
        {{{0x90, 60, 100}, 'c'}, "Note On 60 (c)", "ノート オン 60（C3）→ c"},
        {{{0x90, 84, 100}, ' '}, "Note On 84 (Space)", "ノート オン 84（C5）→ Space"},
        {{{0x90, 85, 100}, '\n'}, "Note On 85 (Enter)", "ノート オン 85（C#5）→ Enter"},
        {{{0x80, 48, 64}, 0}, "Note Off 48", "ノート オフ 48（C2）"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeDemoMessage(c.message), c.english);
        EXPECT_EQ(DescribeDemoMessageJa(c.message), c.japanese);
    }
}
