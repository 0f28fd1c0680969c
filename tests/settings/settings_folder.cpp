// The settings tests' own folder; see settings_folder.h.
#include "tests/settings/settings_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/bench/virel_process.h"

void EnterSettingsFolder(SettingsFolder* current, const wchar_t* prefix)
{
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    current->previous = previous;
    current->folder = MakeTempFolder(prefix);
    ASSERT_FALSE(current->folder.empty()) << "no temporary folder";
    ASSERT_TRUE(SetCurrentDirectoryW(current->folder.c_str()));
}

void LeaveSettingsFolder(SettingsFolder* current)
{
    if (!current->previous.empty())
        SetCurrentDirectoryW(current->previous.c_str());
    RemoveFolderTree(current->folder);
    *current = SettingsFolder();
}

std::string ReadTestFile(const wchar_t* name)
{
    std::string bytes;
    return ReadFileBytes(name, &bytes) ? bytes : "<cannot open>";
}

void WriteTestFile(const wchar_t* name, const std::string& bytes)
{
    ASSERT_TRUE(WriteFileBytes(name, bytes)) << "cannot write the test's file";
}
