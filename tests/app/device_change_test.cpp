// The main window's reaction to DBT_DEVNODES_CHANGED, row by row: each case
// sets up devices and ports through the simulators, sends the device change
// to the window and checks the indexes, the ports opened, the error box and
// which device combo boxes were refilled.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dbt.h>

#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/app/app_fixture.h"
#include "tests/bench/program_in_process.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "ui/settings_dialog.h"

// Stand-ins for the settings dialog's controls: the two device combo boxes
// and the message probe button, under one top-level window.
struct FakeDialog {
    HWND root = nullptr;
    HWND inCombo = nullptr;
    HWND outCombo = nullptr;
    HWND probeButton = nullptr;
};

static const wchar_t* const Marker = L"marker";

static void FillWithMarker(HWND combo)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT;
    item.pszText = const_cast<wchar_t*>(Marker);
    item.iItem = 0;
    SendMessageW(combo, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

static std::wstring FirstItemText(HWND combo)
{
    std::vector<std::wstring> items = ComboItems(combo);
    return items.empty() ? std::wstring() : items[0];
}

static FakeDialog CreateFakeDialog()
{
    FakeDialog dialog;
    dialog.root = CreateWindowExW(0, L"#32770", L"device change test", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    dialog.inCombo = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 100, dialog.root,
                                     nullptr, nullptr, nullptr);
    dialog.outCombo = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 30, 200, 100, dialog.root,
                                      nullptr, nullptr, nullptr);
    dialog.probeButton = CreateWindowExW(0, L"Button", L"probe", WS_CHILD, 0, 60, 100, 20, dialog.root,
                                         reinterpret_cast<HMENU>(1000), nullptr, nullptr);
    return dialog;
}

// Indexes given to the opens of one direction after `from` in the log: winmm
// and library opens alike.
static std::vector<int32_t> Opens(const std::vector<SimRecord>& log, size_t from, SimDirection direction)
{
    std::vector<int32_t> indexes;
    for (size_t i = from; i < log.size(); i++) {
        SimRecordKind kind = log[i].kind;
        bool in = kind == SimRecMidiInOpen || kind == SimRecWinRtOpenInPort;
        bool out = kind == SimRecMidiOutOpen || kind == SimRecWinRtOpenOutPort;
        if ((direction == SimIn && in) || (direction == SimOut && out))
            indexes.push_back(log[i].index);
    }
    return indexes;
}

const std::vector<int32_t> AnyOpens = {-99};  // not checked

struct Row {
    const char* name;
    std::function<void()> setUp;  // devices, ports and indexes before the change
    int32_t inIndexAfter;
    int32_t outIndexAfter;
    bool box;
    std::vector<int32_t> inOpens;
    std::vector<int32_t> outOpens;
    bool inRefreshed;
    bool outRefreshed;
    int probeEnabled;  // after an input refresh: 1 enabled, 0 disabled
};

class DeviceChangeTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = StartApplicationOnce();
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(SimStartSession());
        dialog = CreateFakeDialog();
    }
    void TearDown() override
    {
        InDeviceCombo = nullptr;
        OutDeviceCombo = nullptr;
        DestroyWindow(dialog.root);
        ShutDown();  // closes every port of either kind
        SimUnbindWinRtMidi();
    }
    void Run(const Row& row)
    {
        SCOPED_TRACE(row.name);
        ShutDown();
        SimUnbindWinRtMidi();
        row.setUp();
        FillWithMarker(dialog.inCombo);
        FillWithMarker(dialog.outCombo);
        EnableWindow(dialog.probeButton, row.probeEnabled == 0);
        InDeviceCombo = dialog.inCombo;
        OutDeviceCombo = dialog.outCombo;
        size_t from = SimLog().size();

        WindowCapture box;
        CaptureBoxDuring(ProgramBoxCaption, &box, [&] {
            EXPECT_EQ(0, SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0));
            // The box comes from a message the handler posted.
            PumpUntil([] { return true; });
        });

        std::vector<SimRecord> log = SimLog();
        std::string logText = SimLogText();
        EXPECT_EQ(row.inIndexAfter, InDeviceIndex);
        EXPECT_EQ(row.outIndexAfter, OutDeviceIndex);
        EXPECT_EQ(row.box, box.window != nullptr);
        if (row.box) {
            EXPECT_EQ(L"MIDI IN デバイスを設定できませんでした。\n"
                      L"デバイスが存在しないか、他のアプリケーションがすでに使用している可能性があります。",
                      box.text);
            EXPECT_EQ(window, box.owner);
        }
        if (row.inOpens != AnyOpens) {
            EXPECT_EQ(row.inOpens, Opens(log, from, SimIn)) << logText;
        }
        if (row.outOpens != AnyOpens) {
            EXPECT_EQ(row.outOpens, Opens(log, from, SimOut)) << logText;
        }
        EXPECT_EQ(row.inRefreshed, FirstItemText(dialog.inCombo) != Marker);
        EXPECT_EQ(row.outRefreshed, FirstItemText(dialog.outCombo) != Marker);
        if (row.inRefreshed) {
            EXPECT_EQ(row.probeEnabled != 0, IsWindowEnabled(dialog.probeButton) != 0);
            EXPECT_EQ(IsWindowEnabled(dialog.inCombo) != 0, IsWindowEnabled(dialog.probeButton) != 0);
        }
        // Whatever was reopened, the tooltip shows the last OpenMidiInput.
        EXPECT_STREQ(StatusText, TrayIconData.szTip);
    }
    HWND window = nullptr;
    FakeDialog dialog;
};

// Leaves the output side with nothing to do: no output device, nothing open.
static void QuietOutput()
{
    SimSetOutputs(SimWinmm, {});
    OpenMidiOutput(InDeviceIndex, -1);
    SetCommittedDevices(InDeviceIndex, 2);
}

static void QuietInput()
{
    SimSetInputs(SimWinmm, {});
    OpenMidiInput(0);
    SetCommittedDevices(3, OutDeviceIndex);
}

TEST_F(DeviceChangeTest, InputSide)
{
    // clang-format off
    const Row rows[] = {
        {"nothing open, no input device: untouched",
         []() {
             QuietInput();
             QuietOutput();
         },
         3, 2, false, {}, {}, false, false, 0},
        {"nothing open, devices present: the committed device opens quietly",
         []() {
             SimSetInputs(SimWinmm, {"In A", "In B"});
             ASSERT_EQ(0, OpenMidiInput(7));
             SetCommittedDevices(1, OutDeviceIndex);
             QuietOutput();
         },
         1, 2, false, {1}, {}, true, false, 1},
        {"nothing open, committed device gone: device 0, no box",
         []() {
             SimSetInputs(SimWinmm, {"In A", "In B"});
             ASSERT_EQ(0, OpenMidiInput(7));
             SetCommittedDevices(5, OutDeviceIndex);
             QuietOutput();
         },
         0, 2, false, {0}, {}, true, false, 1},
        {"winmm input still at its index and answering: untouched",
         []() {
             SimSetInputs(SimWinmm, {"In A", "In B"});
             ASSERT_EQ(1, OpenMidiInput(1));
             SetCommittedDevices(1, OutDeviceIndex);
             QuietOutput();
         },
         1, 2, false, {}, {}, false, false, 0},
        {"winmm input moved behind a new device: follows it",
         []() {
             SimSetInputs(SimWinmm, {"In A", "In B"});
             ASSERT_EQ(1, OpenMidiInput(1));
             SetCommittedDevices(1, OutDeviceIndex);
             SimPlug(SimWinmm, SimIn, "In New", 0);
             QuietOutput();
         },
         2, 2, false, {2}, {}, true, false, 1},
        {"winmm input whose capabilities cannot be read once: reopened",
         []() {
             SimSetInputs(SimWinmm, {"In A", "In B"});
             ASSERT_EQ(1, OpenMidiInput(1));
             SetCommittedDevices(1, OutDeviceIndex);
             SimFailCall(SimMidiInGetDevCapsW, MMSYSERR_NODRIVER, 1);
             QuietOutput();
         },
         1, 2, false, {1}, {}, true, false, 1},
        {"winmm input unplugged: device 0 instead",
         []() {
             std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"In A", "In B"});
             ASSERT_EQ(1, OpenMidiInput(1));
             SetCommittedDevices(1, OutDeviceIndex);
             SimUnplug(in[1]);
             QuietOutput();
         },
         0, 2, false, {0}, {}, true, false, 1},
        {"winmm input unplugged, the last one: box, device 0 tried once more",
         []() {
             std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"In A"});
             ASSERT_EQ(1, OpenMidiInput(0));
             SetCommittedDevices(0, OutDeviceIndex);
             SimUnplug(in[0]);
             QuietOutput();
         },
         // With no device left neither open reaches midiInOpen.
         0, 2, true, {}, {}, true, false, 0},
        {"winmm input moved to a device that fails to open: box, then device 0",
         []() {
             SimSetInputs(SimWinmm, {"In A", "In B"});
             ASSERT_EQ(1, OpenMidiInput(1));
             SetCommittedDevices(1, OutDeviceIndex);
             SimDeviceId added = SimPlug(SimWinmm, SimIn, "In New", 0);
             (void)added;
             SimSetOpenError(SimDeviceAt(SimWinmm, SimIn, 2), MMSYSERR_ALLOCATED);
             QuietOutput();
         },
         0, 2, true, {2, 0}, {}, true, false, 1},
    };
    // clang-format on
    for (const Row& row : rows)
        Run(row);
}

TEST_F(DeviceChangeTest, LibraryInputIsAlwaysReopened)
{
    // clang-format off
    const Row rows[] = {
        {"library input open: reopened at its index",
         []() {
             ASSERT_TRUE(SimBindWinRtMidi());
             SimSetInputs(SimWinmm, {"In A", "In B"});
             SimSetInputs(SimLibrary, {"Port A", "Port B"});
             SimSetOutputs(SimLibrary, {});
             ASSERT_EQ(1, OpenMidiInput(1));
             SetCommittedDevices(1, OutDeviceIndex);
             QuietOutput();
         },
         1, 2, false, {1}, {}, true, false, 1},
        {"library input that no longer opens: box, then device 0",
         []() {
             ASSERT_TRUE(SimBindWinRtMidi());
             SimSetInputs(SimWinmm, {"In A", "In B"});
             std::vector<SimDeviceId> ports = SimSetInputs(SimLibrary, {"Port A", "Port B"});
             SimSetOutputs(SimLibrary, {});
             ASSERT_EQ(1, OpenMidiInput(1));
             SetCommittedDevices(1, OutDeviceIndex);
             SimSetOpenError(ports[1], 4);
             QuietOutput();
         },
         0, 2, true, {1, 0}, {}, true, false, 1},
    };
    // clang-format on
    for (const Row& row : rows)
        Run(row);
}

TEST_F(DeviceChangeTest, OutputSide)
{
    // clang-format off
    const Row rows[] = {
        {"nothing open, no output device: untouched",
         []() {
             QuietInput();
             QuietOutput();
         },
         3, 2, false, {}, {}, false, false, 0},
        {"nothing open, devices present: the committed device opens",
         []() {
             QuietInput();
             SimSetOutputs(SimWinmm, {"Out A", "Out B"});
             OpenMidiOutput(0, -1);
             SetCommittedDevices(InDeviceIndex, 1);
         },
         3, 1, false, {}, {1}, false, true, 0},
        {"nothing open, committed device fails: thru off",
         []() {
             QuietInput();
             SimSetOutputs(SimWinmm, {"Out A", "Out B"});
             OpenMidiOutput(0, -1);
             SetCommittedDevices(InDeviceIndex, 6);
         },
         3, -1, false, {}, {6}, false, true, 0},
        {"thru off with devices present: stays off, combo refreshed",
         []() {
             QuietInput();
             SimSetOutputs(SimWinmm, {"Out A"});
             OpenMidiOutput(0, -1);
             SetCommittedDevices(InDeviceIndex, -1);
         },
         3, -1, false, {}, {}, false, true, 0},
        {"winmm output at its index and answering: untouched, combo not refreshed",
         []() {
             QuietInput();
             SimSetOutputs(SimWinmm, {"Out A", "Out B"});
             ASSERT_EQ(1, OpenMidiOutput(0, 1));
             SetCommittedDevices(InDeviceIndex, 1);
         },
         3, 1, false, {}, {}, false, false, 0},
        {"winmm output moved: follows its identifier",
         []() {
             QuietInput();
             SimSetOutputs(SimWinmm, {"Out A", "Out B"});
             ASSERT_EQ(1, OpenMidiOutput(0, 1));
             SetCommittedDevices(InDeviceIndex, 1);
             SimPlug(SimWinmm, SimOut, "Out New", 0);
         },
         3, 2, false, {}, {2}, false, true, 0},
        {"winmm output unplugged: device 0",
         []() {
             QuietInput();
             std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Out A", "Out B"});
             ASSERT_EQ(1, OpenMidiOutput(0, 1));
             SetCommittedDevices(InDeviceIndex, 1);
             SimUnplug(out[1]);
         },
         3, 0, false, {}, {0}, false, true, 0},
        {"winmm output unplugged, device 0 fails too: thru off, no box",
         []() {
             QuietInput();
             std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Out A", "Out B"});
             ASSERT_EQ(1, OpenMidiOutput(0, 1));
             SetCommittedDevices(InDeviceIndex, 1);
             SimUnplug(out[1]);
             SimSetOpenError(out[0], MMSYSERR_ALLOCATED);
         },
         3, -1, false, {}, {0}, false, true, 0},
        {"library output open: reopened at its index",
         []() {
             ASSERT_TRUE(SimBindWinRtMidi());
             QuietInput();
             SimSetOutputs(SimWinmm, {"Out A", "Out B"});
             SimSetOutputs(SimLibrary, {"Port X", "Port Y"});
             ASSERT_EQ(1, OpenMidiOutput(0, 1));
             SetCommittedDevices(InDeviceIndex, 1);
         },
         3, 1, false, AnyOpens, {1}, false, true, 0},
        {"library output that no longer opens: thru off",
         []() {
             ASSERT_TRUE(SimBindWinRtMidi());
             QuietInput();
             SimSetOutputs(SimWinmm, {"Out A", "Out B"});
             std::vector<SimDeviceId> ports = SimSetOutputs(SimLibrary, {"Port X", "Port Y"});
             ASSERT_EQ(1, OpenMidiOutput(0, 1));
             SetCommittedDevices(InDeviceIndex, 1);
             SimSetOpenError(ports[1], 4);
         },
         3, -1, false, AnyOpens, {1}, false, true, 0},
    };
    // clang-format on
    for (const Row& row : rows)
        Run(row);
}

// The output side uses the input index as the input side left it, and each
// side refreshes only its own combo box.
TEST_F(DeviceChangeTest, BothSidesInOneChange)
{
    Row row = {"input and output both unplugged and replaced by device 0",
               []() {
                   std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"In A", "In B"});
                   std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Out A", "Out B"});
                   ASSERT_EQ(1, OpenMidiInput(1));
                   ASSERT_EQ(1, OpenMidiOutput(1, 1));
                   SetCommittedDevices(1, 1);
                   SimUnplug(in[1]);
                   SimUnplug(out[1]);
               },
               0,
               0,
               false,
               {0},
               {0},
               true,
               true,
               1};
    Run(row);
    // Thru connects the new input to the new output.
    std::vector<std::string> calls = SimPortCallTexts(GetCurrentProcessId());
    bool connected = false;
    for (const std::string& call : calls)
        connected = connected || call.rfind("midiConnect(0,0)", 0) == 0;
    EXPECT_TRUE(connected) << SimLogText();
}

// Whatever the devices are called, the tooltip that a device change leaves is
// the status text, terminated inside its 128 code units.
TEST_F(DeviceChangeTest, TooltipStaysATerminatedStringWhateverTheNames)
{
    std::string high;
    for (int b = 0x80; b <= 0xFF; b++)
        high += static_cast<char>(b);
    const std::vector<std::string> names = {std::string(1023, 'x'), high, "", "%s%n", "\x83\x65\x83\x58"};
    for (bool library : {false, true}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(library ? "library " : "winmm ") + std::to_string(name.size()));
            ShutDown();
            SimUnbindWinRtMidi();
            if (library) {
                ASSERT_TRUE(SimBindWinRtMidi());
            }
            SimSetInputs(SimWinmm, {library ? "w" : name});
            SimSetInputs(SimLibrary, {name});
            SimSetOutputs(SimWinmm, {});
            SimSetOutputs(SimLibrary, {});
            SetCommittedDevices(0, OutDeviceIndex);
            wmemset(TrayIconData.szTip, L'#', 128);  // no terminator left from before
            SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            size_t length = wcsnlen(TrayIconData.szTip, 128);
            ASSERT_LT(length, 128u);
            EXPECT_EQ(0, wmemcmp(TrayIconData.szTip, L"Virel v2.2:", 11));
            EXPECT_STREQ(StatusText, TrayIconData.szTip);
            EXPECT_NE(nullptr, MidiInHandle != nullptr ? static_cast<void*>(MidiInHandle) : WinRtInPort);
        }
    }
}
