// The settings tests' files; see settings_folder.h.
#include "tests/settings/settings_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/bench/virel_process.h"

std::string ReadTestFile(const wchar_t* name)
{
    std::string bytes;
    return ReadFileBytes(name, &bytes) ? bytes : "<cannot open>";
}

void WriteTestFile(const wchar_t* name, const std::string& bytes)
{
    ASSERT_TRUE(WriteFileBytes(name, bytes)) << "cannot write the test's file";
}
