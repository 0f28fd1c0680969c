// The settings dialog as a user meets it: what it shows when it opens, the
// list for each message type, the device choices and how each ending treats
// the edits and the devices.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "app/main_window.h"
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

}  // namespace
