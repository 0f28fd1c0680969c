// Virel.exe through a Windows PC's day, under the simulators: the MIDI IN
// error box of a device change (which must not hold up the notification's
// broadcast), and thru undone at Exit.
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

const UINT DevNodesChanged = 7;         // DBT_DEVNODES_CHANGED
const uint32_t KeyForNote60 = 'C';      // the factory mapping's note 60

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
        ASSERT_TRUE(LaunchVirel(JoinPath(folder, L"Virel.exe"), currentDirectory.empty() ? folder : currentDirectory,
                                &run));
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
    // The key events that `messages` from `input` give, once all have arrived.
    std::vector<RecordedInput> KeysFrom(SimDeviceId input, const std::vector<SimBytes>& messages, size_t expected)
    {
        ClearRecordedInput();
        for (const SimBytes& message : messages)
            EXPECT_TRUE(SimSendMidi(input, message.data(), message.size()));
        EXPECT_TRUE(SimWaitDelivered(StepTimeoutMs));
        if (expected > 0)
            WaitForRecordedInput(expected, StepTimeoutMs);
        SyncRecordedInput(StepTimeoutMs);
        return RecordedInputs();
    }
    void ExpectNote60(SimDeviceId input, bool answered, const char* when)
    {
        std::vector<RecordedInput> events = KeysFrom(input, {{0x90, 60, 100}, {0x80, 60, 0}}, answered ? 2 : 0);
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

// ---- the MIDI IN error box of a device change ----

// Windows sends DBT_DEVNODES_CHANGED to one top-level window after the other:
// the handler must return at once, and the box come afterwards, with its
// text, owned by the main window.
TEST_F(WindowsDayTest, TheDeviceChangeBoxComesAfterTheHandler)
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
