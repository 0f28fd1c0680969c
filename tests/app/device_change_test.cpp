// The main window's reaction to DBT_DEVNODES_CHANGED, row by row: each case
// sets up devices and ports through the simulators, sends the device change
// to the window and checks the indexes, the ports opened, the error box and
// which device combo boxes were refilled.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dbt.h>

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
    // Parent of the other three windows; destroying it destroys them too, so TearDown destroys
    // this one alone.
    HWND root = nullptr;
    HWND inCombo = nullptr;
    HWND outCombo = nullptr;
    HWND probeButton = nullptr;
};

// Put into both combo boxes before the change. A refill replaces it, so a first item with another
// text means that the box was refreshed. No simulated device may bear this name.
static const wchar_t* const Marker = L"marker";

static void FillWithMarker(HWND combo)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT;
    // The structure's text pointer is not const because the same structure also serves for reading
    // items; an insertion only reads the text.
    item.pszText = const_cast<wchar_t*>(Marker);
    item.iItem = 0;
    SendMessageW(combo, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// An empty combo box gives an empty string, which also differs from the marker, so a box that was
// cleared and got no items still counts as refreshed.
static std::wstring FirstItemText(HWND combo)
{
    std::vector<std::wstring> items = ComboItems(combo);
    return items.empty() ? std::wstring() : items[0];
}

// None of the windows has WS_VISIBLE, so nothing appears on the screen while the tests run.
static FakeDialog CreateFakeDialog()
{
    FakeDialog dialog;
    dialog.root = CreateWindowExW(0, L"#32770", L"device change test", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    dialog.inCombo = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 100, dialog.root,
                                     nullptr, nullptr, nullptr);
    dialog.outCombo = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 30, 200, 100, dialog.root,
                                      nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control identifier, here 1000.
    dialog.probeButton = CreateWindowExW(0, L"Button", L"probe", WS_CHILD, 0, 60, 100, 20, dialog.root,
                                         reinterpret_cast<HMENU>(1000), nullptr, nullptr);
    return dialog;
}

// Indexes given to the opens of one direction after `from` in the log: winmm
// and library opens alike.
static std::vector<int32_t> Opens(const std::vector<SimRecord>& log, size_t from, SimDirection direction)
{
    // Keeps the order of the attempts, failed ones included: a failed open at 2 followed by one at
    // 0 gives {2, 0}. Starting at `from` leaves out the opens that a row's own setup made.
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

// Compared by value, so it must stay a list that no row could really expect. The library rows of
// OutputSide use it for the input side.
const std::vector<int32_t> AnyOpens = {-99};  // not checked

// One direction before the change: its devices, the port opened and the
// device committed, and what then happens to the devices.
struct Side {
    std::vector<std::string> devices = {};  // winmm's list
    std::vector<std::string> ports = {};    // the library's list, on the library back end
    int32_t openAt = -1;                    // the device the port is opened at (-1: no output)
    int32_t committed = 0;
    const char* plugged = nullptr;  // a device plugged in at position 0
    int32_t unplugged = -1;         // the position of a device unplugged
    int32_t failingAt = -1;         // the position, after those, of a device whose opens fail
    int32_t openError = 0;          // with this code
    bool capsFailOnce = false;      // the next capability query fails
};

// No device, and nothing open.
const Side NoInput = {.openAt = 0, .committed = 3};
const Side NoOutput = {.openAt = -1, .committed = 2};

// What the change leaves: the committed indexes, the MIDI IN error box, the
// indexes given to the opens and the combo boxes refilled.
struct After {
    int32_t inIndex;
    int32_t outIndex;
    bool box = false;
    std::vector<int32_t> inOpens = {};
    std::vector<int32_t> outOpens = {};
    bool inRefreshed = false;
    bool outRefreshed = false;
    bool probeEnabled = false;  // after an input refresh
};

struct Row {
    const char* name;
    bool library = false;  // the library bound: its lists serve
    Side in;
    Side out;
    After after;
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
    // The devices, ports and indexes of the row, then what happens to the devices.
    void Prepare(const Row& row)
    {
        SimBackend backend = row.library ? SimLibrary : SimWinmm;
        if (row.library) {
            ASSERT_TRUE(SimBindWinRtMidi());
        }
        std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, row.in.devices);
        std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, row.out.devices);
        if (row.library) {
            in = SimSetInputs(SimLibrary, row.in.ports);
            out = SimSetOutputs(SimLibrary, row.out.ports);
        }
        bool inListed = row.in.openAt >= 0 && static_cast<size_t>(row.in.openAt) < in.size();
        bool outListed = row.out.openAt == -1 || static_cast<size_t>(row.out.openAt) < out.size();
        ASSERT_EQ(inListed ? 1 : 0, OpenMidiInput(row.in.openAt));
        ASSERT_EQ(outListed ? 1 : 0, OpenMidiOutput(row.in.openAt, row.out.openAt));
        SetCommittedDevices(row.in.committed, row.out.committed);
        for (SimDirection direction : {SimIn, SimOut}) {
            const Side& side = direction == SimIn ? row.in : row.out;
            if (side.plugged != nullptr)
                SimPlug(backend, direction, side.plugged, 0);
            if (side.unplugged != -1) {
                ASSERT_TRUE(SimUnplug(SimDeviceAt(backend, direction, side.unplugged)));
            }
            if (side.failingAt != -1)
                SimSetOpenError(SimDeviceAt(backend, direction, side.failingAt), side.openError);
            if (side.capsFailOnce)
                SimFailCall(direction == SimIn ? SimMidiInGetDevCapsW : SimMidiOutGetDevCapsW, MMSYSERR_NODRIVER, 1);
        }
    }
    // Each row in turn, sent the change with its set-up and held to its outcome.
    void Run(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
            Run(row);
    }
    void Run(const Row& row)
    {
        SCOPED_TRACE(row.name);
        ShutDown();
        SimUnbindWinRtMidi();
        Prepare(row);
        const After& after = row.after;
        FillWithMarker(dialog.inCombo);
        FillWithMarker(dialog.outCombo);
        EnableWindow(dialog.probeButton, !after.probeEnabled);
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
        EXPECT_EQ(after.inIndex, InDeviceIndex);
        EXPECT_EQ(after.outIndex, OutDeviceIndex);
        EXPECT_EQ(after.box, box.window != nullptr);
        if (after.box) {
            EXPECT_EQ(L"MIDI IN デバイスを設定できませんでした。\n"
                      L"デバイスが存在しないか、他のアプリケーションがすでに使用している可能性があります。",
                      box.text);
            EXPECT_EQ(window, box.owner);
        }
        if (after.inOpens != AnyOpens) {
            EXPECT_EQ(after.inOpens, Opens(log, from, SimIn)) << logText;
        }
        if (after.outOpens != AnyOpens) {
            EXPECT_EQ(after.outOpens, Opens(log, from, SimOut)) << logText;
        }
        EXPECT_EQ(after.inRefreshed, FirstItemText(dialog.inCombo) != Marker);
        EXPECT_EQ(after.outRefreshed, FirstItemText(dialog.outCombo) != Marker);
        if (after.inRefreshed) {
            EXPECT_EQ(after.probeEnabled, IsWindowEnabled(dialog.probeButton) != 0);
            EXPECT_EQ(IsWindowEnabled(dialog.inCombo) != 0, IsWindowEnabled(dialog.probeButton) != 0);
        }
        // Whatever was reopened, the tooltip shows the last OpenMidiInput.
        EXPECT_STREQ(StatusText, TrayIconData.szTip);
    }
    HWND window = nullptr;
    FakeDialog dialog;
};

// clang-format off
// Either side's first case: no device and nothing open, left as it is.
const Row NothingAnywhere = {.name = "nothing open, no device on either side: untouched",
                             .in = NoInput, .out = NoOutput,
                             .after = {.inIndex = 3, .outIndex = 2}};

TEST_F(DeviceChangeTest, InputSide)
{
    Run({
        NothingAnywhere,
        {.name = "nothing open, devices present: the committed device opens quietly",
         .in = {.devices = {"In A", "In B"}, .openAt = 7, .committed = 1}, .out = NoOutput,
         .after = {.inIndex = 1, .outIndex = 2, .inOpens = {1}, .inRefreshed = true, .probeEnabled = true}},
        {.name = "nothing open, committed device gone: device 0, no box",
         .in = {.devices = {"In A", "In B"}, .openAt = 7, .committed = 5}, .out = NoOutput,
         .after = {.inIndex = 0, .outIndex = 2, .inOpens = {0}, .inRefreshed = true, .probeEnabled = true}},
        {.name = "winmm input still at its index and answering: untouched",
         .in = {.devices = {"In A", "In B"}, .openAt = 1, .committed = 1}, .out = NoOutput,
         .after = {.inIndex = 1, .outIndex = 2}},
        {.name = "winmm input moved behind a new device: follows it",
         .in = {.devices = {"In A", "In B"}, .openAt = 1, .committed = 1, .plugged = "In New"}, .out = NoOutput,
         .after = {.inIndex = 2, .outIndex = 2, .inOpens = {2}, .inRefreshed = true, .probeEnabled = true}},
        {.name = "winmm input whose capabilities cannot be read once: reopened",
         .in = {.devices = {"In A", "In B"}, .openAt = 1, .committed = 1, .capsFailOnce = true}, .out = NoOutput,
         .after = {.inIndex = 1, .outIndex = 2, .inOpens = {1}, .inRefreshed = true, .probeEnabled = true}},
        {.name = "winmm input unplugged: device 0 instead",
         .in = {.devices = {"In A", "In B"}, .openAt = 1, .committed = 1, .unplugged = 1}, .out = NoOutput,
         .after = {.inIndex = 0, .outIndex = 2, .inOpens = {0}, .inRefreshed = true, .probeEnabled = true}},
        // With no device left neither open reaches midiInOpen.
        {.name = "winmm input unplugged, the last one: box, device 0 tried once more",
         .in = {.devices = {"In A"}, .openAt = 0, .committed = 0, .unplugged = 0}, .out = NoOutput,
         .after = {.inIndex = 0, .outIndex = 2, .box = true, .inRefreshed = true}},
        {.name = "winmm input moved to a device that fails to open: box, then device 0",
         .in = {.devices = {"In A", "In B"}, .openAt = 1, .committed = 1, .plugged = "In New", .failingAt = 2,
                .openError = MMSYSERR_ALLOCATED},
         .out = NoOutput,
         .after = {.inIndex = 0, .outIndex = 2, .box = true, .inOpens = {2, 0}, .inRefreshed = true,
                   .probeEnabled = true}},
    });
}

TEST_F(DeviceChangeTest, LibraryInputIsAlwaysReopened)
{
    Run({
        {.name = "library input open: reopened at its index", .library = true,
         .in = {.devices = {"In A", "In B"}, .ports = {"Port A", "Port B"}, .openAt = 1, .committed = 1},
         .out = NoOutput,
         .after = {.inIndex = 1, .outIndex = 2, .inOpens = {1}, .inRefreshed = true, .probeEnabled = true}},
        {.name = "library input that no longer opens: box, then device 0", .library = true,
         .in = {.devices = {"In A", "In B"}, .ports = {"Port A", "Port B"}, .openAt = 1, .committed = 1,
                .failingAt = 1, .openError = 4},
         .out = NoOutput,
         .after = {.inIndex = 0, .outIndex = 2, .box = true, .inOpens = {1, 0}, .inRefreshed = true,
                   .probeEnabled = true}},
    });
}

TEST_F(DeviceChangeTest, OutputSide)
{
    Run({
        NothingAnywhere,
        {.name = "nothing open, devices present: the committed device opens",
         .in = NoInput, .out = {.devices = {"Out A", "Out B"}, .openAt = -1, .committed = 1},
         .after = {.inIndex = 3, .outIndex = 1, .outOpens = {1}, .outRefreshed = true}},
        {.name = "nothing open, committed device fails: thru off",
         .in = NoInput, .out = {.devices = {"Out A", "Out B"}, .openAt = -1, .committed = 6},
         .after = {.inIndex = 3, .outIndex = -1, .outOpens = {6}, .outRefreshed = true}},
        {.name = "thru off with devices present: stays off, combo refreshed",
         .in = NoInput, .out = {.devices = {"Out A"}, .openAt = -1, .committed = -1},
         .after = {.inIndex = 3, .outIndex = -1, .outRefreshed = true}},
        {.name = "winmm output at its index and answering: untouched, combo not refreshed",
         .in = NoInput, .out = {.devices = {"Out A", "Out B"}, .openAt = 1, .committed = 1},
         .after = {.inIndex = 3, .outIndex = 1}},
        {.name = "winmm output moved: follows its identifier",
         .in = NoInput, .out = {.devices = {"Out A", "Out B"}, .openAt = 1, .committed = 1, .plugged = "Out New"},
         .after = {.inIndex = 3, .outIndex = 2, .outOpens = {2}, .outRefreshed = true}},
        {.name = "winmm output unplugged: device 0",
         .in = NoInput, .out = {.devices = {"Out A", "Out B"}, .openAt = 1, .committed = 1, .unplugged = 1},
         .after = {.inIndex = 3, .outIndex = 0, .outOpens = {0}, .outRefreshed = true}},
        {.name = "winmm output unplugged, device 0 fails too: thru off, no box",
         .in = NoInput,
         .out = {.devices = {"Out A", "Out B"}, .openAt = 1, .committed = 1, .unplugged = 1, .failingAt = 0,
                 .openError = MMSYSERR_ALLOCATED},
         .after = {.inIndex = 3, .outIndex = -1, .outOpens = {0}, .outRefreshed = true}},
        {.name = "library output open: reopened at its index", .library = true,
         .in = NoInput,
         .out = {.devices = {"Out A", "Out B"}, .ports = {"Port X", "Port Y"}, .openAt = 1, .committed = 1},
         .after = {.inIndex = 3, .outIndex = 1, .inOpens = AnyOpens, .outOpens = {1}, .outRefreshed = true}},
        {.name = "library output that no longer opens: thru off", .library = true,
         .in = NoInput,
         .out = {.devices = {"Out A", "Out B"}, .ports = {"Port X", "Port Y"}, .openAt = 1, .committed = 1,
                 .failingAt = 1, .openError = 4},
         .after = {.inIndex = 3, .outIndex = -1, .inOpens = AnyOpens, .outOpens = {1}, .outRefreshed = true}},
    });
}

// The output side uses the input index as the input side left it, and each
// side refreshes only its own combo box.
TEST_F(DeviceChangeTest, BothSidesInOneChange)
{
    Run({.name = "input and output both unplugged and replaced by device 0",
         .in = {.devices = {"In A", "In B"}, .openAt = 1, .committed = 1, .unplugged = 1},
         .out = {.devices = {"Out A", "Out B"}, .openAt = 1, .committed = 1, .unplugged = 1},
         .after = {.inIndex = 0, .outIndex = 0, .inOpens = {0}, .outOpens = {0}, .inRefreshed = true,
                   .outRefreshed = true, .probeEnabled = true}});
    // Thru connects the new input to the new output.
    std::vector<std::string> calls = SimPortCallTexts(GetCurrentProcessId());
    bool connected = false;
    for (const std::string& call : calls)
        connected = connected || call.rfind("midiConnect(0,0)", 0) == 0;
    EXPECT_TRUE(connected) << SimLogText();
}
// clang-format on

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
