// The pure decisions of the mapping engine: decoding, the press/release rule,
// the choice of input call, the extended keys and the packing of library
// messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "mapping/decode.h"

namespace {

struct DecodeCase {
    uint32_t packed;
    bool decoded;
    int32_t index;
    int32_t state;
};

const DecodeCase DecodeCases[] = {
    // Note Off: an off whatever the velocity.
    {0x004080, true, 128 + 0x40, 0},
    {0x7F4080, true, 128 + 0x40, 0},
    {0x7F7F8F, true, 255, 0},
    // Note On: velocity 0 is an off.
    {0x004090, true, 128 + 0x40, 0},
    {0x014090, true, 128 + 0x40, 1},
    {0x7F009F, true, 128, 1},
    // Control Change: 63 off, 64 on.
    {0x3F40B0, true, 64, 0},
    {0x4040B0, true, 64, 1},
    {0x0000B0, true, 0, 0},
    {0x7F7FBF, true, 127, 1},
    {0x4007BF, true, 7, 1},
    // Bits 24..31 are not part of the message.
    {0xFF4040B0, true, 64, 1},
    {0xFF004090, true, 128 + 0x40, 0},
    // Every other kind is ignored.
    {0x7F40A0, false, 0, 0},
    {0x7F40AF, false, 0, 0},
    {0x0040C0, false, 0, 0},
    {0x0040CF, false, 0, 0},
    {0x0040D0, false, 0, 0},
    {0x7F40E0, false, 0, 0},
    {0x7F40EF, false, 0, 0},
    {0x0000F0, false, 0, 0},
    {0x0000F8, false, 0, 0},
    {0x0000FF, false, 0, 0},
    {0x404000, false, 0, 0},  // a running-status data byte alone
};

TEST(DecodeShortMessage, DecodesTheThreeKindsOnEveryChannelAndIgnoresTheRest)
{
    for (const DecodeCase& c : DecodeCases) {
        DecodedMessage out = {-7, -7};
        bool decoded = DecodeShortMessage(c.packed, &out);
        EXPECT_EQ(decoded, c.decoded) << std::hex << c.packed;
        if (c.decoded) {
            EXPECT_EQ(out.index, c.index) << std::hex << c.packed;
            EXPECT_EQ(out.state, c.state) << std::hex << c.packed;
        } else {
            EXPECT_EQ(out.index, -7) << "left untouched: " << std::hex << c.packed;
            EXPECT_EQ(out.state, -7) << "left untouched: " << std::hex << c.packed;
        }
    }
}

// Every Note Off, Note On and Control Change on every channel with every pair
// of data bytes: controller c drives entry c and note n entry 128 + n whatever
// the channel; a controller is on from 64, a Note On from velocity 1, a Note
// Off never.
TEST(DecodeShortMessage, EveryControllerAndNoteOnEveryChannelNamesItsOwnEntry)
{
    for (uint32_t kind : {0x80u, 0x90u, 0xB0u}) {
        for (uint32_t channel = 0; channel < 16; channel++) {
            for (uint32_t data = 0; data < 128; data++) {
                for (uint32_t value = 0; value < 128; value++) {
                    uint32_t packed = kind | channel | data << 8 | value << 16;
                    int32_t index = (kind == 0xB0 ? 0 : 128) + static_cast<int32_t>(data);
                    int32_t state = kind == 0xB0 ? value >= 64 : kind == 0x90 ? value > 0 : 0;
                    DecodedMessage out = {-7, -7};
                    EXPECT_TRUE(DecodeShortMessage(packed, &out)) << std::hex << packed;
                    EXPECT_EQ(out.index, index) << std::hex << packed;
                    EXPECT_EQ(out.state, state) << std::hex << packed;
                    if (testing::Test::HasFailure()) {
                        return;  // the first message that fails is enough to read
                    }
                }
            }
        }
    }
}

TEST(IsPress, FollowsThePolarity)
{
    struct Case {
        int32_t state;
        int32_t polarity;
        bool press;
    };
    const Case cases[] = {
        {1, 0, true},
        {0, 0, false},
        {1, 1, false},
        {0, 1, true},
        // Only 1 is on.
        {2, 0, false},
        {-1, 0, false},
        {2, 1, true},
        {-1, 1, true},
        // A polarity outside 0..1 matches neither state: always a press.
        {1, 2, true},
        {0, 2, true},
        {1, -1, true},
        {0, -1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPress(c.state, c.polarity), c.press) << c.state << " " << c.polarity;
    }
}

TEST(ChooseInputEvent, KeyZeroMouseButtonsAndKeyboard)
{
    struct Case {
        int32_t key;
        bool press;
        InputEventKind kind;
        uint32_t mouseFlags;
        uint8_t virtualKey;
        uint32_t keyboardFlags;
    };
    const Case cases[] = {
        {0, true, NoInput, 0, 0, 0},
        {0, false, NoInput, 0, 0, 0},
        {1, true, MouseInput, 0x0002, 0, 0},
        {1, false, MouseInput, 0x0004, 0, 0},
        {2, true, MouseInput, 0x0008, 0, 0},
        {2, false, MouseInput, 0x0010, 0, 0},
        {4, true, MouseInput, 0x0020, 0, 0},
        {4, false, MouseInput, 0x0040, 0, 0},
        // 3 is VK_CANCEL (Break), a key like any other, and an extended one.
        {3, true, KeyboardInput, 0, 3, 0x0001},
        {3, false, KeyboardInput, 0, 3, 0x0003},
        {5, true, KeyboardInput, 0, 5, 0x0000},
        {16, true, KeyboardInput, 0, 16, 0x0000},
        {16, false, KeyboardInput, 0, 16, 0x0002},
        {255, false, KeyboardInput, 0, 255, 0x0002},
        // Outside 0..255 only the low 8 bits name the key, and so decide the flag.
        {0x141, true, KeyboardInput, 0, 0x41, 0x0000},
        {256, true, KeyboardInput, 0, 0, 0x0000},
        {257, true, KeyboardInput, 0, 1, 0x0000},
        {-1, true, KeyboardInput, 0, 0xFF, 0x0000},
        {-255, false, KeyboardInput, 0, 0x01, 0x0002},
        {0x100 + VK_NEXT, true, KeyboardInput, 0, VK_NEXT, 0x0001},
        {-0x100 + VK_LEFT, false, KeyboardInput, 0, VK_LEFT, 0x0003},
        {0x100 + 'C', false, KeyboardInput, 0, 'C', 0x0002},
    };
    for (const Case& c : cases) {
        InputEvent event = ChooseInputEvent(c.key, c.press);
        EXPECT_EQ(event.kind, c.kind) << c.key << " " << c.press;
        if (c.kind == MouseInput) {
            EXPECT_EQ(event.mouseFlags, c.mouseFlags) << c.key << " " << c.press;
        }
        if (c.kind == KeyboardInput) {
            EXPECT_EQ(event.virtualKey, c.virtualKey) << c.key << " " << c.press;
            EXPECT_EQ(event.keyboardFlags, c.keyboardFlags) << c.key << " " << c.press;
        }
    }
}

// The extended keys as Microsoft lists them: "Keyboard Input Overview"
// (Extended-Key Flag) names right Alt and Ctrl, Insert, Delete, Home, End,
// Page Up, Page Down and the arrows, Num Lock, Break, Print Screen, and the
// keypad's / and Enter (which has no code of its own: VK_RETURN is the main
// Enter); the "USB HID to PS/2 Scan Code Translation Table" gives the
// Windows keys, Applications, System Sleep and the browser, volume, media
// and launch keys scan codes that start with E0. Written out key by key with
// the system's names, not as ranges, so that they check the program's own
// list of numbers.
// clang-format off
const int DocumentedExtendedKeys[] = {
    // Keyboard Input Overview
    VK_RMENU, VK_RCONTROL,
    VK_INSERT, VK_DELETE, VK_HOME, VK_END, VK_PRIOR, VK_NEXT,
    VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN,
    VK_NUMLOCK, VK_CANCEL, VK_SNAPSHOT, VK_DIVIDE,
    // the scan code translation table
    VK_LWIN, VK_RWIN, VK_APPS, VK_SLEEP,
    VK_BROWSER_BACK, VK_BROWSER_FORWARD, VK_BROWSER_REFRESH, VK_BROWSER_STOP,
    VK_BROWSER_SEARCH, VK_BROWSER_FAVORITES, VK_BROWSER_HOME,
    VK_VOLUME_MUTE, VK_VOLUME_DOWN, VK_VOLUME_UP,
    VK_MEDIA_NEXT_TRACK, VK_MEDIA_PREV_TRACK, VK_MEDIA_STOP, VK_MEDIA_PLAY_PAUSE,
    VK_LAUNCH_MAIL, VK_LAUNCH_MEDIA_SELECT, VK_LAUNCH_APP1, VK_LAUNCH_APP2,
};
// clang-format on

bool Documented(int code)
{
    for (int key : DocumentedExtendedKeys) {
        if (key == code) {
            return true;
        }
    }
    return false;
}

TEST(IsExtendedKey, HoldsExactlyTheDocumentedKeys)
{
    for (int code = 0; code < 256; code++) {
        EXPECT_EQ(IsExtendedKey(static_cast<uint8_t>(code)), Documented(code)) << "key 0x" << std::hex << code;
    }
    // The generic and left-hand modifiers and the keypad's other keys are not extended.
    for (int code : std::initializer_list<int>{VK_SHIFT, VK_CONTROL, VK_MENU, VK_LSHIFT, VK_RSHIFT, VK_LCONTROL,
                                               VK_LMENU, VK_RETURN, VK_PAUSE, VK_NUMPAD0, VK_MULTIPLY, VK_ADD,
                                               VK_SUBTRACT, VK_DECIMAL, VK_CLEAR, 'C', '5', VK_F1}) {
        EXPECT_FALSE(IsExtendedKey(static_cast<uint8_t>(code))) << "key 0x" << std::hex << code;
    }
}

TEST(ChooseInputEvent, EveryKeyCodeCarriesTheExtendedFlagExactlyWhenDocumented)
{
    for (int code = 0; code < 256; code++) {
        if (code == 0 || code == 1 || code == 2 || code == 4) {
            continue;  // nothing, and the mouse buttons
        }
        uint32_t extended = Documented(code) ? 0x0001 : 0x0000;
        InputEvent press = ChooseInputEvent(code, true);
        InputEvent release = ChooseInputEvent(code, false);
        EXPECT_EQ(press.kind, KeyboardInput) << code;
        EXPECT_EQ(release.kind, KeyboardInput) << code;
        EXPECT_EQ(press.keyboardFlags, extended) << "key 0x" << std::hex << code;
        EXPECT_EQ(release.keyboardFlags, extended | 0x0002) << "key 0x" << std::hex << code;
    }
}

TEST(PackShortMessage, PacksAsWinmmDoes)
{
    const uint8_t controlChange[] = {0xB2, 0x40, 0x7F};
    EXPECT_EQ(PackShortMessage(controlChange), 0x7F40B2u);
    const uint8_t high[] = {0xFF, 0xFE, 0xFD};
    EXPECT_EQ(PackShortMessage(high), 0xFDFEFFu);
}

struct LibraryMessageCase {
    std::vector<uint8_t> bytes;
    bool decodable;
};

TEST(IsDecodableLibraryMessage, TakesThreeBytesWithBothDataBytesBelow0x80)
{
    const LibraryMessageCase cases[] = {
        {{0xB0, 64, 127}, true},
        {{0x9F, 0, 0}, true},
        {{0xE0, 0x7F, 0x7F}, true},  // decoded, then ignored by its kind
        {{0x40, 0x40, 0x40}, true},  // running status: decoded, then ignored
        {{0xB0, 0x80, 127}, false},  // would drive note 0's entry
        {{0xB0, 0xC0, 0}, false},
        {{0x90, 0x80, 100}, false},  // would name index 256
        {{0x80, 0xFF, 0x40}, false},
        {{0xB0, 64, 0x80}, false},
        {{0x90, 60, 0xFF}, false},
        {{0xFF, 0xFF, 0xFF}, false},
        {{0xC0, 5}, false},
        {{0x90, 60, 100, 0}, false},
        {{0xF8}, false},
    };
    for (const LibraryMessageCase& c : cases) {
        EXPECT_EQ(IsDecodableLibraryMessage(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.decodable)
            << testing::PrintToString(c.bytes);
    }
}

// winmm's packed messages follow the library's rule: a data byte of 0x80 or
// more is no MIDI data. Bits 24..31 are not part of the message.
TEST(IsDecodableShortMessage, TakesBothDataBytesBelow0x80)
{
    const struct {
        uint32_t packed;
        bool decodable;
    } cases[] = {
        {0x7F40B0, true},   {0x000090, true},  {0x7F7F8F, true},
        {0xFF7F7F90, true}, {0x7FC0B0, false},  // CC 0xC0 would drive note 64's entry
        {0x648090, false},                      // note 0x80 would name entry 256
        {0x80407B, false},  {0xFFFF80, false}, {0x0080C0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.decodable, IsDecodableShortMessage(c.packed)) << std::hex << c.packed;
}

}  // namespace
