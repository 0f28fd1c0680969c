// Display names: the key table (fixed texts, placeholders, the layout's
// punctuation names and how a long one is cut), controllers, notes,
// polarities and the message-type texts. The expected texts are built here
// from the naming rules and a list of the named entries, so a slip in the
// program's literal tables shows.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>

#include "ui/display_names.h"

namespace {

struct Named {
    int number;
    const wchar_t* name;  // the text after "n. "
};

std::wstring Numbered(int n, const std::wstring& name)
{
    return std::to_wstring(n) + L". " + name;
}

bool IsIn(int n, std::initializer_list<std::pair<int, int>> ranges)
{
    for (auto [low, high] : ranges) {
        if (n >= low && n <= high)
            return true;
    }
    return false;
}

// ---- keys ----

// clang-format off
const Named NamedKeys[] = {
    {0, L"アサインなし"}, {1, L"Mouse Left"}, {2, L"Mouse Right"}, {3, L"Ctrl + Break"},
    {4, L"Mouse Middle"}, {8, L"Back Space"}, {9, L"Tab"}, {12, L"Clear"}, {13, L"Enter"},
    {16, L"Shift"}, {17, L"Ctrl"}, {18, L"Alt"}, {19, L"Pause"}, {20, L"Caps Lock"},
    {21, L"Ctrl + Caps Lock"}, {25, L"Alt + \u6F22\u5B57"}, {27, L"Esc"},
    {28, L"\u5909\u63DB"}, {29, L"\u7121\u5909\u63DB"}, {32, L"Space"}, {33, L"Page Up"},
    {34, L"Page Down"}, {35, L"End"}, {36, L"Home"}, {37, L"\u2190"}, {38, L"\u2191"},
    {39, L"\u2192"}, {40, L"\u2193"}, {41, L"Select"}, {42, L"Print"}, {43, L"Execute"},
    {44, L"Print Screen"}, {45, L"Insert"}, {46, L"Delete"}, {47, L"Help"},
    {91, L"Left Windows"}, {92, L"Right Windows"}, {93, L"Application"}, {106, L"Num *"},
    {107, L"Num +"}, {108, L"Num Separator"}, {109, L"Num -"}, {110, L"Num ."},
    {111, L"Num /"}, {144, L"Num Lock"}, {145, L"Scroll Lock"},
};
// clang-format on

bool IsKeyPlaceholder(int code)
{
    return IsIn(code, {{5, 7}, {10, 11}, {14, 15}, {22, 24}, {26, 26}, {30, 31}, {58, 64}, {94, 95}, {136, 143}});
}

// The fixed text of codes 0..145, and "( Key n )" for the other codes that
// do not follow the layout.
std::wstring ExpectedKeyText(int code)
{
    for (const Named& named : NamedKeys) {
        if (named.number == code)
            return Numbered(code, named.name);
    }
    if (IsKeyPlaceholder(code) || code >= FixedKeyNameCount)
        return Numbered(code, L"( Key " + std::to_wstring(code) + L" )");
    if (IsIn(code, {{48, 57}}))
        return Numbered(code, std::wstring(1, static_cast<wchar_t>(L'0' + code - 48)));
    if (IsIn(code, {{65, 90}}))
        return Numbered(code, std::wstring(1, static_cast<wchar_t>(L'A' + code - 65)));
    if (IsIn(code, {{96, 105}}))
        return Numbered(code, L"Num " + std::to_wstring(code - 96));
    if (IsIn(code, {{112, 135}}))
        return Numbered(code, L"F" + std::to_wstring(code - 111));
    return L"(no expectation)";
}

// Stand-in for the keyboard layout: what the next FillKeyNames call receives.
const wchar_t* LayoutName = L"";
void FakeLayout(int32_t, wchar_t* name, size_t capacity)
{
    for (size_t i = 0; i < capacity && LayoutName[i] != 0; i++)
        name[i] = LayoutName[i];
}

struct KeyTables {
    wchar_t keys[256][DisplayNameSize];
    wchar_t polarities[2][DisplayNameSize];
};

// Filled with a marker first, so an entry left unwritten or unterminated shows.
KeyTables Fill(const wchar_t* layoutName)
{
    KeyTables tables;
    for (auto& entry : tables.keys)
        std::fill(std::begin(entry), std::end(entry), L'#');
    for (auto& entry : tables.polarities)
        std::fill(std::begin(entry), std::end(entry), L'#');
    LayoutName = layoutName;
    FillKeyNames(tables.keys, tables.polarities, FakeLayout);
    return tables;
}

std::wstring Text(const wchar_t (&entry)[DisplayNameSize])
{
    return std::wstring(entry, std::find(entry, entry + DisplayNameSize, L'\0'));
}

TEST(DisplayNames, TellingKeyEntriesOfTheBuiltTable)
{
    BuildKeyNames();
    // clang-format off
    const Named cases[] = {
        {0, L"0. アサインなし"},        {3, L"3. Ctrl + Break"},
        {21, L"21. Ctrl + Caps Lock"},  {25, L"25. Alt + 漢字"},
        {37, L"37. \u2190"},            {38, L"38. \u2191"},
        {39, L"39. \u2192"},            {40, L"40. \u2193"},
        {146, L"146. ( Key 146 )"},     {160, L"160. ( Key 160 )"},
        {255, L"255. ( Key 255 )"},
    };
    // clang-format on
    for (const Named& c : cases)
        EXPECT_EQ(c.name, Text(KeyNameTable[c.number])) << "code " << c.number;
    EXPECT_EQ(20u, Text(KeyNameTable[21]).size());  // the longest fixed text fills the entry
}

TEST(DisplayNames, EveryKeyEntryFollowsItsRule)
{
    KeyTables tables = Fill(L"X");
    std::set<std::wstring> seen;
    for (int code = 0; code < 256; code++) {
        ASSERT_NE(tables.keys[code] + DisplayNameSize,
                  std::find(tables.keys[code], tables.keys[code] + DisplayNameSize, L'\0'))
            << "entry " << code << " is not terminated";
        std::wstring text = Text(tables.keys[code]);
        EXPECT_EQ(0u, text.find(Numbered(code, L""))) << text;
        EXPECT_LE(text.size(), 20u) << text;
        EXPECT_TRUE(seen.insert(text).second) << "duplicate " << text;
        if (IsLayoutDependentKey(code)) {
            EXPECT_EQ(Numbered(code, L"X"), text);
        } else {
            EXPECT_EQ(ExpectedKeyText(code), text) << "code " << code;
        }
    }
}

TEST(DisplayNames, ElevenCodesFollowTheLayout)
{
    // The eleven punctuation keys, each under the layout in force (Wine's
    // United States layout on the test display, which names a key by the
    // character on its cap): the number, ". " and that name.
    const struct {
        int code;
        const wchar_t* name;
    } capNames[] = {{186, L";"}, {187, L"="}, {188, L","},  {189, L"-"}, {190, L"."}, {191, L"/"},
                    {192, L"`"}, {219, L"["}, {220, L"\\"}, {221, L"]"}, {222, L"'"}};
    std::set<int> layoutCodes, punctuation;
    for (int code = 0; code < 256; code++) {
        if (IsLayoutDependentKey(code))
            layoutCodes.insert(code);
    }
    for (const auto& key : capNames)
        punctuation.insert(key.code);
    EXPECT_EQ(punctuation, layoutCodes) << "the codes that follow the layout";

    BuildKeyNames();
    for (const auto& key : capNames)
        EXPECT_EQ(Numbered(key.code, key.name), Text(KeyNameTable[key.code])) << "code " << key.code;
}

TEST(DisplayNames, LongLayoutNamesAreCutToTheEntryWithoutSplittingAPair)
{
    const wchar_t piano[] = L"\U0001F3B9";  // a surrogate pair
    struct {
        std::wstring layoutName;
        std::wstring entry;  // for code 186
    } const cases[] = {
        {L"", L"186. "},
        {L"ABCDEFGHIJKLMNO", L"186. ABCDEFGHIJKLMNO"},       // exactly fits
        {L"ABCDEFGHIJKLMNOPQRST", L"186. ABCDEFGHIJKLMNO"},  // cut to the room left
        {std::wstring(L"ABCDEFGHIJKLM") + piano, std::wstring(L"186. ABCDEFGHIJKLM") + piano},
        {std::wstring(L"ABCDEFGHIJKLMN") + piano, L"186. ABCDEFGHIJKLMN"},  // pair dropped whole
        {std::wstring(L"ABCDEFGHIJKLMN") + piano + L"Z", L"186. ABCDEFGHIJKLMN"},
    };
    for (const auto& c : cases) {
        KeyTables tables = Fill(c.layoutName.c_str());
        EXPECT_EQ(c.entry, Text(tables.keys[186])) << "name " << c.layoutName.size() << " units";
    }

    // A source that fills its whole buffer, terminator included.
    KeyTables tables = Fill(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(L"222. ABCDEFGHIJKLMNO", Text(tables.keys[222]));

    wchar_t entry[DisplayNameSize];
    FormatKeyEntry(219, L"\u00A5", entry);
    EXPECT_EQ(L"219. \u00A5", Text(entry));
}

TEST(DisplayNames, PolaritiesAreFullWidthSigns)
{
    KeyTables tables = Fill(L"");
    EXPECT_EQ(L"\uFF0B", Text(tables.polarities[0]));
    EXPECT_EQ(L"\uFF0D", Text(tables.polarities[1]));
    BuildKeyNames();
    EXPECT_EQ(L"\uFF0B", Text(PolarityNameTable[0]));
    EXPECT_EQ(L"\uFF0D", Text(PolarityNameTable[1]));
}

// ---- controllers ----

// Controllers 0..19 and 32..51 are the MSB and LSB halves of one name.
// clang-format off
const Named PairedControllers[] = {
    {0, L"Bank Select"}, {1, L"Modulation"}, {2, L"Breath Control"}, {4, L"Foot Control"},
    {5, L"Portamento Time"}, {6, L"Data Entry"}, {7, L"Main Volume"}, {8, L"Balance Control"},
    {10, L"Pan"}, {11, L"Expression"}, {12, L"Effect Control 1"}, {13, L"Effect Control 2"},
    {16, L"General Purpose Controller 1"}, {17, L"General Purpose Controller 2"},
    {18, L"General Purpose Controller 3"}, {19, L"General Purpose Controller 4"},
};
// clang-format on

// clang-format off
const Named SingleControllers[] = {
    {64, L"Hold 1"}, {65, L"Portamento"}, {66, L"Sostenuto"}, {67, L"Soft Pedal"},
    {68, L"Legato Foot Switch"}, {69, L"Hold 2"}, {70, L"Sound Variation"},
    {71, L"Harmonic Content"}, {72, L"Release Time"}, {73, L"Attack Time"},
    {74, L"Brightness"}, {75, L"Sound Controller 6"}, {76, L"Sound Controller 7"},
    {77, L"Sound Controller 8"}, {78, L"Sound Controller 9"}, {79, L"Sound Controller 10"},
    {80, L"General Purpose Controller 5"}, {81, L"General Purpose Controller 6"},
    {82, L"General Purpose Controller 7"}, {83, L"General Purpose Controller 8"},
    {84, L"Portamento Control"}, {91, L"Effect 1 Depth"}, {92, L"Effect 2 Depth"},
    {93, L"Effect 3 Depth"}, {94, L"Effect 4 Depth"}, {95, L"Effect 5 Depth"},
    {96, L"RPN Increment"}, {97, L"RPN Decrement"}, {98, L"NRPN LSB"}, {99, L"NRPN MSB"},
    {100, L"RPN LSB"}, {101, L"RPN MSB"}, {120, L"All Sound Off"},
    {121, L"Reset All Controllers"}, {122, L"Local Control"}, {123, L"All Note Off"},
    {124, L"Omni Off"}, {125, L"Omni On"}, {126, L"Mono"}, {127, L"Poly"},
};
// clang-format on

std::wstring ExpectedControllerText(int n)
{
    for (const Named& named : PairedControllers) {
        if (named.number == n)
            return Numbered(n, std::wstring(named.name) + L" MSB");
        if (named.number + 32 == n)
            return Numbered(n, std::wstring(named.name) + L" LSB");
    }
    for (const Named& named : SingleControllers) {
        if (named.number == n)
            return Numbered(n, named.name);
    }
    return Numbered(n, L"( Control " + std::to_wstring(n) + L" )");
}

TEST(DisplayNames, EveryControllerTextFollowsItsRule)
{
    int placeholders = 0;
    size_t longest = 0;
    std::set<std::wstring> seen;
    for (int n = 0; n < 128; n++) {
        ASSERT_NE(nullptr, ControllerNameTable[n]);
        std::wstring text = ControllerNameTable[n];
        EXPECT_EQ(ExpectedControllerText(n), text);
        EXPECT_EQ(0u, text.find(Numbered(n, L""))) << text;
        EXPECT_TRUE(seen.insert(text).second) << "duplicate " << text;
        placeholders += text.find(L"( Control ") != std::wstring::npos;
        longest = std::max(longest, text.size());
    }
    EXPECT_EQ(56, placeholders);
    EXPECT_EQ(36u, longest);
    for (int n : {16, 17, 18, 19, 48, 49, 50, 51})
        EXPECT_EQ(36u, std::wstring(ControllerNameTable[n]).size()) << n;
    EXPECT_STREQ(L"64. Hold 1", ControllerNameTable[64]);
    EXPECT_STREQ(L"3. ( Control 3 )", ControllerNameTable[3]);
}

// ---- notes ----

TEST(DisplayNames, NoteNames)
{
    const Named cases[] = {
        {0, L"0. C-2"},  {10, L"10. A#-2"},  {11, L"11. B-2"},  {12, L"12. C-1"},
        {60, L"60. C3"}, {126, L"126. F#8"}, {127, L"127. G8"},
    };
    for (const Named& c : cases) {
        wchar_t buffer[NoteNameSize];
        FormatNoteName(c.number, buffer);
        EXPECT_EQ(c.name, std::wstring(buffer)) << "note " << c.number;
    }
}

TEST(DisplayNames, EveryNoteNameFitsItsNineUnits)
{
    std::set<std::wstring> seen;
    for (int n = 0; n < 128; n++) {
        wchar_t buffer[NoteNameSize + 4];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        FormatNoteName(n, buffer);
        for (int i = NoteNameSize; i < NoteNameSize + 4; i++)
            ASSERT_EQ(L'#', buffer[i]) << "note " << n << " wrote past its buffer";
        std::wstring text(buffer, std::find(buffer, buffer + NoteNameSize, L'\0'));
        ASSERT_LT(text.size(), static_cast<size_t>(NoteNameSize)) << "note " << n;
        EXPECT_EQ(0u, text.find(Numbered(n, L""))) << text;
        EXPECT_TRUE(seen.insert(text).second) << "duplicate " << text;
    }
    // Out of range still stays inside the buffer and terminated.
    for (int32_t n : {-1, -13, 1000, 2147483647, -2147483647 - 1}) {
        wchar_t buffer[NoteNameSize + 4];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        FormatNoteName(n, buffer);
        EXPECT_NE(buffer + NoteNameSize, std::find(buffer, buffer + NoteNameSize, L'\0')) << n;
        for (int i = NoteNameSize; i < NoteNameSize + 4; i++)
            EXPECT_EQ(L'#', buffer[i]) << n;
    }
}

// ---- message types ----

TEST(DisplayNames, MessageTypeTexts)
{
    EXPECT_STREQ(L"コントロール チェンジ", MessageTypeNameTable[0]);
    EXPECT_STREQ(L"ノート オン\uFF0Fオフ", MessageTypeNameTable[1]);  // full-width solidus
    EXPECT_STREQ(L"MIDI コントロール ナンバー", MessageColumnHeaderTable[0]);
    EXPECT_STREQ(L"MIDI ノート ナンバー", MessageColumnHeaderTable[1]);
}

}  // namespace
