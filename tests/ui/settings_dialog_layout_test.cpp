// The settings dialog's controls as it builds them: classes, texts, styles,
// pixel places (tests/fixed_numbers.h), fonts, the list's columns, the
// tooltips; the tab order and the mnemonics; the older layout before Windows 8.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "tests/bench/child_report.h"
#include "tests/bench/input_state.h"
#include "tests/bench/window_watch.h"
#include "tests/ui/ui_fixture.h"
#include "ui/settings_dialog.h"

namespace {

using SettingsDialog = ProgramTest;

TEST_F(SettingsDialog, BuildsEveryControlInTabOrder)
{
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        EXPECT_EQ(TextOf(dialog), SettingsCaption);
        ExpectCentredOnTheDesktop(dialog, SettingsDialogSize);
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0)), AppIcon);

        // The test executable reports Windows 8 or later (6.2 without a manifest).
        // Disabled state and the scroll bars the list adds for itself are not part of the creation style.
        ExpectControls(dialog, SettingsDialogControls, WS_DISABLED | WS_VSCROLL | WS_HSCROLL);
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
        // The order matters: "&OK" shares O with the MIDI OUT label, and the
        // dialog manager takes the first control after the focus that has it.
        ASSERT_TRUE(MnemonicsMoveTheFocus({{'T', MessageTypeCombo}, {'D', InDeviceCombo}, {'O', OutDeviceCombo}}));
        // A button's mnemonic presses it: Alt+C is Cancel.
        ASSERT_TRUE(PressChord(VK_MENU, 'C'));
        EXPECT_TRUE(WaitGone(dialog));
    }));
}

// Before Windows 8 the labels get more room (SettingsDialogPlacesBeforeWindows8).
// The check runs in a copy of this executable that Wine tells it runs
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
    ASSERT_EQ(children.size(), std::size(SettingsDialogControls));
    for (size_t i = 0; i < std::size(SettingsDialogPlacesBeforeWindows8); i++) {
        const ControlPlace& place = SettingsDialogPlacesBeforeWindows8[i];
        RECT rect = ClientRectOf(children[i], dialog);
        EXPECT_EQ(rect.left, place.x) << i;
        EXPECT_EQ(rect.top, place.y) << i;
        EXPECT_EQ(rect.right - rect.left, place.width) << i;
    }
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
