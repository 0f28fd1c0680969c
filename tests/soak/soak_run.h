// The shared ground of the soak and fault tests: one run of the real
// Virel.exe from a folder of its own, with the device simulators beside it,
// driven from the test process through its windows, and the bookkeeping that
// turns what was sent into what the hook must see.
//
// Counts scale with the environment variable VIREL_SOAK_SCALE (a factor,
// default 1) for a long run; the default counts keep the whole folder within
// a few minutes per architecture.
//
// Every line that tells what was tried and what held is printed to stdout
// through SoakReport, so that ctest --output-on-failure and the log show it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/messages.h"
#include "res/resource.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/program_texts.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/virel_run.h"
#include "tests/bench/window_watch.h"

// Bounds of the steps: generous, as Wine is slow on a loaded machine, but
// bounded so that a hang fails instead of blocking.
const DWORD SoakStartTimeoutMs = VirelStartTimeoutMs;
const DWORD SoakStepTimeoutMs = 20000;

// The main window's private messages and the dialogs' command ids, by the
// program's own names.
const UINT TrayCallback = TrayCallbackMessage;
const UINT InjectMapping = InjectMappingMessage;
const int MessageProbeCommand = IDC_PROBE_MESSAGE;
const int ChangeKeyCommand = IDC_CHANGE_KEY;
const int OkCommand = IDC_OK_BUTTON;
const int CancelCommand = IDC_CANCEL_BUTTON;

// VIREL_SOAK_SCALE times count, at least 1.
size_t Scaled(size_t count);
// For tests whose records must fit the simulator's log: the whole part of
// the factor as a number of rounds (at least 1), and count scaled down, never
// up, within one round.
size_t SoakRounds();
size_t ScaledWithinRound(size_t count);
// printf to stdout, flushed at once; prefixed with "soak: ".
void SoakReport(const char* format, ...);

// A key or button event as the mapping makes it.
struct KeyEvent {
    uint32_t vk;
    bool up;
    bool operator==(const KeyEvent& other) const { return vk == other.vk && up == other.up; }
};
// The keyboard events among what the hook recorded whose key is in `keys`.
std::vector<KeyEvent> KeyEventsOf(const std::vector<RecordedInput>& recorded, const std::vector<uint32_t>& keys);
std::string DescribeKeyEvents(const std::vector<KeyEvent>& events, size_t from = 0, size_t count = 12);

// How two event streams differ: what is missing, what came twice (or was
// never expected), and where they first part.
struct StreamComparison {
    size_t expected = 0;
    size_t seen = 0;
    size_t lost = 0;
    size_t doubled = 0;
    size_t outOfOrder = 0;  // positions where the order differs, counts being equal
    size_t firstDifference = SIZE_MAX;
    bool same() const { return lost == 0 && doubled == 0 && outOfOrder == 0 && expected == seen; }
};
StreamComparison CompareStreams(const std::vector<KeyEvent>& expected, const std::vector<KeyEvent>& seen);

// One run of Virel.exe (started as tests/bench/virel_run.h starts it).
struct SoakRun {
    std::wstring folder;     // its own folder: Virel.exe, the simulators, Virel.dat
    std::wstring directory;  // its current directory (the folder unless told otherwise)
    VirelProcess process;
    HWND mainWindow = nullptr;
    int linuxPid = 0;  // the Wine process on the Linux side, 0 until asked
};

// Makes the folder (with WinRTMidi.dll when withLibrary) and, when
// settingsFile is given, writes it as Virel.dat there.
bool PrepareSoakRun(SoakRun* run, bool withLibrary, const std::string* settingsFile = nullptr);
// Starts Virel.exe in run->directory (run->folder when empty) and waits for its main window.
bool LaunchSoakRun(SoakRun* run);
// Ends the process if it still runs; keeps the folder.
void StopSoakRun(SoakRun* run);
// Ends the process and removes the folder.
void FinishSoakRun(SoakRun* run);
// The Linux pid of the run's Wine process (looked up once).
int SoakRunLinuxPid(SoakRun* run);

// A dialog of the run with this caption (and this owner when given), shown
// or not: a modal dialog whose template is not visible appears only once its
// thread's message queue has run empty, which a stream of synthesised keys
// for the focused dialog can put off for as long as it lasts. The dialog
// works all the same. The wait returns once the dialog is built and answers.
HWND FindRunDialog(const SoakRun& run, const wchar_t* caption, HWND owner = nullptr);
HWND WaitForRunDialog(const SoakRun& run, const wchar_t* caption, HWND owner = nullptr,
                      DWORD timeoutMs = SoakStepTimeoutMs);
// The message probe's running popup owned by `owner`, told by its text (a
// message box has no caption either while it is being built), or null.
HWND FindProbePopup(const SoakRun& run, HWND owner);
HWND WaitForProbePopup(const SoakRun& run, HWND owner, DWORD timeoutMs = SoakStepTimeoutMs);
// The settings dialog, shown or not yet shown.
HWND FindSettingsDialog(const SoakRun& run);
HWND WaitForSettingsDialog(const SoakRun& run, DWORD timeoutMs = SoakStepTimeoutMs);
// Opens the settings dialog with a left click on the tray icon, unless it is open.
HWND OpenSettingsDialog(const SoakRun& run);
// Closes the settings dialog with its close box and waits until it is gone.
bool CloseSettingsDialogBox(const SoakRun& run);
bool WaitForSoakExit(const SoakRun& run, DWORD* exitCode, DWORD timeoutMs = SoakStepTimeoutMs);

// Forgets the recorded input, posts InjectMappingMessage pairs (on, off) for
// `index` and waits until the hook has seen the events they give; returns
// the events of `keys` recorded by then.
std::vector<KeyEvent> InjectAndCollect(const SoakRun& run, uint32_t index, int pairs, const std::vector<uint32_t>& keys,
                                       size_t expectedEvents);

// Watches for message boxes of the run (caption ProgramCaption) on a thread of
// its own, records their text and owner and closes them, for as long as it
// runs. Boxes block the program's UI thread, so a test that may cause one
// without waiting for it keeps a watch running.
struct SeenBox {
    std::wstring text;
    HWND owner;
    ULONGLONG tick;
};
struct BoxWatch {
    std::atomic<bool> stop{false};
    std::thread thread;
    std::mutex lock;
    std::vector<SeenBox> boxes;
};
void StartBoxWatch(BoxWatch* watch, DWORD processId);
void StopBoxWatch(BoxWatch* watch);
std::vector<SeenBox> TakeBoxes(BoxWatch* watch);
// Waits until at least `count` boxes have been seen since the last TakeBoxes.
bool WaitForBoxes(BoxWatch* watch, size_t count, DWORD timeoutMs = SoakStepTimeoutMs);
// The boxes of a device change just sent, whose MIDI IN error box comes from
// a message the program posted to itself while handling it: the box when
// `expected`; otherwise whatever was shown by the time a marker posted
// behind that message (InjectMappingMessage for `index`, mapped to `key`)
// has given its key.
std::vector<SeenBox> TakeDeviceChangeBoxes(const SoakRun& run, BoxWatch* watch, bool expected, uint32_t index,
                                           uint32_t key);
