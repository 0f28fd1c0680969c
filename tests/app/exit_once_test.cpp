// The main window while Exit runs and around it: Exit runs once, whatever
// reaches the window through its boxes' loops; start-up's warning for an
// unreadable Virel.dat; the message filter that lets the shell's
// "TaskbarCreated" into an elevated Virel and nothing else; and the box of a
// failed device change, which comes only once the ports are settled.
#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/device_recheck.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/startup.h"
#include "midi/device_choice.h"
#include "midi/midi_ports.h"
#include "res/resource.h"
#include "tests/app/app_fixture.h"
#include "tests/bench/import_patch.h"
#include "tests/bench/program_in_process.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"
#include "ui/settings_dialog.h"

namespace {

const DWORD StepTimeoutMs = 15000;

WindowQuery ProgramBoxQuery()
{
    return ThisProcessDialog(ProgramCaption);
}

// Every visible dialog and message box of this process.
std::vector<HWND> ShownDialogs()
{
    return FindTopWindows(ThisProcessDialog(nullptr));
}

// Closes every dialog and box of this process, topmost first, until none is left.
void CloseEveryDialog()
{
    for (int round = 0; round < 20; round++) {
        std::vector<HWND> shown = ShownDialogs();
        if (shown.empty())
            return;
        PostClose(shown.front());
        WaitForWindowGone(shown.front(), 3000);
    }
}

// While Exit's box is up (here the failed save's), a second Exit, a tray
// click, the menu's key settings and "TaskbarCreated" reach the main window
// through the box's loop. None of them acts: no second save or box, no
// settings dialog that the quit would end, one quit; and "TaskbarCreated"
// once Exit has taken the icon away leaves no ghost icon behind.
TEST(ExitOnce, NothingReachesTheTrayOnceExitHasBegun)
{
    HWND window = StartApplicationOnce();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(ShellHoldsTheIcon(window));
    std::wstring path = JoinPath(ApplicationFolder(), L"Virel.dat");
    DeleteFileW(path.c_str());
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));  // the save fails and its box shows
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

    struct Visit {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool returned;
    };
    std::vector<Visit> visits = {
        {"a second Exit", WM_COMMAND, IDM_EXIT, 0, false},
        {"a tray click", TrayCallbackMessage, 0, WM_LBUTTONDOWN, false},
        {"the menu's key settings", WM_COMMAND, IDM_KEY_SETTINGS, 0, false},
        {"TaskbarCreated", taskbarCreated, 0, 0, false},
    };
    std::atomic<size_t> dialogsDuringTheBox{0};
    bool boxSeen = false;
    std::thread helper([&] {
        HWND box = WaitForTopWindow(ProgramBoxQuery(), StepTimeoutMs);
        boxSeen = box != nullptr;
        if (boxSeen) {
            // Sent, so each is handled inside the box's loop: one that opened a
            // box or a dialog of its own would not return in time.
            for (Visit& visit : visits) {
                DWORD_PTR result = 0;
                visit.returned = SendMessageTimeoutW(window, visit.message, visit.wParam, visit.lParam, SMTO_NORMAL,
                                                     3000, &result) != 0;
            }
            dialogsDuringTheBox = ShownDialogs().size();
        }
        CloseEveryDialog();
    });
    SendMessageW(window, WM_COMMAND, IDM_EXIT, 0);
    helper.join();
    ASSERT_TRUE(boxSeen) << "no box for the failed save";
    for (const Visit& visit : visits)
        EXPECT_TRUE(visit.returned) << visit.what << " acted during Exit's box";
    EXPECT_EQ(1u, dialogsDuringTheBox.load()) << "only Exit's own box may be up";
    EXPECT_EQ(nullptr, SettingsWindow);
    EXPECT_FALSE(ShellHoldsTheIcon(window));
    SendMessageW(window, taskbarCreated, 0, 0);
    EXPECT_FALSE(ShellHoldsTheIcon(window)) << "TaskbarCreated after Exit brought the icon back";

    WPARAM code = 1;
    EXPECT_TRUE(TakeQuitMessage(&code));
    EXPECT_FALSE(TakeQuitMessage(&code)) << "Exit ended the loop twice";
    RemoveDirectoryW(path.c_str());
    Shell_NotifyIconW(NIM_ADD, &TrayIconData);
}

// The warning of start-up for a Virel.dat that could not be read, as the
// user sees it: the program's caption, a warning icon, owned by the main window.
TEST(SettingsUnreadableBox, IsAWarningOwnedByTheMainWindow)
{
    HWND window = StartApplicationOnce();
    ASSERT_NE(nullptr, window);
    WindowCapture box;
    CaptureBoxDuring(ProgramCaption, &box, [&] { ShowSettingsUnreadable(window); });
    ASSERT_NE(nullptr, box.window);
    EXPECT_EQ(SettingsUnreadableText, box.text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), box.icon);
    EXPECT_EQ(window, box.owner);
}

// The message filter, through GetProcAddress of the program's own lookup.
typedef BOOL(WINAPI* FilterFn)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
typedef FARPROC(WINAPI* GetProcAddressFn)(HMODULE, LPCSTR);

struct FilterCall {
    HWND window;
    UINT message;
    DWORD action;
};
std::vector<FilterCall> FilterCalls;
GetProcAddressFn RealGetProcAddress = nullptr;

BOOL WINAPI RecordFilterChange(HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT)
{
    FilterCalls.push_back({window, message, action});
    return TRUE;
}

FARPROC WINAPI GetProcAddressRecordingFilter(HMODULE module, LPCSTR name)
{
    if (HIWORD(reinterpret_cast<ULONG_PTR>(name)) != 0 && strcmp(name, "ChangeWindowMessageFilterEx") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(RecordFilterChange));
    return RealGetProcAddress(module, name);
}

// Run as administrator, the window is to receive the shell's "TaskbarCreated"
// from the lower integrity of Explorer, and nothing else: above all not
// InjectMappingMessage, through which any program could press keys into
// elevated windows. A second window of the class stands in for the main
// window, whose records are put back afterwards.
TEST(MessageFilter, LetsInTaskbarCreatedAndNeverTheMappingMessage)
{
    HWND window = StartApplicationOnce();
    ASSERT_NE(nullptr, window);
    MainWindowRecords saved = SaveMainWindowRecords();
    FilterCalls.clear();
    RealGetProcAddress = reinterpret_cast<GetProcAddressFn>(
        ReplaceImport("kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(GetProcAddressRecordingFilter)));
    ASSERT_NE(nullptr, RealGetProcAddress);
    HWND second = CreateSecondMainWindow();
    ReplaceImport("kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(RealGetProcAddress));
    ASSERT_NE(nullptr, second);
    EndSecondMainWindow(second, saved);

    ASSERT_EQ(1u, FilterCalls.size());
    EXPECT_EQ(second, FilterCalls[0].window);
    EXPECT_EQ(RegisterWindowMessageW(L"TaskbarCreated"), FilterCalls[0].message);
    EXPECT_EQ(static_cast<DWORD>(MSGFLT_ALLOW), FilterCalls[0].action);
    for (const FilterCall& call : FilterCalls)
        EXPECT_NE(InjectMappingMessage, call.message);
}

// A device change that cannot reopen the input settles the ports first
// (device 0 committed and tried) and only then shows its box, whose loop may
// let the user choose another input that must then stand.
TEST(DeviceChangeBox, ComesOnceTheInputIsReset)
{
    HWND window = StartApplicationOnce();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(SimStartSession());
    CloseAllPorts();
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"A", "B"});
    SetCommittedDevices(1, -1);
    ASSERT_EQ(1, OpenCommittedInput());
    SimFailDevice(in[1], 6);        // B no longer answers: its identifier cannot be told
    SimFailCall(SimMidiInOpen, 4);  // and no input can be opened
    size_t opensBefore = SimCountRecords(SimRecMidiInOpen);

    int32_t indexDuringBox = -2;
    size_t opensDuringBox = 0;
    bool boxSeen = false;
    std::thread helper([&] {
        HWND box = WaitForTopWindow(ProgramBoxQuery(), StepTimeoutMs);
        boxSeen = box != nullptr;
        indexDuringBox = InDeviceIndex;
        opensDuringBox = SimCountRecords(SimRecMidiInOpen) - opensBefore;
        if (box != nullptr)
            PostClose(box);
    });
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    // The box comes from a message the handler posted.
    PumpUntil([] { return true; });
    helper.join();
    ASSERT_TRUE(boxSeen);
    EXPECT_EQ(0, indexDuringBox) << "the box came before the reset to device 0";
    EXPECT_EQ(2u, opensDuringBox) << "the reopening and the retry of device 0 come before the box\n" << SimLogText();
    SimClearFailures();
    StopDeviceRecheck();
    CloseAllPorts();
}

}  // namespace
