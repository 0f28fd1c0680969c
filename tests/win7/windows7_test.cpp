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
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

namespace {

const DWORD StartTimeoutMs = 30000;
const DWORD StepTimeoutMs = 15000;
const wchar_t* const StandInPortName = L"Stand-in WinRT IN";

struct Sighting {
    bool dialogShown = false;
    bool errorBoxShown = false;        // ShowDeviceError before the dialog
    bool exeInModules = false;         // the module list could be read
    bool winRtMidiLoaded = false;
    std::vector<RECT> controls;        // the dialog's first six controls, client coordinates
    std::vector<std::wstring> inDevices;  // the items of the MIDI IN combo box
};

std::wstring TestFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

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

// The texts of a ComboBoxEx control of another process, read through memory
// of that process: CBEM_GETITEMW carries pointers that no one translates.
std::vector<std::wstring> ComboExItems(HWND comboEx, HANDLE process)
{
    std::vector<std::wstring> items;
    const SIZE_T textUnits = 64;
    auto* remote = static_cast<BYTE*>(VirtualAllocEx(process, nullptr, sizeof(COMBOBOXEXITEMW) + textUnits * 2,
                                                     MEM_COMMIT, PAGE_READWRITE));
    if (remote == nullptr)
        return items;
    auto* remoteText = reinterpret_cast<wchar_t*>(remote + sizeof(COMBOBOXEXITEMW));
    LRESULT count = SendMessageW(comboEx, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_TEXT;
        item.iItem = i;
        item.pszText = remoteText;
        item.cchTextMax = textUnits;
        wchar_t text[textUnits + 1] = {};
        if (!WriteProcessMemory(process, remote, &item, sizeof item, nullptr) ||
            !SendMessageW(comboEx, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote)) ||
            !ReadProcessMemory(process, remoteText, text, textUnits * 2, nullptr))
            break;
        items.push_back(text);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return items;
}

// Starts a copy of Virel.exe named exeName, with the stand-in WinRTMidi.dll
// beside it, and looks at what it shows and loads until the settings dialog
// that opens at every start is up.
void RunCopy(const wchar_t* exeName, Sighting* sighting)
{
    std::wstring folder = MakeTempFolder(L"virel-win7");
    std::wstring exe = JoinPath(folder, exeName);
    ASSERT_TRUE(CopyFileW(BuiltVirelExePath().c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(JoinPath(TestFolder(), L"win7\\WinRTMidi.dll").c_str(),
                          JoinPath(folder, L"WinRTMidi.dll").c_str(), FALSE));
    VirelProcess process;
    ASSERT_TRUE(StartProcessIn(exe, folder, &process));
    ASSERT_NE(WaitForVirelMainWindow(process.processId, StartTimeoutMs), nullptr);

    WindowQuery settings;
    settings.className = L"#32770";
    settings.caption = L"Virel の設定";
    settings.processId = process.processId;
    WindowQuery errorBox = settings;
    errorBox.caption = L"Virel v2.2";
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
                sighting->inDevices = ComboExItems(child, process.process);
        }
        PostClose(dialog);
        WaitForWindowGone(dialog, StepTimeoutMs);
    }
    EndProcess(&process);
    RemoveFolderTree(folder);
}

void ExpectControl(const Sighting& sighting, size_t index, int x, int y, int width)
{
    ASSERT_GT(sighting.controls.size(), index);
    const RECT& rect = sighting.controls[index];
    SCOPED_TRACE(testing::Message() << "control " << index + 1);
    EXPECT_EQ(rect.left, x);
    EXPECT_EQ(rect.top, y);
    EXPECT_EQ(rect.right - rect.left, width);
}

TEST(Windows7, ThePrefixReportsWindows7AndTheVersionTestsSaySo)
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

TEST(Windows7, TheSettingsDialogTakesTheOlderLayoutAndWinmmServesEverything)
{
    Sighting sighting;
    ASSERT_NO_FATAL_FAILURE(RunCopy(L"Virel.exe", &sighting));
    ASSERT_TRUE(sighting.dialogShown);
    ASSERT_TRUE(sighting.exeInModules) << "the module list of the program could not be read";
    EXPECT_FALSE(sighting.winRtMidiLoaded);
    // Wine has no MIDI device: winmm lists none, and the library's port is not offered.
    EXPECT_TRUE(sighting.errorBoxShown);
    EXPECT_EQ(sighting.inDevices, std::vector<std::wstring>{L"(なし)"});
    // Wider labels, device combo boxes from x 160 with the same right edge.
    ExpectControl(sighting, 0, 14, 19, 145);
    ExpectControl(sighting, 1, 160, 14, 424);
    ExpectControl(sighting, 2, 14, 57, 145);
    ExpectControl(sighting, 3, 160, 52, 424);
    ExpectControl(sighting, 4, 14, 95, 160);
    ExpectControl(sighting, 5, 179, 91, 405);
}

TEST(Windows7, TheSameExeRunAsWindows10LoadsTheLibraryAndTheNewerLayout)
{
    Sighting sighting;
    ASSERT_NO_FATAL_FAILURE(RunCopy(L"Virel10.exe", &sighting));
    ASSERT_TRUE(sighting.dialogShown);
    ASSERT_TRUE(sighting.exeInModules);
    EXPECT_TRUE(sighting.winRtMidiLoaded);
    EXPECT_EQ(sighting.inDevices, std::vector<std::wstring>{StandInPortName});
    ExpectControl(sighting, 0, 14, 19, 125);
    ExpectControl(sighting, 1, 140, 14, 444);
}

}  // namespace
