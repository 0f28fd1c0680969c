// LoadSettings and SaveSettings: the file and device calls around the text
// format of settings_format.cpp. Devices are stored by their 8-bit names
// (midi/device_names.h): the device choice is read from the file and
// written back to it. A save goes to a temporary file in the same folder that
// then replaces "Virel.dat" in one step, so a failed save never leaves a
// damaged or empty file behind. The folder is the current directory, or the
// one of Virel.exe when start-up finds a system folder current
// (settings_place.h).
#include "settings/settings_file.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "app/bounded_text.h"
#include "mapping/message_table.h"
#include "midi/device_choice.h"
#include "settings/settings_format.h"
#include "settings/settings_place.h"

static const wchar_t SettingsFileName[] = L"Virel.dat";

// Where LoadSettings found the file should be, for it and for SaveSettings:
// by default relative to the current directory.
static wchar_t SettingsPath[MAX_PATH] = L"Virel.dat";
static wchar_t SettingsFolder[MAX_PATH] = L".";

// A folder into `folder` (MAX_PATH); empty when the system gives none, as
// GetSystemWow64DirectoryW does on 32-bit Windows.
typedef UINT(WINAPI* FolderQuery)(LPWSTR, UINT);
static void QueryFolder(FolderQuery query, wchar_t* folder)
{
    UINT length = query(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        folder[0] = L'\0';
}

// The current directory, unless it is one of the system's folders: then the
// folder of Virel.exe, when its path can be had in full.
static void ChooseSettingsFolder()
{
    CopyBounded(SettingsPath, MAX_PATH, SettingsFileName);
    CopyBounded(SettingsFolder, MAX_PATH, L".");
    wchar_t current[MAX_PATH];
    DWORD currentLength = GetCurrentDirectoryW(MAX_PATH, current);
    if (currentLength == 0 || currentLength >= MAX_PATH)
        return;
    wchar_t folders[4][MAX_PATH];
    QueryFolder(GetSystemDirectoryW, folders[0]);
    QueryFolder(GetSystemWow64DirectoryW, folders[1]);
    QueryFolder(GetWindowsDirectoryW, folders[2]);
    QueryFolder(GetSystemWindowsDirectoryW, folders[3]);
    const wchar_t* among[4] = {folders[0], folders[1], folders[2], folders[3]};
    if (!IsOneOfFolders(current, among, 4))
        return;
    wchar_t exe[MAX_PATH];
    DWORD exeLength = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    size_t folderLength = exeLength > 0 && exeLength < MAX_PATH ? FolderPartLength(exe) : 0;
    if (folderLength == 0 || folderLength + 1 + wcslen(SettingsFileName) >= MAX_PATH)
        return;
    exe[folderLength] = L'\0';
    CopyBounded(SettingsFolder, MAX_PATH, exe);
    CopyBounded(SettingsPath, MAX_PATH, exe);
    if (exe[folderLength - 1] != L'\\')
        AppendBounded(SettingsPath, MAX_PATH, L"\\");
    AppendBounded(SettingsPath, MAX_PATH, SettingsFileName);
}

bool SettingsFileUnreadable = false;

// The names the file gives for the two devices, and where they were found.
struct NamedDevices {
    char inName[SettingsLineBufferBytes];
    char outName[SettingsLineBufferBytes];
    bool hasIn;
    bool hasOut;
};

// The lookup the reader calls for lines 1 and 2: the first device of that
// name, or 0 when none bears it. The names themselves are kept for the
// device choice, which holds on to them whether found or not.
static int32_t FindDevice(void* context, int32_t list, const char* name)
{
    NamedDevices* named = static_cast<NamedDevices*>(context);
    char* kept = list == SettingsInputList ? named->inName : named->outName;
    size_t length = strnlen(name, SettingsLineBufferBytes - 1);
    memcpy(kept, name, length);
    kept[length] = '\0';
    (list == SettingsInputList ? named->hasIn : named->hasOut) = true;
    int32_t found = FindListedDevice(list == SettingsInputList ? DeviceInputList : DeviceOutputList, name);
    return found < 0 ? 0 : found;
}

enum ReadOutcome { FileRead, FileAbsent, FileUnreadable };

// Only a missing file or folder means there are no settings yet. A folder of
// that name counts so too: it cannot hold settings, and Exit then tells that
// it cannot write them. Anything else (a file held open without sharing,
// access denied) is a file of the user's that must not be replaced.
static ReadOutcome OpenFailure(DWORD error)
{
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return FileAbsent;
    }
    DWORD attributes = GetFileAttributesW(SettingsPath);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return FileAbsent;
    }
    return FileUnreadable;
}

// The whole file into a block from malloc.
static ReadOutcome ReadWholeFile(unsigned char** bytes, size_t* size)
{
    HANDLE file = CreateFileW(SettingsPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return OpenFailure(GetLastError());
    }
    LARGE_INTEGER fileSize;
    unsigned char* block = nullptr;
    size_t total = 0;
    bool ok = GetFileSizeEx(file, &fileSize) && static_cast<uint64_t>(fileSize.QuadPart) < SIZE_MAX / 2;
    if (ok) {
        size_t wanted = static_cast<size_t>(fileSize.QuadPart);
        block = static_cast<unsigned char*>(malloc(wanted ? wanted : 1));
        ok = block != nullptr;
        // A file that shrinks meanwhile is read as far as it goes.
        while (ok && total < wanted) {
            DWORD chunk = wanted - total > 0x10000000 ? 0x10000000 : static_cast<DWORD>(wanted - total);
            DWORD got = 0;
            ok = ReadFile(file, block + total, chunk, &got, nullptr);
            if (got == 0) {
                break;
            }
            total += got;
        }
    }
    CloseHandle(file);
    if (!ok) {
        free(block);
        return FileUnreadable;
    }
    *bytes = block;
    *size = total;
    return FileRead;
}

void LoadSettings()
{
    ChooseSettingsFolder();
    unsigned char* bytes = nullptr;
    size_t size = 0;
    ReadOutcome outcome = ReadWholeFile(&bytes, &size);
    SettingsFileUnreadable = outcome == FileUnreadable;
    if (outcome != FileRead) {
        SetCommittedDevices(0, 0);
        ApplyFactoryMapping();  // also puts the settings list on Control Change 64
        return;
    }
    SettingsContent content;
    NamedDevices named = {};
    ReadSettingsText(bytes, size, FindDevice, &named, &content);
    free(bytes);
    SetChosenDevices(named.hasIn ? named.inName : nullptr, content.inDeviceIndex,
                     named.hasOut ? named.outName : nullptr, content.outDeviceIndex);
    for (int32_t i = 0; i < MessageCount; ++i) {
        WriteMappingEntry(i, content.table[i]);
    }
}

static bool WriteAll(HANDLE file, const char* text, size_t length)
{
    size_t done = 0;
    while (done < length) {
        DWORD written = 0;
        if (!WriteFile(file, text + done, static_cast<DWORD>(length - done), &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// Writes `text` to a new file beside "Virel.dat" and puts it in its place.
// On any failure the new file is removed and the old one is not touched.
static int ReplaceSettingsFile(const char* text, size_t length)
{
    // A read-only file is the user's wish that it not be written. MoveFileExW
    // on Windows refuses to replace one; asking first keeps it so where a move
    // would not refuse (Wine replaces it), and creates no temporary file.
    DWORD attributes = GetFileAttributesW(SettingsPath);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        return 0;
    }
    wchar_t tempName[MAX_PATH];
    if (!GetTempFileNameW(SettingsFolder, L"Vir", 0, tempName)) {
        return 0;
    }
    HANDLE file = CreateFileW(tempName, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    ok = ok && WriteAll(file, text, length) && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE) {
        ok = CloseHandle(file) && ok;
    }
    ok = ok && MoveFileExW(tempName, SettingsPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(tempName);
        return 0;
    }
    return 1;
}

int SaveSettings()
{
    char inName[DeviceNameBytes];
    char outName[DeviceNameBytes];
    bool hasIn = DeviceNameToSave(DeviceInputList, inName);
    bool hasOut = DeviceNameToSave(DeviceOutputList, outName);

    MappingEntry table[MessageCount];
    for (int32_t i = 0; i < MessageCount; ++i) {
        table[i] = ReadMappingEntry(i);
    }
    char text[SettingsTextCapacity];
    size_t length = WriteSettingsText(hasIn ? inName : nullptr, hasOut ? outName : nullptr, table, text, sizeof text);
    if (length == 0) {
        return 0;
    }
    return ReplaceSettingsFile(text, length);
}
