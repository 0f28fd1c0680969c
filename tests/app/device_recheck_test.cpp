// The main window's device changes, with its timers held: the MIDI IN error
// box comes from a posted message, after the combo boxes are refilled.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dbt.h>

#include <string>
#include <vector>

#include "app/device_recheck.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/startup.h"
#include "midi/device_choice.h"
#include "midi/midi_ports.h"
#include "tests/app/app_fixture.h"
#include "tests/app/held_timers.h"
#include "tests/bench/program_in_process.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "ui/settings_dialog.h"

namespace {

const wchar_t* const DeviceErrorBoxText =
    L"MIDI IN デバイスを設定できませんでした。\n"
    L"デバイスが存在しないか、他のアプリケーションがすでに使用している可能性があります。";

class DeviceRecheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = StartApplicationOnce();
        ASSERT_NE(nullptr, window);
        ShutDown();
        ASSERT_TRUE(SimStartSession());
        ASSERT_TRUE(HoldTimers());
    }
    void TearDown() override
    {
        ShutDown();
        ReleaseTimers();
        SimUnbindWinRtMidi();
        SimClearFailures();
    }
    // Devices on both back ends' lists (the library's used when it is bound),
    // the first input and output committed and open.
    void UseDevices(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs)
    {
        for (SimBackend list : {SimWinmm, SimLibrary}) {
            SimSetInputs(list, inputs);
            SimSetOutputs(list, outputs);
        }
        SetCommittedDevices(0, outputs.empty() ? -1 : 0);
        OpenCommittedDevices();
    }
    void Notify() { EXPECT_EQ(0, SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0)); }
    // Whether a box of a device change waits in the queue, posted to the main window.
    bool BoxPosted()
    {
        MSG message;
        return PeekMessageW(&message, window, DeviceErrorMessage, DeviceErrorMessage, PM_NOREMOVE) != 0;
    }
    // Shows what waits in the queue; the box that comes is captured into *box and closed.
    void ShowPosted(WindowCapture* box)
    {
        CaptureBoxDuring(ProgramBoxCaption, box, [] { PumpUntil([] { return true; }); });
    }
    bool ShowsABox()
    {
        WindowCapture box;
        ShowPosted(&box);
        return box.window != nullptr;
    }
    // Openings and closings of ports since `from` records of the log.
    static size_t PortChangesSince(size_t from)
    {
        std::vector<SimRecord> log = SimLog();
        size_t count = 0;
        for (size_t i = from; i < log.size(); i++) {
            SimRecordKind kind = log[i].kind;
            count += kind == SimRecMidiInOpen || kind == SimRecMidiInClose || kind == SimRecMidiOutOpen ||
                     kind == SimRecMidiOutClose || kind == SimRecWinRtOpenInPort || kind == SimRecWinRtFreeInPort ||
                     kind == SimRecWinRtOpenOutPort || kind == SimRecWinRtFreeOutPort;
        }
        return count;
    }
    HWND window = nullptr;
};

// The handler of the notification returns with the combo box refilled and
// no box shown; the box, with its text and owner, comes from the queue.
TEST_F(DeviceRecheckTest, TheBoxOfADeviceChangeComesFromAPostedMessageAfterTheComboIsRefilled)
{
    UseDevices({"A"}, {});
    HWND dialog = CreateWindowExW(0, L"#32770", L"device change test", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND combo = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 100, dialog, nullptr,
                                 nullptr, nullptr);
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT;
    item.pszText = const_cast<wchar_t*>(L"marker");
    SendMessageW(combo, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    InDeviceCombo = combo;
    SimSetInputs(SimWinmm, {});  // the open input went, and nothing else is there

    WindowCapture duringTheHandler;
    CaptureBoxDuring(ProgramBoxCaption, &duringTheHandler, [&] { Notify(); });
    EXPECT_EQ(nullptr, duringTheHandler.window) << "the box held up the notification";
    EXPECT_EQ(std::vector<std::wstring>{L"(なし)"}, ComboItems(combo)) << "the combo box is not refilled before the box";
    EXPECT_TRUE(BoxPosted());
    WindowCapture box;
    ShowPosted(&box);
    EXPECT_NE(nullptr, box.window);
    EXPECT_EQ(DeviceErrorBoxText, box.text);
    EXPECT_EQ(window, box.owner);
    InDeviceCombo = nullptr;
    DestroyWindow(dialog);
}

}  // namespace
