// Benchmark of the mapping path, run by tools/bench.sh. It prints two figures:
// (a) what MidiInProc costs per message for an entry mapped to key 0, that is
//     decoding and the table read alone, in nanoseconds (goal: under 20);
// (b) what the whole path to keybd_event costs per message against a bare
//     keybd_event call for the same key, as a ratio (goal: 1.02 at most).
// For (b) the calls are interleaved one by one and medians taken, so that
// drift and noise of the system's input path fall on both sides alike; the
// ratio comes with the interval of its median. Beside it, the path against
// keybd_event with the scan code asked of MapVirtualKeyW each time, as the
// path does: what is left beyond the two system calls is the program's own
// work.
#include <windows.h>
#include <mmsystem.h>
#include <x86intrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    printf("mapping_path: (a) MidiInProc, entry mapped to key 0: %.2f ns per message (goal < 20) %s\n", nanoseconds,
           nanoseconds < 20 ? "ok" : "MISSED");
}

// The value at fraction q (0..1) of the sorted values.
static double Quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// One call of the path, of a bare keybd_event or of keybd_event with its scan
// code asked each time, in processor cycles. The three alternate message by
// message, so that the state and the drift of the system's input path are
// the same for all; each keeps its own press and release alternation, so
// that no key stays down.
struct Interleaved {
    BYTE key;
    BYTE scanCode;
    std::vector<DWORD_PTR> messages;  // on and off alternating
    size_t calls[3] = {0, 0, 0};
};

static uint64_t TimeOneCall(Interleaved* run, int kind)
{
    size_t i = run->calls[kind]++;
    // The keys measured (Shift, A, F24) are not extended keys, so the path
    // sends them without KEYEVENTF_EXTENDEDKEY, and so do its peers.
    DWORD flags = i % 2 == 0 ? 0 : KEYEVENTF_KEYUP;
    uint64_t start = __rdtsc();
    if (kind == 0) {
        MidiInProc(nullptr, MIM_DATA, 0, run->messages[i % run->messages.size()], 0);
    } else if (kind == 1) {
        keybd_event(run->key, run->scanCode, flags, 0);
    } else {
        BYTE scanCode = static_cast<BYTE>(MapVirtualKeyW(run->key, MAPVK_VK_TO_VSC));
        keybd_event(run->key, scanCode, flags, 0);
    }
    return __rdtsc() - start;
}

static double MedianOfCycles(std::vector<uint64_t> values)
{
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? static_cast<double>(values[middle])
                                  : (static_cast<double>(values[middle - 1]) + static_cast<double>(values[middle])) / 2;
}

static void MeasureWholePathAgainstKeybdEvent(const char* name, BYTE key)
{
    const uint32_t controller = 8;
    ClearMappingTables();
    WriteMappingEntry(controller, {key, 0});
    Interleaved run;
    run.key = key;
    run.scanCode = static_cast<BYTE>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    run.messages = ControllerMessages(controller, 256);
    // The system's input call varies by far more than the path adds to it,
    // and drifts: each round is the median of many single calls of each
    // kind, taken turn about, and the figure is the median of the rounds'
    // ratios, with the 95 % interval of that median and the rounds'
    // interquartile range as its spread.
    const int rounds = 101;
    const int callsPerRound = 300;
    for (int i = 0; i < 600; i++)  // warm-up
        TimeOneCall(&run, i % 3);
    std::vector<double> ratios, mappedRatios, pathCycles, bareCycles, mappedCycles;
    LARGE_INTEGER clockStart, clockEnd;
    uint64_t cyclesStart = __rdtsc();
    QueryPerformanceCounter(&clockStart);
    for (int round = 0; round < rounds; round++) {
        std::vector<uint64_t> times[3];
        for (int call = 0; call < callsPerRound; call++) {
            // Rotate the order, so that none always follows another.
            for (int step = 0; step < 3; step++) {
                int kind = (call + step) % 3;
                times[kind].push_back(TimeOneCall(&run, kind));
            }
        }
        double path = MedianOfCycles(times[0]), bare = MedianOfCycles(times[1]), mapped = MedianOfCycles(times[2]);
        pathCycles.push_back(path);
        bareCycles.push_back(bare);
        mappedCycles.push_back(mapped);
        ratios.push_back(path / bare);
        mappedRatios.push_back(path / mapped);
    }
    QueryPerformanceCounter(&clockEnd);
    double secondsPerCycle = Seconds(clockStart, clockEnd) / static_cast<double>(__rdtsc() - cyclesStart);
    double us = secondsPerCycle * 1e6;
    double ratio = Median(ratios);
    // Order statistics n/2 -+ 1.96 sqrt(n)/2 bound the median at 95 %.
    double half = 0.98 / std::sqrt(static_cast<double>(rounds));
    printf("mapping_path: (b) %s: whole path %.2f us, bare keybd_event %.2f us per message: ratio %.4f "
           "(median of %d rounds of %d interleaved calls each; its 95%% interval %.4f to %.4f; rounds' "
           "interquartile %.4f to %.4f) (goal <= 1.02) %s\n",
           name, Median(pathCycles) * us, Median(bareCycles) * us, ratio, rounds, callsPerRound,
           Quantile(ratios, 0.5 - half), Quantile(ratios, 0.5 + half), Quantile(ratios, 0.25), Quantile(ratios, 0.75),
           ratio <= 1.02 ? "ok" : "MISSED");
    printf("mapping_path:     %s: against keybd_event with MapVirtualKeyW each time (%.2f us): ratio %.4f "
           "(its 95%% interval %.4f to %.4f)\n",
           name, Median(mappedCycles) * us, Median(mappedRatios), Quantile(mappedRatios, 0.5 - half),
           Quantile(mappedRatios, 0.5 + half));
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
