// Benchmark of the mapping path, run by tools/bench.sh. It prints two figures:
// (a) what MidiInProc costs per message for an entry mapped to key 0, that is
//     decoding and the table read alone, in nanoseconds (goal: under 20);
// (b) what the whole path to keybd_event costs per message against a bare
//     keybd_event call for the same key, as a ratio (goal: 1.02 at most).
// Runs are interleaved and medians taken, so that drift and noise of the
// system's input path fall on both sides alike.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "tests/bench/benchmark.h"

static double Seconds(LARGE_INTEGER start, LARGE_INTEGER end)
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) {
        QueryPerformanceFrequency(&frequency);
    }
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Messages for controller `controller` alternating on and off, on several channels.
static std::vector<DWORD_PTR> ControllerMessages(uint32_t controller, size_t count)
{
    std::vector<DWORD_PTR> messages(count);
    for (size_t i = 0; i < count; i++) {
        uint32_t status = 0xB0 | static_cast<uint32_t>(i % 16);
        uint32_t value = i % 2 == 0 ? 127 : 0;
        messages[i] = status | controller << 8 | value << 16;
    }
    return messages;
}

// Seconds per message through MidiInProc, the messages sent `rounds` times.
static double TimeMidiInProc(const std::vector<DWORD_PTR>& messages, int rounds = 1)
{
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int round = 0; round < rounds; round++) {
        for (DWORD_PTR message : messages) {
            MidiInProc(nullptr, MIM_DATA, 0, message, 0);
        }
    }
    QueryPerformanceCounter(&end);
    return Seconds(start, end) / (static_cast<double>(messages.size()) * rounds);
}

// Seconds per event of keybd_event called directly, press and release alternating.
static double TimeBareKeybdEvent(BYTE key, BYTE scanCode, size_t count)
{
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (size_t i = 0; i < count; i++) {
        keybd_event(key, scanCode, i % 2 == 0 ? KEYEVENTF_EXTENDEDKEY : KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    }
    QueryPerformanceCounter(&end);
    return Seconds(start, end) / static_cast<double>(count);
}

static void MeasureDecodeAndTableRead()
{
    const uint32_t controller = 7;
    ClearMappingTables();
    WriteMappingEntry(controller, {0, 0});
    // Few enough messages to stay in the cache: the path is measured, not the memory.
    std::vector<DWORD_PTR> messages = ControllerMessages(controller, 4096);
    const int rounds = 1000;
    TimeMidiInProc(messages, rounds);  // warm-up
    std::vector<double> runs;
    for (int run = 0; run < 15; run++) {
        runs.push_back(TimeMidiInProc(messages, rounds));
    }
    double nanoseconds = Median(runs) * 1e9;
    printf("mapping_path: (a) MidiInProc, entry mapped to key 0: %.2f ns per message (goal < 20) %s\n",
           nanoseconds, nanoseconds < 20 ? "ok" : "MISSED");
}

// Seconds per event of keybd_event with its scan code asked of MapVirtualKeyW
// each time, as the path does: what is left of the path beyond the two system
// calls is the program's own work.
static double TimeMappedKeybdEvent(BYTE key, size_t count)
{
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (size_t i = 0; i < count; i++) {
        BYTE scanCode = static_cast<BYTE>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        keybd_event(key, scanCode, i % 2 == 0 ? KEYEVENTF_EXTENDEDKEY : KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    }
    QueryPerformanceCounter(&end);
    return Seconds(start, end) / static_cast<double>(count);
}

static void MeasureWholePathAgainstKeybdEvent(const char* name, BYTE key)
{
    // Every press is followed by its release, so no key stays down.
    const uint32_t controller = 8;
    BYTE scanCode = static_cast<BYTE>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    ClearMappingTables();
    WriteMappingEntry(controller, {key, 0});
    // The system's input call varies by far more than the path adds to it, and
    // slowly: short runs side by side meet the same conditions, so the figures
    // are medians of the ratios of neighbouring runs.
    const size_t count = 200;
    std::vector<DWORD_PTR> messages = ControllerMessages(controller, count);
    for (int run = 0; run < 20; run++) {  // warm-up
        TimeMidiInProc(messages);
        TimeBareKeybdEvent(key, scanCode, count);
        TimeMappedKeybdEvent(key, count);
    }
    std::vector<double> path, bare, mapped, ratios, mappedRatios;
    for (int run = 0; run < 300; run++) {
        double seconds[3] = {0, 0, 0};
        // Rotate the order, so that none always follows another.
        for (int step = 0; step < 3; step++) {
            int which = (run + step) % 3;
            if (which == 0) {
                seconds[0] = TimeMidiInProc(messages);
            } else if (which == 1) {
                seconds[1] = TimeBareKeybdEvent(key, scanCode, count);
            } else {
                seconds[2] = TimeMappedKeybdEvent(key, count);
            }
        }
        path.push_back(seconds[0]);
        bare.push_back(seconds[1]);
        mapped.push_back(seconds[2]);
        ratios.push_back(seconds[0] / seconds[1]);
        mappedRatios.push_back(seconds[0] / seconds[2]);
    }
    double ratio = Median(ratios);
    printf("mapping_path: (b) %s: whole path %.2f us, bare keybd_event %.2f us per message: ratio %.4f "
           "(goal <= 1.02) %s\n",
           name, Median(path) * 1e6, Median(bare) * 1e6, ratio, ratio <= 1.02 ? "ok" : "MISSED");
    printf("mapping_path:     %s: against keybd_event with MapVirtualKeyW each time (%.2f us): ratio %.4f\n",
           name, Median(mapped) * 1e6, Median(mappedRatios));
}

int main()
{
    MeasureDecodeAndTableRead();
    // Shift and A are keys of the factory mapping; F24 is a key without a scan code.
    MeasureWholePathAgainstKeybdEvent("Shift", VK_SHIFT);
    MeasureWholePathAgainstKeybdEvent("A", 'A');
    MeasureWholePathAgainstKeybdEvent("F24", VK_F24);
    ClearMappingTables();
    return 0;
}
