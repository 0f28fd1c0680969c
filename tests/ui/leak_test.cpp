// Opening and closing the dialogs many times leaves nothing behind: the same
// top-level windows (and their children) afterwards as before, and a resident
// memory size that has not grown beyond noise. GetGuiResources reads 0 under
// Wine; the Wine process is a Linux process, so /proc tells its memory.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "tests/ui/ui_fixture.h"
#include "ui/settings_dialog.h"

namespace {

struct WindowCensus {
    std::map<std::wstring, int> topLevel;  // class name -> count
    int children = 0;
};

BOOL CALLBACK CountChild(HWND, LPARAM parameter)
{
    ++*reinterpret_cast<int*>(parameter);
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM parameter)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != GetCurrentProcessId())
        return TRUE;
    WindowCensus* census = reinterpret_cast<WindowCensus*>(parameter);
    ++census->topLevel[ClassOf(window)];
    EnumChildWindows(window, CountChild, reinterpret_cast<LPARAM>(&census->children));
    return TRUE;
}

WindowCensus TakeCensus()
{
    WindowCensus census;
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&census));
    return census;
}

// The Unix process of this Wine process, found through a file of a unique
// name mapped into it: /proc/self would name the wineserver, which opens
// files on the process's behalf.
long FindUnixPid()
{
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    char name[96];
    snprintf(name, sizeof name, "virel-leak-probe-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    std::string path = std::string(folder) + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    DWORD written = 0;
    WriteFile(file, "x", 1, &written, nullptr);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    long found = -1;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9')
                continue;
            std::string maps = std::string("Z:\\proc\\") + entry.cFileName + "\\maps";
            FILE* list = fopen(maps.c_str(), "r");
            if (list == nullptr)
                continue;
            char line[1024];
            while (found < 0 && fgets(line, sizeof line, list) != nullptr) {
                if (strstr(line, name) != nullptr)
                    found = atol(entry.cFileName);
            }
            fclose(list);
        } while (found < 0 && FindNextFileA(search, &entry));
        FindClose(search);
    }
    if (view != nullptr)
        UnmapViewOfFile(view);
    if (mapping != nullptr)
        CloseHandle(mapping);
    CloseHandle(file);
    return found;
}

// VmRSS of this process in kB, or -1 when /proc cannot be read.
long ResidentKilobytes()
{
    static long unixPid = FindUnixPid();
    if (unixPid < 0)
        return -1;
    std::string path = "Z:\\proc\\" + std::to_string(unixPid) + "\\status";
    FILE* status = fopen(path.c_str(), "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kilobytes = -1;
    while (fgets(line, sizeof line, status) != nullptr) {
        if (strncmp(line, "VmRSS:", 6) == 0)
            kilobytes = strtol(line + 6, nullptr, 10);
    }
    fclose(status);
    return kilobytes;
}

void OpenAndCloseBothDialogs(int round)
{
    bool ok = RunSettingsDialog([&](HWND settings) {
        HWND keyChange = OpenKeyChangeDialog(settings);
        if (keyChange == nullptr)
            return;
        PostCommand(keyChange, round % 2 == 0 ? 1300 : 1200);
        WaitGone(keyChange);
        Sync(settings);
        // Every ending in turn: OK, Cancel, the close box.
        if (round % 3 == 0) {
            PostCommand(settings, 1200);
        } else if (round % 3 == 1) {
            PostCommand(settings, 1300);
        } else {
            PressCloseBox(settings);
        }
    });
    ASSERT_TRUE(ok) << round;
}

TEST(DialogLeaks, TwoHundredOpeningsLeaveTheSameWindowsAndMemory)
{
    ASSERT_NE(StartProgramOnce(), nullptr);
    ResetProgramState();
    // The first openings load and cache what every later one reuses.
    for (int round = 0; round < 10; ++round)
        OpenAndCloseBothDialogs(round);
    WindowCensus before = TakeCensus();
    long memoryBefore = ResidentKilobytes();
    ASSERT_GT(memoryBefore, 0) << "the /proc entry of this process cannot be read";

    // 100 rounds of the settings dialog with a key change dialog in each: 200 openings.
    DWORD start = GetTickCount();
    for (int round = 0; round < 100; ++round) {
        OpenAndCloseBothDialogs(round);
        if (HasFatalFailure())
            return;
    }
    DWORD elapsed = GetTickCount() - start;

    WindowCensus after = TakeCensus();
    long memoryAfter = ResidentKilobytes();
    EXPECT_EQ(after.topLevel, before.topLevel);
    EXPECT_EQ(after.children, before.children);
    printf("200 openings (100 settings, 100 key change): %lu ms, VmRSS %ld kB -> %ld kB\n",
           static_cast<unsigned long>(elapsed), memoryBefore, memoryAfter);
    // Each opening builds 128 list rows, 256 combo items and two tooltip
    // controls; a leak of any of them would cost far more than this.
    EXPECT_LT(memoryAfter - memoryBefore, 4096) << "kB";
    EXPECT_EQ(SettingsWindow, nullptr);
}

}  // namespace
