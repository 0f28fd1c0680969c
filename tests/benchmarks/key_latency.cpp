// Benchmark of the mapping path's tail latency, run by tools/bench.sh: the
// delay from a MIDI message's delivery to its key event, median and 99th
// percentile, at a steady 500 messages a second, while the settings dialog
// of the real Virel.exe opens and closes again and again (and, for
// comparison, with no dialog opening).
//
// Both ends are stamped by this process's performance counter: the moment
// the message is queued to the simulator, whose delivery thread takes it at
// once, and the moment the key event reaches a low-level keyboard hook on a
// thread of this process. The hook swallows the key, so that no window and
// no key state is touched by it: what is measured is the way to the key
// event, not what a window does with it. keybd_event returns only once the
// hook has answered, so a late hook would hold up both sides alike.
//
// The peer is a bare keybd_event caller on the same kind of thread: an in
// port of the simulated WinRTMidi.dll opened by this process, whose callback
// runs on that simulator's delivery thread (the same consumer code as the
// winmm simulator's) and calls keybd_event for another letter, with its scan
// code found once. The messages alternate, one for Virel's winmm input, one
// for the peer's in port, each waking only its own delivery thread; the
// dialog's openings, the wineserver's and the X server's load fall on both
// alike. Only what Virel's own process does while its dialog opens, and
// Virel's path itself, are Virel's. The figures come in rounds of 4 s, and
// the ratio of the 99th percentiles is the median of the rounds' ratios.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/messages.h"
#include "midi/winrt_midi.h"
#include "res/resource.h"
#include "tests/bench/benchmark.h"
#include "tests/bench/program_texts.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

static const int MessagesPerSecond = 500;
static const int WarmUpMessages = 200;
// A round is 1000 messages a side, 4 s; a burst of the machine's other load
// can fall on one side's messages more than on the other's, so each round
// gives its ratios and the figure is the median of the rounds'.
static const int MessagesPerRound = 2000;
static const int QuietRounds = 5;
static const int RoundsWithDialog = 11;
static const DWORD TimeoutMs = 20000;

// Note 58 types 'A' under the factory mapping; the peer types 'B' for any note.
static const uint8_t Note = 58;
static const DWORD VirelKey = 'A';
static const DWORD PeerKey = 'B';
static const int Sides = 2;  // 0 Virel, 1 the peer

// ---- the hook ----

struct KeyEvent {
    DWORD key;
    bool up;
    double ms;
};

static const LONG EventCapacity = MessagesPerRound + 64;
static KeyEvent Events[EventCapacity];
static std::atomic<LONG> EventCount{0};  // written by the hook thread only
static std::atomic<LONG> StrayEvents{0};

static LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        double now = NowMs();
        const KBDLLHOOKSTRUCT* hook = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if (hook->vkCode == VirelKey || hook->vkCode == PeerKey) {
            LONG at = EventCount.load(std::memory_order_relaxed);
            if (at < EventCapacity) {
                Events[at] = {hook->vkCode, (hook->flags & LLKHF_UP) != 0, now};
                EventCount.store(at + 1, std::memory_order_release);
            } else {
                StrayEvents++;
            }
            return 1;  // swallowed
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

static HANDLE HookReady = nullptr;
static bool HookInstalled = false;

// The system calls a low-level hook through its thread's queue: this thread
// does nothing else but pump it.
static DWORD WINAPI HookThread(LPVOID)
{
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHookProc, GetModuleHandleW(nullptr), 0);
    HookInstalled = hook != nullptr;
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent(HookReady);
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    if (hook != nullptr)
        UnhookWindowsHookEx(hook);
    return 0;
}

// ---- the peer ----

static BYTE PeerScanCode = 0;

// Runs on the library simulator's delivery thread: a note on presses the
// key, anything else releases it, with no table and no decoding.
static void __cdecl PeerCallback(WinRtMidiInPortPtr, double, const unsigned char* message, uint32_t count)
{
    bool press = count == 3 && (message[0] & 0xF0) == 0x90 && message[2] != 0;
    keybd_event(static_cast<BYTE>(PeerKey), PeerScanCode, press ? 0 : KEYEVENTF_KEYUP, 0);
}

// ---- the dialog, opened and closed on another thread ----

static std::atomic<bool> StopDialog{false};
static std::atomic<bool> DialogFailed{false};
static std::atomic<int> Openings{0};
static HWND VirelMainWindow = nullptr;
static DWORD VirelProcessId = 0;

static WindowQuery SettingsQuery()
{
    return DialogQuery(VirelProcessId, SettingsCaption);
}

// window_watch's coarse polls: the openings are not what is timed here, and
// a poll every millisecond would load the wineserver that both sides' key
// events go through.
static HWND WaitVisible()
{
    return WaitForTopWindow(SettingsQuery(), TimeoutMs);
}

// A tray click opens the settings dialog; its close box closes it, which
// leaves the ports as they are.
static DWORD WINAPI DialogThread(LPVOID)
{
    while (!StopDialog.load()) {
        PostMessageW(VirelMainWindow, TrayCallbackMessage, 0, WM_LBUTTONDOWN);
        HWND dialog = WaitVisible();
        if (dialog == nullptr) {
            fprintf(stderr, "key latency: the settings dialog did not open\n");
            DialogFailed = true;
            return 1;
        }
        Openings++;
        PostClose(dialog);
        if (!WaitForWindowDestroyed(dialog, TimeoutMs)) {
            fprintf(stderr, "key latency: the settings dialog did not close\n");
            DialogFailed = true;
            return 1;
        }
    }
    return 0;
}

// ---- the run ----

static void WaitUntil(double targetMs)
{
    for (;;) {
        double left = targetMs - NowMs();
        if (left <= 0)
            return;
        if (left > 1.2)
            Sleep(1);
        else
            YieldProcessor();
    }
}

// Sends `count` messages at the steady rate, Virel's and the peer's turn
// about (who starts changes by round), each side's notes on and off in turn,
// and gives each side's delays in milliseconds. The schedule does not wait
// for the key events: a late event does not put off the messages after it.
static bool RunMessages(SimDeviceId virelInput, SimDeviceId peerInput, int count, int round,
                        std::vector<double> delays[Sides])
{
    EventCount.store(0);
    std::vector<double> sent[Sides];
    double period = 1000.0 / MessagesPerSecond;
    double start = NowMs() + period;
    for (int i = 0; i < count; i++) {
        int side = (i + round) % Sides;
        bool on = sent[side].size() % 2 == 0;
        uint8_t message[3] = {static_cast<uint8_t>(on ? 0x90 : 0x80), Note, static_cast<uint8_t>(on ? 100 : 0)};
        WaitUntil(start + i * period);
        sent[side].push_back(NowMs());
        if (!SimSendMidi(side == 0 ? virelInput : peerInput, message, 3)) {
            fprintf(stderr, "key latency: the simulator did not take a message\n");
            return false;
        }
    }
    DWORD waitStart = GetTickCount();
    while (EventCount.load(std::memory_order_acquire) < count && GetTickCount() - waitStart < TimeoutMs)
        Sleep(5);
    LONG seen = EventCount.load(std::memory_order_acquire);
    if (seen != count || StrayEvents.load() != 0) {
        fprintf(stderr, "key latency: %d messages sent, %ld key events seen (%ld past the record)\n", count, seen,
                StrayEvents.load());
        return false;
    }
    // Each side's events come in the order of its messages.
    size_t taken[Sides] = {0, 0};
    for (LONG e = 0; e < seen; e++) {
        int side = Events[e].key == VirelKey ? 0 : 1;
        size_t k = taken[side]++;
        if (k >= sent[side].size() || Events[e].up != (k % 2 == 1)) {
            fprintf(stderr, "key latency: key event %ld does not follow its side's messages\n", e);
            return false;
        }
        delays[side].push_back(Events[e].ms - sent[side][k]);
    }
    return true;
}

// The value at fraction q (0..1) of the values, by nearest rank.
static double QuantileOf(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    double rank = std::ceil(q * static_cast<double>(values.size()));
    rank = std::min(std::max(rank, 1.0), static_cast<double>(values.size()));
    return values[static_cast<size_t>(rank) - 1];
}

// What a series of rounds gives: both sides' delays pooled, and each round's
// ratios of Virel's 99th percentile and median to the peer's.
struct Rounds {
    std::vector<double> delays[Sides];
    std::vector<double> p99Ratios, medianRatios;
};

static bool RunRounds(SimDeviceId virelInput, SimDeviceId peerInput, int rounds, Rounds* out)
{
    for (int round = 0; round < rounds; round++) {
        std::vector<double> delays[Sides];
        if (!RunMessages(virelInput, peerInput, MessagesPerRound, round, delays))
            return false;
        out->p99Ratios.push_back(QuantileOf(delays[0], 0.99) / QuantileOf(delays[1], 0.99));
        out->medianRatios.push_back(QuantileOf(delays[0], 0.5) / QuantileOf(delays[1], 0.5));
        for (int side = 0; side < Sides; side++)
            out->delays[side].insert(out->delays[side].end(), delays[side].begin(), delays[side].end());
    }
    return true;
}

// One line per series: both sides' medians and 99th percentiles over all its
// rounds, and the medians of the rounds' ratios, the 99th percentiles' with
// the 95 % interval of that median.
static void PrintRounds(const char* what, const Rounds& rounds, const char* goal)
{
    size_t n = rounds.p99Ratios.size();
    // Order statistics n/2 -+ 1.96 sqrt(n)/2 bound the median at 95 %.
    double half = 0.98 / std::sqrt(static_cast<double>(n));
    printf("key latency: MIDI to key event %s, %zu rounds of %d messages a side at %d a second in all: "
           "Virel median %.3f ms, 99th percentile %.3f ms; bare keybd_event caller median %.3f ms, "
           "99th percentile %.3f ms; ratio of the 99th percentiles %.2f (median of the rounds' ratios; its 95%% "
           "interval %.2f to %.2f)%s, of the medians %.2f\n",
           what, n, MessagesPerRound / Sides, MessagesPerSecond, QuantileOf(rounds.delays[0], 0.5),
           QuantileOf(rounds.delays[0], 0.99), QuantileOf(rounds.delays[1], 0.5), QuantileOf(rounds.delays[1], 0.99),
           Median(rounds.p99Ratios), QuantileOf(rounds.p99Ratios, 0.5 - half), QuantileOf(rounds.p99Ratios, 0.5 + half),
           goal, Median(rounds.medianRatios));
}

static bool StartVirel(const std::wstring& folder, VirelProcess* virel)
{
    if (!StartProcessIn(JoinPath(folder, L"Virel.exe"), folder, virel)) {
        fprintf(stderr, "key latency: cannot start Virel.exe\n");
        return false;
    }
    VirelProcessId = virel->processId;
    VirelMainWindow = WaitForVirelMainWindow(virel->processId, TimeoutMs);
    // The dialog it opens by itself at start is closed first.
    HWND first = VirelMainWindow != nullptr ? WaitVisible() : nullptr;
    if (first == nullptr || !SimWaitForRecords(SimRecMidiInStart, 1, TimeoutMs)) {
        fprintf(stderr, "key latency: Virel.exe showed no settings dialog or started no input\n");
        return false;
    }
    PostClose(first);
    return WaitForWindowDestroyed(first, TimeoutMs);
}

static bool OpenPeerPort(WinRtMidiInPortPtr* port)
{
    PeerScanCode = static_cast<BYTE>(MapVirtualKeyW(PeerKey, MAPVK_VK_TO_VSC));
    if (!SimBindWinRtMidi() || winrt_open_midi_in_port == nullptr || WinRtMidiHandle == nullptr ||
        winrt_open_midi_in_port(WinRtMidiHandle, 0, PeerCallback, port) != 0) {
        fprintf(stderr, "key latency: cannot open the peer's in port\n");
        return false;
    }
    return true;
}

int main()
{
    std::wstring folder = PrepareBenchRunFolder();
    if (folder.empty())
        return 1;
    SimDeviceId virelInput = SimDeviceAt(SimWinmm, SimIn, 0);
    SimDeviceId peerInput = SimSetInputs(SimLibrary, {"Bench peer IN"})[0];

    HookReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD hookThreadId = 0;
    HANDLE hookThread = CreateThread(nullptr, 0, HookThread, nullptr, 0, &hookThreadId);
    WaitForSingleObject(HookReady, 5000);

    VirelProcess virel;
    WinRtMidiInPortPtr peerPort = nullptr;
    bool ok = HookInstalled && StartVirel(folder, &virel) && OpenPeerPort(&peerPort);
    // The warm-up takes the first calls' costs (the delivery thread's first
    // key event took 12 ms) out of the figures.
    std::vector<double> warmUp[Sides];
    Rounds quiet, withDialog;
    ok = ok && RunMessages(virelInput, peerInput, WarmUpMessages, 0, warmUp) &&
         RunRounds(virelInput, peerInput, QuietRounds, &quiet);
    if (ok) {
        HANDLE dialogThread = CreateThread(nullptr, 0, DialogThread, nullptr, 0, nullptr);
        // The first opening is under way before the first message.
        DWORD start = GetTickCount();
        while (Openings.load() == 0 && !DialogFailed.load() && GetTickCount() - start < TimeoutMs)
            Sleep(5);
        ok = RunRounds(virelInput, peerInput, RoundsWithDialog, &withDialog);
        StopDialog = true;
        WaitForSingleObject(dialogThread, 2 * TimeoutMs);
        CloseHandle(dialogThread);
        ok = ok && !DialogFailed.load() && Openings.load() > 1;
    }

    if (peerPort != nullptr && winrt_free_midi_in_port != nullptr)
        winrt_free_midi_in_port(peerPort);
    PostThreadMessageW(hookThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(hookThread, 5000);
    CloseHandle(hookThread);
    if (VirelMainWindow != nullptr)
        PostMessageW(VirelMainWindow, WM_COMMAND, IDM_EXIT, 0);
    if (virel.process != nullptr && !WaitForProcessExit(virel, 10000, nullptr))
        fprintf(stderr, "key latency: Virel.exe did not end by itself; ended\n");
    EndProcess(&virel);
    SimUnbindWinRtMidi();
    SimRemoveRunFolder(folder);
    if (!ok)
        return 1;

    PrintRounds("with no dialog opening", quiet, "");
    char what[96];
    snprintf(what, sizeof what, "while the settings dialog opens and closes (%d openings)", Openings.load());
    PrintRounds(what, withDialog, " (goal <= 1.10)");
    return 0;
}
