// The key probe of the key change dialog, with keys held down as a person
// holds them (keybd_event from this thread): the key held when the popup
// ends is selected, keys held since before the probe and VK_ATTN are not,
// and with nothing new held the second popup follows. The popups take no
// input and ask for a timer of 1500 ms; the test holds that timer and fires
// it once the program thread has taken the keys (tests/ui/popup_timers.h).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "app/main_window.h"
#include "res/resource.h"
#include "tests/ui/popup_timers.h"
#include "tests/ui/ui_fixture.h"
#include "ui/probes.h"
#include "ui/settings_dialog.h"

namespace {

using KeyProbe = HeldPopupTimers;

struct PopupSeen {
    HeldPopup held;
    std::wstring text;
    bool largeFont = false;
    DWORD style = 0;
    DWORD textStyle = 0;
    bool ownerEnabled = true;
};

// Holds a key during the popup as the probe will read it: down in the program
// thread's key state once that thread has taken its input. Wine's X11 driver,
// on a virtual display where no key is ever down, may bring its key state
// into line with the X server's as the popup comes up (see DEVELOPERS.md); a
// key dropped so was never released by the test and is held again, a few
// times at most, and each time is said.
void HoldKeyForTheProbe(BYTE key)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        HoldKey(key);
        EXPECT_TRUE(SyncInput());
        bool down = false;
        EXPECT_TRUE(OnProgramThread([&] { down = (GetKeyState(key) & 0x8000) != 0; }));
        if (down)
            return;
        printf("key probe test: key 0x%02X was not down in the program's key state; held again\n", key);
    }
    ADD_FAILURE() << "key " << static_cast<int>(key) << " never came down in the program's key state";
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
// probe with `duringPopup` acting while popup 107 is up, and reads the result.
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
        PostCommand(dialog, IDC_CANCEL_BUTTON);
        WaitGone(dialog);
        PressCloseBox(settings);
    });
    return result;
}

TEST_F(KeyProbe, TakesTheKeyHeldThroughThePopup)
{
    ProbeResult result = RunProbe([](HWND) { HoldKeyForTheProbe('B'); });
    ReleaseKey('B');
    ExpectPopup(result.first, Running);
    EXPECT_FALSE(result.second.held.found);
    EXPECT_EQ(result.key, 'B');
    EXPECT_EQ(result.polarity, 1) << "the probe leaves the polarity alone";
    EXPECT_EQ(result.focus, nullptr) << "no window of the program keeps the focus";
}

TEST_F(KeyProbe, LeftShiftGivesShiftNotLeftShift)
{
    ProbeResult result = RunProbe([](HWND) { HoldKey(VK_LSHIFT); });
    ReleaseKey(VK_LSHIFT);
    EXPECT_FALSE(result.second.held.found);
    EXPECT_EQ(result.key, VK_SHIFT);
}

TEST_F(KeyProbe, IgnoresAKeyHeldSinceBeforeTheProbe)
{
    // Down after '6' moves the key combo box from 16 to 17: then the program
    // has seen '6' go down before the probe starts.
    ProbeResult result = RunProbe([](HWND) { HoldKeyForTheProbe('C'); },
                                  [](HWND dialog) {
                                      HoldKey('6');
                                      PressKey(VK_DOWN);
                                      HWND keys = KeyComboOf(dialog);
                                      EXPECT_TRUE(WaitUntil([&] { return ComboSelection(keys) == 17; }));
                                  });
    ReleaseKey('C');
    ReleaseKey('6');
    EXPECT_FALSE(result.second.held.found);
    EXPECT_EQ(result.key, 'C') << "'6' (54) is lower but was already down";
}

TEST_F(KeyProbe, AKeyOnlyHeldBeforeTheProbeFindsNothing)
{
    ProbeResult result = RunProbe(nullptr, [](HWND dialog) {
        HoldKey('6');
        PressKey(VK_DOWN);
        HWND keys = KeyComboOf(dialog);
        EXPECT_TRUE(WaitUntil([&] { return ComboSelection(keys) == 17; }));
    });
    ReleaseKey('6');
    ExpectPopup(result.second, NothingFound);
    EXPECT_EQ(result.key, 17) << "the combo box keeps its selection";
}

TEST_F(KeyProbe, AttentionKeyAloneFindsNothing)
{
    ProbeResult result = RunProbe([](HWND) { HoldKey(0xF6); });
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
    ProbeResult result = RunProbe([](HWND) {
        HoldKey(VK_MENU);
        PressKey(VK_F4);
    });
    ReleaseKey(VK_MENU);
    ExpectPopup(result.first, Running);
    EXPECT_FALSE(result.second.held.found);
    EXPECT_EQ(result.key, VK_MENU);
}

}  // namespace
