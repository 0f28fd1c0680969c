// Virel on Windows 7. ctest runs this on a Wine prefix of its own that reports
// version 6.1 (tools/win7_prefix.sh), so the version tests answer "older than
// Windows 8" and "older than Windows 10": the settings dialog takes its older
// layout, WinRTMidi.dll is never loaded and winmm serves every device step.
// A WinRTMidi.dll lies beside each copy of Virel.exe that runs here; the same
// exe copied under the name Virel10.exe, which the prefix runs as Windows 10,
// must load it and list its ports, which shows that the checks can fail.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/virel_run.h"
#include "tests/bench/window_watch.h"
#include "tests/fixed_numbers.h"

namespace {

const DWORD StartTimeoutMs = 30000;
const DWORD StepTimeoutMs = 15000;

struct Sighting {
    bool dialogShown = false;
    bool errorBoxShown = false;  // ShowDeviceError before the dialog
    bool exeInModules = false;   // the module list could be read
    bool winRtMidiLoaded = false;
    std::vector<RECT> controls;           // the dialog's first six controls, client coordinates
    std::vector<std::wstring> inDevices;  // the items of the MIDI IN combo box
    std::vector<std::string> portCalls;   // the program's port calls, as the simulators saw them
};

bool LoadedModules(DWORD processId, const wchar_t* exeName, Sighting* sighting)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
        if (lstrcmpiW(module.szModule, exeName) == 0)
            sighting->exeInModules = true;
        if (lstrcmpiW(module.szModule, L"WinRTMidi.dll") == 0)
            sighting->winRtMidiLoaded = true;
    }
    CloseHandle(snapshot);
    return true;
}

// Starts a copy of Virel.exe named exeName, with both simulators beside it,
// and looks at what it shows and loads until the settings dialog that opens
// at every start is up.
void RunCopy(const wchar_t* exeName, Sighting* sighting)
{
    std::wstring folder = SimPrepareRunFolder(true);
    ASSERT_FALSE(folder.empty());
    std::wstring exe = JoinPath(folder, exeName);
    if (exe != JoinPath(folder, L"Virel.exe")) {
        ASSERT_TRUE(MoveFileW(JoinPath(folder, L"Virel.exe").c_str(), exe.c_str()));
    }
    VirelProcess process;
    HWND mainWindow = nullptr;
    ASSERT_TRUE(LaunchVirelProcess(exe, folder, StartTimeoutMs, &process, &mainWindow));

    WindowQuery settings = DialogQuery(process.processId, SettingsCaption);
    WindowQuery errorBox = DialogQuery(process.processId, ProgramCaption);
    // Without a MIDI IN device the error box comes first; the dialog follows it.
    HWND dialog = nullptr;
    DWORD start = GetTickCount();
    while (dialog == nullptr && GetTickCount() - start < StartTimeoutMs) {
        if (HWND box = FindTopWindow(errorBox)) {
            sighting->errorBoxShown = true;
            PostClose(box);
            WaitForWindowGone(box, StepTimeoutMs);
        }
        dialog = FindTopWindow(settings);
        if (dialog == nullptr)
            Sleep(50);
    }
    sighting->dialogShown = dialog != nullptr;
    if (dialog != nullptr) {
        EXPECT_TRUE(LoadedModules(process.processId, exeName, sighting));
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr && sighting->controls.size() < 6;
             child = GetWindow(child, GW_HWNDNEXT)) {
            RECT rect = {};
            GetWindowRect(child, &rect);
            MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
            sighting->controls.push_back(rect);
            if (sighting->controls.size() == 2)
                sighting->inDevices = ComboItems(child);
        }
        PostClose(dialog);
        WaitForWindowGone(dialog, StepTimeoutMs);
    }
    sighting->portCalls = SimPortCallTexts(process.processId);
    EndProcess(&process);
    SimRemoveRunFolder(folder);
}

bool AnyCallStartsWith(const std::vector<std::string>& calls, const char* prefix)
{
    for (const std::string& call : calls) {
        if (call.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

class Windows7 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimStartSession());
        SimSetInputs(SimWinmm, {"Winmm Keys"});
        SimSetOutputs(SimWinmm, {"Winmm Synth"});
        SimSetInputs(SimLibrary, {"Library Keys"});
        SimSetOutputs(SimLibrary, {"Library Synth"});
    }
};

void ExpectControl(const Sighting& sighting, size_t index, int x, int y, int width)
{
    ASSERT_GT(sighting.controls.size(), index);
    const RECT& rect = sighting.controls[index];
    SCOPED_TRACE(testing::Message() << "control " << index + 1);
    EXPECT_EQ(rect.left, x);
    EXPECT_EQ(rect.top, y);
    EXPECT_EQ(rect.right - rect.left, width);
}

TEST_F(Windows7, ThePrefixReportsWindows7AndTheVersionTestsSaySo)
{
    auto rtlGetVersion = reinterpret_cast<LONG(WINAPI*)(OSVERSIONINFOW*)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(rtlGetVersion, nullptr);
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_EQ(rtlGetVersion(&version), 0);
    ASSERT_EQ(version.dwMajorVersion, 6u);
    ASSERT_EQ(version.dwMinorVersion, 1u);
    EXPECT_FALSE(IsWindows8OrLater());
    EXPECT_FALSE(IsWindows10OrLater());
}

TEST_F(Windows7, TheSettingsDialogTakesTheOlderLayoutAndWinmmServesEverything)
{
    Sighting sighting;
    ASSERT_NO_FATAL_FAILURE(RunCopy(L"Virel.exe", &sighting));
    ASSERT_TRUE(sighting.dialogShown);
    ASSERT_TRUE(sighting.exeInModules) << "the module list of the program could not be read";
    EXPECT_FALSE(sighting.winRtMidiLoaded);
    // winmm lists, opens and starts the input; the library is never asked.
    EXPECT_FALSE(sighting.errorBoxShown);
    EXPECT_EQ(sighting.inDevices, std::vector<std::wstring>{L"Winmm Keys"});
    EXPECT_TRUE(AnyCallStartsWith(sighting.portCalls, "midiInStart(0)=0")) << SimLogText();
    EXPECT_TRUE(AnyCallStartsWith(sighting.portCalls, "midiOutOpen(0)=0")) << SimLogText();
    EXPECT_FALSE(AnyCallStartsWith(sighting.portCalls, "winrt_")) << SimLogText();
    // Wider labels, device combo boxes from x 160 with the same right edge.
    for (size_t i = 0; i < std::size(SettingsDialogPlacesBeforeWindows8); i++) {
        const ControlPlace& place = SettingsDialogPlacesBeforeWindows8[i];
        ExpectControl(sighting, i, place.x, place.y, place.width);
    }
}

TEST_F(Windows7, TheSameExeRunAsWindows10LoadsTheLibraryAndTheNewerLayout)
{
    Sighting sighting;
    ASSERT_NO_FATAL_FAILURE(RunCopy(L"Virel10.exe", &sighting));
    ASSERT_TRUE(sighting.dialogShown);
    ASSERT_TRUE(sighting.exeInModules);
    EXPECT_TRUE(sighting.winRtMidiLoaded);
    EXPECT_EQ(sighting.inDevices, std::vector<std::wstring>{L"Library Keys"});
    EXPECT_TRUE(AnyCallStartsWith(sighting.portCalls, "winrt_open_midi_in_port(0)=0")) << SimLogText();
    for (size_t i = 0; i < 2; i++) {
        const ControlLayout& layout = SettingsDialogControls[i];
        ExpectControl(sighting, i, layout.x, layout.y, layout.width);
    }
}

}  // namespace
