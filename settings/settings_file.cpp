// LoadSettings and SaveSettings: the file and device calls around the text
// format of settings_format.cpp. Devices are stored by their 8-bit names, taken
// from WinRTMidi.dll when it serves the device lists and from the winmm "A"
// queries otherwise. A save goes to a temporary file in the same folder that
// then replaces "Virel.dat" in one step, so a failed save never leaves a
// damaged or empty file behind.
#include "settings/settings_file.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdlib>
#include <cstring>

#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "settings/settings_format.h"

static const wchar_t SettingsFileName[] = L"Virel.dat";

bool SettingsFileUnreadable = false;

// The record sizes the "A" queries are called with.
static_assert(sizeof(MIDIINCAPSA) == 44, "MIDIINCAPSA");
static_assert(sizeof(MIDIOUTCAPSA) == 52, "MIDIOUTCAPSA");

// The library's watcher for a list, or null when it has none.
static WinRtMidiPortWatcherPtr LibraryWatcher(int32_t list)
{
    return winrt_get_portwatcher(WinRtMidiHandle, list == SettingsInputList ? WinRtPortTypeIn : WinRtPortTypeOut);
}

// szPname of winmm device `id`, terminated within its 32 bytes. Returns false
// when the query fails.
static bool WinmmDeviceName(int32_t list, UINT id, char* name)
{
    if (list == SettingsInputList) {
        MIDIINCAPSA caps;
        ZeroMemory(&caps, sizeof caps);
        if (midiInGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR) {
            return false;
        }
        memcpy(name, caps.szPname, sizeof caps.szPname);
    } else {
        MIDIOUTCAPSA caps;
        ZeroMemory(&caps, sizeof caps);
        if (midiOutGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR) {
            return false;
        }
        memcpy(name, caps.szPname, sizeof caps.szPname);
    }
    name[MAXPNAMELEN - 1] = '\0';
    return true;
}

// The lookup the reader calls for lines 1 and 2.
static int32_t FindDevice(void*, int32_t list, const char* name)
{
    if (WinRtServesDeviceLists()) {
        WinRtMidiPortWatcherPtr watcher = LibraryWatcher(list);
        if (!watcher) {
            return 0;
        }
        uint32_t count = LibraryPortCount(watcher);
        for (uint32_t i = 0; i < count; ++i) {
            const char* portName = winrt_watcher_get_port_name(watcher, i);
            if (portName && strcmp(portName, name) == 0) {
                return static_cast<int32_t>(i);
            }
        }
        return 0;
    }
    UINT count = list == SettingsInputList ? MidiInputCount() : MidiOutputCount();
    for (UINT i = 0; i < count; ++i) {
        char deviceName[MAXPNAMELEN];
        if (WinmmDeviceName(list, i, deviceName) && strcmp(deviceName, name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

// The 8-bit name of device `index` into `name` (SettingsLineBufferBytes bytes),
// cut to fit. Returns false when the device has no name to give.
static bool DeviceName(int32_t list, int32_t index, char* name)
{
    if (WinRtServesDeviceLists()) {
        WinRtMidiPortWatcherPtr watcher = LibraryWatcher(list);
        if (!watcher || static_cast<uint32_t>(index) >= LibraryPortCount(watcher)) {
            return false;
        }
        const char* portName = winrt_watcher_get_port_name(watcher, static_cast<uint32_t>(index));
        if (!portName) {
            return false;
        }
        size_t length = strnlen(portName, SettingsLineBufferBytes - 1);
        memcpy(name, portName, length);
        name[length] = '\0';
        return true;
    }
    return WinmmDeviceName(list, static_cast<UINT>(index), name);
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
    DWORD attributes = GetFileAttributesW(SettingsFileName);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return FileAbsent;
    }
    return FileUnreadable;
}

// The whole file into a block from malloc.
static ReadOutcome ReadWholeFile(unsigned char** bytes, size_t* size)
{
    HANDLE file = CreateFileW(SettingsFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    ReadSettingsText(bytes, size, FindDevice, nullptr, &content);
    free(bytes);
    SetCommittedDevices(content.inDeviceIndex, content.outDeviceIndex);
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
    DWORD attributes = GetFileAttributesW(SettingsFileName);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        return 0;
    }
    wchar_t tempName[MAX_PATH];
    if (!GetTempFileNameW(L".", L"Vir", 0, tempName)) {
        return 0;
    }
    HANDLE file = CreateFileW(tempName, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    ok = ok && WriteAll(file, text, length) && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE) {
        ok = CloseHandle(file) && ok;
    }
    ok = ok && MoveFileExW(tempName, SettingsFileName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(tempName);
        return 0;
    }
    return 1;
}

int SaveSettings()
{
    char inName[SettingsLineBufferBytes];
    char outName[SettingsLineBufferBytes];
    bool hasIn = DeviceName(SettingsInputList, InDeviceIndex, inName);
    bool hasOut = OutDeviceIndex != -1 && DeviceName(SettingsOutputList, OutDeviceIndex, outName);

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
