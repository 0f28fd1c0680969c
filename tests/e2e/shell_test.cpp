// Virel.exe as a user starts it, without MIDI devices: the single-instance
// guard, the error box before the settings dialog, the tray menu's Exit with
// the settings file it writes, and a settings file that cannot be written.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/virel_run.h"

class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        exe = BuiltVirelExePath();
        ASSERT_FALSE(exe.empty()) << "VIREL_EXE is not set";
        folder = MakeTempFolder(L"virel-e2e");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        EndRun(&second);
        EndRun(&first);
        RemoveFolderTree(folder);
    }
    // Starts Virel.exe; with no MIDI IN device the error box comes first,
    // then, for a settings file that could not be read, the warning, then
    // the settings dialog. The boxes' texts, in order, go to *texts; each is
    // owned by the main window.
    void StartAndDismissBoxes(VirelRun* run, const std::wstring& where, size_t boxCount = 1,
                              std::vector<std::wstring>* texts = nullptr)
    {
        ASSERT_TRUE(LaunchVirel(exe, where, run));
        for (size_t i = 0; i < boxCount; i++) {
            HWND box = WaitForTopWindow(RunWindowQuery(*run, L"#32770", ProgramCaption), StepTimeoutMs);
            ASSERT_NE(nullptr, box) << "box " << i + 1 << " of " << boxCount << " did not come";
            EXPECT_EQ(run->mainWindow, GetWindow(box, GW_OWNER));
            if (texts != nullptr)
                texts->push_back(ReadMessageBoxText(box));
            PostClose(box);
            ASSERT_TRUE(WaitForWindowGone(box, StepTimeoutMs));
        }
        ASSERT_TRUE(CloseSettingsDialog(*run));
    }
    std::wstring exe;
    std::wstring folder;
    VirelRun first;
    VirelRun second;
};

TEST_F(ShellTest, NoMidiInDeviceShowsTheErrorBoxBeforeTheSettingsDialog)
{
    ASSERT_TRUE(LaunchVirel(exe, folder, &first));
    HWND box = WaitForTopWindow(RunWindowQuery(first, L"#32770", ProgramCaption), StepTimeoutMs);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(DeviceErrorText, ReadMessageBoxText(box));
    EXPECT_EQ(first.mainWindow, GetWindow(box, GW_OWNER));
    // The settings dialog waits for the box: the loop that opens it has not run yet.
    EXPECT_EQ(nullptr, FindTopWindow(RunWindowQuery(first, L"#32770", SettingsCaption)));
    PostClose(box);
    EXPECT_TRUE(CloseSettingsDialog(first));
    // The main window is never shown.
    EXPECT_FALSE(IsWindowVisible(first.mainWindow));
}

TEST_F(ShellTest, ASecondCopyEndsAtOnceAndTheFirstStays)
{
    StartAndDismissBoxes(&first, folder);
    std::wstring otherFolder = MakeTempFolder(L"virel-e2e-second");
    ASSERT_TRUE(StartProcessIn(exe, otherFolder, &second.process));
    // Watched while it runs: no window of the second copy, shown or hidden, ever appears.
    WindowQuery anyWindow = RunWindowQuery(second, nullptr, nullptr);
    anyWindow.visibleOnly = false;
    HWND seen = nullptr;
    size_t looksWhileRunning = 0;
    DWORD start = GetTickCount();
    while (seen == nullptr && WaitForSingleObject(second.process.process, 1) == WAIT_TIMEOUT &&
           GetTickCount() - start < StartTimeoutMs) {
        seen = FindTopWindow(anyWindow);
        looksWhileRunning++;
    }
    EXPECT_EQ(nullptr, seen) << "the second copy made a window of class " << Utf8Of(ReadClassName(seen)) << ": "
                             << Utf8Of(ReadWindowText(seen));
    // Once it has ended it has no window to find: the watch must have looked before.
    EXPECT_GT(looksWhileRunning, 0u) << "the second copy ended before its windows were looked for";
    DWORD code = 1;
    EXPECT_TRUE(WaitForProcessExit(second.process, StartTimeoutMs, &code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(first.process.process, 0));
    EXPECT_TRUE(IsWindow(first.mainWindow));
    RemoveFolderTree(otherFolder);
}

TEST_F(ShellTest, ExitFromTheTrayMenuWritesTheSettingsFileAndEndsWithZero)
{
    StartAndDismissBoxes(&first, folder);
    ASSERT_TRUE(ChooseTrayExit(first.mainWindow, StepTimeoutMs));
    DWORD code = 1;
    ASSERT_TRUE(WaitForRunExit(first, &code));
    EXPECT_EQ(0u, code);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(JoinPath(folder, L"Virel.dat"), &bytes));
    // No device, so no name; the output of none adds no line; the factory mapping.
    EXPECT_EQ(0u, bytes.find("\n\n64\n0\n16\n176\n0\n48\n"));
    EXPECT_EQ(std::string::npos, bytes.find('\r'));
}

// Exit through the tray menu shows the error box with text, owned by the
// main window; once it is closed the program ends with 0 and the settings
// file still holds the original bytes.
static void ExpectExitToKeepTheFile(const VirelRun& run, const std::wstring& text, const std::wstring& path,
                                    const std::string& original)
{
    ASSERT_TRUE(ChooseTrayExit(run.mainWindow, StepTimeoutMs));
    HWND box = WaitForTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption), StepTimeoutMs);
    ASSERT_NE(nullptr, box) << "no message box at Exit";
    EXPECT_EQ(text, ReadMessageBoxText(box));
    EXPECT_EQ(run.mainWindow, GetWindow(box, GW_OWNER));
    PostClose(box);
    DWORD code = 1;
    ASSERT_TRUE(WaitForRunExit(run, &code));
    EXPECT_EQ(0u, code);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, &bytes));
    EXPECT_EQ(original, bytes);
}

TEST_F(ShellTest, AReadOnlySettingsFileStaysIntactAndTheFailureIsShown)
{
    const std::string original = "\n\n64\n1\n65";
    std::wstring path = JoinPath(folder, L"Virel.dat");
    ASSERT_TRUE(WriteFileBytes(path, original));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    StartAndDismissBoxes(&first, folder);
    ExpectExitToKeepTheFile(first, SaveFailedText, path, original);
}

// Writes `bytes` to `path` and holds the file open without sharing, as a
// backup program or a virus scanner may while Virel starts.
static HANDLE HoldSettingsFile(const std::wstring& path, const std::string& bytes)
{
    if (!WriteFileBytes(path, bytes))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// A settings file held open without sharing by another program (a backup or
// a virus scanner) while Virel starts, and released before Exit: Exit must not
// replace the user's settings with the factory mapping the program ran on. It
// says so, leaves the bytes as they were, and ends as Exit does.
TEST_F(ShellTest, ASettingsFileThatCouldNotBeReadAtStartUpIsKeptByExit)
{
    const std::string original = "Keys\nSynth\n20\n1\n124\n188\n0\n66";
    std::wstring path = JoinPath(folder, L"Virel.dat");
    HANDLE held = HoldSettingsFile(path, original);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    // The user hears of it at start-up, after the MIDI IN box and before the
    // settings dialog, not only at Exit.
    std::vector<std::wstring> texts;
    StartAndDismissBoxes(&first, folder, 2, &texts);
    CloseHandle(held);
    EXPECT_EQ((std::vector<std::wstring>{DeviceErrorText, SettingsUnreadableText}), texts);
    ExpectExitToKeepTheFile(first, SettingsKeptText, path, original);
}

static BOOL CALLBACK CollectTrayIconWindow(HWND child, LPARAM windows)
{
    if (ReadClassName(child) == L"__winex11_tray_icon" && IsWindowVisible(child))
        reinterpret_cast<std::vector<HWND>*>(windows)->push_back(child);
    return TRUE;
}

// The icons shown on the screen: with no tray on the X display, Wine draws
// each icon as a window of its own inside its "Wine System Tray" window.
static std::vector<HWND> ShownTrayIconWindows()
{
    std::vector<HWND> windows;
    HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    if (tray != nullptr && IsWindowVisible(tray))
        EnumChildWindows(tray, CollectTrayIconWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The icons shown now that were not before Virel started. The lane's
// explorer outlives the tests, and the icons of a program that was ended
// from outside stay with it.
static int IconsShownSince(const std::vector<HWND>& before)
{
    int count = 0;
    for (HWND window : ShownTrayIconWindows()) {
        if (std::find(before.begin(), before.end(), window) == before.end())
            count++;
    }
    return count;
}

// When Explorer restarts, every icon is gone and the shell broadcasts the
// registered message "TaskbarCreated". Here the icon is taken away from
// outside, as the old shell's end does, and the message sent to the main
// window: the icon must be back, and Exit must still be reached through it.
TEST_F(ShellTest, TheTrayIconComesBackWhenTheTaskbarIsCreatedAnew)
{
    std::vector<HWND> before = ShownTrayIconWindows();
    StartAndDismissBoxes(&first, folder);
    ASSERT_TRUE(ShellHoldsTheIcon(first.mainWindow)) << "no icon after start-up";
    ASSERT_EQ(1, IconsShownSince(before));
    NOTIFYICONDATAW gone = {};
    gone.cbSize = sizeof gone;
    gone.hWnd = first.mainWindow;
    gone.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
    ASSERT_FALSE(ShellHoldsTheIcon(first.mainWindow));
    ASSERT_EQ(0, IconsShownSince(before));

    UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(0u, taskbarCreated);
    DWORD_PTR result = 1;
    ASSERT_TRUE(SendMessageTimeoutW(first.mainWindow, taskbarCreated, 0, 0, SMTO_NORMAL, StepTimeoutMs, &result));
    EXPECT_EQ(0u, result);
    EXPECT_TRUE(ShellHoldsTheIcon(first.mainWindow)) << "the icon did not come back";
    EXPECT_EQ(1, IconsShownSince(before));
    // A second announcement finds the icon there: still one icon.
    ASSERT_TRUE(SendMessageTimeoutW(first.mainWindow, taskbarCreated, 0, 0, SMTO_NORMAL, StepTimeoutMs, &result));
    EXPECT_TRUE(ShellHoldsTheIcon(first.mainWindow));
    EXPECT_EQ(1, IconsShownSince(before));

    ASSERT_TRUE(ChooseTrayExit(first.mainWindow, StepTimeoutMs));
    DWORD code = 1;
    ASSERT_TRUE(WaitForRunExit(first, &code));
    EXPECT_EQ(0u, code);
}

// Exit chosen while the settings dialog is open: the quit message ends the
// dialog's loop and then the main loop.
TEST_F(ShellTest, ExitWhileTheSettingsDialogIsOpenEndsWithZero)
{
    ASSERT_TRUE(LaunchVirel(exe, folder, &first));
    HWND box = WaitForTopWindow(RunWindowQuery(first, L"#32770", ProgramCaption), StepTimeoutMs);
    ASSERT_NE(nullptr, box);
    PostClose(box);
    ASSERT_NE(nullptr, WaitForTopWindow(RunWindowQuery(first, L"#32770", SettingsCaption), StepTimeoutMs));
    ASSERT_TRUE(ChooseTrayExit(first.mainWindow, StepTimeoutMs));
    DWORD code = 1;
    ASSERT_TRUE(WaitForRunExit(first, &code));
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(FileExists(JoinPath(folder, L"Virel.dat")));
}

// The names in a folder, "." and ".." left out.
static std::vector<std::wstring> FolderEntries(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(JoinPath(folder, L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Windows ending the session asks every top-level window first
// (WM_QUERYENDSESSION) and then tells it (WM_ENDSESSION). A session that ends
// writes Virel.dat as Exit would, with no box; one that is called off
// (wParam FALSE) writes nothing.
TEST_F(ShellTest, TheEndOfTheWindowsSessionWritesTheSettingsAsExitDoes)
{
    StartAndDismissBoxes(&first, folder);
    std::wstring path = JoinPath(folder, L"Virel.dat");
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(first.mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                    StepTimeoutMs, &result));
    EXPECT_EQ(static_cast<DWORD_PTR>(TRUE), result) << "the program holds up the end of the session";
    ASSERT_TRUE(SendMessageTimeoutW(first.mainWindow, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                    StepTimeoutMs, &result));
    EXPECT_FALSE(FileExists(path)) << "written although the end of the session was called off";

    ASSERT_TRUE(SendMessageTimeoutW(first.mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                    StepTimeoutMs, &result));
    std::string atSessionEnd;
    ASSERT_TRUE(ReadFileBytes(path, &atSessionEnd)) << "the end of the session wrote no Virel.dat";
    EXPECT_EQ(0u, atSessionEnd.find("\n\n64\n0\n16\n176\n0\n48\n")) << atSessionEnd;
    EXPECT_EQ(nullptr, FindTopWindow(RunWindowQuery(first, L"#32770", ProgramCaption))) << "a box as the session ends";
    // The same atomic save: nothing left beside it.
    EXPECT_EQ((std::vector<std::wstring>{L"Virel.dat"}), FolderEntries(folder));

    ASSERT_TRUE(ChooseTrayExit(first.mainWindow, StepTimeoutMs));
    DWORD code = 1;
    ASSERT_TRUE(WaitForRunExit(first, &code));
    std::string atExit;
    ASSERT_TRUE(ReadFileBytes(path, &atExit));
    EXPECT_EQ(atExit, atSessionEnd) << "Exit writes other settings than the end of the session";
}

// A Virel.dat that could not be read at start-up is left as it is by the end
// of the session too, and without the box Exit shows.
TEST_F(ShellTest, TheEndOfTheSessionKeepsASettingsFileThatCouldNotBeRead)
{
    const std::string original = "Keys\nSynth\n20\n1\n124\n188\n0\n66";
    std::wstring path = JoinPath(folder, L"Virel.dat");
    HANDLE held = HoldSettingsFile(path, original);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    StartAndDismissBoxes(&first, folder, 2);
    CloseHandle(held);
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(first.mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                    StepTimeoutMs, &result));
    EXPECT_EQ(nullptr, FindTopWindow(RunWindowQuery(first, L"#32770", ProgramCaption))) << "a box as the session ends";
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, &bytes));
    EXPECT_EQ(original, bytes);
}

// At logon the shell may refuse NIM_ADD while it is not ready: the program
// tries again every 2 seconds. Here the shell refuses it as it refuses an
// icon it holds already: the test holds one under the program's window and
// identifier when "TaskbarCreated" comes, and then takes it away.
TEST_F(ShellTest, ARefusedTrayIconIsAddedOnceTheShellTakesIt)
{
    std::vector<HWND> before = ShownTrayIconWindows();
    StartAndDismissBoxes(&first, folder);
    ASSERT_TRUE(ShellHoldsTheIcon(first.mainWindow)) << "no icon after start-up";
    NOTIFYICONDATAW icon = {};
    icon.cbSize = sizeof icon;
    icon.hWnd = first.mainWindow;
    icon.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
    icon.uFlags = NIF_TIP;
    wcscpy(icon.szTip, L"held by the test");
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &icon)) << "the shell took no icon for another process's window";

    UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    DWORD_PTR result = 1;
    ASSERT_TRUE(SendMessageTimeoutW(first.mainWindow, taskbarCreated, 0, 0, SMTO_NORMAL, StepTimeoutMs, &result));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
    ASSERT_FALSE(ShellHoldsTheIcon(first.mainWindow));
    DWORD start = GetTickCount();
    while (!ShellHoldsTheIcon(first.mainWindow) && GetTickCount() - start < StepTimeoutMs)
        Sleep(50);
    EXPECT_TRUE(ShellHoldsTheIcon(first.mainWindow)) << "the icon was not tried again";
    EXPECT_EQ(1, IconsShownSince(before));

    ASSERT_TRUE(ChooseTrayExit(first.mainWindow, StepTimeoutMs));
    DWORD code = 1;
    ASSERT_TRUE(WaitForRunExit(first, &code));
    EXPECT_EQ(0u, code);
}
