// The shared ground of the soak and fault tests; see soak_run.h.
#include "tests/soak/soak_run.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "tests/bench/remote_controls.h"

static double ScaleFactor()
{
    static double factor = -1;
    if (factor < 0) {
        const char* text = std::getenv("VIREL_SOAK_SCALE");
        factor = text != nullptr && atof(text) > 0 ? atof(text) : 1.0;
    }
    return factor;
}

size_t Scaled(size_t count)
{
    double scaled = static_cast<double>(count) * ScaleFactor();
    return scaled < 1 ? 1 : static_cast<size_t>(scaled);
}

size_t SoakRounds()
{
    return ScaleFactor() < 2 ? 1 : static_cast<size_t>(ScaleFactor());
}

size_t ScaledWithinRound(size_t count)
{
    double scaled = static_cast<double>(count) * (ScaleFactor() < 1 ? ScaleFactor() : 1.0);
    return scaled < 1 ? 1 : static_cast<size_t>(scaled);
}

void SoakReport(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    fputs("soak: ", stdout);
    vprintf(format, arguments);
    fputc('\n', stdout);
    va_end(arguments);
    fflush(stdout);
}

std::vector<KeyEvent> KeyEventsOf(const std::vector<RecordedInput>& recorded, const std::vector<uint32_t>& keys)
{
    std::vector<KeyEvent> events;
    for (const RecordedInput& input : recorded) {
        if (input.device != InputDevice::Keyboard)
            continue;
        for (uint32_t key : keys) {
            if (input.vkCode == key) {
                events.push_back({input.vkCode, input.up});
                break;
            }
        }
    }
    return events;
}

std::string DescribeKeyEvents(const std::vector<KeyEvent>& events, size_t from, size_t count)
{
    std::string text;
    for (size_t i = from; i < events.size() && i < from + count; i++) {
        char item[32];
        snprintf(item, sizeof item, "%s0x%02X %s", text.empty() ? "" : ", ", static_cast<unsigned>(events[i].vk),
                 events[i].up ? "up" : "down");
        text += item;
    }
    return text.empty() ? "(none)" : text;
}

StreamComparison CompareStreams(const std::vector<KeyEvent>& expected, const std::vector<KeyEvent>& seen)
{
    StreamComparison comparison;
    comparison.expected = expected.size();
    comparison.seen = seen.size();
    // Per kind of event: how many of each were expected and seen.
    std::vector<long> balance(512, 0);
    for (const KeyEvent& event : expected)
        balance[(event.vk & 0xFF) * 2 + (event.up ? 1 : 0)]++;
    for (const KeyEvent& event : seen)
        balance[(event.vk & 0xFF) * 2 + (event.up ? 1 : 0)]--;
    for (long difference : balance) {
        if (difference > 0)
            comparison.lost += static_cast<size_t>(difference);
        else
            comparison.doubled += static_cast<size_t>(-difference);
    }
    size_t common = expected.size() < seen.size() ? expected.size() : seen.size();
    for (size_t i = 0; i < common; i++) {
        if (!(expected[i] == seen[i])) {
            if (comparison.firstDifference == SIZE_MAX)
                comparison.firstDifference = i;
            if (comparison.lost == 0 && comparison.doubled == 0)
                comparison.outOfOrder++;
        }
    }
    if (comparison.firstDifference == SIZE_MAX && expected.size() != seen.size())
        comparison.firstDifference = common;
    return comparison;
}

bool PrepareSoakRun(SoakRun* run, bool withLibrary, const std::string* settingsFile)
{
    run->folder = SimPrepareRunFolder(withLibrary);
    if (run->folder.empty())
        return false;
    if (run->directory.empty())
        run->directory = run->folder;
    if (settingsFile != nullptr && !WriteFileBytes(JoinPath(run->folder, L"Virel.dat"), *settingsFile))
        return false;
    return true;
}

bool LaunchSoakRun(SoakRun* run)
{
    run->linuxPid = 0;
    const std::wstring& directory = run->directory.empty() ? run->folder : run->directory;
    return LaunchVirelProcess(JoinPath(run->folder, L"Virel.exe"), directory, SoakStartTimeoutMs, &run->process,
                              &run->mainWindow);
}

void StopSoakRun(SoakRun* run)
{
    EndProcess(&run->process);
    run->mainWindow = nullptr;
    run->linuxPid = 0;
}

void FinishSoakRun(SoakRun* run)
{
    StopSoakRun(run);
    if (!run->folder.empty())
        SimRemoveRunFolder(run->folder);
    run->folder.clear();
    run->directory.clear();
}

int SoakRunLinuxPid(SoakRun* run)
{
    if (run->linuxPid == 0)
        run->linuxPid = LinuxPidOfVirelIn(run->folder);
    return run->linuxPid;
}

// Shown or not yet shown.
static WindowQuery RunDialogQuery(const SoakRun& run, const wchar_t* caption, HWND owner)
{
    WindowQuery query = DialogQuery(run.process.processId, caption, owner);
    query.visibleOnly = false;
    return query;
}

HWND FindRunDialog(const SoakRun& run, const wchar_t* caption, HWND owner)
{
    return FindTopWindow(RunDialogQuery(run, caption, owner));
}

HWND WaitForRunDialog(const SoakRun& run, const wchar_t* caption, HWND owner, DWORD timeoutMs)
{
    HWND dialog = WaitForTopWindow(RunDialogQuery(run, caption, owner), timeoutMs);
    // The caption is set while the dialog is being built; a sent message is
    // answered only from its loop, once it is complete.
    if (dialog != nullptr && !WindowAnswers(dialog, timeoutMs))
        return nullptr;
    return dialog;
}

HWND FindProbePopup(const SoakRun& run, HWND owner)
{
    for (HWND popup : FindTopWindows(RunDialogQuery(run, nullptr, owner))) {
        for (const std::wstring& text : ReadChildTexts(popup)) {
            if (text == ProbeRunningText)
                return popup;
        }
    }
    return nullptr;
}

HWND WaitForProbePopup(const SoakRun& run, HWND owner, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND popup = FindProbePopup(run, owner);
        if (popup != nullptr || GetTickCount() - start >= timeoutMs)
            return popup;
        Sleep(5);
    }
}

HWND FindSettingsDialog(const SoakRun& run)
{
    return FindRunDialog(run, SettingsCaption);
}

HWND WaitForSettingsDialog(const SoakRun& run, DWORD timeoutMs)
{
    return WaitForRunDialog(run, SettingsCaption, nullptr, timeoutMs);
}

HWND OpenSettingsDialog(const SoakRun& run)
{
    HWND dialog = FindSettingsDialog(run);
    if (dialog != nullptr)
        return dialog;
    PostMessageW(run.mainWindow, TrayCallback, 0, WM_LBUTTONDOWN);
    return WaitForSettingsDialog(run);
}

bool CloseSettingsDialogBox(const SoakRun& run)
{
    HWND dialog = WaitForSettingsDialog(run);
    if (dialog == nullptr)
        return false;
    PostClose(dialog);
    return WaitForWindowDestroyed(dialog);
}

bool WaitForSoakExit(const SoakRun& run, DWORD* exitCode, DWORD timeoutMs)
{
    return WaitForProcessExit(run.process, timeoutMs, exitCode);
}

std::vector<KeyEvent> InjectAndCollect(const SoakRun& run, uint32_t index, int pairs, const std::vector<uint32_t>& keys,
                                       size_t expectedEvents)
{
    ClearRecordedInput();
    for (int i = 0; i < pairs; i++) {
        PostMessageW(run.mainWindow, InjectMapping, index, 1);
        PostMessageW(run.mainWindow, InjectMapping, index, 0);
    }
    DWORD start = GetTickCount();
    while (KeyEventsOf(RecordedInputs(), keys).size() < expectedEvents && GetTickCount() - start < SoakStepTimeoutMs)
        Sleep(5);
    // Whatever else came is in by the time the marker is.
    SyncRecordedInput(SoakStepTimeoutMs);
    return KeyEventsOf(RecordedInputs(), keys);
}

static void WatchBoxes(BoxWatch* watch, DWORD processId)
{
    WindowQuery query = DialogQuery(processId, ProgramCaption);
    while (!watch->stop.load()) {
        HWND box = FindTopWindow(query);
        if (box == nullptr) {
            Sleep(10);
            continue;
        }
        SeenBox seen = {ReadMessageBoxText(box), GetWindow(box, GW_OWNER), GetTickCount64()};
        {
            std::lock_guard<std::mutex> hold(watch->lock);
            watch->boxes.push_back(seen);
        }
        PostClose(box);
        WaitForWindowGone(box, SoakStepTimeoutMs);
    }
}

void StartBoxWatch(BoxWatch* watch, DWORD processId)
{
    watch->stop = false;
    watch->thread = std::thread(WatchBoxes, watch, processId);
}

void StopBoxWatch(BoxWatch* watch)
{
    watch->stop = true;
    if (watch->thread.joinable())
        watch->thread.join();
}

std::vector<SeenBox> TakeBoxes(BoxWatch* watch)
{
    std::lock_guard<std::mutex> hold(watch->lock);
    std::vector<SeenBox> boxes;
    boxes.swap(watch->boxes);
    return boxes;
}

bool WaitForBoxes(BoxWatch* watch, size_t count, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(watch->lock);
            if (watch->boxes.size() >= count)
                return true;
        }
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
}

std::vector<SeenBox> TakeDeviceChangeBoxes(const SoakRun& run, BoxWatch* watch, bool expected, uint32_t index,
                                           uint32_t key)
{
    if (expected)
        WaitForBoxes(watch, 1);
    else
        InjectAndCollect(run, index, 1, {key}, 2);
    return TakeBoxes(watch);
}
