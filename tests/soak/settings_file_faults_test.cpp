// The settings file in the way of the real Virel.exe: "Virel.dat" read-only,
// locked by another process, a folder instead of a file, and a current
// directory that takes no new file at all. The program must start and keep
// running, show the save-failure box on Exit when the file cannot be written,
// end with 0, and never leave a damaged file: the old bytes stay, and no
// temporary file is left beside them. A writable file is the control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/soak/soak_run.h"

const uint32_t FileKey = 0x7C;  // F13
const uint8_t FileController = 20;

// An entry with an index beyond the table is skipped on reading and not
// written back, so a file the program rewrote differs from this one.
static const std::string OldSettings = "File In\nFile Out\n20\n0\n124\n300\n0\n65";
static const std::string NewSettings = "File In\nFile Out\n20\n0\n124";

enum class FileFault { None, ReadOnly, Locked, Folder, UnwritableFolder };

struct FileCase {
    FileFault fault;
    const char* name;
};

static const FileCase Cases[] = {
    {FileFault::None, "writable (the control)"},
    {FileFault::ReadOnly, "read-only"},
    {FileFault::Locked, "locked by another process"},
    {FileFault::Folder, "a folder instead of a file"},
    {FileFault::UnwritableFolder, "in a folder that takes no new file"},
};

// Names in the folder other than the program's own files: a temporary file
// left by a save would show here.
static std::vector<std::wstring> StrayFiles(const std::wstring& folder)
{
    std::vector<std::wstring> stray;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return stray;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L".." && name != L"Virel.exe" && name != L"winmm.dll" && name != L"Virel.dat")
            stray.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return stray;
}

class SettingsFileFaultsTest : public testing::TestWithParam<FileCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimStartSession());
        ASSERT_TRUE(StartInputHook());
        SimSetInputs(SimWinmm, {"File In"});
        SimSetOutputs(SimWinmm, {"File Out"});
    }
    void TearDown() override
    {
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        StopBoxWatch(&boxes);
        if (!path.empty())
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        FinishSoakRun(&run);
    }
    SoakRun run;
    BoxWatch boxes;
    std::wstring path;
    HANDLE lock = INVALID_HANDLE_VALUE;
};

TEST_P(SettingsFileFaultsTest, TheProgramRunsTellsOfAFailedSaveAndLeavesTheOldBytes)
{
    const FileCase& c = GetParam();
    ASSERT_TRUE(PrepareSoakRun(&run, false));
    path = JoinPath(run.folder, L"Virel.dat");
    std::wstring inside = JoinPath(path, L"kept.txt");
    switch (c.fault) {
    case FileFault::None:
    case FileFault::ReadOnly:
    case FileFault::Locked:
        ASSERT_TRUE(WriteFileBytes(path, OldSettings));
        break;
    case FileFault::Folder:
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytes(inside, OldSettings));
        break;
    case FileFault::UnwritableFolder:
        // Linux's /proc takes no new file, not even from root; the program
        // finds no settings there and cannot write any.
        run.directory = L"Z:\\proc\\self\\fdinfo";
        break;
    }
    if (c.fault == FileFault::ReadOnly) {
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    if (c.fault == FileFault::Locked) {
        // Open without sharing writes or deletion, and a lock on every byte.
        lock = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, lock);
        OVERLAPPED whole = {};
        ASSERT_TRUE(
            LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
    }

    ASSERT_TRUE(LaunchSoakRun(&run));
    StartBoxWatch(&boxes, run.process.processId);
    ASSERT_NE(nullptr, WaitForSettingsDialog(run, SoakStartTimeoutMs)) << c.name;
    ASSERT_TRUE(CloseSettingsDialogBox(run));
    EXPECT_TRUE(TakeBoxes(&boxes).empty()) << c.name << ": a box at start-up";
    // Running: the file's mapping where it could be read, the factory
    // mapping (controller 64 is Shift) where it could not.
    bool readable = c.fault == FileFault::None || c.fault == FileFault::ReadOnly || c.fault == FileFault::Locked;
    uint32_t index = readable ? FileController : 64;
    std::vector<uint32_t> keys =
        readable ? std::vector<uint32_t>{FileKey} : std::vector<uint32_t>{VK_SHIFT, VK_LSHIFT, VK_RSHIFT};
    std::vector<KeyEvent> events = InjectAndCollect(run, index, 1, keys, 2);
    ASSERT_EQ(2u, events.size()) << c.name << ": " << DescribeKeyEvents(events);
    EXPECT_FALSE(events[0].up);
    EXPECT_TRUE(events[1].up);

    ASSERT_TRUE(ChooseTrayExit(run.mainWindow, SoakStepTimeoutMs));
    DWORD code = 1;
    ASSERT_TRUE(WaitForSoakExit(run, &code)) << c.name << ": did not end";
    EXPECT_EQ(0u, code) << c.name;
    StopBoxWatch(&boxes);
    std::vector<SeenBox> seen = TakeBoxes(&boxes);
    bool saveFails = c.fault != FileFault::None;
    ASSERT_EQ(saveFails ? 1u : 0u, seen.size()) << c.name;
    if (saveFails) {
        EXPECT_EQ(SaveFailedText, seen[0].text) << c.name;
        EXPECT_EQ(run.mainWindow, seen[0].owner) << c.name;
    }
    if (lock != INVALID_HANDLE_VALUE) {
        CloseHandle(lock);
        lock = INVALID_HANDLE_VALUE;
    }

    std::string bytes;
    switch (c.fault) {
    case FileFault::None:
        ASSERT_TRUE(ReadFileBytes(path, &bytes));
        EXPECT_EQ(NewSettings, bytes);
        break;
    case FileFault::ReadOnly:
    case FileFault::Locked:
        ASSERT_TRUE(ReadFileBytes(path, &bytes));
        EXPECT_EQ(OldSettings, bytes) << c.name << ": the old file was damaged";
        break;
    case FileFault::Folder:
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
        EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) << "the folder is gone";
        ASSERT_TRUE(ReadFileBytes(inside, &bytes));
        EXPECT_EQ(OldSettings, bytes);
        break;
    case FileFault::UnwritableFolder:
        EXPECT_FALSE(FileExists(JoinPath(run.directory, L"Virel.dat")));
        break;
    }
    std::vector<std::wstring> stray = StrayFiles(run.folder);
    EXPECT_TRUE(stray.empty()) << c.name << ": left behind, e.g. " << std::string(stray[0].begin(), stray[0].end());
    SoakReport("settings file %s: still running (InjectMappingMessage answered), %s, ended with %lu, %s, "
               "nothing left beside it",
               c.name,
               saveFails ? (seen.size() == 1 ? "the save-failure box on Exit" : "NO save-failure box")
                         : "saved on Exit without a box",
               static_cast<unsigned long>(code),
               c.fault == FileFault::None               ? "the file rewritten whole"
               : c.fault == FileFault::UnwritableFolder ? "no file written"
                                                        : "the old bytes intact");
}

static std::string CaseName(const testing::TestParamInfo<FileCase>& info)
{
    static const char* const names[] = {"Writable", "ReadOnly", "Locked", "Folder", "UnwritableFolder"};
    return names[static_cast<int>(info.param.fault)];
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsFileFaultsTest, testing::ValuesIn(Cases), CaseName);
