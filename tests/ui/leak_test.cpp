// Opening and closing the dialogs many times leaves nothing behind: the same
// top-level windows (and their children) afterwards as before, and a resident
// memory size that has not grown beyond noise. GetGuiResources reads 0 under
// Wine; the Wine process is a Linux process, so /proc tells its memory
// (tests/bench/wine_process.h counts both).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/bench/wine_process.h"
#include "tests/ui/ui_fixture.h"
#include "ui/settings_dialog.h"

namespace {

// VmRSS of this process in kB, or -1 when /proc cannot be read.
long ResidentKilobytes()
{
    static int linuxPid = LinuxPidOfThisProcess();
    ProcessUsage usage;
    return ReadProcessUsage(GetCurrentProcessId(), linuxPid, &usage) ? usage.residentKiB : -1;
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
        const Ending endings[] = {EndByOk, EndByCancel, EndByCloseBox};
        EndDialogBy(settings, endings[round % 3]);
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
    WindowCensus before = TakeWindowCensus(GetCurrentProcessId());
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

    WindowCensus after = TakeWindowCensus(GetCurrentProcessId());
    long memoryAfter = ResidentKilobytes();
    EXPECT_EQ(after.topLevel, before.topLevel);
    EXPECT_EQ(after.descendants, before.descendants);
    printf("200 openings (100 settings, 100 key change): %lu ms, VmRSS %ld kB -> %ld kB\n",
           static_cast<unsigned long>(elapsed), memoryBefore, memoryAfter);
    // Each opening builds 128 list rows, 256 combo items and two tooltip
    // controls; a leak of any of them would cost far more than this.
    EXPECT_LT(memoryAfter - memoryBefore, 4096) << "kB";
    EXPECT_EQ(SettingsWindow, nullptr);
}

}  // namespace
