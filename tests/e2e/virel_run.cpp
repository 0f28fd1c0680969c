// One run of the real Virel.exe; see virel_run.h.
#include "tests/e2e/virel_run.h"

#include <cstdio>

#include "tests/bench/input_hook.h"
#include "tests/bench/sim_control.h"

const wchar_t* const ProgramCaption = L"Virel v2.2";
const wchar_t* const SettingsCaption = L"Virel の設定";
const wchar_t* const DeviceErrorText =
    L"MIDI IN デバイスを設定できませんでした。\n"
    L"デバイスが存在しないか、他のアプリケーションがすでに使用している可能性があります。";
const wchar_t* const SaveFailedText =
    L"設定を保存できませんでした。\n"
    L"Virel.dat が読み取り専用になっているか、フォルダーへの書き込みが許可されていない可能性があります。";
const wchar_t* const SettingsKeptText = L"起動時に Virel.dat を読み取れなかったため、設定を保存しませんでした。";
const wchar_t* const SettingsUnreadableText =
    L"Virel.dat を読み取れませんでした。初期設定の割り当てで起動します。終了しても Virel.dat は書き換えません。";

bool LaunchVirel(const std::wstring& exe, const std::wstring& folder, VirelRun* run)
{
    run->folder = folder;
    run->exe = exe;
    if (!StartProcessIn(exe, folder, &run->process)) {
        fprintf(stderr, "LaunchVirel: the process could not be created (error %lu)\n", GetLastError());
        return false;
    }
    run->mainWindow = WaitForVirelMainWindow(run->process.processId, StartTimeoutMs);
    if (run->mainWindow != nullptr)
        return true;
    // Which way it failed tells a second copy (ended with 0 at once) from a slow start.
    DWORD code = 0;
    if (WaitForSingleObject(run->process.process, 0) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(run->process.process, &code))
        fprintf(stderr, "LaunchVirel: the process ended with code %lu before its main window was seen\n", code);
    else
        fprintf(stderr, "LaunchVirel: no main window within %lu ms\n", StartTimeoutMs);
    return false;
}

WindowQuery RunWindowQuery(const VirelRun& run, const wchar_t* className, const wchar_t* caption)
{
    WindowQuery query;
    query.className = className;
    query.caption = caption;
    query.processId = run.process.processId;
    return query;
}

bool CloseSettingsDialog(const VirelRun& run, DWORD timeoutMs)
{
    HWND dialog = WaitForTopWindow(RunWindowQuery(run, L"#32770", SettingsCaption), timeoutMs);
    if (dialog == nullptr)
        return false;
    PostClose(dialog);
    return WaitForWindowGone(dialog, timeoutMs);
}

bool WaitForRunExit(const VirelRun& run, DWORD* exitCode, DWORD timeoutMs)
{
    return WaitForProcessExit(run.process, timeoutMs, exitCode);
}

void EndRun(VirelRun* run)
{
    EndProcess(&run->process);
    run->mainWindow = nullptr;
}

std::vector<RecordedInput> InputFromMidi(SimDeviceId input, const std::vector<SimBytes>& messages, size_t expected)
{
    ClearRecordedInput();
    for (const SimBytes& message : messages)
        EXPECT_TRUE(SimSendMidi(input, message.data(), message.size()));
    EXPECT_TRUE(SimWaitDelivered(StepTimeoutMs));
    if (expected > 0)
        WaitForRecordedInput(expected, StepTimeoutMs);
    EXPECT_TRUE(SyncRecordedInput(StepTimeoutMs));
    return RecordedInputs();
}

void RunFolderTest::SetUp()
{
    ASSERT_TRUE(SimStartSession());
    ASSERT_TRUE(StartInputHook());
}

void RunFolderTest::TearDown()
{
    EndRun(&run);
    if (!folder.empty())
        SimRemoveRunFolder(folder);
}

void RunFolderTest::Prepare(bool withLibrary, const wchar_t* missingExport)
{
    folder = SimPrepareRunFolder(withLibrary, missingExport);
    ASSERT_FALSE(folder.empty());
}
