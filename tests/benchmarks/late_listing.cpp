// Benchmark of a device listed late, run by tools/bench.sh: the real
// Virel.exe with the winmm simulator, the chosen input "Bench Pedal" missing
// and a stand-in in use. Twenty times, the pedal is plugged in and its
// notification sent, and the simulator lists its port only after a delay
// drawn at random (0.2 to 4.2 s, so that the listing falls at any moment of
// the program's one-second looks); from the listing on, the pedal's
// controller 64 goes on and off every 5 ms until its key (F13, which no
// window acts on) reaches a low-level hook. It prints the time from the
// listing to that first key, median and worst of the twenty, each against
// the looks' period:
//   late listing: ... median N ms (R periods), worst N ms (R periods) ...
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "app/device_recheck.h"
#include "res/resource.h"
#include "tests/bench/benchmark.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"

const int Listings = 20;
const uint32_t EarliestMs = 200;
const uint32_t LatestMs = 4200;
const DWORD TimeoutMs = 30000;
const uint32_t PedalKey = VK_F24 - 11;  // F13

static bool SendDeviceChange(HWND window)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_DEVICECHANGE, 7 /* DBT_DEVNODES_CHANGED */, 0, SMTO_NORMAL, TimeoutMs,
                               &result) != 0;
}

static bool HasPedalKey(const std::vector<RecordedInput>& events)
{
    return std::any_of(events.begin(), events.end(),
                       [](const RecordedInput& event) { return event.vkCode == PedalKey; });
}

// One listing: the milliseconds from it to the first key, -1 when none came.
static double OneListing(HWND window, uint32_t delayMs)
{
    uint64_t listedAt = 0;
    SimDeviceId pedal = SimPlugLater(SimWinmm, SimIn, "Bench Pedal", delayMs, &listedAt);
    if (pedal == 0 || !SendDeviceChange(window))
        return -1;
    ClearRecordedInput();
    while (GetTickCount64() < listedAt)
        Sleep(1);
    double keyAt = -1;
    while (keyAt < 0 && GetTickCount64() < listedAt + TimeoutMs) {
        if (!SimSendMidi(pedal, {0xB0, 64, 127}) || !SimSendMidi(pedal, {0xB0, 64, 0}))
            break;
        if (WaitForRecordedInputs(HasPedalKey, 5))
            keyAt = static_cast<double>(GetTickCount64() - listedAt);
    }
    SimWaitDelivered(TimeoutMs);
    SyncRecordedInput(TimeoutMs);
    // Gone again: the stand-in takes over, quietly.
    SimUnplug(pedal);
    SendDeviceChange(window);
    return keyAt;
}

int main()
{
    std::wstring folder = PrepareBenchRunFolder();
    if (folder.empty())
        return 1;
    if (!WriteFileBytes(JoinPath(folder, L"Virel.dat"), "Bench Pedal\nBench MIDI OUT\n64\n0\n124") ||
        !StartInputHook()) {
        fprintf(stderr, "late listing: cannot write the settings or hook the input\n");
        return 1;
    }
    VirelProcess virel;
    HWND window = nullptr;
    HWND dialog = nullptr;
    if (StartProcessIn(JoinPath(folder, L"Virel.exe"), folder, &virel))
        window = WaitForVirelMainWindow(virel.processId, TimeoutMs);
    if (window != nullptr) {
        WindowQuery query;
        query.className = L"#32770";
        query.processId = virel.processId;
        dialog = WaitForTopWindow(query, TimeoutMs);
    }
    if (dialog != nullptr) {
        PostClose(dialog);
        WaitForWindowDestroyed(dialog, TimeoutMs);
    }

    unsigned seed = static_cast<unsigned>(GetTickCount());
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> delay(EarliestMs, LatestMs);
    std::vector<double> latencies;
    bool ok = dialog != nullptr;
    for (int i = 0; ok && i < Listings; i++) {
        double ms = OneListing(window, delay(random));
        ok = ms >= 0;
        latencies.push_back(ms);
    }

    if (window != nullptr)
        PostMessageW(window, WM_COMMAND, IDM_EXIT, 0);
    if (virel.process != nullptr && !WaitForProcessExit(virel, 10000, nullptr))
        fprintf(stderr, "late listing: Virel.exe did not end by itself; ended\n");
    EndProcess(&virel);
    StopInputHook();
    SimRemoveRunFolder(folder);
    if (!ok) {
        fprintf(stderr, "late listing: no key after listing %zu\n", latencies.size());
        return 1;
    }
    double period = DeviceRecheckPeriodMs;
    double median = Median(latencies);
    double worst = *std::max_element(latencies.begin(), latencies.end());
    printf("late listing: first key after a device listed late, %d listings %u to %u ms after their notification "
           "(seed %u): median %.0f ms (%.2f periods), worst %.0f ms (%.2f periods) of the %.0f ms period of the "
           "looks (goal: worst <= 1.20 periods)\n",
           Listings, EarliestMs, LatestMs, seed, median, median / period, worst, worst / period, period);
    return 0;
}
