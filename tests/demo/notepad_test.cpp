// Reading Notepad's text back, as the demonstration does at its end: the
// whole text of Wine's Notepad, another process, Japanese and other
// non-ASCII characters and line ends included, and texts longer than any
// small fixed buffer.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/bench/notepad.h"
#include "tests/bench/virel_process.h"

namespace {

std::wstring LongText()
{
    std::wstring text;
    for (int line = 0; line < 200; line++)
        text += L"行 " + std::to_wstring(line) + L": デモ キーボード Hello Virel 2026\r\n";
    return text;
}

// The texts by index, so that a failure names the case, not all of the long text.
std::wstring TextOfCase(int index)
{
    switch (index) {
    case 0:
        return L"Hello Virel 2026";
    case 1:
        return L"デモ キーボード\r\n「設定」 — ü ß € 𝄞";
    case 2:
        return L"";
    default:
        return LongText();
    }
}

class NotepadReadBackTest : public ::testing::TestWithParam<int> {};

TEST_P(NotepadReadBackTest, ReadsWhatNotepadHolds)
{
    std::wstring folder = MakeTempFolder(L"virel-notepad");
    ASSERT_FALSE(folder.empty());
    std::wstring file = JoinPath(folder, L"text.txt");
    // UTF-8 with a byte order mark, which Notepad reads as such.
    std::wstring expected = TextOfCase(GetParam());
    ASSERT_TRUE(WriteFileBytes(file, "\xef\xbb\xbf" + Utf8Of(expected)));
    VirelProcess notepad;
    HWND window = nullptr;
    bool started = StartNotepad(file, &notepad, &window);
    std::wstring text;
    bool read = started && ReadNotepadText(window, &text);
    EndProcess(&notepad);
    RemoveFolderTree(folder);
    ASSERT_TRUE(started);
    ASSERT_TRUE(read);
    EXPECT_TRUE(expected == text) << "read " << text.size() << " of " << expected.size()
                                  << " characters: " << Utf8Of(text.substr(0, 200));
}

INSTANTIATE_TEST_SUITE_P(Texts, NotepadReadBackTest, ::testing::Range(0, 4));

TEST(NotepadReadBack, AWindowWithoutAnEditControlReadsAsFailure)
{
    HWND window =
        CreateWindowExW(0, L"Static", L"not Notepad", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    std::wstring text = L"left over";
    EXPECT_FALSE(ReadNotepadText(window, &text));
    EXPECT_EQ(L"", text);
    DestroyWindow(window);
}

}  // namespace
