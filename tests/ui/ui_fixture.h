// The program inside the test process, with its dialogs driven as a user
// would drive them. The real start-up runs once (InitializeApplication, with
// the resources and the manifest of the built Virel.exe, so the dialogs use
// the same templates and the same common controls as the product). Each test
// opens the settings dialog the way a tray click does, on this thread; a
// driver thread waits for the dialog, works it with posted clicks, selections
// and keys, reads back what it shows, and ends it. Whatever the driver leaves
// open is closed afterwards, so a failing test never hangs the run.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/bench/program_texts.h"
#include "tests/bench/remote_controls.h"
#include "tests/fixed_numbers.h"

// Starts the program once; later calls return the same main window.
HWND StartProgramOnce();
DWORD ProgramThreadId();

// Puts the tables and the dialog state back as a start without settings
// file leaves them: factory mapping, nothing pending, SelectedMessage 64.
// Also starts a fresh simulator session with two winmm MIDI IN devices
// ("Sim Keyboard", "Sim Pedal") and two MIDI OUT devices ("Sim Synth",
// "Sim Sampler"), and opens input 0 and no output as start-up would.
void ResetProgramState();
// The fixture of the tests that drive the program's dialogs: the program
// started once, its state put back as above before each test.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// Replaces the winmm device lists and opens input 0 and the given output.
void UseDevices(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs, int32_t output);
// The ids of the devices in use, in list order.
const std::vector<uint32_t>& SimInputs();
const std::vector<uint32_t>& SimOutputs();

// Opens the settings dialog as a left click on the tray icon does and runs
// driver(dialog) on another thread until the dialog has ended. Returns false
// when the dialog did not appear.
bool RunSettingsDialog(const std::function<void(HWND dialog)>& driver);

// Waits for a visible dialog-class window of the program thread with this caption.
HWND WaitForDialog(const wchar_t* caption, HWND owner = nullptr);
// Waits for a probe popup (a dialog without caption owned by owner).
HWND WaitForPopup(HWND owner);
// The popup owner shows now, or null.
HWND FindPopup(HWND owner);
bool WaitGone(HWND window);

// Makes sure every message posted to the program thread so far (to the
// window or to any other) has been dispatched. A sent message would not do:
// the receiving thread handles sent messages before its posted ones. So a
// message is posted to a small window of the program thread, behind the
// others, and its arrival awaited. Nothing to wait for once the window is
// gone; a thread that stops dispatching fails the test. Only from another
// thread than the program's.
bool Sync(HWND window);
// Makes sure the program thread has taken every message posted to it and
// every key or click that went to it so far: input comes after posted
// messages, so a timer is set there instead, with the shortest period; the
// system makes a timer message only when no sent, posted or input message
// waits for the thread. Only from another thread than the program's.
bool SyncInput();
// Runs work on the program thread (a message sent to a window of its own)
// and returns when it is done; false when the thread did not take it.
bool OnProgramThread(const std::function<void()>& work);

// What a person does.
void PostCommand(HWND dialog, int id);
void ChooseComboPosition(HWND dialog, HWND comboEx, int position);
void PostDoubleClickOnList(HWND dialog);
void PressKey(BYTE virtualKey);
void HoldKey(BYTE virtualKey);
void ReleaseKey(BYTE virtualKey);
void PressCloseBox(HWND dialog);
// The three ways the settings dialog ends: OK (1200), Cancel (1300), the close box.
enum Ending { EndByOk, EndByCancel, EndByCloseBox };
void EndDialogBy(HWND dialog, Ending ending);

// What the dialogs show (and, from tests/bench/remote_controls.h,
// ComboItems, ComboSelection and ListSelectionMark).
std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);
std::vector<HWND> ChildrenOf(HWND dialog);
RECT ClientRectOf(HWND control, HWND dialog);  // in the dialog's client coordinates
std::wstring ListCell(HWND list, int row, int column);
std::wstring ListHeader(HWND list, int column);
int ListColumnWidth(HWND list, int column);
int ListTopRow(HWND list);
int ListSelectedRow(HWND list);
int ListFocusedRow(HWND list);
int ListVisibleRows(HWND list);
std::wstring ComboSelectedText(HWND comboEx);
// The dialog's children are exactly these, in this order, in NormalFont. The
// style bits in ignoredStyle are left out of the comparison; a combo box's
// height is not compared.
void ExpectControls(HWND dialog, std::span<const ControlLayout> layouts, DWORD ignoredStyle);
// The window is of this size and centred on the desktop.
void ExpectCentredOnTheDesktop(HWND window, WindowSize size);
HWND FocusedWindow();

struct Tool {
    HWND tool;
    UINT flags;
    HWND owner;
    std::wstring text;
    UINT size;
};
// The tooltip control(s) owned by the dialog, and the tools of the first one.
std::vector<HWND> TooltipsOf(HWND dialog);
std::vector<Tool> ToolsOf(HWND tooltip);

// Waits, with a bound, until condition() holds; for state that the program
// thread changes in its own time (a selection moved by a key press).
bool WaitUntil(const std::function<bool()>& condition);

// A label's mnemonic and the control it moves the focus to.
struct Mnemonic {
    BYTE key;
    HWND target;
};
// Presses Alt with each key in turn (PressChord) and expects the focus on
// its target (the ComboBoxEx control or the combo box inside it). False,
// and a failure, when a chord did not arrive whole.
bool MnemonicsMoveTheFocus(std::initializer_list<Mnemonic> mnemonics);
// Opens the key change dialog from the settings dialog (its button) and waits for it.
HWND OpenKeyChangeDialog(HWND settingsDialog);
// The two combo boxes of an open key change dialog, by their place in it.
HWND KeyComboOf(HWND keyChangeDialog);
HWND PolarityComboOf(HWND keyChangeDialog);
