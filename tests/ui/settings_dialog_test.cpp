// The settings dialog as a user meets it: what it shows when it opens, the
// list for each message type, the device choices and how each ending treats
// the edits and the devices.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "tests/bench/child_report.h"
#include "tests/bench/input_state.h"
#include "tests/bench/window_watch.h"
#include "tests/ui/ui_fixture.h"
#include "ui/display_names.h"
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

struct ControlLayout {
    const wchar_t* className;
    const wchar_t* text;  // null: not compared (the combo boxes, the list)
    DWORD style;
    int x, y, width, height;  // height: for combo boxes the drop-down list's
    int id;
};

void ExpectControls(HWND dialog, const std::vector<ControlLayout>& layouts)
{
    std::vector<HWND> children = ChildrenOf(dialog);
    ASSERT_EQ(children.size(), layouts.size());
    for (size_t i = 0; i < layouts.size(); ++i) {
        const ControlLayout& layout = layouts[i];
        HWND child = children[i];
        SCOPED_TRACE(testing::Message() << "control " << i + 1);
        EXPECT_EQ(ClassOf(child), layout.className);
        if (layout.text != nullptr) {
            EXPECT_EQ(TextOf(child), layout.text);
        }
        // Disabled state and the scroll bars the list adds for itself are not part of the creation style.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & ~(WS_DISABLED | WS_VSCROLL | WS_HSCROLL),
                  layout.style);
        EXPECT_EQ(GetDlgCtrlID(child), layout.id);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), NormalFont);
        RECT rect = ClientRectOf(child, dialog);
        EXPECT_EQ(rect.left, layout.x);
        EXPECT_EQ(rect.top, layout.y);
        EXPECT_EQ(rect.right - rect.left, layout.width);
        if (layout.className != std::wstring(L"ComboBoxEx32")) {
            EXPECT_EQ(rect.bottom - rect.top, layout.height);
        }
    }
}

TEST_F(SettingsDialog, BuildsEveryControlInTabOrder)
{
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        EXPECT_EQ(TextOf(dialog), SettingsCaption);
        RECT window = {}, desktop = {};
        GetWindowRect(dialog, &window);
        GetWindowRect(GetDesktopWindow(), &desktop);
        EXPECT_EQ(window.right - window.left, 604);
        EXPECT_EQ(window.bottom - window.top, 377);
        EXPECT_EQ(window.left, (desktop.right - 604) / 2);
        EXPECT_EQ(window.top, (desktop.bottom - 377) / 2);
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0)), AppIcon);

        // The test executable reports Windows 8 or later (6.2 without a manifest).
        ExpectControls(dialog, {
                                   {L"Static", L"MIDI IN デバイス(&D) :", 0x5000000C, 14, 19, 125, 17, 0},
                                   {L"ComboBoxEx32", nullptr, 0x50010003, 140, 14, 444, 200, 0},
                                   {L"Static", L"MIDI OUT デバイス(&O) :", 0x5000000C, 14, 57, 125, 17, 0},
                                   {L"ComboBoxEx32", nullptr, 0x50010003, 140, 52, 444, 200, 0},
                                   {L"Static", L"MIDI メッセージの種類(&T) :", 0x5000000C, 14, 95, 160, 17, 0},
                                   {L"ComboBoxEx32", nullptr, 0x50010003, 179, 91, 405, 163, 0},
                                   {L"SysListView32", nullptr, 0x5001800D, 14, 129, 570, 163, 100},
                                   {L"Button", L"メッセージを調べる(&M)", 0x50010000, 14, 306, 160, 28, 1000},
                                   {L"Button", L"キーを変更する(&K)", 0x50010000, 188, 306, 160, 28, 1100},
                                   {L"Button", L"&OK", 0x50010000, 362, 306, 104, 28, 1200},
                                   {L"Button", L"キャンセル(&C)", 0x50010000, 480, 306, 104, 28, 1300},
                               });
        std::vector<HWND> children = ChildrenOf(dialog);
        EXPECT_EQ(children[1], InDeviceCombo);
        EXPECT_EQ(children[3], OutDeviceCombo);
        EXPECT_EQ(children[5], MessageTypeCombo);
        EXPECT_EQ(children[6], MessageList);
        EXPECT_EQ(GetWindowLongW(MessageList, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
        LRESULT extended = SendMessageW(MessageList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
        EXPECT_EQ(extended & 0x10021, 0x10021);
        EXPECT_EQ(ListHeader(MessageList, 1), L"アサイン キー");
        EXPECT_EQ(ListHeader(MessageList, 2), L"スイッチ極性");
        EXPECT_EQ(ListColumnWidth(MessageList, 0), 270);
        EXPECT_EQ(ListColumnWidth(MessageList, 1), 167);
        EXPECT_EQ(ListColumnWidth(MessageList, 2), 103);
        EXPECT_EQ(SendMessageW(MessageList, LVM_GETITEMCOUNT, 0, 0), 128);
        EXPECT_EQ(ComboItems(MessageTypeCombo),
                  (std::vector<std::wstring>{L"コントロール チェンジ", L"ノート オン／オフ"}));
        for (int id : {1000, 1100, 1200, 1300})
            EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & BS_DEFPUSHBUTTON, 0) << id;

        std::vector<HWND> tooltips = TooltipsOf(dialog);
        ASSERT_EQ(tooltips.size(), 1u);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(tooltips[0], GWL_STYLE)) & 0x800000FF, 0x80000043u);
        EXPECT_EQ(SendMessageW(tooltips[0], TTM_GETMAXTIPWIDTH, 0, 0), 10000);
        EXPECT_EQ(SendMessageW(tooltips[0], TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 30000);
        EXPECT_EQ(SendMessageW(tooltips[0], TTM_GETDELAYTIME, TTDT_INITIAL, 0), 3000);
        EXPECT_EQ(SendMessageW(tooltips[0], TTM_GETDELAYTIME, TTDT_RESHOW, 0), 3000);
        std::vector<Tool> tools = ToolsOf(tooltips[0]);
        struct Expected {
            HWND tool;
            const wchar_t* text;
        } expected[] = {
            {GetWindow(InDeviceCombo, GW_CHILD), L"使用する MIDI IN デバイスを選択します。"},
            {GetWindow(OutDeviceCombo, GW_CHILD), L"使用する MIDI OUT デバイスを選択します。"},
            {GetWindow(MessageTypeCombo, GW_CHILD), L"設定する MIDI メッセージの種類を選択します。"},
            {MessageList, L"各 MIDI メッセージに対する\nアサイン キーやスイッチ極性の設定です。"},
            {GetDlgItem(dialog, 1000), L"MIDI メッセージに関して\n使用する MIDI 機器との対応を調べるときに押します。"},
            {GetDlgItem(dialog, 1100),
             L"選択した MIDI メッセージに対する\nアサイン キーやスイッチ極性を変更するときに押します。"},
            {GetDlgItem(dialog, 1200), L"設定を有効にするときに押します。"},
            {GetDlgItem(dialog, 1300), L"設定をとりやめるときに押します。"},
        };
        ASSERT_EQ(tools.size(), 8u);
        for (size_t i = 0; i < tools.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tools[i].tool, expected[i].tool);
            EXPECT_EQ(tools[i].text, expected[i].text);
            EXPECT_EQ(tools[i].owner, dialog);
            EXPECT_EQ(tools[i].flags & (TTF_IDISHWND | TTF_SUBCLASS), static_cast<UINT>(TTF_IDISHWND | TTF_SUBCLASS));
        }
        PressCloseBox(dialog);
    }));
}

// Tab walks the controls in the order they were made, and the mnemonic of a
// label moves the focus to the control after it.
TEST_F(SettingsDialog, TabAndMnemonicsFollowTheControlOrder)
{
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        HWND inner[3] = {GetWindow(InDeviceCombo, GW_CHILD), GetWindow(OutDeviceCombo, GW_CHILD),
                         GetWindow(MessageTypeCombo, GW_CHILD)};
        const HWND order[] = {GetDlgItem(dialog, 1000),
                              GetDlgItem(dialog, 1100),
                              GetDlgItem(dialog, 1200),
                              GetDlgItem(dialog, 1300),
                              inner[0],
                              inner[1],
                              inner[2],
                              MessageList};
        ASSERT_EQ(FocusedWindow(), MessageList);
        for (HWND next : order) {
            PressKey(VK_TAB);
            EXPECT_TRUE(WaitUntil([&] { return FocusedWindow() == next; })) << TextOf(next);
        }
        struct Mnemonic {
            BYTE key;
            HWND target;
        } mnemonics[] = {{'T', MessageTypeCombo}, {'D', InDeviceCombo}, {'O', OutDeviceCombo}};
        // The order matters: "&OK" shares O with the MIDI OUT label, and the
        // dialog manager takes the first control after the focus that has it.
        for (const Mnemonic& mnemonic : mnemonics) {
            ASSERT_TRUE(PressChord(VK_MENU, mnemonic.key)) << mnemonic.key;
            // The ComboBoxEx control or the combo box inside it.
            EXPECT_TRUE(WaitUntil([&] {
                HWND focus = FocusedWindow();
                return focus == mnemonic.target || IsChild(mnemonic.target, focus);
            })) << mnemonic.key;
        }
        // A button's mnemonic presses it: Alt+C is Cancel.
        ASSERT_TRUE(PressChord(VK_MENU, 'C'));
        EXPECT_TRUE(WaitGone(dialog));
    }));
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

// A list without selection mark (SelectedMessage -1, type 0 row -1) selects
// nothing, and changing the key asks for a row first.
TEST_F(SettingsDialog, WithoutSelectionMarkChangeKeyAsksForARow)
{
    SelectedMessage = -1;
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        EXPECT_EQ(ComboSelection(MessageTypeCombo), 0);
        EXPECT_EQ(ListSelectedRow(MessageList), -1);
        EXPECT_EQ(ListFocusedRow(MessageList), -1);
        EXPECT_EQ(ListSelectionMark(MessageList), -1);
        EXPECT_EQ(ListTopRow(MessageList), 0);
        EXPECT_EQ(ListCell(MessageList, 64, 0), L"64. Hold 1");

        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt == 0) {
                PostCommand(dialog, 1100);
            } else {
                PostDoubleClickOnList(dialog);
            }
            HWND box = WaitForDialog(L"キー変更", dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(ReadMessageBoxText(box), L"キーを変更する MIDI コントロール ナンバーを選択してください。");
            EXPECT_EQ(ReadMessageBoxIcon(box), static_cast<UINT>(MB_ICONWARNING));
            PostClose(box);
            ASSERT_TRUE(WaitGone(box));
        }
        Sync(dialog);
        EXPECT_TRUE(IsWindowVisible(dialog));
        PressCloseBox(dialog);
    }));
    EXPECT_EQ(SelectedMessage, -1);
}

// SelectedMessage values no list has (only a fault elsewhere could make
// them): the dialog opens and works without reading or writing outside a
// table. 300 is type 2 row 44, -129 type -1 row -1.
TEST_F(SettingsDialog, SelectionsOutsideTheListsTouchNoTable)
{
    for (int32_t selected : {300, -129}) {
        SCOPED_TRACE(selected);
        ResetProgramState();
        SelectedMessage = selected;
        std::wstring header, keyCell, messageShown = L"?";
        int type = -2, mark = -2, keyShown = -2;
        ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
            header = ListHeader(MessageList, 0);
            keyCell = ListCell(MessageList, 64, 1);
            type = ComboSelection(MessageTypeCombo);
            mark = ListSelectionMark(MessageList);
            PostCommand(dialog, 1100);
            if (mark == -1) {
                HWND box = WaitForDialog(L"キー変更", dialog);
                ASSERT_NE(box, nullptr);
                PostClose(box);
                ASSERT_TRUE(WaitGone(box));
            } else {
                HWND keyChange = WaitForDialog(KeyChangeCaption, dialog);
                ASSERT_NE(keyChange, nullptr);
                messageShown = TextOf(ChildrenOf(keyChange)[1]);
                keyShown = ComboSelection(KeyComboOf(keyChange));
                SendMessageW(KeyComboOf(keyChange), CB_SETCURSEL, 65, 0);
                PostCommand(keyChange, 1200);
                ASSERT_TRUE(WaitGone(keyChange));
            }
            Sync(dialog);
            for (int e = 0; e < MessageCount; ++e)
                EXPECT_EQ(PendingTable[e].key, NoPendingEdit) << e;
            PostCommand(dialog, 1200);
        }));
        EXPECT_EQ(header, L"") << "no list is filled for such a type";
        EXPECT_EQ(keyCell, L"");
        EXPECT_EQ(type, -1);
        if (selected == 300) {
            EXPECT_EQ(mark, 44);
            EXPECT_EQ(messageShown, L"") << "a row the list does not have reads as empty";
            EXPECT_EQ(keyShown, -1);
        } else {
            EXPECT_EQ(mark, -1);
        }
        EXPECT_EQ(ReadMappingEntry(64).key, 16) << "OK committed nothing";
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

TEST_F(SettingsDialog, OkCommitsTheEditsWhileCancelAndTheCloseBoxDiscardThem)
{
    for (Ending ending : {EndByOk, EndByCancel, EndByCloseBox}) {
        SCOPED_TRACE(ending);
        ResetProgramState();
        MappingEntry pendingSeen = {};
        ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
            HWND keyChange = OpenKeyChangeDialog(dialog);
            ASSERT_NE(keyChange, nullptr);
            SendMessageW(KeyComboOf(keyChange), CB_SETCURSEL, 65, 0);
            SendMessageW(PolarityComboOf(keyChange), CB_SETCURSEL, 1, 0);
            PostCommand(keyChange, 1200);
            ASSERT_TRUE(WaitGone(keyChange));
            Sync(dialog);
            EXPECT_EQ(ListCell(MessageList, 64, 1), L"65. A");
            EXPECT_EQ(ListCell(MessageList, 64, 2), L"－");
            pendingSeen = PendingTable[64];
            EndDialogBy(dialog, ending);
        }));
        EXPECT_EQ(pendingSeen.key, 65);
        EXPECT_EQ(pendingSeen.polarity, 1);
        MappingEntry committed = ReadMappingEntry(64);
        if (ending == EndByOk) {
            EXPECT_EQ(committed.key, 65);
            EXPECT_EQ(committed.polarity, 1);
        } else {
            EXPECT_EQ(committed.key, 16);
            EXPECT_EQ(committed.polarity, 0);
        }
        for (int e = 0; e < MessageCount; ++e)
            ASSERT_EQ(PendingTable[e].key, NoPendingEdit) << e;
        EXPECT_EQ(SelectedMessage, 64);

        // The next opening shows the committed mapping.
        std::wstring key;
        ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
            key = ListCell(MessageList, 64, 1);
            PressCloseBox(dialog);
        }));
        EXPECT_EQ(key, ending == EndByOk ? L"65. A" : L"16. Shift");
    }
}

TEST_F(SettingsDialog, EnterAndEscapeCloseNothing)
{
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        ASSERT_EQ(FocusedWindow(), MessageList);
        PressKey(VK_RETURN);
        PressKey(VK_ESCAPE);
        // Keys are handled in order: once Down has moved the selection, Enter
        // and Escape have been handled before it.
        PressKey(VK_DOWN);
        ASSERT_TRUE(WaitUntil([] { return ListSelectionMark(MessageList) == 65; }));
        Sync(dialog);
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_EQ(SettingsWindow, dialog);
        PressCloseBox(dialog);
    }));
}

TEST_F(SettingsDialog, DoubleClickOpensTheKeyChangeForTheMarkedRow)
{
    SelectedMessage = 66;
    std::wstring message;
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        PostDoubleClickOnList(dialog);
        HWND keyChange = WaitForDialog(KeyChangeCaption, dialog);
        ASSERT_NE(keyChange, nullptr);
        EXPECT_EQ(SettingsWindow, keyChange);
        EXPECT_EQ(DialogKind, 0);
        EXPECT_FALSE(IsWindowEnabled(dialog));
        message = TextOf(ChildrenOf(keyChange)[1]);
        PressCloseBox(keyChange);
        ASSERT_TRUE(WaitGone(keyChange));
        Sync(dialog);
        EXPECT_EQ(SettingsWindow, dialog);
        EXPECT_EQ(DialogKind, 1);
        PressCloseBox(dialog);
    }));
    EXPECT_EQ(message, L"66. Sostenuto");
    EXPECT_EQ(SettingsWindow, nullptr);
    EXPECT_EQ(InDeviceCombo, nullptr);
    EXPECT_EQ(OutDeviceCombo, nullptr);
}

}  // namespace

namespace {

// Before Windows 8 the labels get 145 pixels and the device combo boxes start
// at 160. The check runs in a copy of this executable that Wine tells it runs
// on Windows 7 (AppDefaults\<exe>\Version), with a simulator session of its own.
const wchar_t* const Windows7Copy = L"test_ui_win7.exe";

std::wstring ModuleFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

void ExpectOlderLayout(HWND dialog)
{
    std::vector<HWND> children = ChildrenOf(dialog);
    ASSERT_EQ(children.size(), 11u);
    const int labels[] = {0, 2};
    for (int i : labels) {
        RECT rect = ClientRectOf(children[i], dialog);
        EXPECT_EQ(rect.left, 14);
        EXPECT_EQ(rect.right - rect.left, 145) << i;
    }
    const int combos[] = {1, 3};
    for (int i : combos) {
        RECT rect = ClientRectOf(children[i], dialog);
        EXPECT_EQ(rect.left, 160) << i;
        EXPECT_EQ(rect.right - rect.left, 424) << i;
        EXPECT_EQ(rect.right, 584) << i;
    }
    RECT typeLabel = ClientRectOf(children[4], dialog);
    EXPECT_EQ(typeLabel.right - typeLabel.left, 160);
    RECT typeCombo = ClientRectOf(children[5], dialog);
    EXPECT_EQ(typeCombo.left, 179);
}

TEST_F(SettingsDialog, OlderThanWindows8GivesTheLabelsMoreRoom)
{
    if (!IsWindows8OrLater()) {
        // The copy's own run.
        ASSERT_TRUE(RunSettingsDialog([](HWND dialog) {
            ExpectOlderLayout(dialog);
            PressCloseBox(dialog);
        }));
        return;
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring copy = ModuleFolder() + L"\\" + Windows7Copy;
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    HKEY key = nullptr;
    std::wstring keyPath = std::wstring(L"Software\\Wine\\AppDefaults\\") + Windows7Copy;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t version[] = L"win7";
    RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
    RegCloseKey(key);

    // A simulator session of its own, so the copy's devices never meet ours.
    wchar_t session[128] = {};
    GetEnvironmentVariableW(L"VIREL_SIM_SESSION", session, 128);
    std::wstring childSession = std::wstring(session) + L"-win7";
    SetEnvironmentVariableW(L"VIREL_SIM_SESSION", childSession.c_str());
    // This run may be one shard of the folder; the copy runs its one test whole.
    wchar_t shards[16] = {}, shard[16] = {};
    GetEnvironmentVariableW(L"GTEST_TOTAL_SHARDS", shards, 16);
    GetEnvironmentVariableW(L"GTEST_SHARD_INDEX", shard, 16);
    SetEnvironmentVariableW(L"GTEST_TOTAL_SHARDS", nullptr);
    SetEnvironmentVariableW(L"GTEST_SHARD_INDEX", nullptr);
    std::wstring report = ModuleFolder() + L"\\" + Windows7Copy + L".xml";
    std::wstring commandLine = L"\"" + copy +
                               L"\" --gtest_filter=SettingsDialog.OlderThanWindows8GivesTheLabelsMoreRoom " +
                               ChildReportArgument(report);
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    BOOL started = CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, ModuleFolder().c_str(),
                                  &startup, &child);
    SetEnvironmentVariableW(L"VIREL_SIM_SESSION", session);
    if (shards[0] != 0) {
        SetEnvironmentVariableW(L"GTEST_TOTAL_SHARDS", shards);
        SetEnvironmentVariableW(L"GTEST_SHARD_INDEX", shard);
    }
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 120000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    RegDeleteKeyW(HKEY_CURRENT_USER, keyPath.c_str());
    DeleteFileW(copy.c_str());
    EXPECT_EQ(exitCode, 0u) << "the layout check failed in the Windows 7 copy (its output is above)";
    std::string why;
    EXPECT_TRUE(ChildReportShowsPassed(report, "SettingsDialog", "OlderThanWindows8GivesTheLabelsMoreRoom", &why))
        << why;
}

}  // namespace
