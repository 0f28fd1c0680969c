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
