// Where LoadWinRtMidi finds WinRTMidi.dll: in the program's own folder, never
// in the current directory, where anyone could have left a DLL of that name.
// The system reports Windows 10 only to a program whose manifest says so, so
// the parent copies this test program with such a manifest into a folder of
// its own and runs the copy, in another current directory, as a child that
// runs only the LoadWinRtMidiChild tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "app/startup.h"
#include "midi/winrt_midi.h"
#include "tests/bench/child_report.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"

namespace {

// RunChild hands the mode to the copy through this variable: "current", "program" or "nohandle".
// Unset means that this process is the parent.
const wchar_t ChildVariable[] = L"VIREL_WINRT_LOAD_CHILD";

// The supportedOS Id is the one that Windows defines for Windows 10. SetUp writes this text beside
// the copied program.
const char Manifest[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
                        "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\n"
                        "    <application><supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/></application>\n"
                        "  </compatibility>\n"
                        "</assembly>\n";

// The buffer starts zeroed, so an unset variable gives an empty string, which the tests read as
// "not a child". The mode names must stay shorter than 32 characters.
std::wstring ChildMode()
{
    wchar_t value[32] = {};
    GetEnvironmentVariableW(ChildVariable, value, 32);
    return value;
}

std::wstring ProgramPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Cuts at the last backslash and leaves that out: C:\a\b.exe gives C:\a, so callers add their own
// "\\". A path without a backslash comes back whole.
std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

bool WriteTextFile(const std::wstring& path, const char* text)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) {
        return false;
    }
    bool written = fputs(text, file) >= 0;
    // fclose stands first so that the file is closed even when fputs failed; a failed final flush
    // also counts as not written.
    return fclose(file) == 0 && written;
}

// Empty when the child ran LoadWinRtMidiChild.Run, passed it and ended with
// 0; otherwise what went wrong. Its report is written beside the program.
std::string RunChild(const std::wstring& program, const std::wstring& directory, const wchar_t* mode)
{
    std::wstring report = FolderOf(program) + L"\\report.xml";
    std::wstring commandLine =
        L"\"" + program + L"\" --gtest_filter=LoadWinRtMidiChild.* " + ChildReportArgument(report);
    SetEnvironmentVariableW(ChildVariable, mode);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  directory.c_str(), &startup, &process);
    SetEnvironmentVariableW(ChildVariable, nullptr);
    if (!created) {
        return "the child could not be started";
    }
    CloseHandle(process.hThread);
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        // Ended before its folder is removed, so that nothing of it is left.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
    }
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    std::string why;
    if (!ChildReportShowsPassed(report, "LoadWinRtMidiChild", "Run", &why))
        return why;
    return exitCode == 0 ? "" : "the child ended with " + std::to_string(exitCode);
}

class LoadWinRtMidiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ChildMode().empty()) {
            GTEST_SKIP() << "the parent's test";
        }
        // The child's simulated library joins this session.
        ASSERT_TRUE(SimStartSession());
        library = FolderOf(ProgramPath()) + L"\\WinRTMidi.dll";
        ASSERT_NE(GetFileAttributesW(library.c_str()), INVALID_FILE_ATTRIBUTES)
            << "the simulated WinRTMidi.dll is built beside the tests";
        // A folder of its own: a name made of the process id alone was once
        // taken already, by an earlier process of that id whose folder was
        // left in the temporary folder (a lane's wineserver hands out the
        // same ids again, and a lane's prefix starts as a copy of one).
        root = MakeTempFolder(L"virel-winrt-load");
        ASSERT_FALSE(root.empty());
        programFolder = root + L"\\program";
        currentFolder = root + L"\\current";
        ASSERT_TRUE(CreateDirectoryW(programFolder.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(currentFolder.c_str(), nullptr));
        program = programFolder + L"\\loader.exe";
        ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), program.c_str(), FALSE));
        ASSERT_TRUE(WriteTextFile(program + L".manifest", Manifest));
    }

    void TearDown() override { RemoveFolderTree(root); }

    // library is the simulated DLL built beside the tests, the source of the copies; program is
    // the copied executable, not the running one.
    std::wstring library, root, programFolder, currentFolder, program;
};

TEST_F(LoadWinRtMidiTest, IgnoresALibraryInTheCurrentDirectory)
{
    // The program folder gets no copy, so a child that loads the DLL can have it only from its
    // current directory.
    ASSERT_TRUE(CopyFileW(library.c_str(), (currentFolder + L"\\WinRTMidi.dll").c_str(), FALSE));
    EXPECT_EQ(RunChild(program, currentFolder, L"current"), "");
}

TEST_F(LoadWinRtMidiTest, LoadsTheLibraryBesideTheProgram)
{
    ASSERT_TRUE(CopyFileW(library.c_str(), (programFolder + L"\\WinRTMidi.dll").c_str(), FALSE));
    // With a copy in both places the child has to show which one was loaded; it compares the
    // folder of the loaded module with its own.
    ASSERT_TRUE(CopyFileW(library.c_str(), (currentFolder + L"\\WinRTMidi.dll").c_str(), FALSE));
    EXPECT_EQ(RunChild(program, currentFolder, L"program"), "");
}

// A library whose initialisation stores no handle can do nothing: it is
// left loaded but unused, and winmm serves everything.
TEST_F(LoadWinRtMidiTest, ALibraryThatGivesNoHandleIsNotUsed)
{
    ASSERT_TRUE(CopyFileW(library.c_str(), (programFolder + L"\\WinRTMidi.dll").c_str(), FALSE));
    // Armed in the parent before the child starts; the child's library sees it through the shared
    // session.
    SimFailCall(SimWinRtInitialize, 1);
    EXPECT_EQ(RunChild(program, currentFolder, L"nohandle"), "");
    SimClearFailures();
    // One recorded call shows that the library was found and asked, so the result 0 does not come
    // from a missing DLL.
    EXPECT_EQ(SimCountRecords(SimRecWinRtInitialize), 1u) << "the child asked for the handle";
}

// The child's side, run in the copy with its manifest.
TEST(LoadWinRtMidiChild, Run)
{
    std::wstring mode = ChildMode();
    if (mode.empty()) {
        GTEST_SKIP() << "runs only as the child of LoadWinRtMidiTest";
    }
    // Checked first, so that a manifest that took no effect shows up here and not as a puzzling
    // failure of the load checks below.
    ASSERT_TRUE(IsWindows10OrLater()) << "the manifest beside the program declares Windows 10";
    int32_t loaded = LoadWinRtMidi();
    if (mode == L"nohandle") {
        EXPECT_EQ(loaded, 0);
        // The module stays set although the result is 0, while the function pointers are null:
        // whether the library is in use cannot be told from WinRtMidiModule alone.
        EXPECT_NE(WinRtMidiModule, nullptr);
        EXPECT_EQ(WinRtMidiHandle, nullptr);
        EXPECT_EQ(winrt_initialize_midi, nullptr);
        EXPECT_EQ(winrt_free_midi, nullptr);
        EXPECT_EQ(winrt_get_portwatcher, nullptr);
        EXPECT_EQ(winrt_watcher_get_port_count, nullptr);
        EXPECT_EQ(winrt_watcher_get_port_name, nullptr);
        EXPECT_EQ(winrt_open_midi_in_port, nullptr);
        EXPECT_EQ(winrt_free_midi_in_port, nullptr);
        EXPECT_EQ(winrt_open_midi_out_port, nullptr);
        EXPECT_EQ(winrt_free_midi_out_port, nullptr);
        EXPECT_EQ(winrt_midi_out_port_send, nullptr);
        EXPECT_FALSE(WinRtServesDeviceLists());
    } else if (mode == L"current") {
        EXPECT_EQ(loaded, 0);
        EXPECT_EQ(WinRtMidiModule, nullptr);
        // Asks the system too, in case the DLL was loaded without WinRtMidiModule being set. This
        // must come before the LoadLibraryW below, which loads the DLL on purpose.
        EXPECT_EQ(GetModuleHandleW(L"WinRTMidi.dll"), nullptr);
        EXPECT_EQ(winrt_initialize_midi, nullptr);
        EXPECT_EQ(winrt_open_midi_in_port, nullptr);
        EXPECT_FALSE(WinRtServesDeviceLists());
        // The ordinary search would have found it: the test shows what it means to.
        HMODULE planted = LoadLibraryW(L"WinRTMidi.dll");
        EXPECT_NE(planted, nullptr);
    } else {
        EXPECT_EQ(loaded, 1);
        // Must stop here on null: GetModuleFileNameW with a null module gives the program's own
        // path, and the folder comparison would then pass.
        ASSERT_NE(WinRtMidiModule, nullptr);
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(WinRtMidiModule, path, MAX_PATH);
        // Compared without regard to case, as Windows file names are.
        EXPECT_EQ(_wcsicmp(FolderOf(path).c_str(), FolderOf(ProgramPath()).c_str()), 0);
        EXPECT_NE(winrt_initialize_midi, nullptr);
        EXPECT_NE(winrt_free_midi, nullptr);
        EXPECT_NE(winrt_get_portwatcher, nullptr);
        EXPECT_NE(winrt_watcher_get_port_count, nullptr);
        EXPECT_NE(winrt_watcher_get_port_name, nullptr);
        EXPECT_NE(winrt_open_midi_in_port, nullptr);
        EXPECT_NE(winrt_free_midi_in_port, nullptr);
        EXPECT_NE(winrt_open_midi_out_port, nullptr);
        EXPECT_NE(winrt_free_midi_out_port, nullptr);
        EXPECT_NE(winrt_midi_out_port_send, nullptr);
        EXPECT_TRUE(WinRtServesDeviceLists());
        EXPECT_NE(WinRtMidiHandle, nullptr) << "winrt_initialize_midi stored the handle";
        FreeWinRtMidi();
        EXPECT_EQ(WinRtMidiHandle, nullptr);
    }
}

}  // namespace
