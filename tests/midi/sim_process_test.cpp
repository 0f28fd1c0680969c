// Self-tests of the simulators beyond the MIDI calls: that Wine's own
// components still load and work with the simulated winmm (common controls,
// the shell, multimedia files, timers, sounds), that a child process joins
// the test's session and is driven and observed from here, and that a folder
// for a run of Virel.exe is prepared as asked.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "midi/winrt_midi_api.h"
#include "tests/bench/sim_control.h"

// Declared ahead of the anonymous namespace on purpose: inside it the name would be a separate
// function with internal linkage, and the link to the definition would fail.
void ExpectErrorTextsInLanguage(bool japanese);  // sim_winmm_test.cpp

namespace {

TEST(SimLoading, TheSimulatorIsTheWinmmOfThisProcess)
{
    ASSERT_TRUE(SimStartSession());
    HMODULE winmm = GetModuleHandleW(L"winmm.dll");
    ASSERT_NE(nullptr, winmm);
    // Nothing but the simulator exports this name, so finding it proves which DLL answers to
    // winmm.dll in this process.
    EXPECT_NE(nullptr, GetProcAddress(winmm, "VirelSimulatorLayout"));
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(winmm, path, MAX_PATH);
    wchar_t exe[MAX_PATH];
    // A null module means the exe itself. Cutting both paths at their last backslash leaves the
    // two folders, which must then match letter for letter.
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    *wcsrchr(path, L'\\') = 0;
    *wcsrchr(exe, L'\\') = 0;
    EXPECT_STREQ(exe, path) << "loaded from beside the test, not from the system folder";
}

// Wine's comctl32 reaches winmm on demand (the animation control reads AVI
// files through mmio) and shlwapi wraps PlaySound; both must keep working.
TEST(SimLoading, CommonControlsAndShellWorkWithTheSimulator)
{
    // The window classes must be registered before a window can be created from them: ComboBoxEx
    // comes with ICC_USEREX_CLASSES, the list view and the animation control with
    // ICC_WIN95_CLASSES.
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_WIN95_CLASSES | ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    // Never shown; it exists because a WS_CHILD window needs a parent.
    HWND window =
        CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    HWND combo = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 100, window, nullptr,
                                 nullptr, nullptr);
    EXPECT_NE(nullptr, combo);
    HWND list =
        CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 200, 100, window, nullptr, nullptr, nullptr);
    EXPECT_NE(nullptr, list);
    HWND animation = CreateWindowExW(0, ANIMATE_CLASSW, L"", WS_CHILD, 0, 0, 50, 50, window, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, animation);
    // A missing file is enough here: the control has to try to open it, and must report the
    // failure as FALSE instead of crashing.
    EXPECT_FALSE(SendMessageW(animation, ACM_OPENW, 0, reinterpret_cast<LPARAM>(L"Z:\\no\\such.avi")));
    wchar_t folder[MAX_PATH];
    EXPECT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder));
    SHFILEINFOW info = {};
    EXPECT_NE(0u, SHGetFileInfoW(L"C:\\windows", 0, &info, sizeof info, SHGFI_DISPLAYNAME));
    // Destroying the host also destroys its child windows, so the three controls need no calls of
    // their own.
    DestroyWindow(window);
}

TEST(SimLoading, TimersAndSoundsBehaveAsOnAMachineWithoutSoundOutput)
{
    // Read before the timer is set, so that the difference taken at the end covers its 5 ms delay.
    // The unsigned subtraction stays right even if the millisecond counter wraps in between.
    DWORD start = timeGetTime();
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeBeginPeriod(1));
    HANDLE fired = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // With TIME_CALLBACK_EVENT_SET the callback argument carries an event handle, not a function,
    // hence the cast. The timer fires once, 5 ms from now, and sets the event.
    UINT timer = timeSetEvent(5, 1, reinterpret_cast<LPTIMECALLBACK>(fired), 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(0u, timer);
    // The 30 seconds are only an upper limit for a busy machine; the wait ends as soon as the
    // event is set.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(fired, 30000));
    // The result is not checked, because a one-shot timer that has fired may already be gone.
    timeKillEvent(timer);
    EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeEndPeriod(1));
    EXPECT_GE(timeGetTime() - start, 1u);
    CloseHandle(fired);
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0)) << "stopping always works";
    // SND_NODEFAULT rules out the fallback to the default sound, so the call has to report
    // failure.
    EXPECT_FALSE(PlaySoundW(L"SystemAsterisk", nullptr, SND_ALIAS | SND_NODEFAULT));
    EXPECT_EQ(0u, waveOutGetNumDevs());
}

TEST(SimLoading, MultimediaFilesReadBackRiffChunks)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"virel-sim-mmio.riff";
    HMMIO file = mmioOpenW(const_cast<LPWSTR>(path.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(nullptr, file);
    MMCKINFO riff = {};
    // For a RIFF chunk the caller gives the form type in fccType; MMIO_CREATERIFF supplies the
    // chunk id itself.
    riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioCreateChunk(file, &riff, MMIO_CREATERIFF));
    MMCKINFO data = {};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioCreateChunk(file, &data, 0));
    ASSERT_EQ(5, mmioWrite(file, "hello", 5));
    // Ascending completes a chunk: it writes the real size into the header and pads an odd length.
    // The inner chunk must be closed first, since the outer size includes it: 5 data bytes take 6
    // in the file, so the RIFF size is 4 for the form type + 8 for the header + 6 = 18.
    ASSERT_EQ(MMSYSERR_NOERROR, mmioAscend(file, &data, 0));
    ASSERT_EQ(MMSYSERR_NOERROR, mmioAscend(file, &riff, 0));
    ASSERT_EQ(MMSYSERR_NOERROR, mmioClose(file, 0));

    file = mmioOpenW(const_cast<LPWSTR>(path.c_str()), nullptr, MMIO_READ);
    ASSERT_NE(nullptr, file);
    MMCKINFO parent = {};
    parent.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    // Searches for a RIFF chunk whose form type equals parent.fccType and leaves the position just
    // behind that type, where the inner chunks begin.
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(file, &parent, nullptr, MMIO_FINDRIFF));
    MMCKINFO child = {};
    child.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(file, &child, &parent, MMIO_FINDCHUNK));
    // The size counts the 5 bytes written and not the pad byte.
    EXPECT_EQ(5u, child.cksize);
    // Zeroed and longer than the data, so the 5 bytes read are followed by a terminator.
    char text[8] = {};
    EXPECT_EQ(5, mmioRead(file, text, 5));
    EXPECT_STREQ("hello", text);
    // Moves behind the data chunk, so the next search starts at the end of the parent and must
    // stop there without a match.
    ASSERT_EQ(MMSYSERR_NOERROR, mmioAscend(file, &child, 0));
    MMCKINFO missing = {};
    missing.ckid = mmioFOURCC('n', 'o', 'n', 'e');
    EXPECT_EQ(static_cast<MMRESULT>(MMIOERR_CHUNKNOTFOUND), mmioDescend(file, &missing, &parent, MMIO_FINDCHUNK));
    mmioClose(file, 0);
    DeleteFileW(path.c_str());
}

// ---- child processes in the test's session ----

std::wstring ThisExe()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Starts this test exe running one test, with extra environment variables
// (name, value pairs). Returns the process handle, or null.
HANDLE StartChild(const wchar_t* test, std::vector<std::pair<std::wstring, std::wstring>> variables, DWORD* pid)
{
    // The child inherits this process's environment, so the variables are set here for the moment
    // of the start and the previous values are kept for putting back.
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    for (auto& variable : variables) {
        wchar_t old[256];
        // A variable that is not set gives length 0 and is saved as an empty string; the loop
        // after the start turns that into null, which removes the variable again.
        DWORD length = GetEnvironmentVariableW(variable.first.c_str(), old, 256);
        saved.push_back({variable.first, length > 0 && length < 256 ? old : L""});
        SetEnvironmentVariableW(variable.first.c_str(), variable.second.c_str());
    }
    // The quotes keep a path with spaces together as one argument. The filter limits the child to
    // the named test, so it does not run the whole suite and start children itself.
    std::wstring command = L"\"" + ThisExe() + L"\" --gtest_filter=" + test;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. The null environment argument is what makes the child inherit the variables set
    // above.
    BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    // Put back before the result is looked at, so a failed start leaves the environment as it was
    // too.
    for (auto& variable : saved)
        SetEnvironmentVariableW(variable.first.c_str(), variable.second.empty() ? nullptr : variable.second.c_str());
    if (!started)
        return nullptr;
    // Only the process handle goes on to the caller, who hands it to WaitForChild to be closed.
    CloseHandle(process.hThread);
    *pid = process.dwProcessId;
    return process.hProcess;
}

// Waits up to two minutes and returns the exit code. It closes the handle in either case, so the
// caller must not use it afterwards.
DWORD WaitForChild(HANDLE process)
{
    // Stays 1 if the child does not end in time, so a hanging child is reported like a failed one.
    DWORD exitCode = 1;
    if (WaitForSingleObject(process, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    return exitCode;
}

// Only its presence is tested, so the value given to it does not matter.
const wchar_t* const ChildVariable = L"VIREL_SIM_CHILD";
// Messages per path. Parent and child share the number: the parent sends 10 to the winmm input and
// 10 to the library input, and the child ends after 2 * 10 = 20 echoes.
const int ChildMessages = 10;

// The callbacks find their outputs, the counter and the event through these variables. Each must
// be set before the input whose callback uses it is opened.
HMIDIOUT ChildOutput = nullptr;
winrt_midi_out_port_send_fn ChildSend = nullptr;
WinRtMidiOutPortPtr ChildLibraryOut = nullptr;
HANDLE ChildDone = nullptr;
LONG ChildCount = 0;

// Echoes one short message. The packed form that MIM_DATA delivers, such as 0x643C90 for the bytes
// 90 3C 64, is the form midiOutShortMsg takes, so it passes through unchanged.
void CALLBACK ChildMidiProc(HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR data, DWORD_PTR)
{
    // Opening and closing the input are reported here as well; counting them would end the child
    // before all messages are echoed.
    if (message != MIM_DATA)
        return;
    midiOutShortMsg(ChildOutput, static_cast<DWORD>(data));
    // Counted after the echo, so when the event is set all 20 messages have been sent on. The
    // increment is interlocked because both callbacks share the counter and may run on different
    // threads.
    if (InterlockedIncrement(&ChildCount) == 2 * ChildMessages)
        SetEvent(ChildDone);
}

void __cdecl ChildLibraryProc(WinRtMidiInPortPtr, double, const unsigned char* message, uint32_t count)
{
    // Passes on the whole message by its length, so messages longer than the three bytes of a
    // short message are echoed too.
    ChildSend(ChildLibraryOut, message, count);
    if (InterlockedIncrement(&ChildCount) == 2 * ChildMessages)
        SetEvent(ChildDone);
}

// Runs only in the child started by ChildJoinsTheSessionAndIsDrivenFromHere:
// echoes every message of winmm input 0 to winmm output 0 and of library
// input 0 to library output 0, then closes everything and ends.
TEST(SimChild, Echo)
{
    // Asked with no buffer, the call returns the size needed, and 0 if the variable does not
    // exist. In an ordinary run the test thus skips at once instead of waiting for messages nobody
    // sends.
    if (GetEnvironmentVariableW(ChildVariable, nullptr, 0) == 0)
        GTEST_SKIP() << "runs only as the child of a cross-process test";
    // Created before the inputs open, since their callbacks set it.
    ChildDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HMODULE library = LoadLibraryW(L"WinRTMidi.dll");
    ASSERT_NE(nullptr, library);
    // The step through void (*)() avoids the compiler's warning about casting between unlike
    // function types.
    auto initialize = reinterpret_cast<winrt_initialize_midi_fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "winrt_initialize_midi")));
    auto openIn = reinterpret_cast<winrt_open_midi_in_port_fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "winrt_open_midi_in_port")));
    auto openOut = reinterpret_cast<winrt_open_midi_out_port_fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "winrt_open_midi_out_port")));
    auto freeIn = reinterpret_cast<winrt_free_midi_in_port_fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "winrt_free_midi_in_port")));
    ChildSend = reinterpret_cast<winrt_midi_out_port_send_fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "winrt_midi_out_port_send")));
    WinRtMidiPtr handle = nullptr;
    ASSERT_EQ(0, initialize(nullptr, &handle));
    // The output comes before the input, because the callback may use ChildLibraryOut as soon as
    // the input is open.
    ASSERT_EQ(0, openOut(handle, 0, &ChildLibraryOut));
    WinRtMidiInPortPtr libraryIn = nullptr;
    ASSERT_EQ(0, openIn(handle, 0, ChildLibraryProc, &libraryIn));

    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&ChildOutput, 0, 0, 0, CALLBACK_NULL));
    HMIDIIN input = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR,
              midiInOpen(&input, 0, reinterpret_cast<DWORD_PTR>(ChildMidiProc), 0, CALLBACK_FUNCTION));
    // Must stay the last step of the setup: by the time the parent sees it, the library input is
    // open too, so neither path loses its first messages.
    ASSERT_EQ(MMSYSERR_NOERROR, midiInStart(input));  // the parent waits for this record
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ChildDone, 120000));
    // Inputs are closed before the winmm output, so no echo goes to a closed handle. The parent
    // compares the exact order of these calls.
    freeIn(libraryIn);
    midiInReset(input);
    midiInClose(input);
    midiOutClose(ChildOutput);
}

TEST(SimCrossProcess, ChildJoinsTheSessionAndIsDrivenFromHere)
{
    ASSERT_TRUE(SimStartSession());
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Synth"});
    std::vector<SimDeviceId> libraryIn = SimSetInputs(SimLibrary, {"Pads"});
    std::vector<SimDeviceId> libraryOut = SimSetOutputs(SimLibrary, {"Sampler"});

    DWORD pid = 0;
    HANDLE child = StartChild(L"SimChild.Echo", {{ChildVariable, L"1"}}, &pid);
    ASSERT_NE(nullptr, child);
    // Messages sent to an input that is not started are lost, so nothing is sent until the child's
    // midiInStart shows in the log.
    EXPECT_TRUE(SimWaitForRecords(SimRecMidiInStart, 1, 120000)) << SimLogText();
    SimBytes winmmSent;
    SimBytes librarySent;
    for (int i = 0; i < ChildMessages; i++) {
        // Note numbers run from 60 to 69, so a lost or swapped message changes the compared bytes.
        // The library path gets 6-byte system exclusive messages that carry i in the same way.
        SimBytes note = {0x90, static_cast<uint8_t>(60 + i), 100};
        SimBytes longer = {0xF0, 0x7E, static_cast<uint8_t>(i), 0x09, 0x01, 0xF7};
        ASSERT_TRUE(SimSendMidi(in[0], note.data(), note.size()));
        ASSERT_TRUE(SimSendMidi(libraryIn[0], longer.data(), longer.size()));
        winmmSent.insert(winmmSent.end(), note.begin(), note.end());
        librarySent.insert(librarySent.end(), longer.begin(), longer.end());
    }
    EXPECT_TRUE(SimWaitDelivered());
    // Exit code 0 also means that the checks made inside the child held. After this the child
    // sends nothing more and the outputs can be compared.
    EXPECT_EQ(0u, WaitForChild(child));

    // 10 notes of 3 bytes here, 10 messages of 6 bytes on the library path.
    EXPECT_EQ(winmmSent, SimOutputBytes(out[0]));
    EXPECT_EQ(librarySent, SimOutputBytes(libraryOut[0]));
    // Asking by process id leaves out the calls of other processes in the session. The number
    // behind each equals sign is the call's result.
    std::vector<std::string> childCalls = SimPortCallTexts(pid);
    EXPECT_EQ((std::vector<std::string>{"winrt_initialize_midi=0", "winrt_open_midi_out_port(0)=0",
                                        "winrt_open_midi_in_port(0)=0", "midiOutOpen(0)=0", "midiInOpen(0)=0",
                                        "midiInStart(0)=0", "winrt_free_midi_in_port(0)=0", "midiInReset(0)=0",
                                        "midiInClose(0)=0", "midiOutClose(0)=0"}),
              childCalls);
    // The child closed its handle, and the count seen from this process must show that.
    EXPECT_EQ(0, SimOpenCount(in[0]));
}

// A Wine process takes its UI language from the locale it was started in, and
// a child started from here inherits this one; so ctest runs this test on its
// own, in the C locale (tests/CMakeLists.txt).
TEST(SimEnglish, ErrorTexts)
{
    if (GetEnvironmentVariableW(L"VIREL_SIM_ENGLISH", nullptr, 0) == 0)
        GTEST_SKIP() << "run by ctest in the C locale";
    // 0x411 is Japanese (Japan). Checked first, so that a wrong locale shows up as itself and not
    // as a row of wrong texts.
    ASSERT_NE(0x411, GetThreadUILanguage());
    ExpectErrorTextsInLanguage(false);
    wchar_t text[128];
    ASSERT_EQ(MMSYSERR_NOERROR, midiInGetErrorTextW(2, text, 128));
    EXPECT_STREQ(L"The given device identifier is out of range.", text);
}

TEST(SimRunFolder, HoldsTheProgramAndTheSimulatorsAsAsked)
{
    for (bool withLibrary : {true, false}) {
        SCOPED_TRACE(withLibrary);
        std::wstring folder = SimPrepareRunFolder(withLibrary);
        ASSERT_FALSE(folder.empty()) << "VIREL_EXE must name the built Virel.exe";
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\Virel.exe").c_str()));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\winmm.dll").c_str()));
        // Compares two truth values: the library must be there when asked for and absent when not.
        EXPECT_EQ(withLibrary, GetFileAttributesW((folder + L"\\WinRTMidi.dll").c_str()) != INVALID_FILE_ATTRIBUTES);
        // Asked for while the first folder still exists, so the two must be able to live side by
        // side.
        std::wstring another = SimPrepareRunFolder(withLibrary);
        EXPECT_NE(folder, another) << "every run gets a fresh folder";
        EXPECT_TRUE(SimRemoveRunFolder(another));
        EXPECT_TRUE(SimRemoveRunFolder(folder));
        // This value is what a path that no longer exists gives, so the folder itself is gone and
        // not just its files.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str()));
    }
}

}  // namespace
