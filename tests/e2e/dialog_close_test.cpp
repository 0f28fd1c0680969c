// Close requests that reach the settings dialog while the key change dialog
// is up over it: from another program, or from the taskbar's "close window"
// on the settings dialog's button. Only the dialog on top acts on its own
// close; the settings dialog stays as it is, and once it has ended, the tray
// opens it again, exactly once.
#include <gtest/gtest.h>

#include <vector>

#include "app/messages.h"
#include "res/resource.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "tests/e2e/virel_run.h"

namespace {

// Every settings dialog of the run, shown or not.
std::vector<HWND> SettingsDialogs(const VirelRun& run)
{
    WindowQuery query = DialogQuery(run.process.processId, SettingsCaption);
    query.visibleOnly = false;
    return FindTopWindows(query);
}

class DialogCloseTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimStartSession());
        SimSetInputs(SimWinmm, {"Keys"});
        SimSetOutputs(SimWinmm, {"Synth"});
        folder = SimPrepareRunFolder(false);
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        EndRun(&run);
        SimRemoveRunFolder(folder);
    }
    HWND WaitForSettings() { return WaitForTopWindow(RunWindowQuery(run, L"#32770", SettingsCaption), StepTimeoutMs); }
    // A tray click while a dialog is open only brings it to the front, so a
    // sent click returns; one that opened another dialog would not return
    // before it ended, and the wait gives up. So does the tray menu's
    // "キー設定(&S)".
    void ClickTrayWhileOpen()
    {
        DWORD_PTR result = 0;
        EXPECT_NE(0, SendMessageTimeoutW(run.mainWindow, TrayCallbackMessage, 0, WM_LBUTTONDOWN, SMTO_NORMAL,
                                         StepTimeoutMs, &result))
            << "a tray click with a dialog open did not return";
        EXPECT_NE(0, SendMessageTimeoutW(run.mainWindow, WM_COMMAND, IDM_KEY_SETTINGS, 0, SMTO_NORMAL, StepTimeoutMs,
                                         &result))
            << "the tray menu's key settings with a dialog open did not return";
    }
    // Starts Virel.exe and opens the key change dialog over its settings dialog.
    void StartWithTheKeyChangeDialog(HWND* settings, HWND* keyChange)
    {
        ASSERT_TRUE(LaunchVirel(JoinPath(folder, L"Virel.exe"), folder, &run));
        *settings = WaitForSettings();
        ASSERT_NE(nullptr, *settings);
        ASSERT_TRUE(PostButtonCommand(*settings, IDC_CHANGE_KEY));
        WindowQuery query = RunWindowQuery(run, L"#32770", KeyChangeCaption);
        query.owner = *settings;
        *keyChange = WaitForTopWindow(query, StepTimeoutMs);
        ASSERT_NE(nullptr, *keyChange);
    }
    // The settings dialog, still open and alone, is found by the tray and
    // ended by its own close box.
    void ExpectOneDialogThenClose(HWND settings)
    {
        ClickTrayWhileOpen();
        EXPECT_EQ(std::vector<HWND>{settings}, SettingsDialogs(run));
        PostMessageW(settings, WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_TRUE(WaitForWindowGone(settings, StepTimeoutMs));
    }
    // Once the settings dialog has ended, the tray opens it again, once.
    void ExpectTheTrayToOpenItAgain()
    {
        PostMessageW(run.mainWindow, TrayCallbackMessage, 0, WM_LBUTTONDOWN);
        HWND again = WaitForSettings();
        ASSERT_NE(nullptr, again) << "the tray no longer opens the settings dialog";
        ExpectOneDialogThenClose(again);
    }
    std::wstring folder;
    VirelRun run;
};

TEST_F(DialogCloseTest, ACloseRequestUnderTheKeyChangeDialogLeavesTheSettingsDialogReachable)
{
    HWND settings = nullptr;
    HWND keyChange = nullptr;
    StartWithTheKeyChangeDialog(&settings, &keyChange);
    ASSERT_FALSE(HasFatalFailure());

    // The taskbar's "close window" and another program's WM_CLOSE, then the
    // key change dialog's own close box: the thread takes them in this order.
    PostMessageW(settings, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(settings, WM_CLOSE, 0, 0);
    PostMessageW(keyChange, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitForWindowGone(keyChange, StepTimeoutMs));
    ASSERT_TRUE(WindowAnswers(run.mainWindow));
    bool stayed = IsWindow(settings) && IsWindowVisible(settings) && IsWindowEnabled(settings);
    EXPECT_TRUE(stayed) << "the settings dialog acted on a close request meant for the dialog over it";
    if (stayed)
        ExpectOneDialogThenClose(settings);
    ExpectTheTrayToOpenItAgain();
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(ChooseTrayExit(run.mainWindow, StepTimeoutMs));
    DWORD code = 1;
    ASSERT_TRUE(WaitForRunExit(run, &code));
    EXPECT_EQ(0u, code);
}

// Commands, timers and close requests that another program (or an
// accessibility tool) posts to a dialog that is not on top, or to one that
// has no such control: none acts. Above all the key change dialog's OK, run
// on the settings dialog under it, would end that one while it still counts
// as open, and the tray would never open the settings dialog again.
TEST_F(DialogCloseTest, StrayCommandsActNowhereAndTheTrayStillOpensTheDialogOnce)
{
    ASSERT_TRUE(StartInputHook());
    HWND settings = nullptr;
    HWND keyChange = nullptr;
    StartWithTheKeyChangeDialog(&settings, &keyChange);
    ASSERT_FALSE(HasFatalFailure());

    // To the settings dialog under the key change dialog: each of its own
    // commands and those of the dialog over it; to the key change dialog:
    // the settings dialog's commands, which it has no control for; to both:
    // the probe popups' timer.
    for (int id : {IDC_OK_BUTTON, IDC_CANCEL_BUTTON, IDC_PROBE_KEY, IDC_PROBE_MESSAGE, IDC_CHANGE_KEY})
        PostMessageW(settings, WM_COMMAND, id, 0);
    for (int id : {IDC_PROBE_MESSAGE, IDC_CHANGE_KEY})
        PostMessageW(keyChange, WM_COMMAND, id, 0);
    PostMessageW(settings, WM_TIMER, 1, 0);
    PostMessageW(keyChange, WM_TIMER, 1, 0);
    ASSERT_TRUE(WindowAnswers(run.mainWindow));
    ASSERT_TRUE(WindowAnswers(keyChange));
    EXPECT_TRUE(IsWindow(keyChange) && IsWindowVisible(keyChange)) << "the key change dialog acted";
    EXPECT_TRUE(IsWindow(settings) && IsWindowVisible(settings)) << "the settings dialog acted";
    EXPECT_EQ(nullptr, FindTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption))) << "a box came";

    PostMessageW(keyChange, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitForWindowGone(keyChange, StepTimeoutMs));
    ASSERT_TRUE(IsWindow(settings) && IsWindowEnabled(settings));
    ExpectOneDialogThenClose(settings);
    // The tray opens it again, once, and the mapping runs.
    ExpectTheTrayToOpenItAgain();
    ASSERT_FALSE(HasFatalFailure());
    ClearRecordedInput();
    ASSERT_TRUE(SimSendMidi(SimDeviceAt(SimWinmm, SimIn, 0), {0x90, 60, 100}));
    ASSERT_TRUE(SimSendMidi(SimDeviceAt(SimWinmm, SimIn, 0), {0x80, 60, 0}));
    ASSERT_TRUE(SimWaitDelivered(StepTimeoutMs));
    WaitForRecordedInput(2, StepTimeoutMs);
    SyncRecordedInput(StepTimeoutMs);
    std::vector<RecordedInput> events = RecordedInputs();
    ASSERT_EQ(2u, events.size()) << DescribeRecordedInputs(events);
    EXPECT_EQ(static_cast<uint32_t>('C'), events[0].vkCode);
    EXPECT_TRUE(events[1].up);

    ASSERT_TRUE(ChooseTrayExit(run.mainWindow, StepTimeoutMs));
    DWORD code = 1;
    ASSERT_TRUE(WaitForRunExit(run, &code));
    EXPECT_EQ(0u, code);
}

}  // namespace
