// The pure text decisions of the ports module: library results told as winmm
// codes, the status text built from its pieces and cut to its buffer, and
// library names widened for display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "midi/status_text.h"

namespace {

// Compares the results of three functions with fixed expectations, two of them through the helpers
// Build and Widen. Each helper passes a buffer longer than the capacity it states and filled with
// '#', so a write just past the end shows up, and returns the text before the terminator. The
// expected lengths count UTF-16 units and leave one unit of the capacity for the terminator.
TEST(WinRtOpenErrorCode, MapsTheThreeKnownResultsAndAllOthersToError)
{
    EXPECT_EQ(2, WinRtOpenErrorCode(4));
    EXPECT_EQ(11, WinRtOpenErrorCode(6));
    EXPECT_EQ(7, WinRtOpenErrorCode(7));
    // 11 is among them although it is also a result above: an input that already looks like a
    // winmm code is not passed through.
    for (int32_t other : {1, 2, 3, 5, 8, 11, -1, 0x7FFFFFFF})
        EXPECT_EQ(1, WinRtOpenErrorCode(other)) << other;
}

// If no terminator is found, length is npos, which fails the second check as well.
std::wstring Build(const wchar_t* name, const wchar_t* outcome, size_t capacity = 128)
{
    std::wstring buffer(capacity + 4, L'#');
    BuildStatusText(&buffer[0], capacity, name, outcome);
    EXPECT_EQ(L'#', buffer[capacity]) << "written past the buffer";
    size_t length = buffer.find(L'\0');
    EXPECT_LT(length, capacity) << "not terminated inside the buffer";
    return buffer.substr(0, length);
}

TEST(BuildStatusText, JoinsThePiecesWhenTheyFit)
{
    EXPECT_EQ(L"Virel v2.2:MIDI Keyboard:OK", Build(L"MIDI Keyboard", L"OK"));
    // An empty name keeps its colon, giving two in a row; a null name, as in the next line, drops
    // the name and its colon.
    EXPECT_EQ(L"Virel v2.2::OK", Build(L"", L"OK"));
    EXPECT_EQ(L"Virel v2.2:デバイスが接続されていません。\r\n", Build(nullptr, L"デバイスが接続されていません。\r\n"));
    EXPECT_EQ(L"Virel v2.2:Pedal:", Build(L"Pedal", L"")) << "a code without a text adds nothing";
    // 127 usable units less 11 for the prefix, 1 for the colon and 2 for "OK" leave a name of 113.
    std::wstring exact(127 - 11 - 1 - 2, L'n');  // fills the buffer to the last unit
    EXPECT_EQ(L"Virel v2.2:" + exact + L":OK", Build(exact.c_str(), L"OK"));
}

TEST(BuildStatusText, ALongNameGivesWaySoThatTheOutcomeStaysReadable)
{
    std::wstring name(300, L'L');
    std::wstring text = Build(name.c_str(), L"OK");
    // The name gets 113 units here, 112 letters and the ellipsis, which therefore stands just
    // before ":OK".
    EXPECT_EQ(127u, text.size());
    EXPECT_EQ(L":OK", text.substr(text.size() - 3));
    EXPECT_EQ(L'\u2026', text[text.size() - 4]) << "the cut name ends in an ellipsis";

    std::wstring error(100, L'e');
    std::wstring name31(31, L'n');
    text = Build(name31.c_str(), error.c_str());
    EXPECT_EQ(127u, text.size());
    // Prefix, name and colon take 43 units, so the outcome of 100 is cut to the remaining 84,
    // ellipsis included.
    EXPECT_EQ(L"Virel v2.2:" + name31 + L":", text.substr(0, 11 + 31 + 1)) << "a winmm name is never cut";
    EXPECT_EQ(L'\u2026', text.back());

    text = Build(name.c_str(), error.c_str());
    // When both pieces are too long, the name shrinks to 31 units, 30 letters and the ellipsis,
    // and the outcome is cut to fit the rest.
    EXPECT_EQ(L"Virel v2.2:" + std::wstring(30, L'L') + L"\u2026:", text.substr(0, 11 + 31 + 1));
}

TEST(BuildStatusText, NeverSplitsASurrogatePair)
{
    std::wstring pairs;
    for (int i = 0; i < 80; i++)
        pairs += L"\U0001F3B9";  // musical keyboard, two units each
    // Neighbouring sizes such as 20 and 21 move the cut by one unit, so a cut that ignores pairs
    // would land inside one. The 160 units of text exceed each capacity.
    for (size_t capacity : {20u, 21u, 64u, 65u, 128u}) {
        SCOPED_TRACE(capacity);
        for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), pairs.c_str()}) {
            std::wstring text = Build(name, pairs.c_str(), capacity);
            for (size_t i = 0; i < text.size(); i++) {
                bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
                bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
                if (high) {
                    ASSERT_LT(i + 1, text.size());
                    ASSERT_TRUE(text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
                    // Skips the low half just checked, so a low surrogate met at the top of the
                    // loop has no partner.
                    i++;
                } else {
                    ASSERT_FALSE(low) << "lone low surrogate at " << i;
                }
            }
        }
    }
}

TEST(BuildStatusText, TinyBuffersStayTerminated)
{
    // The full text needs 18 units and a terminator, so it fits in none of these sizes.
    for (size_t capacity = 1; capacity < 16; capacity++) {
        SCOPED_TRACE(capacity);
        std::wstring text = Build(L"Name", L"OK", capacity);  // checks the bounds
        size_t prefix = std::min<size_t>(text.size(), 11);
        EXPECT_EQ(std::wstring(L"Virel v2.2:").substr(0, prefix), text.substr(0, prefix));
    }
    // With a capacity of 0 not even a terminator may be written.
    wchar_t untouched = L'#';
    BuildStatusText(&untouched, 0, L"Name", L"OK");
    EXPECT_EQ(L'#', untouched);
}

// Without a terminator the whole buffer, '#' included, is returned and the caller's comparison
// fails.
std::wstring Widen(const char* name, size_t capacity = 32)
{
    std::wstring buffer(capacity + 2, L'#');
    WidenPortName(&buffer[0], capacity, name);
    EXPECT_EQ(L'#', buffer[capacity]);
    return buffer.substr(0, buffer.find(L'\0'));
}

TEST(WidenPortName, WidensByteByByteAndCutsWithAnEllipsis)
{
    EXPECT_EQ(L"", Widen(nullptr));
    EXPECT_EQ(L"", Widen(""));
    EXPECT_EQ(L"Launchpad", Widen("Launchpad"));
    // Each byte becomes the unit of the same value; a sign-extended 0x82 would come out as 0xFF82.
    EXPECT_EQ(std::wstring(L"\x82\xA0\xFF\x80"), Widen("\x82\xA0\xFF\x80")) << "no code page conversion";
    std::string name31(31, 'a');
    EXPECT_EQ(std::wstring(31, L'a'), Widen(name31.c_str()));
    std::string name32(32, 'b');
    // 31 characters and a terminator fill 32 units; one character more leaves 30 and the ellipsis.
    EXPECT_EQ(std::wstring(30, L'b') + L"\u2026", Widen(name32.c_str()));
    std::string name300(300, 'c');
    EXPECT_EQ(std::wstring(30, L'c') + L"\u2026", Widen(name300.c_str()));
    EXPECT_EQ(std::wstring(126, L'c') + L"\u2026", Widen(name300.c_str(), 128));
    EXPECT_EQ(L"", Widen("abc", 1));
}

}  // namespace
