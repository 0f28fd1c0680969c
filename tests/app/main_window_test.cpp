// The hidden main window in this process: what its creation builds (fonts,
// tray record, menu), the tray clicks, the Exit command with the settings file
// it writes or fails to write, and the end through WM_DESTROY.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "app/font_height.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/startup.h"
#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "settings/settings_file.h"
#include "tests/app/app_fixture.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/program_in_process.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"
#include "tests/factory_mapping.h"
#include "ui/settings_dialog.h"

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = StartApplicationOnce();
        ASSERT_NE(nullptr, window);
    }
    // Exit from the tray menu shows the program's error box with this text,
    // owned by the main window, and then ends the loop with code 0.
    void ExpectExitToShowItsErrorBox(const wchar_t* text)
    {
        WindowCapture box;
        CaptureBoxDuring(ProgramCaption, &box, [&] { SendMessageW(window, WM_COMMAND, 40001, 0); });
        ASSERT_NE(nullptr, box.window) << "no message box on Exit";
        EXPECT_EQ(text, box.text);
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), box.icon);
        EXPECT_EQ(window, box.owner);
        WPARAM code = 1;
        EXPECT_TRUE(TakeQuitMessage(&code));
        EXPECT_EQ(0u, code);
    }
    HWND window = nullptr;
};

static WindowQuery SettingsDialogQuery(HWND owner)
{
    return ThisProcessDialog(nullptr, owner);
}

static std::wstring SettingsFilePath()
{
    return JoinPath(ApplicationFolder(), L"Virel.dat");
}

TEST_F(MainWindowTest, CreationFillsTheTrayRecordAndTheFonts)
{
    EXPECT_EQ(window, MainWindow);
    EXPECT_EQ(sizeof(NOTIFYICONDATAW), TrayIconData.cbSize);
    EXPECT_EQ(window, TrayIconData.hWnd);
    EXPECT_EQ(1u, TrayIconData.uID);
    EXPECT_EQ(static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP), TrayIconData.uFlags);
    EXPECT_EQ(0x8064u, TrayIconData.uCallbackMessage);
    EXPECT_EQ(AppIcon, TrayIconData.hIcon);
    EXPECT_EQ(0u, TrayIconData.uVersion);
    // The tooltip is the status text of the last OpenMidiInput, terminated.
    EXPECT_LT(wcsnlen(TrayIconData.szTip, 128), 128u);
    EXPECT_STREQ(StatusText, TrayIconData.szTip);
    EXPECT_EQ(0, wcsncmp(TrayIconData.szTip, L"Virel v2.2:", 11)) << TrayIconData.szTip;

    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    LOGFONTW normal = {};
    LOGFONTW large = {};
    ASSERT_EQ(static_cast<int>(sizeof normal), GetObjectW(NormalFont, sizeof normal, &normal));
    ASSERT_EQ(static_cast<int>(sizeof large), GetObjectW(LargeFont, sizeof large, &large));
    EXPECT_EQ(metrics.lfMessageFont.lfHeight, normal.lfHeight);
    EXPECT_EQ(LargeFontHeight(metrics.lfMessageFont.lfHeight), large.lfHeight);
    for (const LOGFONTW* font : {&normal, &large}) {
        EXPECT_STREQ(metrics.lfMessageFont.lfFaceName, font->lfFaceName);
        EXPECT_EQ(FW_NORMAL, font->lfWeight);
        EXPECT_EQ(SHIFTJIS_CHARSET, font->lfCharSet);
        EXPECT_FALSE(font->lfItalic || font->lfUnderline || font->lfStrikeOut);
    }
    // The window is never shown.
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(MainWindowTest, TrayMenuHoldsTheTwoCommandsWithExitAsTheDefault)
{
    ASSERT_NE(nullptr, TrayMenu);
    ASSERT_EQ(2, GetMenuItemCount(TrayMenu));
    EXPECT_EQ(40006u, GetMenuItemID(TrayMenu, 0));
    EXPECT_EQ(40001u, GetMenuItemID(TrayMenu, 1));
    EXPECT_EQ(40001u, GetMenuDefaultItem(TrayMenu, FALSE, 0));
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_BITMAP;
    ASSERT_TRUE(GetMenuItemInfoW(TrayMenu, 40001, FALSE, &item));
    EXPECT_EQ(HBMMENU_POPUP_CLOSE, item.hbmpItem);
}

// The shown dialogs owned by owner, of whatever process.
static int CountSettingsDialogs(HWND owner)
{
    return static_cast<int>(FindTopWindows(DialogQuery(0, nullptr, owner)).size());
}

// A left click opens the settings dialog modally; a second click while it is
// open must not open another one (the sent click returns at once).
TEST_F(MainWindowTest, LeftClickOpensTheSettingsDialogOnce)
{
    for (LPARAM open : {static_cast<LPARAM>(WM_LBUTTONDOWN), static_cast<LPARAM>(-1)}) {
        SCOPED_TRACE(open == WM_LBUTTONDOWN ? "tray click" : "menu item キー設定(&S)");
        ASSERT_EQ(nullptr, SettingsWindow);
        HWND seen = nullptr;
        HWND settingsWindowSeen = nullptr;
        bool secondClickReturned = false;
        int dialogsDuringSecondClick = 0;
        std::thread clicker([&]() {
            seen = WaitForTopWindow(SettingsDialogQuery(window));
            if (seen == nullptr)
                return;
            settingsWindowSeen = SettingsWindow;
            DWORD_PTR ignored = 0;
            secondClickReturned =
                SendMessageTimeoutW(window, TrayCallbackMessage, 0, WM_LBUTTONDOWN, SMTO_NORMAL, 10000, &ignored) != 0;
            dialogsDuringSecondClick = CountSettingsDialogs(window);
            PostClose(seen);
        });
        if (open == WM_LBUTTONDOWN)
            SendMessageW(window, TrayCallbackMessage, 0, WM_LBUTTONDOWN);
        else
            SendMessageW(window, WM_COMMAND, 40006, 0);
        clicker.join();
        ASSERT_NE(nullptr, seen);
        EXPECT_EQ(seen, settingsWindowSeen);
        EXPECT_TRUE(secondClickReturned);
        EXPECT_EQ(1, dialogsDuringSecondClick);
        EXPECT_EQ(nullptr, SettingsWindow);
    }
}

// Right and middle button: the menu at the cursor, above it (TPM_BOTTOMALIGN).
TEST_F(MainWindowTest, RightAndMiddleClicksShowTheTrayMenuAtTheCursor)
{
    for (LPARAM button : {static_cast<LPARAM>(WM_RBUTTONDOWN), static_cast<LPARAM>(WM_MBUTTONDOWN)}) {
        SCOPED_TRACE(button == WM_RBUTTONDOWN ? "right button" : "middle button");
        ASSERT_TRUE(SetCursorPos(400, 500));
        HMENU shown = nullptr;
        RECT place = {};
        WindowQuery menuQuery;
        menuQuery.className = L"#32768";
        menuQuery.processId = GetCurrentProcessId();
        std::thread watcher([&]() {
            HWND menuWindow = WaitForTopWindow(menuQuery);
            if (menuWindow == nullptr)
                return;
            DWORD_PTR menu = 0;
            SendMessageTimeoutW(menuWindow, MN_GETHMENU, 0, 0, SMTO_NORMAL, 5000, &menu);
            shown = reinterpret_cast<HMENU>(menu);
            GetWindowRect(menuWindow, &place);
            PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
            WaitForWindowGone(menuWindow);
        });
        SendMessageW(window, TrayCallbackMessage, 1, button);
        watcher.join();
        EXPECT_EQ(TrayMenu, shown);
        EXPECT_EQ(400, place.left);
        EXPECT_EQ(500, place.bottom);
        WPARAM code = 0;
        EXPECT_FALSE(TakeQuitMessage(&code)) << "Escape must not end the program";
    }
}

// Releases, double clicks and moves do nothing: no dialog, no menu; the sent
// message returns at once.
TEST_F(MainWindowTest, OtherTrayMessagesDoNothing)
{
    for (LPARAM other :
         {WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP, WM_MOUSEMOVE, WM_CONTEXTMENU, WM_LBUTTONDOWN | 0x10000}) {
        DWORD_PTR result = 1;
        EXPECT_TRUE(SendMessageTimeoutW(window, TrayCallbackMessage, 1, other, SMTO_NORMAL, 10000, &result))
            << "lParam " << other;
        EXPECT_EQ(0u, result);
    }
    EXPECT_EQ(nullptr, FindTopWindow(SettingsDialogQuery(window)));
    EXPECT_EQ(nullptr, SettingsWindow);
}

TEST_F(MainWindowTest, UnknownCommandsAndDeviceEventsReturnZeroAndDoNothing)
{
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, 40002, 0));
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, MAKEWPARAM(0, 1), 0));
    EXPECT_EQ(0, SendMessageW(window, WM_DEVICECHANGE, 0x8000, 0));  // DBT_DEVICEARRIVAL
    WPARAM code = 0;
    EXPECT_FALSE(TakeQuitMessage(&code));
    EXPECT_FALSE(FileExists(SettingsFilePath()));
}

TEST_F(MainWindowTest, ExitWritesTheSettingsFileAndPostsQuit)
{
    std::wstring path = SettingsFilePath();
    DeleteFileW(path.c_str());
    ASSERT_TRUE(SimStartSession());
    SimSetInputs(SimWinmm, {"Other In", "Keys In"});
    SimSetOutputs(SimWinmm, {"Synth Out"});
    SetCommittedDevices(1, 0);
    EXPECT_EQ(0, SendMessageW(window, WM_COMMAND, 40001, 0));
    WPARAM code = 1;
    EXPECT_TRUE(TakeQuitMessage(&code));
    EXPECT_EQ(0u, code);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, &bytes));
    EXPECT_EQ("Keys In\nSynth Out" + FactoryMappingFileLines(), bytes);
    // The window stays, with its fonts: only the loop ends.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_NE(nullptr, NormalFont);
    Shell_NotifyIconW(NIM_ADD, &TrayIconData);
    DeleteFileW(path.c_str());
}

// Mended: a settings file that cannot be written is reported, then the
// program ends as before.
TEST_F(MainWindowTest, ExitReportsASettingsFileThatCannotBeWritten)
{
    std::wstring path = SettingsFilePath();
    DeleteFileW(path.c_str());
    // A folder in the file's place cannot be opened for writing, not even by root.
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    ExpectExitToShowItsErrorBox(SaveFailedText);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY),
              GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    RemoveDirectoryW(path.c_str());
    Shell_NotifyIconW(NIM_ADD, &TrayIconData);
}

// A settings file that was there at start-up but could not be read (held open
// without sharing by another program) is the user's: Exit leaves its bytes
// as they were, although it can be written by then, says so, and ends as
// Exit does.
TEST_F(MainWindowTest, ExitKeepsASettingsFileThatCouldNotBeReadAtStartUp)
{
    std::wstring path = SettingsFilePath();
    const std::string original = "Keys In\n\n10\n1\n20";
    ASSERT_TRUE(WriteFileBytes(path, original));
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    int32_t savedIn = InDeviceIndex;
    int32_t savedOut = OutDeviceIndex;
    LoadSettings();  // as start-up does
    CloseHandle(held);
    EXPECT_EQ(16, ReadMappingEntry(64).key) << "the factory mapping is in use";

    ExpectExitToShowItsErrorBox(SettingsKeptText);
    if (HasFatalFailure())
        return;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, &bytes));
    EXPECT_EQ(original, bytes);

    SettingsFileUnreadable = false;
    SetCommittedDevices(savedIn, savedOut);
    DeleteFileW(path.c_str());
    Shell_NotifyIconW(NIM_ADD, &TrayIconData);
}

// WM_DESTROY deletes the fonts, removes the icon and ends the loop, but does
// not write the settings file. A second window of the class stands in for the
// main window, whose records are put back afterwards.
TEST_F(MainWindowTest, DestroyEndsTheLoopWithoutWritingTheFile)
{
    NOTIFYICONDATAW savedTray = TrayIconData;
    HFONT savedNormal = NormalFont;
    HFONT savedLarge = LargeFont;
    HWND second = CreateWindowExW(0, ProgramTitle, L"second", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  AppInstance, nullptr);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, TrayIconData.hWnd);
    HFONT createdNormal = NormalFont;
    EXPECT_NE(savedNormal, createdNormal);
    DestroyWindow(second);
    EXPECT_EQ(nullptr, NormalFont);
    EXPECT_EQ(nullptr, LargeFont);
    LOGFONTW font;
    EXPECT_EQ(0, GetObjectW(createdNormal, sizeof font, &font)) << "the font was not deleted";
    WPARAM code = 1;
    EXPECT_TRUE(TakeQuitMessage(&code));
    EXPECT_EQ(0u, code);
    EXPECT_FALSE(FileExists(SettingsFilePath()));
    TrayIconData = savedTray;
    NormalFont = savedNormal;
    LargeFont = savedLarge;
}

// InjectMappingMessage: the entry of other processes. In range it drives the
// mapping (note 60 is 'C' under the factory mapping); on 64-bit Windows a
// wParam or lParam wider than 32 bits must not wrap onto a real entry or "on".
TEST_F(MainWindowTest, InjectMappingMessageDoesNotWrapWideValues)
{
    ASSERT_TRUE(StartInputHook());
    ClearRecordedInput();
    SendMessageW(window, InjectMappingMessage, 188, 1);
    SendMessageW(window, InjectMappingMessage, 188, 0);
    ASSERT_TRUE(WaitForRecordedInput(2));
    std::vector<RecordedInput> events = RecordedInputs();
    ASSERT_EQ(2u, events.size()) << DescribeRecordedInputs(events);
    EXPECT_EQ(static_cast<uint32_t>('C'), events[0].vkCode);
    EXPECT_FALSE(events[0].up);
    EXPECT_TRUE(events[1].up);

    ClearRecordedInput();
#ifdef _WIN64
    SendMessageW(window, InjectMappingMessage, (1ULL << 32) | 188, 1);
    SendMessageW(window, InjectMappingMessage, 188, (1LL << 32) | 1);  // not 1: a release
#else
    SendMessageW(window, InjectMappingMessage, 188, 2);  // not 1: a release
#endif
    SendMessageW(window, InjectMappingMessage, 256, 1);
    SendMessageW(window, InjectMappingMessage, static_cast<WPARAM>(-1), 1);
    ASSERT_TRUE(SyncRecordedInput());
    events = RecordedInputs();
    ASSERT_EQ(1u, events.size()) << DescribeRecordedInputs(events);
    EXPECT_TRUE(events[0].up);
}
