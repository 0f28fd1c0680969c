// The fixture of the tests that feed the mapping and watch what reaches the
// low-level hooks: the hooks run for the whole suite, and each test starts
// from empty tables, the mapping on, nothing learned and nothing recorded.
#pragma once

#include <gtest/gtest.h>

class MappingHookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
};
