// Virel.exe with simulated MIDI devices beside it, as a user runs it: MIDI
// from a device presses and releases keys that the desktop sees (with the
// extended-key flag on the extended keys alone), thru reaches the output on
// both back ends, Exit closes the ports in order and writes the settings that
// the next start reads back, InjectMappingMessage from another process drives
// the mapping, and a device unplugged and plugged in again keeps working.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/messages.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/sim_control.h"
#include "tests/e2e/virel_run.h"

// Note 60 is mapped to 'C' and Control Change 64 to Shift by the factory mapping.
const uint32_t KeyForNote60 = 'C';

class DevicesTest : public RunFolderTest {
protected:
    // Starts Virel.exe in the folder and closes its settings dialog, so that
    // synthesised keys do not reach the dialog's buttons.
    void Start()
    {
        ASSERT_TRUE(LaunchVirel(JoinPath(folder, L"Virel.exe"), folder, &run));
        ASSERT_TRUE(CloseSettingsDialog(run));
        ASSERT_EQ(nullptr, FindTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption))) << "unexpected message box";
    }
    // The key events seen after `action`, once everything it caused has arrived.
    std::vector<RecordedInput> KeysAfter(const std::function<void()>& action, size_t expected)
    {
        ClearRecordedInput();
        action();
        if (expected > 0)
            WaitForRecordedInput(expected, StepTimeoutMs);
        SyncRecordedInput(StepTimeoutMs);
        return RecordedInputs();
    }
    void ExpectPressAndRelease(const std::vector<RecordedInput>& events, uint32_t vk)
    {
        ASSERT_EQ(2u, events.size()) << DescribeRecordedInputs(events);
        EXPECT_EQ(vk, events[0].vkCode);
        EXPECT_FALSE(events[0].up);
        EXPECT_EQ(vk, events[1].vkCode);
        EXPECT_TRUE(events[1].up);
    }
    void PlayNote60(SimDeviceId input)
    {
        ASSERT_TRUE(SimSendMidi(input, {0x92, 60, 100}));
        ASSERT_TRUE(SimSendMidi(input, {0x82, 60, 0}));
        ASSERT_TRUE(SimWaitDelivered(StepTimeoutMs));
    }
    bool Exit(DWORD* code) { return ChooseTrayExit(run.mainWindow, StepTimeoutMs) && WaitForRunExit(run, code); }
};

TEST_F(DevicesTest, MidiFromTheDevicePressesAndReleasesKeys)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    SimSetOutputs(SimWinmm, {"Synth"});
    Prepare(false);
    Start();
    ExpectPressAndRelease(KeysAfter([&]() { PlayNote60(in[0]); }, 2), KeyForNote60);
    std::vector<RecordedInput> shift = KeysAfter(
        [&]() {
            ASSERT_TRUE(SimSendMidi(in[0], {0xB5, 64, 127}));
            ASSERT_TRUE(SimSendMidi(in[0], {0xB5, 64, 0}));
            ASSERT_TRUE(SimWaitDelivered(StepTimeoutMs));
        },
        2);
    ASSERT_EQ(2u, shift.size()) << DescribeRecordedInputs(shift);
    EXPECT_TRUE(shift[0].vkCode == VK_SHIFT || shift[0].vkCode == VK_LSHIFT) << shift[0].vkCode;
    EXPECT_FALSE(shift[0].up);
    EXPECT_TRUE(shift[1].up);
    // Messages that are not mapped give nothing: program change, an unmapped controller.
    EXPECT_TRUE(KeysAfter(
                    [&]() {
                        ASSERT_TRUE(SimSendMidi(in[0], {0xC0, 5}));
                        ASSERT_TRUE(SimSendMidi(in[0], {0xB0, 7, 127}));
                        ASSERT_TRUE(SimWaitDelivered(StepTimeoutMs));
                    },
                    0)
                    .empty());
}

// Programs that read scan codes take the extended-key flag for the E0 prefix,
// so only the extended keys carry it: Page Down, Left and Delete here, not C
// (which with the prefix is Volume Down), Shift (the "fake shift") or 5. The
// scan code is the one the layout gives the key, with or without the flag.
TEST_F(DevicesTest, OnlyExtendedKeysCarryTheExtendedFlag)
{
    struct Case {
        uint32_t vk;
        bool extended;
        const char* name;
    };
    const Case cases[] = {{'C', false, "C"},          {VK_NEXT, true, "Page Down"}, {VK_LEFT, true, "Left"},
                          {VK_SHIFT, false, "Shift"}, {VK_DELETE, true, "Delete"},  {'5', false, "5"}};
    const uint8_t firstController = 20;
    std::string settings = "Keys\n\n";
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        settings += std::to_string(firstController + i) + "\n0\n" + std::to_string(cases[i].vk) + "\n";
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    Prepare(false);
    ASSERT_TRUE(WriteFileBytes(JoinPath(folder, L"Virel.dat"), settings));
    Start();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case& c = cases[i];
        uint8_t controller = static_cast<uint8_t>(firstController + i);
        std::vector<RecordedInput> events = KeysAfter(
            [&]() {
                ASSERT_TRUE(SimSendMidi(in[0], {0xB0, controller, 127}));
                ASSERT_TRUE(SimSendMidi(in[0], {0xB0, controller, 0}));
                ASSERT_TRUE(SimWaitDelivered(StepTimeoutMs));
            },
            2);
        ASSERT_EQ(2u, events.size()) << c.name << "\n" << DescribeRecordedInputs(events);
        uint32_t scanCode = MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC) & 0xFF;
        for (size_t j = 0; j < 2; j++) {
            const RecordedInput& event = events[j];
            // The hook may name the generic Shift as the left-hand key.
            EXPECT_TRUE(event.vkCode == c.vk || (c.vk == VK_SHIFT && event.vkCode == VK_LSHIFT))
                << c.name << ": " << DescribeRecordedInput(event);
            EXPECT_EQ(j == 1, event.up) << c.name << ": " << DescribeRecordedInput(event);
            EXPECT_EQ(c.extended, (event.flags & LLKHF_EXTENDED) != 0)
                << c.name << ": " << DescribeRecordedInput(event);
            EXPECT_EQ(scanCode, event.scanCode) << c.name << ": " << DescribeRecordedInput(event);
        }
    }
}

class ThruTest : public DevicesTest, public testing::WithParamInterface<bool> {};

TEST_P(ThruTest, ThruBytesReachTheOutputAndKeysAnswer)
{
    bool library = GetParam();
    SimBackend backend = library ? SimLibrary : SimWinmm;
    // The library back end still counts its inputs through winmm.
    std::vector<SimDeviceId> winmmIn = SimSetInputs(SimWinmm, {"Keys"});
    std::vector<SimDeviceId> winmmOut = SimSetOutputs(SimWinmm, {"Synth"});
    std::vector<SimDeviceId> in = library ? SimSetInputs(SimLibrary, {"Port Keys"}) : winmmIn;
    std::vector<SimDeviceId> out = library ? SimSetOutputs(SimLibrary, {"Port Synth"}) : winmmOut;
    Prepare(library);
    Start();
    ExpectPressAndRelease(KeysAfter([&]() { PlayNote60(in[0]); }, 2), KeyForNote60);
    if (library) {
        // Any length passes through; only 3-byte messages are decoded.
        ASSERT_TRUE(SimSendMidi(in[0], {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
        ASSERT_TRUE(SimWaitDelivered(StepTimeoutMs));
    }
    SimBytes expected = {0x92, 60, 100, 0x82, 60, 0};
    if (library)
        expected.insert(expected.end(), {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    EXPECT_EQ(expected, SimOutputBytes(out[0])) << SimLogText();
    if (library) {
        EXPECT_TRUE(SimOutputBytes(winmmOut[0]).empty()) << "winmm served although the library is there";
    }
    (void)backend;
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ThruTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Library") : std::string("Winmm");
                         });

// Exit frees the library in port before the out port, and resets each winmm
// port before closing it, input before output; then the file is written.
TEST_F(DevicesTest, ExitClosesThePortsInOrderAndTheNextStartReadsTheSettingsBack)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    SimSetOutputs(SimWinmm, {"Synth"});
    Prepare(false);
    Start();
    DWORD pid = run.process.processId;
    DWORD code = 1;
    ASSERT_TRUE(Exit(&code));
    EXPECT_EQ(0u, code);

    std::vector<std::string> calls = SimPortCallTexts(pid);
    std::string all;
    for (const std::string& call : calls)
        all += call + "\n";
    auto last = [&](const char* prefix) {
        ptrdiff_t found = -1;
        for (size_t i = 0; i < calls.size(); i++) {
            if (calls[i].rfind(prefix, 0) == 0)
                found = static_cast<ptrdiff_t>(i);
        }
        return found;
    };
    ptrdiff_t inReset = last("midiInReset"), inClose = last("midiInClose");
    ptrdiff_t outReset = last("midiOutReset"), outClose = last("midiOutClose");
    ASSERT_GE(inReset, 0) << all;
    EXPECT_LT(inReset, inClose) << all;
    EXPECT_LT(inClose, outReset) << all;
    EXPECT_LT(outReset, outClose) << all;

    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(JoinPath(folder, L"Virel.dat"), &bytes));
    EXPECT_EQ(0u, bytes.find("Keys\nSynth\n64\n0\n16\n176\n0\n48\n")) << bytes;
    EXPECT_EQ(std::string::npos, bytes.find('\r'));

    // Another device plugged in ahead: the file names the device, so the next
    // start opens "Keys" at its new position and its notes answer.
    SimPlug(SimWinmm, SimIn, "Other", 0);
    EndRun(&run);
    Start();
    ExpectPressAndRelease(KeysAfter([&]() { PlayNote60(in[0]); }, 2), KeyForNote60);
    ASSERT_TRUE(Exit(&code));
    std::string again;
    ASSERT_TRUE(ReadFileBytes(JoinPath(folder, L"Virel.dat"), &again));
    EXPECT_EQ(bytes, again);
}

TEST_F(DevicesTest, LibraryPortsCloseInOrderAtExit)
{
    SimSetInputs(SimWinmm, {"Keys"});
    SimSetOutputs(SimWinmm, {"Synth"});
    SimSetInputs(SimLibrary, {"Port Keys"});
    SimSetOutputs(SimLibrary, {"Port Synth"});
    Prepare(true);
    Start();
    DWORD pid = run.process.processId;
    DWORD code = 1;
    ASSERT_TRUE(Exit(&code));
    EXPECT_EQ(0u, code);
    std::vector<SimRecord> log = SimPortCalls(pid);
    ptrdiff_t freeIn = -1, freeOut = -1, freeLibrary = -1;
    for (size_t i = 0; i < log.size(); i++) {
        if (log[i].kind == SimRecWinRtFreeInPort)
            freeIn = static_cast<ptrdiff_t>(i);
        if (log[i].kind == SimRecWinRtFreeOutPort)
            freeOut = static_cast<ptrdiff_t>(i);
        if (log[i].kind == SimRecWinRtFree)
            freeLibrary = static_cast<ptrdiff_t>(i);
    }
    ASSERT_GE(freeIn, 0) << SimLogText();
    EXPECT_LT(freeIn, freeOut) << SimLogText();
    EXPECT_LT(freeOut, freeLibrary) << SimLogText();
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(JoinPath(folder, L"Virel.dat"), &bytes));
    EXPECT_EQ(0u, bytes.find("Port Keys\nPort Synth\n64\n")) << bytes;
}

// A WinRTMidi.dll whose winrt_initialize_midi leaves the handle null could
// list no device and open no port. Virel then uses winmm for everything, as
// without the library: no MIDI IN error box, the winmm devices opened and
// joined for thru, their notes mapped, their names written on Exit.
TEST_F(DevicesTest, ALibraryThatGivesNoHandleLeavesEverythingToWinmm)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Synth"});
    SimSetInputs(SimLibrary, {"Port Keys"});
    SimSetOutputs(SimLibrary, {"Port Synth"});
    SimFailCall(SimWinRtInitialize, 1);
    Prepare(true);
    Start();
    ExpectPressAndRelease(KeysAfter([&]() { PlayNote60(in[0]); }, 2), KeyForNote60);
    EXPECT_EQ((SimBytes{0x92, 60, 100, 0x82, 60, 0}), SimOutputBytes(out[0])) << SimLogText();
    DWORD pid = run.process.processId;
    DWORD code = 1;
    ASSERT_TRUE(Exit(&code));
    EXPECT_EQ(0u, code);
    std::vector<SimRecordKind> libraryCalls;
    bool initialised = false;
    for (const SimRecord& record : SimLog()) {
        if (record.pid != pid)
            continue;
        if (record.kind == SimRecWinRtInitialize)
            initialised = true;
        else if (record.kind >= SimRecWinRtFree && record.kind <= SimRecWinRtInData)
            libraryCalls.push_back(record.kind);
    }
    EXPECT_TRUE(initialised) << "the library was loaded and asked for its handle";
    EXPECT_TRUE(libraryCalls.empty()) << "the library was used after all:\n" << SimLogText();
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(JoinPath(folder, L"Virel.dat"), &bytes));
    EXPECT_EQ(0u, bytes.find("Keys\nSynth\n64\n")) << bytes;
}

// Another process drives the mapping through the main window; values that
// are no MessageIndex do nothing, and nothing crashes.
TEST_F(DevicesTest, InjectMappingMessageDrivesTheMappingAndIgnoresBadValues)
{
    SimSetInputs(SimWinmm, {"Keys"});
    Prepare(false);
    Start();
    ExpectPressAndRelease(KeysAfter(
                              [&]() {
                                  PostMessageW(run.mainWindow, InjectMappingMessage, 188, 1);
                                  PostMessageW(run.mainWindow, InjectMappingMessage, 188, 0);
                              },
                              2),
                          KeyForNote60);
    // Any state other than 1 is off: a release. On 64-bit Windows a state
    // whose low 32 bits are 1 is still not 1.
    std::vector<LPARAM> states = {LPARAM(2), LPARAM(-1), LPARAM(0x7FFFFFFF), LPARAM(0x80000000u)};
    std::vector<WPARAM> badIndexes = {WPARAM(255),    WPARAM(256), WPARAM(0xFFFFFFFFu), WPARAM(-1), WPARAM(-188),
                                      WPARAM(100000), WPARAM(0)};
#ifdef _WIN64
    states.push_back(LPARAM((1LL << 32) | 1));
    badIndexes.push_back(WPARAM((1ULL << 32) | 188));  // must not wrap onto note 60
#endif
    std::vector<RecordedInput> offStates = KeysAfter(
        [&]() {
            for (LPARAM state : states)
                PostMessageW(run.mainWindow, InjectMappingMessage, 188, state);
        },
        states.size());
    ASSERT_EQ(states.size(), offStates.size()) << DescribeRecordedInputs(offStates);
    for (const RecordedInput& event : offStates)
        EXPECT_TRUE(event.up && event.vkCode == KeyForNote60) << DescribeRecordedInput(event);
    // Unmapped or out of range: nothing at all.
    std::vector<RecordedInput> nothing = KeysAfter(
        [&]() {
            for (WPARAM index : badIndexes)
                for (LPARAM state : {LPARAM(1), LPARAM(0), LPARAM(-1)})
                    PostMessageW(run.mainWindow, InjectMappingMessage, index, state);
        },
        0);
    EXPECT_TRUE(nothing.empty()) << DescribeRecordedInputs(nothing);
    DWORD_PTR result = 1;
    EXPECT_TRUE(SendMessageTimeoutW(run.mainWindow, InjectMappingMessage, 300, 1, SMTO_NORMAL, StepTimeoutMs, &result));
    EXPECT_EQ(0u, result);
}

// Unplugged: the device change finds the input gone; with no device left the
// error box comes. Plugged in again: the next device change opens it and
// its notes answer once more.
TEST_F(DevicesTest, UnpluggingAndReplugKeepsTheInputWorking)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    Prepare(false);
    Start();
    ASSERT_TRUE(SimUnplug(in[0]));
    PostMessageW(run.mainWindow, WM_DEVICECHANGE, 7, 0);  // DBT_DEVNODES_CHANGED
    HWND box = WaitForTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption), StepTimeoutMs);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(DeviceErrorText, ReadMessageBoxText(box));
    PostClose(box);
    ASSERT_TRUE(WaitForWindowGone(box));

    SimDeviceId again = SimPlug(SimWinmm, SimIn, "Keys");
    DWORD_PTR result = 1;
    ASSERT_TRUE(SendMessageTimeoutW(run.mainWindow, WM_DEVICECHANGE, 7, 0, SMTO_NORMAL, StepTimeoutMs, &result));
    EXPECT_EQ(0u, result);
    EXPECT_EQ(nullptr, FindTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption)));
    EXPECT_EQ(1, SimOpenCount(again));
    ExpectPressAndRelease(KeysAfter([&]() { PlayNote60(again); }, 2), KeyForNote60);

    // A device plugged in ahead of it moves it: the input follows.
    SimPlug(SimWinmm, SimIn, "Ahead", 0);
    ASSERT_TRUE(SendMessageTimeoutW(run.mainWindow, WM_DEVICECHANGE, 7, 0, SMTO_NORMAL, StepTimeoutMs, &result));
    ExpectPressAndRelease(KeysAfter([&]() { PlayNote60(again); }, 2), KeyForNote60);
    DWORD code = 1;
    ASSERT_TRUE(Exit(&code));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(JoinPath(folder, L"Virel.dat"), &bytes));
    EXPECT_EQ(0u, bytes.find("Keys\n")) << bytes;
}

// The MIDI IN error box of start-up runs a message loop of its own, and a
// device change handled there may open an input. Whatever happens meanwhile,
// start-up must end holding no input but one: the chosen device where it can
// now be had, else the stand-in InDeviceIndex names. Exit writes the chosen
// device as line 1 either way. The file names a device that is there but
// busy (or whose start fails), so that the box comes while InDeviceIndex
// still names it.
struct BoxDeviceChangeCase {
    const char* name;
    bool library;  // WinRTMidi.dll serves; winmm still gives the count
    std::vector<std::string> inputs;
    const char* chosen;  // line 1 of the file; that device is busy at start-up
    bool startFails;     // its start fails instead of its open
    // Changes the devices of the back end while the box is up, keeping `in`
    // and `names` (ids and names of every device seen) current; null: no
    // device change.
    std::function<void(SimBackend backend, std::vector<SimDeviceId>& in, std::vector<std::string>& names)> duringBox;
    const char* held;  // the input held afterwards, null none
};

class BoxDeviceChangeTest : public DevicesTest, public testing::WithParamInterface<BoxDeviceChangeCase> {};

TEST_P(BoxDeviceChangeTest, StartUpEndsHoldingTheInputItsIndexNames)
{
    const BoxDeviceChangeCase& c = GetParam();
    SimBackend backend = c.library ? SimLibrary : SimWinmm;
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, c.inputs);
    if (c.library)
        in = SimSetInputs(SimLibrary, c.inputs);
    std::vector<std::string> names = c.inputs;
    SimDeviceId chosen = 0;
    for (size_t i = 0; i < c.inputs.size(); i++) {
        if (c.inputs[i] == c.chosen)
            chosen = in[i];
    }
    ASSERT_NE(0u, chosen);
    if (c.startFails)
        SimFailCall(SimMidiInStart, 7, 1);
    else
        SimSetOpenError(chosen, 4);  // MMSYSERR_ALLOCATED: another program has it
    Prepare(c.library);
    ASSERT_TRUE(WriteFileBytes(JoinPath(folder, L"Virel.dat"), std::string(c.chosen) + "\n\n64\n0\n16"));
    ASSERT_TRUE(LaunchVirel(JoinPath(folder, L"Virel.exe"), folder, &run));
    HWND box = WaitForTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption), StepTimeoutMs);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(DeviceErrorText, ReadMessageBoxText(box));
    if (c.duringBox) {
        SimSetOpenError(chosen, 0);
        c.duringBox(backend, in, names);
        DWORD_PTR result = 1;
        ASSERT_TRUE(SendMessageTimeoutW(run.mainWindow, WM_DEVICECHANGE, 7, 0, SMTO_NORMAL, StepTimeoutMs, &result));
        ASSERT_TRUE(IsWindow(box)) << "the device change is to be handled inside the box";
    }
    PostClose(box);
    ASSERT_TRUE(CloseSettingsDialog(run));

    std::string held;
    int heldCount = 0;
    for (int32_t i = 0; i < SimCount(backend, SimIn); i++) {
        SimDeviceId device = SimDeviceAt(backend, SimIn, i);
        int32_t count = SimOpenCount(device);
        heldCount += count;
        if (count > 0) {
            for (size_t k = 0; k < in.size(); k++) {
                if (in[k] == device)
                    held = names[k];
            }
        }
    }
    if (c.held != nullptr) {
        EXPECT_EQ(1, heldCount) << SimLogText();
        EXPECT_EQ(c.held, held) << SimLogText();
    } else {
        EXPECT_EQ(0, heldCount) << "still holding " << held << "\n" << SimLogText();
    }
    DWORD code = 1;
    ASSERT_TRUE(Exit(&code));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(JoinPath(folder, L"Virel.dat"), &bytes));
    std::string lineOne = bytes.substr(0, bytes.find('\n'));
    EXPECT_EQ(c.chosen, lineOne) << "Exit wrote another device than the one chosen";
}

// Z ahead of both: the chosen B moves from 1 to 2, A to 1. The library's
// inputs are counted through winmm, so winmm gets Z too.
static void PlugAhead(SimBackend backend, std::vector<SimDeviceId>& in, std::vector<std::string>& names)
{
    in.push_back(SimPlug(backend, SimIn, "Z", 0));
    names.push_back("Z");
    if (backend == SimLibrary)
        SimPlug(SimWinmm, SimIn, "Z", 0);
}

static std::vector<BoxDeviceChangeCase> BoxDeviceChangeCases()
{
    return {
        // B is no longer busy, and taken wherever it went.
        {"Plug", false, {"A", "B"}, "B", false, PlugAhead, "B"},
        {"PlugLibrary", true, {"A", "B"}, "B", false, PlugAhead, "B"},
        // A goes: B, C, D at 0, 1, 2; the old index 2 of C now names D.
        {"Unplug",
         false,
         {"A", "B", "C", "D"},
         "C",
         false,
         [](SimBackend, std::vector<SimDeviceId>& in, std::vector<std::string>&) { SimUnplug(in[0]); },
         "C"},
        {"Rename",
         false,
         {"A", "B"},
         "B",
         false,
         [](SimBackend, std::vector<SimDeviceId>& in, std::vector<std::string>& names) {
             SimRename(in[1], "B2");
             names[1] = "B2";
         },
         "A"},
        // No device change: the handle whose start failed must not stay behind.
        {"StartFails", false, {"A", "B"}, "B", true, nullptr, nullptr},
    };
}

INSTANTIATE_TEST_SUITE_P(DuringTheErrorBox, BoxDeviceChangeTest, testing::ValuesIn(BoxDeviceChangeCases()),
                         [](const testing::TestParamInfo<BoxDeviceChangeCase>& info) {
                             return std::string(info.param.name);
                         });
