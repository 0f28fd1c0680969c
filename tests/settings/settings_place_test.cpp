// Which folder holds Virel.dat: whether the current directory is one of the
// system's folders, and the folder of Virel.exe's path, case by case.
#include <gtest/gtest.h>

#include <string>

#include "settings/settings_place.h"

namespace {

struct FolderCase {
    const wchar_t* current;
    bool systemFolder;
};

// The folders as the system gives them on 64-bit Windows, and a 32-bit
// Windows' missing one (GetSystemWow64DirectoryW gives none there).
const wchar_t* const SystemFolders[] = {L"C:\\WINDOWS\\system32", L"C:\\WINDOWS\\SysWOW64", L"C:\\WINDOWS", L""};

TEST(SettingsPlace, TheSystemsFoldersAreToldFromEveryOther)
{
    // clang-format off
    const FolderCase cases[] = {
        {L"C:\\WINDOWS\\system32", true},             // the Run key, the Task Scheduler
        {L"C:\\Windows\\System32", true},             // in another case
        {L"c:\\windows\\system32\\", true},           // with a backslash at the end
        {L"C:/Windows/System32/", true},              // with slashes
        {L"C:\\WINDOWS\\SysWOW64", true},             // a 32-bit program's system folder
        {L"C:\\WINDOWS", true},                       // the Windows folder
        {L"C:\\Windows\\", true},
        {L"C:\\Users\\Aiko\\Virel", false},           // Virel's own folder
        {L"C:\\Users\\Aiko\\Desktop", false},         // a shortcut's working folder
        {L"C:\\WINDOWS\\system32\\drivers", false},   // below a system folder
        {L"C:\\WINDOWS\\system", false},              // the start of one
        {L"C:\\WINDOWS\\system321", false},           // longer
        {L"D:\\WINDOWS\\system32", false},            // another drive
        {L"C:\\", false},                             // a drive's root
        {L"", false},                                 // no folder: never one of the empty names
        {L"\\", false},
        {L"C:\\WINDOWS\\ｓｙｓｔｅｍ32", false},        // full-width letters are other letters
    };
    // clang-format on
    for (const FolderCase& c : cases)
        EXPECT_EQ(c.systemFolder, IsOneOfFolders(c.current, SystemFolders, 4)) << testing::PrintToString(c.current);
    EXPECT_FALSE(IsOneOfFolders(L"C:\\WINDOWS", SystemFolders, 0)) << "no folders to be among";
    const wchar_t* const withNull[] = {nullptr, L"C:\\WINDOWS"};
    EXPECT_TRUE(IsOneOfFolders(L"C:\\Windows", withNull, 2));
}

TEST(SettingsPlace, TheFolderOfAPathEndsBeforeItsLastSeparator)
{
    struct PathCase {
        const wchar_t* path;
        const wchar_t* folder;
    };
    const PathCase cases[] = {
        {L"C:\\Users\\Aiko\\Virel\\Virel.exe", L"C:\\Users\\Aiko\\Virel"},
        {L"C:\\Virel.exe", L"C:\\"},  // a drive's root keeps its backslash: "C:" would be drive C's current folder
        {L"\\\\server\\share\\Virel.exe", L"\\\\server\\share"},
        {L"C:/Program Files/Virel/Virel.exe", L"C:/Program Files/Virel"},
        {L"Virel.exe", L""},
        {L"", L""},
    };
    for (const PathCase& c : cases) {
        std::wstring path = c.path;
        EXPECT_EQ(std::wstring(c.folder), path.substr(0, FolderPartLength(c.path))) << testing::PrintToString(c.path);
    }
}

}  // namespace
