// LoadSettings and SaveSettings on real files, each test in a fresh current
// directory of its own: the defaults without a file, bytes read without any
// translation, the exact bytes written, and a save that fails leaving the old
// file as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "settings/settings_file.h"
#include "tests/bench/import_patch.h"
#include "tests/bench/sim_control.h"
#include "tests/factory_mapping.h"
#include "tests/settings/settings_folder.h"
#include "ui/settings_dialog.h"

using namespace std::string_literals;

namespace {

// Names in the current directory, "." and ".." left out.
std::vector<std::wstring> DirectoryNames()
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// GetTempFileNameW as it answers in a folder where no file can be made.
int TemporaryNamesAsked = 0;
UINT WINAPI RefusedTemporaryName(LPCWSTR, LPCWSTR, UINT, LPWSTR)
{
    TemporaryNamesAsked++;
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}

class SettingsFile : public testing::Test {
protected:
    void SetUp() override
    {
        // No MIDI device on either back end: both names are empty.
        ASSERT_TRUE(SimStartSession());
        ASSERT_TRUE(EnterTempFolder(&folder, L"virel-settings"));
        ClearMappingTables();
        SetCommittedDevices(7, 7);
        SelectedMessage = 3;
    }

    void TearDown() override
    {
        LeaveTempFolder(&folder);
        ClearMappingTables();
    }

    // Every entry of MappingTable equals `expected`.
    static void ExpectTable(const MappingEntry* expected)
    {
        for (int i = 0; i < MessageCount; ++i) {
            MappingEntry entry = ReadMappingEntry(i);
            EXPECT_EQ(expected[i].key, entry.key) << "key of entry " << i;
            EXPECT_EQ(expected[i].polarity, entry.polarity) << "polarity of entry " << i;
        }
    }

    static void ExpectFactoryMapping()
    {
        MappingEntry expected[MessageCount] = {};
        for (const FactoryMappingEntry& entry : FactoryMappingEntries)
            expected[entry.messageIndex] = {entry.key, 0};
        ExpectTable(expected);
    }

    CurrentTempFolder folder;
};

TEST_F(SettingsFile, NoFileGivesDefaultsAndFactoryMapping)
{
    LoadSettings();
    EXPECT_EQ(0, InDeviceIndex);
    EXPECT_EQ(0, OutDeviceIndex);
    EXPECT_EQ(64, SelectedMessage);
    ExpectFactoryMapping();
}

TEST_F(SettingsFile, DirectoryOfThatNameCountsAsNoFile)
{
    ASSERT_TRUE(CreateDirectoryW(L"Virel.dat", nullptr));
    LoadSettings();
    EXPECT_EQ(0, InDeviceIndex);
    EXPECT_EQ(0, OutDeviceIndex);
    ExpectFactoryMapping();
}

// Only a missing file (or a folder in its place, which can hold no settings)
// means "no settings yet". A file that is there but cannot be read is the
// user's: the program runs on the factory mapping and marks the file to be
// kept. Each case starts with the mark the other way round.
TEST_F(SettingsFile, AFileThatCannotBeReadIsMarkedToBeKept)
{
    enum Kind { Missing, Folder, HeldWithoutSharing, HeldSharingReads, Readable };
    const struct {
        Kind kind;
        const char* name;
        bool unreadable;
    } cases[] = {
        {Missing, "no file", false},
        {Folder, "a folder of that name", false},
        {HeldWithoutSharing, "held open without sharing", true},
        {HeldSharingReads, "held open sharing reads", false},
        {Readable, "readable", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == Folder) {
            ASSERT_TRUE(CreateDirectoryW(L"Virel.dat", nullptr));
        } else if (c.kind != Missing) {
            WriteTestFile(L"Virel.dat", "In\n\n10\n1\n20");
        }
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.kind == HeldWithoutSharing || c.kind == HeldSharingReads) {
            DWORD share = c.kind == HeldSharingReads ? FILE_SHARE_READ : 0;
            held = CreateFileW(L"Virel.dat", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, held);
        }
        SettingsFileUnreadable = !c.unreadable;
        ClearMappingTables();
        LoadSettings();
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
        }
        EXPECT_EQ(c.unreadable, SettingsFileUnreadable);
        EXPECT_EQ(0, InDeviceIndex);
        if (c.kind == HeldSharingReads || c.kind == Readable) {
            EXPECT_EQ(-1, OutDeviceIndex);
            EXPECT_EQ(20, ReadMappingEntry(10).key);
            EXPECT_EQ(0, ReadMappingEntry(64).key);
        } else {
            EXPECT_EQ(0, OutDeviceIndex);
            ExpectFactoryMapping();
        }
        if (c.kind == Folder) {
            RemoveDirectoryW(L"Virel.dat");
        } else {
            DeleteFileW(L"Virel.dat");
        }
    }
    SettingsFileUnreadable = false;
}

TEST_F(SettingsFile, EmptyFileGivesAnEmptyMapping)
{
    WriteTestFile(L"Virel.dat", "");
    LoadSettings();
    EXPECT_EQ(0, InDeviceIndex);
    EXPECT_EQ(0, OutDeviceIndex);
    EXPECT_EQ(3, SelectedMessage);
    MappingEntry zero[MessageCount] = {};
    ExpectTable(zero);
}

TEST_F(SettingsFile, BytesAreReadWithoutTranslation)
{
    // A text-mode reader would stop at the Ctrl+Z, and a NUL would end a
    // string-based read of the file. A carriage return before a line feed is
    // part of the line end ("\r\r" keeps one): line 2 is empty, no output.
    WriteTestFile(L"Virel.dat", "Keys\r\n\r\n64\r\r\n1\n16\x1a\n65\n0\n66\n\0\n1\n67\n200\n1\n90"s);
    LoadSettings();
    EXPECT_EQ(-1, OutDeviceIndex);
    MappingEntry expected[MessageCount] = {};
    expected[64] = {16, 1};
    expected[65] = {66, 0};
    expected[0] = {67, 1};
    expected[200] = {90, 1};
    ExpectTable(expected);
}

TEST_F(SettingsFile, LongFileWithRepeatedEntries)
{
    std::string bytes = "Keys\n";
    for (int round = 0; round < 2000; ++round) {
        bytes += "\n64\n1\n" + std::to_string(round);
    }
    WriteTestFile(L"Virel.dat", bytes);
    LoadSettings();
    EXPECT_EQ(-1, OutDeviceIndex);
    EXPECT_EQ(1999, ReadMappingEntry(64).key);
    EXPECT_EQ(1, ReadMappingEntry(64).polarity);
}

// Loading keeps nothing of the file's bytes: after a few loads of a large
// file the process's heaps hold less than one more copy of it.
TEST_F(SettingsFile, LoadingKeepsNoneOfTheFilesBytes)
{
    std::string bytes = "Keys\n";
    while (bytes.size() < 60000) {
        bytes += "\n64\n1\n16";
    }
    WriteTestFile(L"Virel.dat", bytes);
    LoadSettings();
    SimHeapCensus before = SimTakeOwnHeapCensus();
    const int loads = 8;
    for (int i = 0; i < loads; ++i) {
        LoadSettings();
    }
    SimHeapCensus after = SimTakeOwnHeapCensus();
    EXPECT_EQ(16, ReadMappingEntry(64).key);
    EXPECT_LT(after.busyBytes, before.busyBytes + bytes.size())
        << loads << " loads of " << bytes.size() << " bytes took " << after.busyBytes - before.busyBytes
        << " bytes more of the heaps";
}

TEST_F(SettingsFile, WritesTheFormatsBytes)
{
    WriteMappingEntry(64, {16, 0});
    WriteMappingEntry(188, {65, 1});
    WriteMappingEntry(3, {0, 1});
    WriteMappingEntry(255, {1000, -100});
    SetCommittedDevices(0, -1);
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ("\n\n3\n1\n0\n64\n0\n16\n188\n1\n65\n255\n-100\n1000", ReadTestFile(L"Virel.dat"));
    EXPECT_EQ(std::vector<std::wstring>{L"Virel.dat"}, DirectoryNames());
}

TEST_F(SettingsFile, SaveReplacesALongerFileCompletely)
{
    WriteTestFile(L"Virel.dat", std::string(20000, 'x'));
    SetCommittedDevices(InDeviceIndex, -1);
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ("\n\n", ReadTestFile(L"Virel.dat"));
    EXPECT_EQ(std::vector<std::wstring>{L"Virel.dat"}, DirectoryNames());
}

TEST_F(SettingsFile, SavedFactoryMappingLoadsBack)
{
    ApplyFactoryMapping();
    SetCommittedDevices(InDeviceIndex, -1);
    ASSERT_EQ(1, SaveSettings());
    ClearMappingTables();
    LoadSettings();
    ExpectFactoryMapping();
    EXPECT_EQ(-1, OutDeviceIndex);
}

// What stands at Virel.dat and what else the folder holds, in a line.
std::string FolderAsItIs()
{
    DWORD attributes = GetFileAttributesW(L"Virel.dat");
    std::string state = "nothing";
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        state = "a folder";
    } else if (attributes != INVALID_FILE_ATTRIBUTES) {
        state = "a file of ";
        state.append(ReadTestFile(L"Virel.dat"));
    }
    state.append("; the folder holds");
    for (const std::wstring& name : DirectoryNames()) {
        state.append(" ").append(name.begin(), name.end());
    }
    return state;
}

const char* const OldSettings = "old\n\n64\n0\n16";

// The obstacles to a save, each put in place before it and taken away after.
HANDLE HeldFile = INVALID_HANDLE_VALUE;
void* RealTemporaryName = nullptr;

void MakeReadOnlyFile()
{
    WriteTestFile(L"Virel.dat", OldSettings);
    ASSERT_TRUE(SetFileAttributesW(L"Virel.dat", FILE_ATTRIBUTE_READONLY));
}

// No temporary file can be made beside it: the save fails before any file
// is written.
void RefuseTemporaryNames()
{
    WriteTestFile(L"Virel.dat", OldSettings);
    RealTemporaryName =
        ReplaceImport("kernel32.dll", "GetTempFileNameW", reinterpret_cast<void*>(RefusedTemporaryName));
    ASSERT_NE(nullptr, RealTemporaryName);
}

void GiveTemporaryNamesBack()
{
    ReplaceImport("kernel32.dll", "GetTempFileNameW", RealTemporaryName);
}

void MakeFolderOfThatName()
{
    ASSERT_TRUE(CreateDirectoryW(L"Virel.dat", nullptr));
}

// Held by another program that shares nothing.
void HoldFileOpen()
{
    WriteTestFile(L"Virel.dat", OldSettings);
    HeldFile = CreateFileW(L"Virel.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, HeldFile);
}

void CloseHeldFile()
{
    CloseHandle(HeldFile);
    HeldFile = INVALID_HANDLE_VALUE;
}

void LeaveAsItIs() {}

struct SaveObstacle {
    const char* name;
    void (*put)();            // before the save
    void (*undo)();           // after it
    int temporaryNamesAsked;  // of the refusing GetTempFileNameW
    std::string left;         // the folder afterwards, as FolderAsItIs gives it
};

void PrintTo(const SaveObstacle& obstacle, std::ostream* out)
{
    *out << obstacle.name;
}

const std::string OldFileLeft = "a file of "s + OldSettings + "; the folder holds Virel.dat";

const SaveObstacle SaveObstacles[] = {
    {"ReadOnlyFile", MakeReadOnlyFile, LeaveAsItIs, 0, OldFileLeft},
    {"NoTemporaryFileCanBeMade", RefuseTemporaryNames, GiveTemporaryNamesBack, 1, OldFileLeft},
    {"DirectoryOfThatName", MakeFolderOfThatName, LeaveAsItIs, 0, "a folder; the folder holds Virel.dat"},
    {"FileHeldOpen", HoldFileOpen, CloseHeldFile, 0, OldFileLeft},
};

class SettingsFileSaveFails : public SettingsFile, public testing::WithParamInterface<SaveObstacle> {};

// A save that cannot replace the file returns 0 and leaves the old file (or
// the folder in its place) and the directory exactly as they were.
TEST_P(SettingsFileSaveFails, AndLeavesTheFolderAsItWas)
{
    const SaveObstacle& obstacle = GetParam();
    obstacle.put();
    ASSERT_FALSE(HasFatalFailure());
    WriteMappingEntry(10, {20, 1});
    TemporaryNamesAsked = 0;
    int saved = SaveSettings();
    obstacle.undo();
    EXPECT_EQ(0, saved);
    EXPECT_EQ(obstacle.temporaryNamesAsked, TemporaryNamesAsked);
    EXPECT_EQ(obstacle.left, FolderAsItIs());
}

INSTANTIATE_TEST_SUITE_P(Obstacles, SettingsFileSaveFails, testing::ValuesIn(SaveObstacles),
                         [](const testing::TestParamInfo<SaveObstacle>& info) { return std::string(info.param.name); });

}  // namespace
