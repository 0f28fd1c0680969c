// Virel.exe through a Windows PC's day, under the simulators: a device that
// Windows 11's MIDI service lists only after the notification that announced
// it, ports gone stale in a sleep and the wake that follows, the MIDI IN
// error box of a device change (which must not hold up the notification's
// broadcast), a start with the system folder as current directory, and
// thru undone at Exit.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/bench/input_hook.h"
#include "tests/bench/sim_control.h"
#include "tests/e2e/virel_run.h"

namespace {

const UINT DevNodesChanged = 7;     // DBT_DEVNODES_CHANGED
const UINT ResumeAutomatic = 0x12;  // PBT_APMRESUMEAUTOMATIC
const DWORD RecheckBoundMs = 1500;  // from a late listing to the first key
const uint32_t KeyForNote60 = 'C';  // the factory mapping's note 60

bool IsShift(const RecordedInput& input)
{
    return input.vkCode == VK_SHIFT || input.vkCode == VK_LSHIFT;
}

// The opening and closing of ports by one process, from the log.
size_t PortOpeningsAndClosings(DWORD pid)
{
    size_t count = 0;
    for (const SimRecord& record : SimPortCalls(pid)) {
        switch (record.kind) {
        case SimRecMidiInOpen:
        case SimRecMidiInClose:
        case SimRecMidiOutOpen:
        case SimRecMidiOutClose:
        case SimRecWinRtOpenInPort:
        case SimRecWinRtFreeInPort:
        case SimRecWinRtOpenOutPort:
        case SimRecWinRtFreeOutPort:
            count++;
            break;
        default:
            break;
        }
    }
    return count;
}

class WindowsDayTest : public RunFolderTest {
protected:
    // On the library back end winmm lists the same devices, so that nothing
    // depends on which list the program counts.
    std::vector<SimBackend> Lists(bool library) const
    {
        return library ? std::vector<SimBackend>{SimWinmm, SimLibrary} : std::vector<SimBackend>{SimWinmm};
    }
    std::vector<SimDeviceId> SetInputs(bool library, const std::vector<std::string>& names)
    {
        std::vector<SimDeviceId> ids;
        for (SimBackend list : Lists(library))
            ids = SimSetInputs(list, names);
        return ids;
    }
    std::vector<SimDeviceId> SetOutputs(bool library, const std::vector<std::string>& names)
    {
        std::vector<SimDeviceId> ids;
        for (SimBackend list : Lists(library))
            ids = SimSetOutputs(list, names);
        return ids;
    }
    // Starts Virel.exe in `currentDirectory` (the run folder by default) and
    // closes its settings dialog, so that synthesised keys reach no button.
    void Start(const std::wstring& currentDirectory = std::wstring())
    {
        ASSERT_TRUE(
            LaunchVirel(JoinPath(folder, L"Virel.exe"), currentDirectory.empty() ? folder : currentDirectory, &run));
        ASSERT_TRUE(CloseSettingsDialog(run));
        ASSERT_EQ(nullptr, FindTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption))) << "unexpected message box";
    }
    bool SendToMainWindow(UINT message, WPARAM wParam, DWORD timeoutMs = StepTimeoutMs, DWORD_PTR* result = nullptr)
    {
        DWORD_PTR answer = 0;
        bool answered = SendMessageTimeoutW(run.mainWindow, message, wParam, 0, SMTO_NORMAL, timeoutMs, &answer) != 0;
        if (result != nullptr)
            *result = answer;
        return answered;
    }
    void ExpectNote60(SimDeviceId input, bool answered, const char* when)
    {
        std::vector<RecordedInput> events = InputFromMidi(input, {{0x90, 60, 100}, {0x80, 60, 0}}, answered ? 2 : 0);
        if (!answered) {
            EXPECT_TRUE(events.empty()) << when << ": " << DescribeRecordedInputs(events);
            return;
        }
        ASSERT_EQ(2u, events.size()) << when << ": " << DescribeRecordedInputs(events);
        EXPECT_EQ(KeyForNote60, events[0].vkCode) << when;
        EXPECT_FALSE(events[0].up) << when;
        EXPECT_EQ(KeyForNote60, events[1].vkCode) << when;
        EXPECT_TRUE(events[1].up) << when;
    }
};

// ---- a device listed late ----

struct LateCase {
    const char* name;
    bool library;
    uint32_t delayMs;  // from the notification to the listing
};

class LateListingTest : public WindowsDayTest, public testing::WithParamInterface<LateCase> {};

// Pedal is the chosen input; Other stands in while it is missing. Pedal is
// plugged in and its notification comes, but its port is listed only later,
// with no notification of its own. Keys come from Pedal within 1.5 s of its
// listing, and until then the program's looks at the lists, which find them
// as they were, open and close nothing and show no box.
TEST_P(LateListingTest, KeysComeFromADeviceListedAfterItsNotification)
{
    const LateCase& c = GetParam();
    SimBackend backend = c.library ? SimLibrary : SimWinmm;
    SetInputs(c.library, {"Other"});
    SetOutputs(c.library, {"Synth"});
    Prepare(c.library);
    ASSERT_TRUE(WriteFileBytes(JoinPath(folder, L"Virel.dat"), "Pedal\nSynth\n64\n0\n16"));
    Start();
    DWORD pid = run.process.processId;

    uint64_t listedAt = 0;
    SimDeviceId pedal = 0;
    for (SimBackend list : Lists(c.library)) {
        uint64_t tick = 0;
        SimDeviceId id = SimPlugLater(list, SimIn, "Pedal", c.delayMs, &tick);
        ASSERT_NE(0u, id);
        if (list == backend) {
            pedal = id;
            listedAt = tick;
        }
    }
    ASSERT_TRUE(SendToMainWindow(WM_DEVICECHANGE, DevNodesChanged));
    size_t portCalls = PortOpeningsAndClosings(pid);
    ClearRecordedInput();
    while (GetTickCount64() + 100 < listedAt)
        Sleep(50);
    EXPECT_EQ(portCalls, PortOpeningsAndClosings(pid)) << "a look at unchanged lists reopened ports\n" << SimLogText();
    EXPECT_TRUE(RecordedInputs().empty()) << DescribeRecordedInputs(RecordedInputs());
    EXPECT_EQ(-1, SimIndexOf(pedal));

    // From its listing on, Pedal's controller 64 goes on and off every 20 ms
    // until the first Shift arrives (a message to a device nobody holds is lost).
    while (GetTickCount64() < listedAt)
        Sleep(5);
    uint64_t firstKeyAt = 0;
    while (firstKeyAt == 0 && GetTickCount64() < listedAt + 10000) {
        ASSERT_TRUE(SimSendMidi(pedal, {0xB0, 64, 127}));
        ASSERT_TRUE(SimSendMidi(pedal, {0xB0, 64, 0}));
        if (WaitForRecordedInputs(
                [](const std::vector<RecordedInput>& events) {
                    for (const RecordedInput& event : events) {
                        if (IsShift(event))
                            return true;
                    }
                    return false;
                },
                20))
            firstKeyAt = GetTickCount64();
    }
    // On the library the output's reopening right after the input's frees
    // and reopens the in port too: the off of a pair sent in that moment is
    // lost with the port, so one more off releases the pedal.
    ASSERT_TRUE(SimSendMidi(pedal, {0xB0, 64, 0}));
    ASSERT_TRUE(SimWaitDelivered(StepTimeoutMs));
    ASSERT_TRUE(SyncRecordedInput(StepTimeoutMs));
    ASSERT_NE(0u, firstKeyAt) << "no key from Pedal within 10 s of its listing\n" << SimLogText();
    EXPECT_LE(firstKeyAt - listedAt, static_cast<uint64_t>(RecheckBoundMs)) << "the first key came late";
    EXPECT_EQ(1, SimOpenCount(pedal));
    EXPECT_EQ(nullptr, FindTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption))) << "a box";
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, LateListingTest,
                         testing::Values(LateCase{"WinmmHalfASecond", false, 500},
                                         LateCase{"WinmmEightSeconds", false, 8000},
                                         LateCase{"LibraryHalfASecond", true, 500},
                                         LateCase{"LibraryEightSeconds", true, 8000}),
                         [](const testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

// ---- waking from sleep ----

class WakeTest : public WindowsDayTest, public testing::WithParamInterface<bool> {};

// The ports come out of the sleep open and answering, and receive nothing:
// a device change finds nothing to do with them. On the wake, the program
// opens its devices again, and keys and thru come back.
TEST_P(WakeTest, KeysAndThruComeBackAfterASleepThatLeftThePortsStale)
{
    bool library = GetParam();
    std::vector<SimDeviceId> in = SetInputs(library, {"Keys"});
    std::vector<SimDeviceId> out = SetOutputs(library, {"Synth"});
    Prepare(library);
    Start();
    const SimBytes note = {0x90, 60, 100, 0x80, 60, 0};
    ExpectNote60(in[0], true, "before the sleep");
    EXPECT_EQ(note, SimOutputBytes(out[0])) << "no thru before the sleep";

    SimStaleOpenPorts();
    ExpectNote60(in[0], false, "after the sleep, before the wake");
    EXPECT_EQ(note, SimOutputBytes(out[0])) << "thru reached the output through a stale port";

    DWORD_PTR result = 0;
    ASSERT_TRUE(SendToMainWindow(WM_POWERBROADCAST, ResumeAutomatic, StepTimeoutMs, &result));
    EXPECT_EQ(static_cast<DWORD_PTR>(TRUE), result);
    ExpectNote60(in[0], true, "after the wake");
    SimBytes twice = note;
    twice.insert(twice.end(), note.begin(), note.end());
    EXPECT_EQ(twice, SimOutputBytes(out[0])) << "no thru after the wake\n" << SimLogText();
    EXPECT_EQ(1, SimOpenCount(in[0])) << "the stale input was not closed";
    EXPECT_EQ(1, SimOpenCount(out[0])) << "the stale output was not closed";
    EXPECT_EQ(nullptr, FindTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption))) << "a box";
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, WakeTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Library") : std::string("Winmm");
                         });

// ---- the MIDI IN error box of a device change ----

// Windows sends DBT_DEVNODES_CHANGED to one top-level window after the other:
// the handler must return at once, and the box come afterwards, with its
// text, owned by the main window. For one notification and the looks after
// it, the box comes at most once; a failure held back so is told at the next
// notification.
TEST_F(WindowsDayTest, TheDeviceChangeBoxComesAfterTheHandlerAndOncePerNotification)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys", "Busy"});
    Prepare(false);
    Start();
    SimSetOpenError(in[1], MMSYSERR_ALLOCATED);  // held by another program
    ASSERT_TRUE(SimUnplug(in[0]));
    // Nobody closes a box meanwhile: shown inside the handler, it would keep
    // the notification from returning.
    EXPECT_TRUE(SendToMainWindow(WM_DEVICECHANGE, DevNodesChanged, 5000)) << "the handler waited for its box";
    HWND box = WaitForTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption), StepTimeoutMs);
    ASSERT_NE(nullptr, box) << "no MIDI IN error box";
    EXPECT_EQ(DeviceErrorText, ReadMessageBoxText(box));
    EXPECT_EQ(run.mainWindow, GetWindow(box, GW_OWNER));
    PostClose(box);
    ASSERT_TRUE(WaitForWindowGone(box, StepTimeoutMs));

    // A device that opens, listed first without a notification: a look takes it.
    SimDeviceId spare = SimPlug(SimWinmm, SimIn, "Spare", 0);
    DWORD start = GetTickCount();
    while (SimOpenCount(spare) == 0 && GetTickCount() - start < StepTimeoutMs)
        Sleep(20);
    ASSERT_EQ(1, SimOpenCount(spare)) << "no look took the device\n" << SimLogText();
    // It goes again, and Busy is all there is: the look after that cannot
    // open an input, and says nothing, the box having come once already.
    size_t opensBefore = SimCountRecords(SimRecMidiInOpen);
    ASSERT_TRUE(SimUnplug(spare));
    WindowCapture second;
    std::thread watcher =
        CaptureWindowAsync(RunWindowQuery(run, L"#32770", ProgramCaption), &second, DismissByClose, IDOK, 3000);
    watcher.join();
    EXPECT_EQ(nullptr, second.window) << "a second box for one notification";
    EXPECT_GT(SimCountRecords(SimRecMidiInOpen), opensBefore) << "no look tried the input again\n" << SimLogText();

    // The next notification tells it.
    EXPECT_TRUE(SendToMainWindow(WM_DEVICECHANGE, DevNodesChanged, 5000));
    box = WaitForTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption), StepTimeoutMs);
    ASSERT_NE(nullptr, box) << "the failure held back was not told at the next notification";
    EXPECT_EQ(DeviceErrorText, ReadMessageBoxText(box));
    PostClose(box);
    ASSERT_TRUE(WaitForWindowGone(box, StepTimeoutMs));
}

// ---- autostart ----

// The Run key and the Task Scheduler start programs in the system folder.
// Started there with a Virel.dat beside Virel.exe, that file's mapping is in
// force (note 60 gives Q, not the factory mapping's C), Exit writes that file
// (with the input's name, which it lacked), and nothing lands in the folder.
TEST_F(WindowsDayTest, StartedInASystemFolderVirelKeepsItsSettingsBesideTheExe)
{
    struct Folder {
        const char* name;
        UINT(WINAPI* query)(LPWSTR, UINT);
    };
    const Folder folders[] = {{"system folder", GetSystemDirectoryW},
                              {"32-bit system folder", GetSystemWow64DirectoryW},
                              {"Windows folder", GetWindowsDirectoryW}};
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    Prepare(false);
    for (const Folder& system : folders) {
        SCOPED_TRACE(system.name);
        wchar_t path[MAX_PATH];
        UINT length = system.query(path, MAX_PATH);
        DWORD attributes = length > 0 && length < MAX_PATH ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            continue;  // no such folder here
        std::wstring current(path, length);
        std::wstring strayFile = JoinPath(current, L"Virel.dat");
        DeleteFileW(strayFile.c_str());
        ASSERT_FALSE(FileExists(strayFile)) << "a Virel.dat is in the way";
        std::wstring beside = JoinPath(folder, L"Virel.dat");
        ASSERT_TRUE(WriteFileBytes(beside, "\n\n188\n0\n81"));
        Start(current);
        ASSERT_FALSE(HasFatalFailure());
        std::vector<RecordedInput> events = InputFromMidi(in[0], {{0x90, 60, 100}, {0x80, 60, 0}}, 2);
        ASSERT_EQ(2u, events.size()) << DescribeRecordedInputs(events);
        EXPECT_EQ(static_cast<uint32_t>('Q'), events[0].vkCode) << "the mapping of the Virel.dat beside the exe";
        ASSERT_TRUE(ChooseTrayExit(run.mainWindow, StepTimeoutMs));
        DWORD code = 1;
        ASSERT_TRUE(WaitForRunExit(run, &code));
        EndRun(&run);
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(beside, &bytes));
        EXPECT_EQ("Keys\n\n188\n0\n81", bytes) << "Exit did not write the Virel.dat beside the exe";
        bool written = FileExists(strayFile);
        DeleteFileW(strayFile.c_str());
        EXPECT_FALSE(written) << "Exit wrote into the system's folder";
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(JoinPath(current, L"Vir*.tmp").c_str(), &found);
        EXPECT_EQ(INVALID_HANDLE_VALUE, search) << "a temporary file was left in the system's folder";
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
    }
}

// ---- thru at Exit ----

// Every closing of a winmm input undoes its thru connection first; so does
// the one at shutdown.
TEST_F(WindowsDayTest, ExitDisconnectsTheInputFromTheOutputBeforeClosingIt)
{
    SimSetInputs(SimWinmm, {"Keys"});
    SimSetOutputs(SimWinmm, {"Synth"});
    Prepare(false);
    Start();
    DWORD pid = run.process.processId;
    size_t before = SimPortCallTexts(pid).size();
    ASSERT_TRUE(ChooseTrayExit(run.mainWindow, StepTimeoutMs));
    DWORD code = 1;
    ASSERT_TRUE(WaitForRunExit(run, &code));
    std::vector<std::string> calls = SimPortCallTexts(pid);
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
    std::string all;
    for (const std::string& call : calls)
        all += call + "\n";
    EXPECT_EQ((std::vector<std::string>{"midiDisconnect(0,0)=0", "midiInReset(0)=0", "midiInClose(0)=0",
                                        "midiOutReset(0)=0", "midiOutClose(0)=0"}),
              calls)
        << all;
}

}  // namespace
