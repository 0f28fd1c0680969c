// The fixture of the mapping's hook tests; see mapping_hook_test.h.
#include "tests/bench/mapping_hook_test.h"

#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "tests/bench/input_hook.h"

// Installs the hooks once per suite and resets the mapping's globals before each test.
void MappingHookTest::SetUpTestSuite()
{
    ASSERT_TRUE(StartInputHook());
}

void MappingHookTest::TearDownTestSuite()
{
    StopInputHook();
}

void MappingHookTest::SetUp()
{
    ClearMappingTables();
    MappingEnabled = 1;
    LearnedMessage = -1;
    // Sync comes before the clear: input still on its way would otherwise be recorded afterwards
    // and count for this test.
    ASSERT_TRUE(SyncRecordedInput());
    ClearRecordedInput();
}
