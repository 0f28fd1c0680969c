// Close requests that reach the settings dialog while the key change dialog
// is up over it: from another program, or from the taskbar's "close window"
// on the settings dialog's button. Only the dialog on top acts on its own
// close; the settings dialog stays as it is, and once it has ended, the tray
// opens it again, exactly once.
#include <gtest/gtest.h>

#include <vector>

#include "app/messages.h"
#include "res/resource.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "tests/e2e/virel_run.h"

namespace {

const wchar_t* const KeyChangeCaption = L"キーの変更";

struct Found {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectSettingsDialog(HWND window, LPARAM parameter)
{
    Found* found = reinterpret_cast<Found*>(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == found->processId && ReadClassName(window) == L"#32770" &&
        ReadWindowText(window) == SettingsCaption)
        found->windows.push_back(window);
    return TRUE;
}

// Every settings dialog of the run, shown or not.
std::vector<HWND> SettingsDialogs(const VirelRun& run)
{
    Found found = {run.process.processId, {}};
    EnumWindows(CollectSettingsDialog, reinterpret_cast<LPARAM>(&found));
    return found.windows;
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
    HWND WaitForSettings()
    {
        return WaitForTopWindow(RunWindowQuery(run, L"#32770", SettingsCaption), StepTimeoutMs);
    }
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
    std::wstring folder;
    VirelRun run;
};

TEST_F(DialogCloseTest, ACloseRequestUnderTheKeyChangeDialogLeavesTheSettingsDialogReachable)
{
    ASSERT_TRUE(LaunchVirel(JoinPath(folder, L"Virel.exe"), folder, &run));
    HWND settings = WaitForSettings();
    ASSERT_NE(nullptr, settings);
    ASSERT_TRUE(PostButtonCommand(settings, IDC_CHANGE_KEY));
    WindowQuery query = RunWindowQuery(run, L"#32770", KeyChangeCaption);
    query.owner = settings;
    HWND keyChange = WaitForTopWindow(query, StepTimeoutMs);
    ASSERT_NE(nullptr, keyChange);

    // The taskbar's "close window" and another program's WM_CLOSE, then the
    // key change dialog's own close box: the thread takes them in this order.
    PostMessageW(settings, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(settings, WM_CLOSE, 0, 0);
    PostMessageW(keyChange, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitForWindowGone(keyChange, StepTimeoutMs));
    ASSERT_TRUE(WindowAnswers(run.mainWindow));
    bool stayed = IsWindow(settings) && IsWindowVisible(settings) && IsWindowEnabled(settings);
    EXPECT_TRUE(stayed) << "the settings dialog acted on a close request meant for the dialog over it";
    if (stayed) {
        ClickTrayWhileOpen();
        EXPECT_EQ(std::vector<HWND>{settings}, SettingsDialogs(run));
        // Its own close box ends it.
        PostMessageW(settings, WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_TRUE(WaitForWindowGone(settings, StepTimeoutMs));
    }

    // The tray opens it again, once.
    PostMessageW(run.mainWindow, TrayCallbackMessage, 0, WM_LBUTTONDOWN);
    HWND again = WaitForSettings();
    ASSERT_NE(nullptr, again) << "the tray no longer opens the settings dialog";
    ClickTrayWhileOpen();
    EXPECT_EQ(std::vector<HWND>{again}, SettingsDialogs(run));
    PostMessageW(again, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitForWindowGone(again, StepTimeoutMs));

    ASSERT_TRUE(ChooseTrayExit(run.mainWindow, StepTimeoutMs));
    DWORD code = 1;
    ASSERT_TRUE(WaitForRunExit(run, &code));
    EXPECT_EQ(0u, code);
}

}  // namespace
