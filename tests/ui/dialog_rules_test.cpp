// The window-free decisions of the dialogs and the key probe: type and row
// arithmetic, the texts a row gets, the preselection by exact text, the key
// scan and the key messages ignored after a probe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ui/dialog_rules.h"
#include "ui/display_names.h"

namespace {

class DialogRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildKeyNames(); }
};

TEST_F(DialogRules, TypeAndRowTruncateTowardZero)
{
    struct Case {
        int32_t message, type, row;
    } cases[] = {{0, 0, 0},     {64, 0, 64}, {127, 0, 127}, {128, 1, 0}, {200, 1, 72},
                 {255, 1, 127}, {-1, 0, -1}, {-128, -1, 0}, {256, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MessageTypeOf(c.message), c.type) << c.message;
        EXPECT_EQ(MessageRowOf(c.message), c.row) << c.message;
    }
    EXPECT_EQ(MessageFromList(10, 1), 138);
    EXPECT_EQ(MessageFromList(-1, 0), -1);
    // A list without selection mark in the note list names controller 127.
    EXPECT_EQ(MessageFromList(-1, 1), 127);
}

TEST_F(DialogRules, CellTextsOfEffectiveEntries)
{
    EXPECT_EQ(KeyCellText(0), KeyNameTable[0]);
    EXPECT_EQ(KeyCellText(255), KeyNameTable[255]);
    EXPECT_EQ(KeyCellText(-1), nullptr);
    EXPECT_EQ(KeyCellText(256), nullptr);
    EXPECT_EQ(KeyCellText(INT32_MIN), nullptr);

    EXPECT_EQ(PolarityCellText(16, 0), PolarityNameTable[0]);
    EXPECT_EQ(PolarityCellText(5, 1), PolarityNameTable[1]);
    EXPECT_EQ(PolarityCellText(0, 1), nullptr) << "key 0 drives nothing and shows no polarity";
    EXPECT_EQ(PolarityCellText(-7, 0), nullptr);
    EXPECT_EQ(PolarityCellText(16, 2), nullptr);
    EXPECT_EQ(PolarityCellText(16, -1), nullptr);
    // A key outside the table still shows a valid polarity, as the list does.
    EXPECT_EQ(PolarityCellText(300, 1), PolarityNameTable[1]);
}

TEST_F(DialogRules, KeyChangeRowWritesWhatOkWouldCommit)
{
    KeyChangeRowUpdate shift = KeyChangeRow(16, 1);
    EXPECT_TRUE(shift.writeKey);
    EXPECT_STREQ(shift.keyText, L"16. Shift");
    EXPECT_TRUE(shift.writePolarity);
    EXPECT_STREQ(shift.polarityText, L"－");

    KeyChangeRowUpdate none = KeyChangeRow(0, 0);
    EXPECT_STREQ(none.keyText, L"0. アサインなし");
    EXPECT_TRUE(none.writePolarity);
    EXPECT_EQ(none.polarityText, nullptr) << "key 0 empties the polarity cell";

    KeyChangeRowUpdate noKey = KeyChangeRow(-1, 1);
    EXPECT_FALSE(noKey.writeKey);
    EXPECT_TRUE(noKey.writePolarity);
    EXPECT_EQ(noKey.polarityText, nullptr);

    KeyChangeRowUpdate noPolarity = KeyChangeRow(65, -1);
    EXPECT_TRUE(noPolarity.writeKey);
    EXPECT_FALSE(noPolarity.writePolarity);
}

TEST_F(DialogRules, PreselectionComparesWholeStringsExactly)
{
    EXPECT_EQ(FindKeyPosition(L"16. Shift"), 16);
    EXPECT_EQ(FindKeyPosition(L"0. アサインなし"), 0);
    EXPECT_EQ(FindKeyPosition(KeyNameTable[255]), 255);
    EXPECT_EQ(FindKeyPosition(L"1. Mouse Left"), 1);
    EXPECT_EQ(FindKeyPosition(L""), -1) << "an empty key cell selects nothing";
    EXPECT_EQ(FindKeyPosition(L"16. Shif"), -1) << "no prefix match";
    EXPECT_EQ(FindKeyPosition(L"16. Shift "), -1) << "no prefix match the other way";
    EXPECT_EQ(FindKeyPosition(L"16. shift"), -1) << "case matters";
    EXPECT_EQ(FindKeyPosition(L"64. Hold 1"), -1) << "a controller name is no key";

    EXPECT_EQ(FindPolarityPosition(L"＋"), 0);
    EXPECT_EQ(FindPolarityPosition(L"－"), 1);
    EXPECT_EQ(FindPolarityPosition(L"+"), -1) << "ASCII signs are not the names";
    EXPECT_EQ(FindPolarityPosition(L"-"), -1);
    EXPECT_EQ(FindPolarityPosition(L""), -1);
}

TEST_F(DialogRules, EveryKeyNameFindsItsOwnPosition)
{
    for (int k = 0; k < KeyCount; ++k) {
        wchar_t cell[37] = {};
        wcsncpy(cell, KeyNameTable[k], 20);
        EXPECT_EQ(FindKeyPosition(cell), k) << k;
    }
}

struct KeyScan {
    uint8_t state[KeyStateSize];
    bool down[KeyStateSize];
};

TEST_F(DialogRules, KeyScanTakesTheLowestNewlyHeldKey)
{
    KeyScan scan = {};
    EXPECT_EQ(FindNewlyHeldKey(scan.state, scan.down), -1);

    // Left Shift sets VK_SHIFT (16) and VK_LSHIFT (160): the lower one wins.
    scan.state[16] = 0x80;
    scan.state[160] = 0x80;
    EXPECT_EQ(FindNewlyHeldKey(scan.state, scan.down), 16);

    // Toggle bit alone (Caps Lock on, not held) is not a held key.
    KeyScan toggled = {};
    toggled.state[20] = 0x01;
    EXPECT_EQ(FindNewlyHeldKey(toggled.state, toggled.down), -1);

    // Mouse button codes count like any other.
    KeyScan mouse = {};
    mouse.state[1] = 0x81;
    EXPECT_EQ(FindNewlyHeldKey(mouse.state, mouse.down), 1);
    // The top code is reached.
    KeyScan top = {};
    top.state[255] = 0x80;
    EXPECT_EQ(FindNewlyHeldKey(top.state, top.down), 255);
}

TEST_F(DialogRules, KeyScanSkipsKeysAlreadyDownAndAttention)
{
    KeyScan scan = {};
    // Alt of Alt+K held since the start.
    scan.state[18] = 0x80;
    scan.state[164] = 0x80;
    MarkKeysDown(scan.state, scan.down);
    EXPECT_TRUE(scan.down[18]);
    EXPECT_TRUE(scan.down[164]);
    EXPECT_FALSE(scan.down[17]);
    EXPECT_EQ(FindNewlyHeldKey(scan.state, scan.down), -1);

    scan.state[246] = 0x80;
    EXPECT_EQ(FindNewlyHeldKey(scan.state, scan.down), -1) << "VK_ATTN alone finds nothing";
    scan.state[250] = 0x80;
    EXPECT_EQ(FindNewlyHeldKey(scan.state, scan.down), 250);
    scan.state[65] = 0x80;
    EXPECT_EQ(FindNewlyHeldKey(scan.state, scan.down), 65);

    // A flag set for a key that is no longer down keeps nothing from being found.
    KeyScan released = {};
    released.down[65] = true;
    released.state[66] = 0x80;
    EXPECT_EQ(FindNewlyHeldKey(released.state, released.down), 66);
}

// The keys held when a probe ends, C and Alt here, are ignored until each is
// released, whichever window their messages go to; other keys and messages
// pass. The key data: bit 30 is the key's state before the message, bit 31
// set for a release, bit 29 for Alt held.
TEST_F(DialogRules, KeysHeldAfterTheProbeAreIgnoredUntilReleased)
{
    const uint32_t First = 1, Repeat = 0x40000000 | 1, Release = 0xC0000000 | 1, WithAlt = 0x20000000;
    bool held[KeyStateSize] = {};
    held['C'] = true;
    held[VK_MENU] = true;
    held[VK_LMENU] = true;
    const struct {
        UINT message;
        WPARAM wParam;
        uint32_t keyData;
        bool ignored;
        bool stillHeld;  // held[wParam] afterwards, when wParam is a key code
        const char* what;
    } steps[] = {
        {WM_SYSKEYDOWN, 'C', Repeat, true, true, "C repeats with no window focused"},
        {WM_KEYDOWN, 'C', Repeat, true, true, "C repeats in a focused control"},
        {WM_SYSKEYDOWN, 'C', Repeat | WithAlt, true, true, "C repeats with Alt"},
        {WM_SYSCHAR, 'C', Repeat, false, true,
         "a character passes, even one of C's code: an ignored key-down makes none"},
        {WM_SYSKEYDOWN, 'O', First, false, false, "O, pressed now, is no held key"},
        {WM_SYSKEYDOWN, 'O', Repeat, false, false, "nor are its repeats"},
        {WM_SYSKEYUP, 'O', Release, false, false, "nor its release"},
        {WM_MOUSEMOVE, 'C', Repeat, false, true, "no key message"},
        {WM_SYSKEYDOWN, VK_MENU, Repeat | WithAlt, true, true, "Alt repeats"},
        {WM_SYSKEYUP, 'C', Release | WithAlt, true, false, "C's release is ignored and ends its holding"},
        {WM_SYSKEYDOWN, 'C', First | WithAlt, false, false, "C pressed again: Alt+C cancels"},
        {WM_SYSKEYDOWN, 'C', Repeat | WithAlt, false, false, "and repeats as usual"},
        {WM_KEYUP, VK_MENU, Release, true, false, "Alt's release is ignored too"},
        {WM_SYSKEYDOWN, VK_MENU, First, false, false, "Alt pressed again"},
        {WM_KEYDOWN, KeyStateSize, Repeat, false, false, "a code beyond the table"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(IgnoresHeldKeyMessage(held, step.message, step.wParam, step.keyData), step.ignored);
        if (step.wParam < static_cast<WPARAM>(KeyStateSize)) {
            EXPECT_EQ(held[step.wParam], step.stillHeld);
        }
    }
    // VK_LMENU comes in no message, so its flag stays; the table has a key held.
    EXPECT_TRUE(AnyKeyHeld(held));
    held[VK_LMENU] = false;
    EXPECT_FALSE(AnyKeyHeld(held));
}

// A held key that was released where the dialog did not see it (in another
// program, say) and is pressed anew passes from that press on.
TEST_F(DialogRules, AHeldKeyPressedAnewIsHeldNoMore)
{
    for (UINT message : {WM_KEYDOWN, WM_SYSKEYDOWN}) {
        bool held[KeyStateSize] = {};
        held['K'] = true;
        EXPECT_FALSE(IgnoresHeldKeyMessage(held, message, 'K', 1)) << message;
        EXPECT_FALSE(held['K']) << message;
        EXPECT_FALSE(IgnoresHeldKeyMessage(held, message, 'K', 0x40000001)) << message;
        EXPECT_FALSE(AnyKeyHeld(held));
    }
    // The top code is in the table.
    bool top[KeyStateSize] = {};
    top[255] = true;
    EXPECT_TRUE(AnyKeyHeld(top));
    EXPECT_TRUE(IgnoresHeldKeyMessage(top, WM_KEYUP, 255, 0xC0000001));
    EXPECT_FALSE(AnyKeyHeld(top));
}

// Only an entry of the table is a row the message probe can show.
TEST_F(DialogRules, OnlyAMessageOfTheTableIsFound)
{
    const struct {
        int32_t learned;
        bool found;
    } cases[] = {{-1, false},  {0, true},    {127, true},        {128, true},       {255, true},
                 {256, false}, {383, false}, {INT32_MIN, false}, {INT32_MAX, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.found, IsLearnedMessage(c.learned)) << c.learned;
}

}  // namespace
