// The key probe of the key change dialog, with keys held down as a person
// holds them: at the X server (tests/bench/x_keys.h), so that Wine's X11
// driver keeps them down when a popup takes the X focus and brings its key
// state into line with the server's. The key held when the popup ends is
// selected, keys held since before the probe and VK_ATTN are not, and with
// nothing new held the second popup follows. Each key is held once and must
// be down in the program thread's key state before the popup ends. The
// popups take no input and ask for a timer of 1500 ms; the test holds that
// timer and fires it once the program thread has taken the keys
// (tests/ui/popup_timers.h).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>

#include "app/main_window.h"
#include "mapping/message_table.h"
#include "res/resource.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/input_state.h"
#include "tests/bench/x_keys.h"
#include "tests/ui/popup_timers.h"
#include "tests/ui/ui_fixture.h"
#include "ui/display_names.h"
#include "ui/probes.h"
#include "ui/settings_dialog.h"

namespace {

// Whatever a test left down at the X server is released, so that no later
// window brings it down again.
class KeyProbe : public HeldPopupTimers {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(ReleaseKeysAtServer());
        HeldPopupTimers::TearDown();
    }
};

struct PopupSeen {
    HeldPopup held;
    std::wstring text;
    bool largeFont = false;
    DWORD style = 0;
    DWORD textStyle = 0;
    bool ownerEnabled = true;
};

// Down in the program thread's key state once that thread has taken its
// input, read as the probe reads it: GetKeyboardState. (Wine's GetKeyState
// first brings the thread's state into line with the desktop's, which
// would put back a key the program had dropped.)
void ExpectDownInTheProgram(BYTE key)
{
    EXPECT_TRUE(SyncInput());
    bool down = false;
    EXPECT_TRUE(OnProgramThread([&] {
        BYTE state[256] = {};
        down = GetKeyboardState(state) && (state[key] & 0x80) != 0;
    }));
    EXPECT_TRUE(down) << "key " << static_cast<int>(key) << " is not down in the program's key state";
}

// A person's key goes to the active window. Waits until window is the
// active window of the program thread and the foreground window and the
// thread has taken all its input; with the pointer moved into it
// (HoldKeyAtServer), the key then goes to it and nowhere else.
void WaitUntilItHasTheKeyboard(HWND window)
{
    EXPECT_TRUE(WaitUntil([&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(ProgramThreadId(), &info) && info.hwndActive == window &&
               GetForegroundWindow() == window;
    })) << "the window never had the keyboard";
    EXPECT_TRUE(SyncInput());
}

// Holds key at the X server while window has the keyboard, once, and
// requires it down in the program.
void HoldKeyIn(HWND window, BYTE key)
{
    WaitUntilItHasTheKeyboard(window);
    EXPECT_TRUE(HoldKeyAtServer(window, key)) << "key " << static_cast<int>(key);
    // Down on the desktop once a Wine process has taken the X event (another
    // one when the X focus is on a window of its own), and so queued for the
    // program thread, whose window is the foreground window.
    EXPECT_TRUE(WaitUntil([&] { return (GetAsyncKeyState(key) & 0x8000) != 0; }))
        << "key " << static_cast<int>(key) << " never reached Wine";
    ExpectDownInTheProgram(key);
}

// Waits for the popup that owner shows, reads it, runs `whileUp` while it is
// up, and ends it by its timer.
PopupSeen WatchPopup(HWND owner, const std::function<void(HWND popup)>& whileUp = nullptr)
{
    PopupSeen seen;
    seen.held = WatchHeldPopup(owner, [&](HWND popup) {
        HWND text = GetWindow(popup, GW_CHILD);
        seen.text = TextOf(text);
        seen.largeFont = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)) == LargeFont;
        seen.style = static_cast<DWORD>(GetWindowLongW(popup, GWL_STYLE));
        seen.textStyle = static_cast<DWORD>(GetWindowLongW(text, GWL_STYLE));
        seen.ownerEnabled = IsWindowEnabled(owner) != FALSE;
        if (whileUp)
            whileUp(popup);
    });
    return seen;
}

void ExpectPopup(const PopupSeen& seen, const wchar_t* text)
{
    ASSERT_TRUE(seen.held.found);
    EXPECT_EQ(seen.text, text);
    EXPECT_TRUE(seen.largeFont);
    EXPECT_EQ(seen.style & (WS_POPUP | WS_DISABLED | WS_CAPTION | WS_SYSMENU),
              static_cast<DWORD>(WS_POPUP | WS_DISABLED));
    EXPECT_EQ(seen.textStyle, 0x50020001u);
    EXPECT_FALSE(seen.ownerEnabled);
    ExpectItsTime(seen.held);
}

const wchar_t* const Running = L"キーを調べます。\n調べたいキーを押したままにしてください。";
const wchar_t* const NothingFound = L"キーを取得できませんでした。";

struct ProbeResult {
    PopupSeen first, second;
    int key = -2, polarity = -2;
    HWND focus = reinterpret_cast<HWND>(1);
};

// Opens the key change dialog on controller 64 (Shift), sets "－", runs the
// probe with `duringPopup` acting while popup 107 is up, reads the result
// and releases the keys held at the X server.
ProbeResult RunProbe(const std::function<void(HWND popup)>& duringPopup,
                     const std::function<void(HWND dialog)>& before = nullptr)
{
    ProbeResult result;
    RunSettingsDialog([&](HWND settings) {
        HWND dialog = OpenKeyChangeDialog(settings);
        if (dialog == nullptr) {
            ADD_FAILURE() << "no key change dialog";
            return;
        }
        HWND keys = KeyComboOf(dialog);
        SendMessageW(PolarityComboOf(dialog), CB_SETCURSEL, 1, 0);
        if (before)
            before(dialog);
        PostCommand(dialog, IDC_PROBE_KEY);
        result.first = WatchPopup(dialog, duringPopup);
        // The probe is over once ProbeMode is back to 0; a second popup comes before that.
        EXPECT_TRUE(WaitUntil([&] { return ProbeMode == 0 || FindPopup(dialog) != nullptr; }));
        if (ProbeMode != 0)
            result.second = WatchPopup(dialog);
        EXPECT_TRUE(EndHeldPopups());
        Sync(dialog);
        result.key = ComboSelection(keys);
        result.polarity = ComboSelection(PolarityComboOf(dialog));
        result.focus = FocusedWindow();
        EXPECT_TRUE(IsWindowEnabled(dialog));
        // The keys held at the X server go up while the dialog has the
        // keyboard and the X focus, so that the program takes their release.
        WaitUntilItHasTheKeyboard(dialog);
        EXPECT_TRUE(ReleaseKeysAtServer(dialog));
        EXPECT_TRUE(SyncInput());
        PostCommand(dialog, IDC_CANCEL_BUTTON);
        WaitGone(dialog);
        PressCloseBox(settings);
    });
    return result;
}

TEST_F(KeyProbe, TakesTheKeyHeldThroughThePopup)
{
    ProbeResult result = RunProbe([](HWND popup) { HoldKeyIn(popup, 'B'); });
    ExpectPopup(result.first, Running);
    EXPECT_FALSE(result.second.held.found);
    EXPECT_EQ(result.key, 'B');
    EXPECT_EQ(result.polarity, 1) << "the probe leaves the polarity alone";
    EXPECT_EQ(result.focus, nullptr) << "no window of the program keeps the focus";
}

TEST_F(KeyProbe, LeftShiftGivesShiftNotLeftShift)
{
    ProbeResult result = RunProbe([](HWND popup) { HoldKeyIn(popup, VK_LSHIFT); });
    ExpectPopup(result.first, Running);
    EXPECT_FALSE(result.second.held.found);
    EXPECT_EQ(result.key, VK_SHIFT);
}

// Holds '6' (54, lower than any letter) in the key change dialog before the
// probe starts, so that the probe finds it down at its start; holds `key`
// (none when 0) in the popup; and sees '6' still down when the popup ends.
ProbeResult RunProbeWithSixHeldBefore(BYTE key)
{
    return RunProbe(
        [&](HWND popup) {
            if (key != 0)
                HoldKeyIn(popup, key);
            ExpectDownInTheProgram('6');
        },
        [](HWND dialog) { HoldKeyIn(dialog, '6'); });
}

TEST_F(KeyProbe, IgnoresAKeyHeldSinceBeforeTheProbe)
{
    ProbeResult result = RunProbeWithSixHeldBefore('C');
    ExpectPopup(result.first, Running);
    EXPECT_FALSE(result.second.held.found);
    EXPECT_EQ(result.key, 'C') << "'6' (54) is lower but was already down";
}

TEST_F(KeyProbe, AKeyOnlyHeldBeforeTheProbeFindsNothing)
{
    ProbeResult result = RunProbeWithSixHeldBefore(0);
    ExpectPopup(result.first, Running);
    ExpectPopup(result.second, NothingFound);
    EXPECT_EQ(result.key, 16) << "the combo box keeps its selection";
}

// VK_ATTN has no key on the X server's keyboard; it is held with
// keybd_event, once the popup has the keyboard, and must be down all the same.
TEST_F(KeyProbe, AttentionKeyAloneFindsNothing)
{
    ProbeResult result = RunProbe([](HWND popup) {
        WaitUntilItHasTheKeyboard(popup);
        HoldKey(0xF6);
        ExpectDownInTheProgram(0xF6);
    });
    ReleaseKey(0xF6);
    ExpectPopup(result.first, Running);
    ExpectPopup(result.second, NothingFound);
    EXPECT_EQ(result.key, 16);
}

// Clicks, Enter, Escape and a close request while the popup is up shorten
// nothing; keys pressed and released again are not held at the end.
TEST_F(KeyProbe, PopupsIgnoreClicksEnterEscapeAndClose)
{
    ProbeResult result = RunProbe([](HWND popup) {
        HWND text = GetWindow(popup, GW_CHILD);
        for (HWND target : {popup, text}) {
            PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
            PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
        }
        PressKey(VK_RETURN);
        PressKey(VK_ESCAPE);
        PostMessageW(popup, WM_CLOSE, 0, 0);
        PostMessageW(popup, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(popup, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    ExpectPopup(result.first, Running);
    ExpectPopup(result.second, NothingFound);
    EXPECT_EQ(result.key, 16);
    EXPECT_EQ(result.polarity, 1);
}

// Alt+F4, the keyboard's way to close a window, closes no popup either; Alt,
// still held when the popup ends, is the key found.
TEST_F(KeyProbe, AltF4ClosesNoPopup)
{
    ProbeResult result = RunProbe([](HWND popup) {
        HoldKeyIn(popup, VK_MENU);
        PressKey(VK_F4);
        ExpectDownInTheProgram(VK_MENU);
    });
    ExpectPopup(result.first, Running);
    EXPECT_FALSE(result.second.held.found);
    EXPECT_EQ(result.key, VK_MENU);
}

// A key still held when the popup ends goes on repeating in the key change
// dialog, which then has no focused window: the repeats come as system keys,
// whose letters are the mnemonics of the dialog's buttons. Each key here is
// held through the popup, then repeated as the X server repeats a person's
// key, and released. Nothing of it may reach a control or press a button: C
// is Cancel's mnemonic, K the probe's, O OK's, the down arrow would move the
// combo box's selection if it had the focus, and Alt, which the X server
// never repeats, would put the dialog in menu mode when released alone.
// Once the key is up, the mnemonics work again, and the user's own OK
// (Alt+O) records the key in the row.
class KeyRepeats : public KeyProbe {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartInputHook()); }
};

// Enough of them to have pressed any button many times over.
const int Repeats = 5;

int KeyDownsOf(const std::vector<RecordedInput>& inputs, BYTE key)
{
    int downs = 0;
    for (const RecordedInput& input : inputs) {
        if (input.device == InputDevice::Keyboard && !input.up && input.vkCode == key)
            ++downs;
    }
    return downs;
}

// The dialog as the probe left it: open and enabled (no second popup has
// disabled it), no probe running, `selected` in the key combo box, no focus
// moved, no menu mode. False when anything differs.
bool ExpectUntouched(HWND dialog, int selected, const char* when)
{
    SCOPED_TRACE(when);
    if (!IsWindow(dialog)) {
        ADD_FAILURE() << "the key change dialog has ended";
        return false;
    }
    bool enabled = IsWindowEnabled(dialog) != FALSE;
    EXPECT_TRUE(enabled);
    EXPECT_EQ(ProbeMode, 0) << "a probe runs";
    EXPECT_EQ(FindPopup(dialog), nullptr) << "a popup is up";
    int selection = ComboSelection(KeyComboOf(dialog));
    EXPECT_EQ(selection, selected);
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(ProgramThreadId(), &info);
    EXPECT_EQ(info.hwndFocus, nullptr);
    bool inMenu = (info.flags & (GUI_INMENUMODE | GUI_SYSTEMMENUMODE | GUI_POPUPMENUMODE)) != 0;
    EXPECT_FALSE(inMenu) << "the dialog is in menu mode";
    return enabled && ProbeMode == 0 && FindPopup(dialog) == nullptr && selection == selected &&
           info.hwndFocus == nullptr && !inMenu;
}

struct RowAfterOk {
    std::wstring keyCell;
    int32_t pendingKey = NoPendingEdit;
};

// The probe of dialog has ended with keys still held at the X server:
// `repeating` (0: none) repeats until it has come Repeats times, then every
// key is released. Throughout, the dialog must stay as the probe left it,
// with `selected` in the key combo box; then the user presses Alt+O, and
// the row of controller 64 is read.
RowAfterOk RepeatReleaseAndPressOk(HWND settings, HWND dialog, BYTE repeating, int selected)
{
    RowAfterOk row;
    EXPECT_TRUE(WaitUntil([] { return ProbeMode == 0; }));
    EXPECT_TRUE(SyncInput());
    bool untouched = ExpectUntouched(dialog, selected, "when the probe has ended");
    if (untouched && repeating != 0) {
        WaitUntilItHasTheKeyboard(dialog);
        ClearRecordedInput();
        EXPECT_TRUE(RepeatKeyAtServer(dialog, repeating));
        EXPECT_TRUE(WaitForRecordedInputs([&](const std::vector<RecordedInput>& inputs) {
            return KeyDownsOf(inputs, repeating) >= Repeats;
        })) << DescribeRecordedInputs(RecordedInputs());
        EXPECT_TRUE(SyncInput());
        untouched = ExpectUntouched(dialog, selected, "while it repeats");
    }
    // Released while the dialog has the keyboard, so that the program takes the release.
    EXPECT_TRUE(ReleaseKeysAtServer(untouched ? dialog : nullptr));
    EXPECT_TRUE(SyncInput());
    if (!untouched || !ExpectUntouched(dialog, selected, "once released")) {
        // A second probe's popup waits for its timer, and menu mode for Escape.
        EXPECT_TRUE(EndHeldPopups());
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(ProgramThreadId(), &info) && (info.flags & GUI_INMENUMODE) != 0)
            PressKey(VK_ESCAPE);
        return row;
    }
    EXPECT_TRUE(PressChord(VK_MENU, 'O'));
    EXPECT_TRUE(WaitGone(dialog)) << "Alt+O did not press OK";
    Sync(settings);
    row.keyCell = ListCell(GetDlgItem(settings, IDC_MESSAGE_LIST), 64, 1);
    row.pendingKey = PendingTable[64].key;
    PressCloseBox(settings);
    return row;
}

struct HeldKeyCase {
    BYTE key;
    const char* name;
    bool repeats;
};

void PrintTo(const HeldKeyCase& heldKey, std::ostream* out)
{
    *out << heldKey.name;
}

class KeyHeldPastThePopup : public KeyRepeats, public ::testing::WithParamInterface<HeldKeyCase> {};

TEST_P(KeyHeldPastThePopup, PressesNothingUntilReleased)
{
    const BYTE key = GetParam().key;
    RowAfterOk row;
    ASSERT_TRUE(RunSettingsDialog([&](HWND settings) {
        HWND dialog = OpenKeyChangeDialog(settings);
        if (dialog == nullptr) {
            ADD_FAILURE() << "no key change dialog";
            return;
        }
        PostCommand(dialog, IDC_PROBE_KEY);
        ExpectPopup(WatchPopup(dialog, [&](HWND popup) { HoldKeyIn(popup, key); }), Running);
        row = RepeatReleaseAndPressOk(settings, dialog, GetParam().repeats ? key : 0, key);
    }));
    EXPECT_EQ(row.keyCell, KeyNameTable[key]);
    EXPECT_EQ(row.pendingKey, key);
}

const HeldKeyCase HeldKeys[] = {
    {'C', "C", true}, {'K', "K", true}, {'O', "O", true}, {VK_DOWN, "Down", true}, {VK_MENU, "Alt", false},
};
INSTANTIATE_TEST_SUITE_P(Keys, KeyHeldPastThePopup, ::testing::ValuesIn(HeldKeys),
                         [](const ::testing::TestParamInfo<HeldKeyCase>& info) {
                             return std::string(info.param.name);
                         });

// Alt+K held down starts the probe, and both keys were down before it: the
// probe finds nothing, and K, repeating with Alt after both popups, starts
// no other probe. OK then records the key the dialog opened on.
TEST_F(KeyRepeats, AltKHeldOnStartsNoSecondProbe)
{
    RowAfterOk row;
    ASSERT_TRUE(RunSettingsDialog([&](HWND settings) {
        HWND dialog = OpenKeyChangeDialog(settings);
        if (dialog == nullptr) {
            ADD_FAILURE() << "no key change dialog";
            return;
        }
        HoldKeyIn(dialog, VK_MENU);
        HoldKeyIn(dialog, 'K');
        ExpectPopup(WatchPopup(dialog), Running);
        ExpectPopup(WatchPopup(dialog), NothingFound);
        row = RepeatReleaseAndPressOk(settings, dialog, 'K', VK_SHIFT);
    }));
    EXPECT_EQ(row.keyCell, KeyNameTable[VK_SHIFT]);
    EXPECT_EQ(row.pendingKey, VK_SHIFT);
}

}  // namespace
