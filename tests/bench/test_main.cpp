// The main of every test executable: GoogleTest's, with every test started
// from a clean input state and checked for leaving one (see input_state.h).
#include <gtest/gtest.h>

#include "tests/bench/input_state.h"

namespace {

class CleanInputState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::string held = HeldInputNames();
        if (!held.empty())
            printf("input: held down before the test, released: %s\n", held.c_str());
        // A key that cannot be released would reach this test's windows.
        EXPECT_TRUE(ReleaseHeldInput()) << "still held down: " << HeldInputNames();
        ParkPointer();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::string held = HeldInputNames();
        EXPECT_EQ(held, "") << "the test left keys or buttons down";
        EXPECT_TRUE(ReleaseHeldInput()) << "still held down: " << HeldInputNames();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanInputState);
    return RUN_ALL_TESTS();
}
