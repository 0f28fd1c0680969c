// The key probe of the key change dialog, with keys held down as a person
// holds them (keybd_event from this thread): the key held when the popup
// ends is selected, keys held since before the probe and VK_ATTN are not,
// and with nothing new held the second popup follows. The popups take no
// input and last their 1500 ms.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "app/main_window.h"
#include "tests/ui/ui_fixture.h"
#include "ui/probes.h"
#include "ui/settings_dialog.h"

namespace {

using KeyProbe = ProgramTest;

struct PopupSeen {
    bool found = false;
    std::wstring text;
    bool largeFont = false;
    DWORD style = 0;
    DWORD textStyle = 0;
    bool ownerEnabled = true;
    DWORD lifetime = 0;  // from the command to the popup's end: at least its own 1500 ms
};

// Waits for the popup that owner shows, reads it and waits for its end;
// `whileUp` runs while it is up.
PopupSeen WatchPopup(HWND owner, DWORD since, const std::function<void(HWND popup)>& whileUp = nullptr)
{
    PopupSeen seen;
    HWND popup = WaitForPopup(owner);
    if (popup == nullptr)
        return seen;
    seen.found = true;
    HWND text = GetWindow(popup, GW_CHILD);
    seen.text = TextOf(text);
    seen.largeFont = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)) == LargeFont;
    seen.style = static_cast<DWORD>(GetWindowLongW(popup, GWL_STYLE));
    seen.textStyle = static_cast<DWORD>(GetWindowLongW(text, GWL_STYLE));
    seen.ownerEnabled = IsWindowEnabled(owner) != FALSE;
    if (whileUp)
        whileUp(popup);
    EXPECT_TRUE(WaitGone(popup));
    seen.lifetime = GetTickCount() - since;
    return seen;
}

void ExpectPopup(const PopupSeen& seen, const wchar_t* text)
{
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, text);
    EXPECT_TRUE(seen.largeFont);
    EXPECT_EQ(seen.style & (WS_POPUP | WS_DISABLED | WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_POPUP | WS_DISABLED));
    EXPECT_EQ(seen.textStyle, 0x50020001u);
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_GE(seen.lifetime, 1450u) << "a popup lasts its 1500 ms";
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
ProbeResult RunProbe(const std::function<void(HWND popup)>& duringPopup, const std::function<void(HWND dialog)>& before = nullptr)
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
        DWORD start = GetTickCount();
        PostCommand(dialog, 1400);
        result.first = WatchPopup(dialog, start, duringPopup);
        DWORD secondStart = GetTickCount();
        // The probe is over once ProbeMode is back to 0; a second popup comes before that.
        while (ProbeMode != 0 && !result.second.found) {
            if (FindPopup(dialog) != nullptr)
                result.second = WatchPopup(dialog, secondStart);
            Sleep(10);
        }
        EXPECT_TRUE(WaitUntil([] { return ProbeMode == 0; }));
        Sync(dialog);
        result.key = ComboSelection(keys);
        result.polarity = ComboSelection(PolarityComboOf(dialog));
        result.focus = FocusedWindow();
        EXPECT_TRUE(IsWindowEnabled(dialog));
        PostCommand(dialog, 1300);
        WaitGone(dialog);
        PressCloseBox(settings);
    });
    return result;
}

// A probe that should find a key. The key goes down when this thread has seen
// the popup; on a loaded machine that can be so late in the popup's 1500 ms
// that the program's thread has not processed it when the popup ends. Such a
// run looks like "nothing found", so it is tried again, up to three times; a
// program that really ignores the key fails every time.
ProbeResult RunProbeExpectingAKey(std::initializer_list<BYTE> held, const std::function<void(HWND popup)>& duringPopup,
                                  const std::function<void(HWND dialog)>& before = nullptr)
{
    ProbeResult result;
    for (int attempt = 0; attempt < 3; attempt++) {
        result = RunProbe(duringPopup, before);
        for (BYTE key : held)
            ReleaseKey(key);
        if (!result.second.found)
            break;
    }
    return result;
}

TEST_F(KeyProbe, TakesTheKeyHeldThroughThePopup)
{
    ProbeResult result = RunProbeExpectingAKey({'B'}, [](HWND) { HoldKey('B'); });
    ExpectPopup(result.first, Running);
    EXPECT_FALSE(result.second.found);
    EXPECT_EQ(result.key, 'B');
    EXPECT_EQ(result.polarity, 1) << "the probe leaves the polarity alone";
    EXPECT_EQ(result.focus, nullptr) << "no window of the program keeps the focus";
}

TEST_F(KeyProbe, LeftShiftGivesShiftNotLeftShift)
{
    ProbeResult result = RunProbeExpectingAKey({VK_LSHIFT}, [](HWND) { HoldKey(VK_LSHIFT); });
    EXPECT_FALSE(result.second.found);
    EXPECT_EQ(result.key, VK_SHIFT);
}

TEST_F(KeyProbe, IgnoresAKeyHeldSinceBeforeTheProbe)
{
    // Down after '6' moves the key combo box from 16 to 17: then the program
    // has seen '6' go down before the probe starts.
    ProbeResult result = RunProbeExpectingAKey({'C', '6'}, [](HWND) { HoldKey('C'); },
                                               [](HWND dialog) {
                                                   HoldKey('6');
                                                   PressKey(VK_DOWN);
                                                   HWND keys = KeyComboOf(dialog);
                                                   EXPECT_TRUE(WaitUntil([&] { return ComboSelection(keys) == 17; }));
                                               });
    EXPECT_FALSE(result.second.found);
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
    EXPECT_FALSE(result.second.found);
    EXPECT_EQ(result.key, VK_MENU);
}

}  // namespace
