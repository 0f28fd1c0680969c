// The settings dialog's commands and endings: changing a key with and without
// a selected row, selections outside the lists, and how OK, Cancel and the
// close box treat the edits; Enter and Escape end nothing.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "mapping/message_table.h"
#include "tests/bench/window_watch.h"
#include "tests/ui/ui_fixture.h"
#include "ui/settings_dialog.h"

namespace {

using SettingsDialog = ProgramTest;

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
