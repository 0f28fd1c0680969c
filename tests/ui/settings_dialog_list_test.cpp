// The settings dialog's list: the row it opens on, the last page, the rows of
// each message type as they reach the screen, and what a row shows of the
// effective entry.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "mapping/message_table.h"
#include "tests/bench/window_watch.h"
#include "tests/ui/ui_fixture.h"
#include "ui/settings_dialog.h"

namespace {

using SettingsDialog = ProgramTest;

struct Opening {
    int32_t selected;
    int type;
    int row;
    const wchar_t* header;
};

TEST_F(SettingsDialog, OpensOnTheSelectedRowAtTheTopOfTheView)
{
    const Opening openings[] = {
        {64, 0, 64, L"MIDI コントロール ナンバー"},
        {200, 1, 72, L"MIDI ノート ナンバー"},
        {0, 0, 0, L"MIDI コントロール ナンバー"},
        {128, 1, 0, L"MIDI ノート ナンバー"},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.selected);
        SelectedMessage = opening.selected;
        int top = -2, selected = -2, focused = -2, mark = -2, typeShown = -2;
        std::wstring header;
        ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
            top = ListTopRow(MessageList);
            selected = ListSelectedRow(MessageList);
            focused = ListFocusedRow(MessageList);
            mark = ListSelectionMark(MessageList);
            typeShown = ComboSelection(MessageTypeCombo);
            header = ListHeader(MessageList, 0);
            EXPECT_EQ(FocusedWindow(), MessageList);
            PressCloseBox(dialog);
        }));
        EXPECT_EQ(typeShown, opening.type);
        EXPECT_EQ(header, opening.header);
        EXPECT_EQ(top, opening.row);
        EXPECT_EQ(selected, opening.row);
        EXPECT_EQ(focused, opening.row);
        EXPECT_EQ(mark, opening.row);
        EXPECT_EQ(SelectedMessage, opening.selected) << "closing keeps the selection for the next opening";
    }
}

TEST_F(SettingsDialog, RowsNearTheEndShowTheLastPage)
{
    for (int32_t selected : {127, 255}) {
        SCOPED_TRACE(selected);
        SelectedMessage = selected;
        int top = -2, visible = 0, chosen = -2;
        ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
            top = ListTopRow(MessageList);
            visible = ListVisibleRows(MessageList);
            chosen = ListSelectedRow(MessageList);
            PressCloseBox(dialog);
        }));
        ASSERT_GT(visible, 0);
        EXPECT_EQ(top, 128 - visible);
        EXPECT_EQ(chosen, 127);
    }
}

TEST_F(SettingsDialog, ChangingTheTypeKeepsTheRow)
{
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        // Down moves the selection from controller 64 to 65.
        PressKey(VK_DOWN);
        ASSERT_TRUE(WaitUntil([] { return ListSelectionMark(MessageList) == 65; }));

        ChooseComboPosition(dialog, MessageTypeCombo, 1);
        Sync(dialog);
        EXPECT_EQ(ListHeader(MessageList, 0), L"MIDI ノート ナンバー");
        EXPECT_EQ(ListColumnWidth(MessageList, 0), 270);
        EXPECT_EQ(ListSelectedRow(MessageList), 65);
        EXPECT_EQ(ListCell(MessageList, 65, 0), L"65. F3");
        EXPECT_EQ(ListCell(MessageList, 65, 1), L"72. H") << "note 65 drives H under the factory mapping";
        EXPECT_EQ(ListCell(MessageList, 65, 2), L"＋");
        EXPECT_EQ(ListCell(MessageList, 0, 1), L"0. アサインなし");
        EXPECT_EQ(ListCell(MessageList, 0, 2), L"");

        // Choosing the type already shown refreshes nothing.
        LVITEMW marker = {};
        marker.iSubItem = 1;
        marker.pszText = const_cast<wchar_t*>(L"marker");
        SendMessageW(MessageList, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&marker));
        ChooseComboPosition(dialog, MessageTypeCombo, 1);
        Sync(dialog);
        EXPECT_EQ(ListCell(MessageList, 0, 1), L"marker");

        ChooseComboPosition(dialog, MessageTypeCombo, 0);
        Sync(dialog);
        EXPECT_EQ(ListHeader(MessageList, 0), L"MIDI コントロール ナンバー");
        EXPECT_EQ(ListCell(MessageList, 65, 0), L"65. Portamento");
        EXPECT_EQ(ListSelectedRow(MessageList), 65);
        PressCloseBox(dialog);
    }));
    EXPECT_EQ(SelectedMessage, 65);
}

// The rows as the screen shows them: the list's client area below its
// header (which repaints by itself), read back from the window's DC.
static std::vector<DWORD> RowPixels(HWND list)
{
    RECT client = {}, header = {};
    GetClientRect(list, &client);
    GetWindowRect(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), &header);
    POINT headerBottom = {header.left, header.bottom};
    ScreenToClient(list, &headerBottom);
    int width = client.right, height = client.bottom - headerBottom.y;
    if (width <= 0 || height <= 0)
        return {};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(list);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, headerBottom.y, SRCCOPY);
    GdiFlush();
    std::vector<DWORD> pixels(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + width * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(list, screen);
    return pixels;
}

// The rows once painting has settled: two reads in a row alike, and more
// than the background.
static std::vector<DWORD> SettledRowPixels(HWND list)
{
    std::vector<DWORD> settled;
    WaitUntil([&] {
        std::vector<DWORD> first = RowPixels(list);
        Sleep(50);
        settled = RowPixels(list);
        return !settled.empty() && settled == first &&
               std::any_of(settled.begin(), settled.end(), [&](DWORD p) { return p != settled[0]; });
    });
    return settled;
}

// The list is filled with its redrawing held off: each filling must still
// reach the screen, and the same rows must look the same again.
TEST_F(SettingsDialog, EachTypesRowsReachTheScreen)
{
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        std::vector<DWORD> controllers = SettledRowPixels(MessageList);
        ASSERT_FALSE(controllers.empty());

        ChooseComboPosition(dialog, MessageTypeCombo, 1);
        Sync(dialog);
        EXPECT_TRUE(WaitUntil([&] { return RowPixels(MessageList) != controllers; }))
            << "the notes' rows never reached the screen";

        ChooseComboPosition(dialog, MessageTypeCombo, 0);
        Sync(dialog);
        EXPECT_TRUE(WaitUntil([&] { return RowPixels(MessageList) == controllers; }))
            << "the controllers' rows came back unlike they first showed";
        PressCloseBox(dialog);
    }));
}

TEST_F(SettingsDialog, ShowsTheEffectiveEntryAndEmptyCellsForBadEntries)
{
    WriteMappingEntry(5, {16, 0});
    SetPendingEdit(5, 5, 1);       // pending over a different committed entry
    WriteMappingEntry(6, {0, 1});  // no assignment keeps its polarity, unshown
    WriteMappingEntry(7, {300, 0});
    WriteMappingEntry(8, {16, 7});
    WriteMappingEntry(9, {-3, 1});
    WriteMappingEntry(10, {65, 1});
    SetPendingEdit(10, 0, 0);  // a pending removal of the assignment
    WriteMappingEntry(11, {INT32_MIN, INT32_MAX});
    SelectedMessage = 0;
    struct Row {
        int row;
        const wchar_t* key;
        const wchar_t* polarity;
    } rows[] = {
        {5, L"5. ( Key 5 )", L"－"},
        {6, L"0. アサインなし", L""},
        {7, L"", L"＋"},
        {8, L"16. Shift", L""},
        {9, L"", L""},
        {10, L"0. アサインなし", L""},
        {11, L"", L""},
        {64, L"16. Shift", L"＋"},
    };
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        for (const Row& row : rows) {
            EXPECT_EQ(ListCell(MessageList, row.row, 1), row.key) << row.row;
            EXPECT_EQ(ListCell(MessageList, row.row, 2), row.polarity) << row.row;
        }
        PressCloseBox(dialog);
    }));
}

}  // namespace
