// The settings dialog as a user meets it: what it shows when it opens, the
// list for each message type, the device choices and how each ending treats
// the edits and the devices.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "tests/ui/ui_fixture.h"
#include "ui/display_names.h"
#include "ui/settings_dialog.h"

namespace {

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(StartProgramOnce(), nullptr);
        ResetProgramState();
    }
};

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


struct ControlSpec {
    const wchar_t* className;
    const wchar_t* text;  // null: not compared (the combo boxes, the list)
    DWORD style;
    int x, y, width, height;  // height: for combo boxes the drop-down list's
    int id;
};

void ExpectControls(HWND dialog, const std::vector<ControlSpec>& specs)
{
    std::vector<HWND> children = ChildrenOf(dialog);
    ASSERT_EQ(children.size(), specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        const ControlSpec& spec = specs[i];
        HWND child = children[i];
        SCOPED_TRACE(testing::Message() << "control " << i + 1);
        EXPECT_EQ(ClassOf(child), spec.className);
        if (spec.text != nullptr) {
            EXPECT_EQ(TextOf(child), spec.text);
        }
        // Disabled state and the scroll bars the list adds for itself are not part of the creation style.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & ~(WS_DISABLED | WS_VSCROLL | WS_HSCROLL), spec.style);
        EXPECT_EQ(GetDlgCtrlID(child), spec.id);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), NormalFont);
        RECT rect = ClientRectOf(child, dialog);
        EXPECT_EQ(rect.left, spec.x);
        EXPECT_EQ(rect.top, spec.y);
        EXPECT_EQ(rect.right - rect.left, spec.width);
        if (spec.className != std::wstring(L"ComboBoxEx32")) {
            EXPECT_EQ(rect.bottom - rect.top, spec.height);
        }
    }
}

TEST_F(SettingsDialog, BuildsEveryControlInTabOrder)
{
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        EXPECT_EQ(TextOf(dialog), L"Virel の設定");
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
            {GetDlgItem(dialog, 1100), L"選択した MIDI メッセージに対する\nアサイン キーやスイッチ極性を変更するときに押します。"},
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

}  // namespace
