// Every call of the device simulators failing in turn, for the real
// Virel.exe: at start-up, during a device change and during a message probe,
// on winmm and on the library. Whatever fails, the program must keep running
// and answer InjectMappingMessage, and tell the user what it must: the MIDI
// IN error box exactly when its input could not be opened (which the
// simulator's log tells: no input started, no library in port opened), and
// nothing else. After each fault the devices are given back and the input
// must work again. The tray tooltip, which tells the reason too, can only be
// read inside the process; the in-process tests of the ports check it.
//
// Each failure is given a large budget of failing calls, so that what is
// left of it afterwards tells how often the program made the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bench/remote_controls.h"
#include "tests/sim/common/sim_session.h"
#include "tests/soak/soak_run.h"

const uint32_t FaultKey = 0x7C;  // F13
const uint8_t FaultController = 20;
const int32_t FailureCode = 7;  // MMSYSERR_NOMEM; for the library's opens its own "no memory"
const int32_t FailureBudget = 1000000;

static std::vector<SimCall> CallsOf(bool library)
{
    std::vector<SimCall> calls;
    for (uint32_t c = 0; c < SimCallCount; c++) {
        SimCall call = static_cast<SimCall>(c);
        bool libraryCall = call >= SimWinRtInitialize;
        // The library back end still counts its devices through winmm.
        bool count = call == SimMidiInGetNumDevs || call == SimMidiOutGetNumDevs;
        if (libraryCall == library || (library && count))
            calls.push_back(call);
    }
    return calls;
}

static int32_t CallsMade(SimCall call)
{
    SimBlock* block = SimAttach();
    if (block == nullptr)
        return -1;
    SimLock(block);
    int32_t left = block->failures[call].times;
    SimUnlock(block);
    return FailureBudget - left;
}

// Whether the first opening of an input that the log shows from `from` on,
// before the first record of one of the `until` kinds, succeeded: a winmm
// input opened and started, or a library in port opened. An opening that
// fails before it reaches the device (its name or the device count could
// not be had) leaves no record, and counts as failed.
static bool FirstOpeningSucceeded(const std::vector<SimRecord>& log, size_t from,
                                  std::initializer_list<SimRecordKind> until)
{
    for (size_t i = from; i < log.size(); i++) {
        for (SimRecordKind kind : until) {
            if (log[i].kind == kind)
                return false;
        }
        if (log[i].kind == SimRecWinRtOpenInPort)
            return log[i].result == 0;
        if (log[i].kind == SimRecMidiInOpen) {
            if (log[i].result != 0)
                return false;
            for (size_t j = i + 1; j < log.size(); j++) {
                if (log[j].kind == SimRecMidiInStart)
                    return log[j].result == 0;
            }
            return false;
        }
    }
    return false;
}

class CallFaultsTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartInputHook());
        library = GetParam();
        label = library ? "library" : "winmm";
        backend = library ? SimLibrary : SimWinmm;
    }
    void TearDown() override
    {
        SimClearFailures();
        StopBoxWatch(&boxes);
        FinishSoakRun(&run);
    }
    std::vector<SimBackend> Backends() const
    {
        return library ? std::vector<SimBackend>{SimWinmm, SimLibrary} : std::vector<SimBackend>{SimWinmm};
    }
    // Fresh devices, one of each side, on every list the back end counts.
    void FreshDevices()
    {
        serial++;
        for (SimBackend list : Backends()) {
            SimSetInputs(list, {"Fault In " + std::to_string(serial)});
            SimSetOutputs(list, {"Fault Out " + std::to_string(serial)});
        }
    }
    std::string SettingsFile() const
    {
        return "Fault In " + std::to_string(serial) + "\nFault Out " + std::to_string(serial) + "\n" +
               std::to_string(FaultController) + "\n0\n" + std::to_string(FaultKey);
    }
    void Start()
    {
        ASSERT_TRUE(SimStartSession());
        FreshDevices();
        std::string settings = SettingsFile();
        ASSERT_TRUE(PrepareSoakRun(&run, library, &settings));
        ASSERT_TRUE(LaunchSoakRun(&run));
        StartBoxWatch(&boxes, run.process.processId);
        ASSERT_NE(nullptr, WaitForSettingsDialog(run, SoakStartTimeoutMs));
        ASSERT_TRUE(TakeBoxes(&boxes).empty()) << "a box at start-up";
    }

    // The program is alive and InjectMappingMessage drives its mapping.
    void ExpectAnswers(const std::string& when)
    {
        ASSERT_TRUE(WindowAnswers(run.mainWindow)) << when << ": the program does not answer";
        std::vector<KeyEvent> events = InjectAndCollect(run, FaultController, 1, {FaultKey}, 2);
        std::vector<KeyEvent> expected = {{FaultKey, false}, {FaultKey, true}};
        ASSERT_EQ(expected, events) << when << ": InjectMappingMessage gave " << DescribeKeyEvents(events);
    }
    // A message from `input` gives the mapped key.
    void ExpectMidiWorks(SimDeviceId input, const std::string& when)
    {
        ClearRecordedInput();
        ASSERT_TRUE(SimSendMidi(input, {0xB0, FaultController, 127}));
        ASSERT_TRUE(SimSendMidi(input, {0xB0, FaultController, 0}));
        ASSERT_TRUE(SimWaitDelivered(SoakStepTimeoutMs));
        WaitForRecordedInput(2, SoakStepTimeoutMs);
        ASSERT_TRUE(SyncRecordedInput(SoakStepTimeoutMs));
        std::vector<KeyEvent> events = KeyEventsOf(RecordedInputs(), {FaultKey});
        std::vector<KeyEvent> expected = {{FaultKey, false}, {FaultKey, true}};
        ASSERT_EQ(expected, events) << when << ": MIDI gave " << DescribeKeyEvents(events);
    }
    // The input the program holds, on either back end (a library that did
    // not start leaves winmm in charge), or 0.
    SimDeviceId OpenInput()
    {
        for (SimBackend list : {SimWinmm, SimLibrary}) {
            for (int32_t i = 0; i < SimCount(list, SimIn); i++) {
                SimDeviceId device = SimDeviceAt(list, SimIn, i);
                if (SimOpenCount(device) > 0)
                    return device;
            }
        }
        return 0;
    }
    void ExpectBoxes(const std::vector<SeenBox>& seen, bool expected, HWND owner, const std::string& when)
    {
        ASSERT_EQ(expected ? 1u : 0u, seen.size()) << when;
        if (expected) {
            EXPECT_EQ(DeviceErrorText, seen[0].text) << when;
            EXPECT_EQ(owner, seen[0].owner) << when;
        }
    }
    void SendDeviceChange(const std::string& when)
    {
        DWORD_PTR result = 1;
        ASSERT_NE(0, SendMessageTimeoutW(run.mainWindow, WM_DEVICECHANGE, 7 /* DBT_DEVNODES_CHANGED */, 0, SMTO_NORMAL,
                                         SoakStepTimeoutMs, &result))
            << when << ": no answer";
    }
    // Gives the program fresh devices after a fault (a failed close can
    // leave the simulator's device taken for good), lets it follow them, and
    // commits both through the settings dialog's OK. Then MIDI must work again.
    //
    // The fresh list holds one device. A library input held at a later
    // position cannot be reopened there (the library has no identifier to
    // follow a port by), so the program says so and falls back to the first
    // one; a winmm input that went falls back to the first one quietly.
    void Recover(const std::string& when)
    {
        SimDeviceId held = OpenInput();
        bool heldBeyondTheFreshList = library && held != 0 && SimIndexOf(held) >= 1;
        FreshDevices();
        SendDeviceChange(when + ", recovery");
        ASSERT_FALSE(HasFatalFailure());
        ExpectBoxes(TakeDeviceChangeBoxes(run, &boxes, heldBeyondTheFreshList, FaultController, FaultKey),
                    heldBeyondTheFreshList, run.mainWindow, when + ", when the devices came back");
        HWND dialog = OpenSettingsDialog(run);
        ASSERT_NE(nullptr, dialog) << when;
        std::vector<HWND> combos = ChildrenOfClass(dialog, L"ComboBoxEx32");
        ASSERT_EQ(3u, combos.size());
        ASSERT_TRUE(SelectComboPosition(combos[0], 0));
        ASSERT_TRUE(SelectComboPosition(combos[1], 1));
        ASSERT_TRUE(PostButtonCommand(dialog, OkCommand));
        ASSERT_TRUE(WaitForWindowDestroyed(dialog)) << when;
        ASSERT_TRUE(WindowAnswers(run.mainWindow));
        EXPECT_TRUE(TakeBoxes(&boxes).empty()) << when << ": a box on OK";
        SimDeviceId input = SimDeviceAt(backend, SimIn, 0);
        SimDeviceId output = SimDeviceAt(backend, SimOut, 0);
        ASSERT_EQ(1, SimOpenCount(input)) << when << ": the input is not open again";
        ASSERT_EQ(1, SimOpenCount(output)) << when << ": the output is not open again";
        SimBytes before = SimOutputBytes(output);
        ExpectMidiWorks(input, when + ", recovered");
        EXPECT_EQ(before.size() + 6, SimOutputBytes(output).size()) << when << ": no thru after recovery";
    }

    std::string Outcome(SimCall call, bool box)
    {
        std::string outcome = SimCallName(call);
        outcome.append(box ? " box" : " -");
        outcome.append(" (").append(std::to_string(CallsMade(call))).append(")");
        return outcome;
    }
    void Report(const char* phase, const std::string& tried, const std::vector<std::string>& outcomes, int boxesShown)
    {
        std::string line;
        for (const std::string& outcome : outcomes) {
            if (!line.empty())
                line.append(", ");
            line.append(outcome);
        }
        SoakReport("faults %s (%s): %s, each time still running and answering InjectMappingMessage; MIDI IN "
                   "error box exactly where the input did not open (%d times); call, box or not, (times the "
                   "failing call was made): %s",
                   phase, label, tried.c_str(), boxesShown, line.c_str());
    }

    bool library = false;
    const char* label = "";
    SimBackend backend = SimWinmm;
    SoakRun run;
    BoxWatch boxes;
    int serial = 0;
};

TEST_P(CallFaultsTest, AtStartUp)
{
    std::vector<std::string> outcomes;
    int boxesShown = 0;
    for (SimCall call : CallsOf(library)) {
        std::string when = std::string("start-up with ") + SimCallName(call) + " failing";
        ASSERT_TRUE(SimStartSession());
        FreshDevices();
        SimFailCall(call, FailureCode, FailureBudget);
        std::string settings = SettingsFile();
        if (run.folder.empty()) {
            ASSERT_TRUE(PrepareSoakRun(&run, library));
        }
        ASSERT_TRUE(WriteFileBytes(JoinPath(run.folder, L"Virel.dat"), settings));
        ASSERT_TRUE(LaunchSoakRun(&run)) << when;
        StartBoxWatch(&boxes, run.process.processId);
        // The box, when there is one, comes before the settings dialog.
        ASSERT_NE(nullptr, WaitForSettingsDialog(run, SoakStartTimeoutMs)) << when;
        std::vector<SeenBox> seen = TakeBoxes(&boxes);
        // The output is opened after the box: its records end the search.
        bool opened = FirstOpeningSucceeded(SimLog(), 0, {SimRecMidiOutOpen, SimRecWinRtOpenOutPort});
        ExpectBoxes(seen, !opened, run.mainWindow, when);
        boxesShown += opened ? 0 : 1;
        ASSERT_TRUE(CloseSettingsDialogBox(run)) << when;
        ExpectAnswers(when);
        ASSERT_FALSE(HasFatalFailure());
        if (opened)
            ExpectMidiWorks(OpenInput(), when);
        ASSERT_FALSE(HasFatalFailure());
        outcomes.push_back(Outcome(call, !opened));
        // Exit still with the failure: the shutdown path meets it too. The
        // menu's command straight away; the menu itself is tested elsewhere.
        ASSERT_TRUE(PostMessageW(run.mainWindow, WM_COMMAND, 40001, 0)) << when;
        DWORD code = 1;
        ASSERT_TRUE(WaitForSoakExit(run, &code)) << when << ": did not end";
        EXPECT_EQ(0u, code) << when;
        StopBoxWatch(&boxes);
        EXPECT_TRUE(TakeBoxes(&boxes).empty()) << when << ": a box at Exit";
        StopSoakRun(&run);
        SimClearFailures();
    }
    Report("at start-up", std::to_string(outcomes.size()) + " calls failing in turn", outcomes, boxesShown);
}

TEST_P(CallFaultsTest, DuringADeviceChange)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CloseSettingsDialogBox(run));
    std::vector<std::string> outcomes;
    int boxesShown = 0;
    for (SimCall call : CallsOf(library)) {
        std::string when = std::string("device change with ") + SimCallName(call) + " failing";
        // After each device change the program looks at the lists by itself
        // for a while, the first time a second later: one sent just before
        // keeps that look from finding the fault before the device change does.
        SendDeviceChange(when + ", before the fault");
        ASSERT_FALSE(HasFatalFailure());
        size_t mark = SimLog().size();
        SimFailCall(call, FailureCode, FailureBudget);
        // Devices plugged in ahead of the open ones: both sides must move.
        for (SimBackend list : Backends()) {
            SimPlug(list, SimIn, "New In", 0);
            SimPlug(list, SimOut, "New Out", 0);
        }
        SendDeviceChange(when);
        ASSERT_FALSE(HasFatalFailure());
        // The output side's first records end the input side's part.
        bool opened = FirstOpeningSucceeded(
            SimLog(), mark, {SimRecMidiOutGetID, SimRecMidiOutOpen, SimRecWinRtFreeOutPort, SimRecWinRtOpenOutPort});
        std::vector<SeenBox> seen = TakeDeviceChangeBoxes(run, &boxes, !opened, FaultController, FaultKey);
        outcomes.push_back(Outcome(call, !seen.empty()));
        SimClearFailures();
        ExpectBoxes(seen, !opened, run.mainWindow, when);
        boxesShown += opened ? 0 : 1;
        ExpectAnswers(when);
        ASSERT_FALSE(HasFatalFailure());
        Recover(when);
        ASSERT_FALSE(HasFatalFailure());
    }
    Report("during a device change", std::to_string(outcomes.size()) + " calls failing in turn", outcomes, boxesShown);
}

// The probe itself calls only the input's reset, close, open and start (or
// the library's in port): those fail in turn; every other call fails all at
// once in one more probe, which must not even make them.
TEST_P(CallFaultsTest, DuringAMessageProbe)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // The probe closes the input as every opening does, undoing its thru
    // connection first.
    std::vector<SimCall> probeCalls = library ? std::vector<SimCall>{SimWinRtOpenInPort}
                                              : std::vector<SimCall>{SimMidiDisconnect, SimMidiInReset, SimMidiInClose,
                                                                     SimMidiInOpen, SimMidiInStart};
    std::vector<SimCall> others;
    for (SimCall call : CallsOf(library)) {
        bool inProbe = false;
        for (SimCall probeCall : probeCalls)
            inProbe = inProbe || probeCall == call;
        if (!inProbe)
            others.push_back(call);
    }
    std::vector<std::vector<SimCall>> cases;
    cases.push_back(others);
    for (SimCall call : probeCalls)
        cases.push_back({call});

    std::vector<std::string> outcomes;
    int boxesShown = 0;
    for (const std::vector<SimCall>& failing : cases) {
        std::string names;
        for (SimCall call : failing) {
            if (!names.empty())
                names.append("+");
            names.append(SimCallName(call));
        }
        std::string when = "message probe with ";
        when.append(failing.size() > 1 ? "every other call" : names).append(" failing");
        HWND dialog = OpenSettingsDialog(run);
        ASSERT_NE(nullptr, dialog) << when;
        size_t mark = SimLog().size();
        for (SimCall call : failing)
            SimFailCall(call, FailureCode, FailureBudget);
        ASSERT_TRUE(PostButtonCommand(dialog, MessageProbeCommand));
        // Either the error box (the input did not open) or the popup.
        HWND popup = nullptr;
        DWORD start = GetTickCount();
        while (popup == nullptr && GetTickCount() - start < SoakStepTimeoutMs && !WaitForBoxes(&boxes, 1, 10)) {
            popup = FindProbePopup(run, dialog);
        }
        if (popup != nullptr) {
            // Control Change 7 during the popup: the probe shows its row.
            ASSERT_TRUE(SimSendMidi(SimDeviceAt(backend, SimIn, 0), {0xB0, 7, 100}));
            ASSERT_TRUE(WaitForWindowDestroyed(popup)) << when;
            ASSERT_TRUE(WindowAnswers(dialog)) << when;
        }
        ASSERT_TRUE(WindowAnswers(run.mainWindow)) << when;
        std::vector<SeenBox> seen = TakeBoxes(&boxes);
        std::vector<std::string> made;
        for (SimCall call : failing) {
            // Thru of the message sent under the popup is the library's
            // callback at work, not the probe.
            if (CallsMade(call) != 0 && call != SimWinRtOutPortSend)
                made.push_back(SimCallName(call));
        }
        int32_t singleMade = CallsMade(failing[0]);
        SimClearFailures();
        bool opened = FirstOpeningSucceeded(SimLog(), mark, {});
        ExpectBoxes(seen, !opened, dialog, when);
        EXPECT_EQ(opened, popup != nullptr) << when;
        boxesShown += opened ? 0 : 1;
        if (failing.size() > 1) {
            EXPECT_TRUE(made.empty()) << when << ": the probe made " << made.size() << " of them, the first "
                                      << made[0];
            std::string outcome = "every other call at once (" + std::to_string(failing.size()) + ")";
            outcome.append(seen.empty() ? " -" : " box");
            outcome.append(" (made ").append(std::to_string(made.size())).append(")");
            outcomes.push_back(outcome);
        } else {
            std::string outcome = SimCallName(failing[0]);
            outcome.append(seen.empty() ? " -" : " box");
            outcome.append(" (").append(std::to_string(singleMade)).append(")");
            outcomes.push_back(outcome);
        }
        if (opened) {
            std::vector<HWND> combos = ChildrenOfClass(dialog, L"ComboBoxEx32");
            std::vector<HWND> lists = ChildrenOfClass(dialog, L"SysListView32");
            ASSERT_EQ(3u, combos.size());
            EXPECT_EQ(0, ComboSelection(combos[2])) << when;
            EXPECT_EQ(7, ListSelectionMark(lists[0])) << when;
        }
        ExpectAnswers(when);
        ASSERT_FALSE(HasFatalFailure());
        Recover(when);
        ASSERT_FALSE(HasFatalFailure());
    }
    Report("during a message probe",
           "the probe's own " + std::to_string(probeCalls.size()) + " calls failing in turn, the other " +
               std::to_string(others.size()) + " all at once",
           outcomes, boxesShown);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, CallFaultsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Library") : std::string("Winmm");
                         });
