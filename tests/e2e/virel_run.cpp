// The end-to-end tests' frame; see virel_run.h.
#include "tests/e2e/virel_run.h"

#include "tests/bench/input_hook.h"
#include "tests/bench/sim_control.h"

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
