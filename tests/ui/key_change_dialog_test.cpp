// The key change dialog as a user meets it: its controls, the key and
// polarity it opens on (read from the settings list's texts), and what OK,
// Cancel, the close box, Enter and Escape do to the row and the pending edit.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "mapping/message_table.h"
#include "settings/settings_file.h"
#include "tests/bench/input_state.h"
#include "tests/ui/ui_fixture.h"
#include "ui/display_names.h"
#include "ui/settings_dialog.h"

namespace {

using KeyChangeDialog = ProgramTest;

// Runs the settings dialog on SelectedMessage `selected`, opens the key change
// dialog and hands both to the driver, which ends the key change dialog.
bool WithKeyChangeDialog(int32_t selected, const std::function<void(HWND settings, HWND keyChange)>& driver)
{
    // Set before the dialog runs, since the settings dialog takes its list and row from it when it
    // opens.
    SelectedMessage = selected;
    return RunSettingsDialog([&](HWND settings) {
        HWND keyChange = OpenKeyChangeDialog(settings);
        if (keyChange == nullptr) {
            ADD_FAILURE() << "no key change dialog";
            return;
        }
        // The driver must end the key change dialog itself, by OK, Cancel or the close box;
        // otherwise the wait below fails. It may also have waited already, in which case WaitGone
        // finds the window gone at once.
        driver(settings, keyChange);
        EXPECT_TRUE(WaitGone(keyChange));
        Sync(settings);
        // Leaving by the close box drops pending edits. A test that wants to see PendingTable or a
        // list cell as the key change dialog left it must copy the value inside its driver.
        PressCloseBox(settings);
    });
}

TEST_F(KeyChangeDialog, OpensOnTheFactoryEntryOfController64)
{
    ASSERT_TRUE(WithKeyChangeDialog(64, [](HWND settings, HWND dialog) {
        EXPECT_EQ(TextOf(dialog), KeyChangeCaption);
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), settings);
        ExpectCentredOnTheDesktop(dialog, KeyChangeDialogSize);

        ExpectControls(dialog, KeyChangeDialogControls, 0);
        std::vector<HWND> children = ChildrenOf(dialog);
        ASSERT_EQ(children.size(), 9u);
        EXPECT_EQ(GetWindowLongW(children[1], GWL_EXSTYLE) & WS_EX_STATICEDGE, WS_EX_STATICEDGE);

        HWND keys = KeyComboOf(dialog);
        HWND polarities = PolarityComboOf(dialog);
        std::vector<std::wstring> keyItems = ComboItems(keys);
        ASSERT_EQ(keyItems.size(), 256u);
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(keyItems[k], KeyNameTable[k]) << k;
        EXPECT_EQ(ComboItems(polarities), (std::vector<std::wstring>{L"＋", L"－"}));
        EXPECT_EQ(ComboSelection(keys), 16);
        EXPECT_EQ(ComboSelectedText(keys), L"16. Shift");
        EXPECT_EQ(ComboSelection(polarities), 0);
        EXPECT_EQ(FocusedWindow(), GetWindow(keys, GW_CHILD));

        std::vector<HWND> tooltips = TooltipsOf(dialog);
        ASSERT_EQ(tooltips.size(), 1u);
        std::vector<Tool> tools = ToolsOf(tooltips[0]);
        struct Expected {
            HWND tool;
            const wchar_t* text;
        } expected[] = {
            {children[1], L"アサイン キーやスイッチ極性を変更する\nMIDI メッセージです。"},
            {GetWindow(keys, GW_CHILD), L"この MIDI メッセージを受信したときに\n入力動作をさせるキーを選択します。"},
            {GetWindow(polarities, GW_CHILD), L"この MIDI メッセージの値と\nキー入力動作との関係を選択します。"},
            {children[6], L"アサイン キーに関して\n入力動作をさせるキーとの対応を調べるときに押します。"},
            {children[7], L"変更を有効にするときに押します。"},
            {children[8], L"変更をとりやめるときに押します。"},
        };
        ASSERT_EQ(tools.size(), 6u);
        for (size_t i = 0; i < tools.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tools[i].tool, expected[i].tool);
            EXPECT_EQ(tools[i].text, expected[i].text);
            EXPECT_EQ(tools[i].owner, dialog);
        }
        PostCommand(dialog, 1300);
    }));
}

// The label mnemonics move the focus to the combo box after each; a button's
// presses it (Alt+C: Cancel).
TEST_F(KeyChangeDialog, MnemonicsMoveTheFocusAndPressTheButtons)
{
    ASSERT_TRUE(WithKeyChangeDialog(64, [](HWND, HWND dialog) {
        HWND keys = KeyComboOf(dialog);
        HWND polarities = PolarityComboOf(dialog);
        ASSERT_TRUE(MnemonicsMoveTheFocus({{'S', polarities}, {'A', keys}}));
        ASSERT_TRUE(PressChord(VK_MENU, 'C'));
    }));
    EXPECT_EQ(PendingTable[64].key, NoPendingEdit);
}

TEST_F(KeyChangeDialog, LongestControllerNamesArriveWhole)
{
    // The eight controllers whose text has 36 units, the longest in the table. A buffer one unit
    // short on the way from the list cell to the dialog would cut the last letter.
    for (int controller : {16, 17, 18, 19, 48, 49, 50, 51}) {
        std::wstring shown;
        ASSERT_TRUE(WithKeyChangeDialog(controller, [&](HWND, HWND dialog) {
            shown = TextOf(ChildrenOf(dialog)[1]);
            PressCloseBox(dialog);
        }));
        EXPECT_EQ(shown, ControllerNameTable[controller]);
        EXPECT_EQ(shown.size(), 36u) << controller;
    }
}

TEST_F(KeyChangeDialog, NoAssignmentOpensOnPlusAndOkStoresPolarityZero)
{
    // Key 0 with polarity 1. The list shows no polarity for key 0, so the dialog finds no text to
    // match and falls back to "＋", position 0, although 1 is stored.
    WriteMappingEntry(3, {0, 1});
    // -1 already means "no selection", so -2 shows that the driver never got as far as reading the
    // combo box.
    int key = -2, polarity = -2;
    ASSERT_TRUE(WithKeyChangeDialog(3, [&](HWND, HWND dialog) {
        key = ComboSelection(KeyComboOf(dialog));
        polarity = ComboSelection(PolarityComboOf(dialog));
        PostCommand(dialog, 1200);
    }));
    EXPECT_EQ(key, 0);
    EXPECT_EQ(polarity, 0);
    // The settings dialog was closed with the close box: the edit was pending until then.
    EXPECT_EQ(PendingTable[3].key, NoPendingEdit);
}

// `key` and `polarity` are combo box positions and equally the values expected in the pending
// edit; the two texts are what the row shows afterwards.
struct OkCase {
    int key, polarity;
    const wchar_t* keyCell;
    const wchar_t* polarityCell;
};

TEST_F(KeyChangeDialog, OkWritesTheRowAndThePendingEdit)
{
    // With key 0 the polarity cell is emptied, but the pending edit still takes the chosen
    // polarity 1. Cell and stored value may differ here.
    const OkCase cases[] = {
        {0, 1, L"0. アサインなし", L""},
        {16, 1, L"16. Shift", L"－"},
        {1, 0, L"1. Mouse Left", L"＋"},
        {255, 1, KeyNameTable[255], L"－"},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case starts from the factory entries, so an edit of the case before cannot pass for
        // the result of this one.
        ResetProgramState();
        std::wstring keyCell, polarityCell, otherRow, nameCell;
        MappingEntry pending = {};
        // Message 200 is a note: 200 - 128 = 72, so its row in the note list is 72 and its name is
        // C4 (72 / 12 - 2 = 4).
        ASSERT_TRUE(WithKeyChangeDialog(200, [&](HWND settings, HWND dialog) {
            SendMessageW(KeyComboOf(dialog), CB_SETCURSEL, c.key, 0);
            SendMessageW(PolarityComboOf(dialog), CB_SETCURSEL, c.polarity, 0);
            PostCommand(dialog, 1200);
            // The OK command is only posted. Waiting for the window to go and then syncing with
            // the settings dialog makes sure that the row and the pending edit are written before
            // they are read.
            ASSERT_TRUE(WaitGone(dialog));
            Sync(settings);
            keyCell = ListCell(MessageList, 72, 1);
            polarityCell = ListCell(MessageList, 72, 2);
            nameCell = ListCell(MessageList, 72, 0);
            otherRow = ListCell(MessageList, 71, 1);
            // Copied while the settings dialog is still open, since closing it clears the pending
            // edit.
            pending = PendingTable[200];
            EXPECT_EQ(MappingTable[200].key.load(), 79) << "the committed entry waits for OK";
        }));
        EXPECT_EQ(keyCell, c.keyCell);
        EXPECT_EQ(polarityCell, c.polarityCell);
        EXPECT_EQ(nameCell, L"72. C4");
        // The neighbouring row keeps its factory key, which shows that the change went to the one
        // row.
        EXPECT_EQ(otherRow, L"78. N");
        EXPECT_EQ(pending.key, c.key);
        EXPECT_EQ(pending.polarity, c.polarity);
    }
}

TEST_F(KeyChangeDialog, ASecondChangeOfTheRowReplacesTheFirst)
{
    MappingEntry pending = {};
    std::wstring shownBySecondOpening;
    ASSERT_TRUE(RunSettingsDialog([&](HWND settings) {
        // Both changes happen within one run of the settings dialog, so the first is still pending
        // when the second dialog opens.
        for (int key : {65, 66}) {
            HWND dialog = OpenKeyChangeDialog(settings);
            ASSERT_NE(dialog, nullptr);
            if (key == 66) {
                shownBySecondOpening = ComboSelectedText(KeyComboOf(dialog));
            }
            SendMessageW(KeyComboOf(dialog), CB_SETCURSEL, key, 0);
            PostCommand(dialog, 1200);
            ASSERT_TRUE(WaitGone(dialog));
        }
        Sync(settings);
        EXPECT_EQ(ListCell(MessageList, 64, 1), L"66. B");
        pending = PendingTable[64];
        // In the settings dialog 1200 is OK as well. It commits the pending edit, which is why
        // ReadMappingEntry returns 66 afterwards.
        PostCommand(settings, 1200);
    }));
    EXPECT_EQ(shownBySecondOpening, L"65. A") << "the dialog opens on the pending edit";
    EXPECT_EQ(pending.key, 66);
    EXPECT_EQ(ReadMappingEntry(64).key, 66);
}

enum Leaving { LeaveByCancel, LeaveByCloseBox, PressEnterAndEscape };

TEST_F(KeyChangeDialog, CancelTheCloseBoxEnterAndEscapeChangeNothing)
{
    for (Leaving leaving : {LeaveByCancel, LeaveByCloseBox, PressEnterAndEscape}) {
        SCOPED_TRACE(leaving);
        ResetProgramState();
        std::wstring keyCell, polarityCell;
        MappingEntry pending = {};
        ASSERT_TRUE(WithKeyChangeDialog(64, [&](HWND settings, HWND dialog) {
            HWND keys = KeyComboOf(dialog);
            // Both choices are moved away from the factory entry (16, "＋") first; without that, a
            // wrongly stored edit would look the same as none.
            SendMessageW(keys, CB_SETCURSEL, 65, 0);
            SendMessageW(PolarityComboOf(dialog), CB_SETCURSEL, 1, 0);
            if (leaving == PressEnterAndEscape) {
                // The Down key below reaches the key combo box only if the focus is there.
                ASSERT_EQ(FocusedWindow(), GetWindow(keys, GW_CHILD));
                PressKey(VK_RETURN);
                PressKey(VK_ESCAPE);
                // Down in the key combo box comes after them: once it has
                // moved the choice, Enter and Escape were handled.
                PressKey(VK_DOWN);
                ASSERT_TRUE(WaitUntil([&] { return ComboSelection(keys) == 66; }));
                Sync(dialog);
                EXPECT_TRUE(IsWindowVisible(dialog));
                // SettingsWindow follows the dialog in front: the key change dialog while it is
                // open, and the settings dialog again once it has closed, together with DialogKind
                // 1.
                EXPECT_EQ(SettingsWindow, dialog);
                PostCommand(dialog, 1300);
            } else if (leaving == LeaveByCancel) {
                PostCommand(dialog, 1300);
            } else {
                PressCloseBox(dialog);
            }
            ASSERT_TRUE(WaitGone(dialog));
            Sync(settings);
            keyCell = ListCell(MessageList, 64, 1);
            polarityCell = ListCell(MessageList, 64, 2);
            pending = PendingTable[64];
            EXPECT_EQ(SettingsWindow, settings);
            EXPECT_EQ(DialogKind, 1);
        }));
        EXPECT_EQ(keyCell, L"16. Shift");
        EXPECT_EQ(polarityCell, L"＋");
        EXPECT_EQ(pending.key, NoPendingEdit);
    }
}

// Only a settings file can hold such entries: the cells are empty, so the
// dialog opens without a key (or on "＋"), and OK without a choice stores nothing.
TEST_F(KeyChangeDialog, EntriesOutsideTheTablesOpenWithoutASelection)
{
    // Key 999 has no name, so its cell is empty and matches no position. Entry 71 is the reverse:
    // key 16 is found, but polarity 5 has no text, so the dialog falls back to "＋".
    WriteMappingEntry(70, {999, 0});
    WriteMappingEntry(71, {16, 5});
    int key70 = -2, polarity71 = -2, key71 = -2;
    std::wstring polarityCell70;
    MappingEntry pending70 = {};
    ASSERT_TRUE(RunSettingsDialog([&](HWND settings) {
        // The selection mark names the row that the key change dialog opens on.
        SendMessageW(MessageList, LVM_SETSELECTIONMARK, 0, 70);
        HWND dialog = OpenKeyChangeDialog(settings);
        ASSERT_NE(dialog, nullptr);
        key70 = ComboSelection(KeyComboOf(dialog));
        EXPECT_EQ(ComboSelection(PolarityComboOf(dialog)), 0);
        // OK with no key chosen leaves the key cell as it is and stores no edit, but it still
        // rewrites the polarity cell. Without a valid key that text is empty, so the "＋" of the
        // row disappears.
        PostCommand(dialog, 1200);
        ASSERT_TRUE(WaitGone(dialog));
        Sync(settings);
        polarityCell70 = ListCell(MessageList, 70, 2);
        pending70 = PendingTable[70];
        EXPECT_EQ(ListCell(MessageList, 70, 1), L"");

        SendMessageW(MessageList, LVM_SETSELECTIONMARK, 0, 71);
        dialog = OpenKeyChangeDialog(settings);
        ASSERT_NE(dialog, nullptr);
        key71 = ComboSelection(KeyComboOf(dialog));
        polarity71 = ComboSelection(PolarityComboOf(dialog));
        PressCloseBox(dialog);
        ASSERT_TRUE(WaitGone(dialog));
        PostCommand(settings, 1300);
    }));
    EXPECT_EQ(key70, -1);
    EXPECT_EQ(pending70.key, NoPendingEdit) << "no key chosen, no edit";
    EXPECT_EQ(polarityCell70, L"") << "the polarity cell is emptied";
    EXPECT_EQ(key71, 16);
    EXPECT_EQ(polarity71, 0);
    EXPECT_EQ(ReadMappingEntry(70).key, 999) << "Cancel leaves the committed entry";
}

// The same from a real settings file: values are stored as they are read.
TEST_F(KeyChangeDialog, ASettingsFileWithValuesOutsideTheTablesShowsEmptyCells)
{
    // After two header lines come groups of three: message, polarity, key. The polarity stands
    // before the key, the reverse of the MappingEntry initialisers above: "70 0 999" is key 999
    // with polarity 0, and "71 5 16" is key 16 with polarity 5.
    const char contents[] = "Sim Keyboard\n\n70\n0\n999\n71\n5\n16\n72\n1\n-5\n73\n-9\n300";
    HANDLE file = CreateFileW(L"Virel.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // One less than the array size leaves the terminating zero out of the file.
    WriteFile(file, contents, sizeof contents - 1, &written, nullptr);
    // The file was opened without sharing, so LoadSettings could not open it while this handle is
    // still open.
    CloseHandle(file);
    ClearMappingTables();
    LoadSettings();
    // The values are in the tables by now; a file left behind would be read by a later load from
    // the same directory.
    DeleteFileW(L"Virel.dat");
    // 70 is below 128, so the dialog opens on the controller list, where the row number equals the
    // message number.
    SelectedMessage = 70;
    std::wstring cells[4][2];
    int key70 = -2, polarity70 = -2, key71 = -2, polarity71 = -2, key72 = -2;
    ASSERT_TRUE(RunSettingsDialog([&](HWND settings) {
        for (int row = 70; row < 74; ++row) {
            cells[row - 70][0] = ListCell(MessageList, row, 1);
            cells[row - 70][1] = ListCell(MessageList, row, 2);
        }
        // Row 73 is checked through its cells alone.
        for (int row : {70, 71, 72}) {
            SendMessageW(MessageList, LVM_SETSELECTIONMARK, 0, row);
            HWND dialog = OpenKeyChangeDialog(settings);
            ASSERT_NE(dialog, nullptr);
            int key = ComboSelection(KeyComboOf(dialog));
            int polarity = ComboSelection(PolarityComboOf(dialog));
            if (row == 70) {
                key70 = key;
                polarity70 = polarity;
            } else if (row == 71) {
                key71 = key;
                polarity71 = polarity;
            } else {
                key72 = key;
            }
            PressCloseBox(dialog);
            ASSERT_TRUE(WaitGone(dialog));
        }
        PressCloseBox(settings);
    }));
    // The cells follow separate rules. Row 70 keeps its "＋" although key 999 has no name, because
    // the polarity is shown for any key above 0. Row 72 loses its polarity, valid as 1 is, because
    // key -5 is negative. In row 73 neither 300 nor -9 has a text.
    EXPECT_EQ(cells[0][0], L"");
    EXPECT_EQ(cells[0][1], L"＋");
    EXPECT_EQ(cells[1][0], L"16. Shift");
    EXPECT_EQ(cells[1][1], L"");
    EXPECT_EQ(cells[2][0], L"");
    EXPECT_EQ(cells[2][1], L"");
    EXPECT_EQ(cells[3][0], L"");
    EXPECT_EQ(cells[3][1], L"");
    EXPECT_EQ(key70, -1);
    // The same position for two reasons: row 70 finds "＋" in its cell, while row 71 has an empty
    // cell and gets the fallback.
    EXPECT_EQ(polarity70, 0);
    EXPECT_EQ(key71, 16);
    EXPECT_EQ(polarity71, 0);
    EXPECT_EQ(key72, -1);
}

}  // namespace
