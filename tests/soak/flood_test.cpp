// A MIDI flood into the real Virel.exe, on winmm and on the library: a thread
// of the test sends at least 100,000 messages through the device simulator,
// at its full rate and in bursts, while the test commits edits through the
// settings and key change dialogs, runs message probes and sends
// InjectMappingMessage. Afterwards every mapped message that reached the
// program must have given exactly one key event, in order, unmapped ones
// none, injections theirs, and thru every byte in order.
//
// One message in twenty is mapped: under Wine a synthesised key costs about a
// millisecond while a low-level hook is installed (the system waits for the
// hook's answer), whereas unmapped messages pass at the simulator's full rate.
//
// Accounting. A message probe captures MIDI instead of mapping it, so while a
// probe may run the flood thread sends only unmapped messages (the guard): it
// waits until everything mapped has been delivered, the test starts the
// probe, and after the popup a sentinel message mapped to a key of its own is
// sent until its key shows: from then on the mapping is on again, and mapped
// messages follow. Messages that come while a port is being reopened (OK,
// Cancel, the probe) reach nobody, as on real hardware: the simulator's
// record of deliveries tells which ones reached the program.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench/input_state.h"
#include "tests/bench/remote_controls.h"
#include "tests/soak/soak_run.h"

// F13..F23: keys no dialog acts on. F24 is the hook recorder's marker.
static const std::vector<uint32_t> FloodKeys = {0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86};
// Unassigned key codes for the sentinel and the injected entry.
static const uint32_t SentinelKey = 0x88;
static const std::vector<uint32_t> InjectKeys = {0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F};

// The mapping the settings file sets up: notes 60..70 on the flood keys with
// polarity 0, controllers 20..23 on the first four with polarity 1 (on is a
// release), controller 90 the sentinel, controller 100 the entry that the
// edits change and the injections drive.
const uint8_t FirstFloodNote = 60;
const uint8_t FirstFloodController = 20;
const uint8_t FloodControllers = 4;
const uint8_t SentinelController = 90;
const uint32_t EditedEntry = 100;
const uint32_t UnmappedEntry = 101;

struct Mapping {
    uint32_t key;
    int polarity;
};

static std::string FloodSettingsFile()
{
    std::string text = "Flood Keys\nFlood Synth";
    auto entry = [&](uint32_t index, int polarity, uint32_t key) {
        text += "\n" + std::to_string(index) + "\n" + std::to_string(polarity) + "\n" + std::to_string(key);
    };
    for (uint8_t i = 0; i < FloodControllers; i++)
        entry(FirstFloodController + i, 1, FloodKeys[i]);
    entry(SentinelController, 0, SentinelKey);
    entry(EditedEntry, 0, InjectKeys[0]);
    for (size_t i = 0; i < FloodKeys.size(); i++)
        entry(128 + FirstFloodNote + static_cast<uint32_t>(i), 0, FloodKeys[i]);
    return text;
}

// The event a mapped flood message gives, if it is one.
static bool FloodEventOf(const SimBytes& message, KeyEvent* event)
{
    if (message.size() != 3)
        return false;
    uint8_t kind = message[0] & 0xF0;
    if ((kind == 0x80 || kind == 0x90) && message[1] >= FirstFloodNote &&
        message[1] < FirstFloodNote + FloodKeys.size()) {
        bool on = kind == 0x90 && message[2] != 0;
        *event = {FloodKeys[message[1] - FirstFloodNote], !on};
        return true;
    }
    if (kind == 0xB0 && message[1] >= FirstFloodController && message[1] < FirstFloodController + FloodControllers) {
        bool on = message[2] >= 64;
        *event = {FloodKeys[message[1] - FirstFloodController], on};  // polarity 1: on releases
        return true;
    }
    return false;
}

static void AppendInjected(std::vector<KeyEvent>* expected, const Mapping& mapping, int pairs)
{
    for (int i = 0; i < pairs; i++) {
        // Polarity 0: on presses, off releases; polarity 1 the other way round.
        expected->push_back({mapping.key, mapping.polarity != 0});
        expected->push_back({mapping.key, mapping.polarity == 0});
    }
}

// The flood thread and what it sent.
struct Flood {
    SimDeviceId input = 0;
    size_t quota = 0;
    uint32_t seed = 0;
    std::atomic<bool> guardRequested{false};
    std::atomic<bool> guardActive{false};
    std::atomic<bool> testDone{false};
    std::atomic<bool> failed{false};
    std::atomic<size_t> sent{0};
    size_t sentMapped = 0;
    size_t bursts = 0;
    size_t fullRateBursts = 0;
    size_t guardedMessages = 0;
    double seconds = 0;
    std::string failure;
};

static void MakeMessage(std::mt19937* random, bool guarded, uint8_t* bytes, bool* mapped)
{
    uint32_t r = (*random)();
    uint8_t channel = static_cast<uint8_t>(r & 0x0F);
    uint32_t choice = (r >> 4) % 100;
    uint8_t value = static_cast<uint8_t>((r >> 12) & 0x7F);
    uint8_t pick = static_cast<uint8_t>((r >> 20) & 0xFF);
    *mapped = false;
    if (!guarded && choice < 4) {
        uint8_t note = static_cast<uint8_t>(FirstFloodNote + pick % FloodKeys.size());
        uint32_t how = (r >> 28) % 4;
        // Note On, Note Off, and Note On with velocity 0 (an off).
        bytes[0] = static_cast<uint8_t>((how == 0 ? 0x80 : 0x90) | channel);
        bytes[1] = note;
        bytes[2] = how == 3 ? 0 : static_cast<uint8_t>(value | 1);
        *mapped = true;
    } else if (!guarded && choice < 5) {
        bytes[0] = static_cast<uint8_t>(0xB0 | channel);
        bytes[1] = static_cast<uint8_t>(FirstFloodController + pick % FloodControllers);
        bytes[2] = value;
        *mapped = true;
    } else {
        // Unmapped: notes 0..11, controllers 40..49, and kinds the decoder
        // ignores (polyphonic aftertouch on a mapped note, pitch bend).
        switch (pick % 4) {
        case 0:
            bytes[0] = static_cast<uint8_t>(((r >> 28) & 1 ? 0x90 : 0x80) | channel);
            bytes[1] = static_cast<uint8_t>(pick % 12);
            break;
        case 1:
            bytes[0] = static_cast<uint8_t>(0xB0 | channel);
            bytes[1] = static_cast<uint8_t>(40 + pick % 10);
            break;
        case 2:
            bytes[0] = static_cast<uint8_t>(0xA0 | channel);
            bytes[1] = FirstFloodNote;
            break;
        default:
            bytes[0] = static_cast<uint8_t>(0xE0 | channel);
            bytes[1] = static_cast<uint8_t>(pick & 0x7F);
            break;
        }
        bytes[2] = value;
    }
}

static void RunFlood(Flood* flood)
{
    std::mt19937 random(flood->seed);
    std::vector<uint8_t> bytes;
    ULONGLONG start = GetTickCount64();
    while (!flood->failed) {
        if (flood->sent >= flood->quota && flood->testDone)
            break;
        bool guard = flood->guardRequested;
        if (guard && !flood->guardActive) {
            // Nothing mapped may still be on its way when the probe starts.
            if (!SimWaitDelivered(60000)) {
                flood->failure = "the flood was not delivered within 60 s";
                flood->failed = true;
                break;
            }
            flood->guardActive = true;
        } else if (!guard && flood->guardActive) {
            flood->guardActive = false;
        }
        bool guarded = flood->guardActive;
        uint32_t r = random();
        size_t count;
        int pause = 0;
        if (r % 10 == 0) {
            count = 4096 + (r >> 8) % 12288;  // full rate: one long burst
            flood->fullRateBursts++;
        } else if (r % 10 < 5) {
            count = 64 + (r >> 8) % 960;
        } else {
            count = 1 + (r >> 8) % 16;
            pause = static_cast<int>((r >> 20) % 4);
        }
        if (guarded) {
            // A steady stream for the probe to catch, not a flood that would
            // outweigh the mapped part.
            count = 1 + count % 16;
            pause = 5;
        }
        if (flood->sent >= flood->quota) {
            // The quota is in; a trickle goes on while the test still works
            // the dialogs, without running over the simulator's log.
            count = 1 + count % 8;
            pause = 20;
        }
        size_t length = 3;
        if (r % 23 == 0) {
            // Two-byte messages: Program Change and Channel Pressure, never decoded.
            length = 2;
            bytes.assign(count * 2, 0);
            for (size_t i = 0; i < count; i++) {
                bytes[i * 2] = static_cast<uint8_t>((i % 2 ? 0xC0 : 0xD0) | (i % 16));
                bytes[i * 2 + 1] = static_cast<uint8_t>(random() & 0x7F);
            }
        } else {
            bytes.assign(count * 3, 0);
            for (size_t i = 0; i < count; i++) {
                bool mapped = false;
                MakeMessage(&random, guarded, &bytes[i * 3], &mapped);
                flood->sentMapped += mapped ? 1 : 0;
            }
        }
        if (!SimSendMidiBurst(flood->input, bytes.data(), length, count)) {
            flood->failure = "the simulator did not take a burst";
            flood->failed = true;
            break;
        }
        flood->sent += count;
        flood->bursts++;
        if (guarded)
            flood->guardedMessages += count;
        if (pause > 0)
            Sleep(pause);
    }
    flood->seconds = (GetTickCount64() - start) / 1000.0;
}

class FloodTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartInputHook());
        library = GetParam();
        label = library ? "library" : "winmm";
    }
    void TearDown() override { EndRound(); }

    // A fresh session, devices and run of Virel.exe for each round.
    void StartRound()
    {
        ASSERT_TRUE(SimStartSession());
        // The library back end counts its inputs through winmm too.
        winmmIn = SimSetInputs(SimWinmm, {"Flood Keys"});
        winmmOut = SimSetOutputs(SimWinmm, {"Flood Synth"});
        in = library ? SimSetInputs(SimLibrary, {"Flood Keys"}) : winmmIn;
        out = library ? SimSetOutputs(SimLibrary, {"Flood Synth"}) : winmmOut;
        std::string settings = FloodSettingsFile();
        ASSERT_TRUE(PrepareSoakRun(&run, library, &settings));
        ASSERT_TRUE(LaunchSoakRun(&run));
        StartBoxWatch(&boxes, run.process.processId);
        flood.reset(new Flood());
        committed = {InjectKeys[0], 0};
        expectedInjected.clear();
        injected = sentinels = 0;
        commits = cancels = probes = 0;
    }
    void EndRound()
    {
        if (flood) {
            flood->testDone = true;
            flood->failed = true;
            flood->guardRequested = false;
        }
        if (floodThread.joinable())
            floodThread.join();
        StopBoxWatch(&boxes);
        FinishSoakRun(&run);
        // The flood ends wherever it is: the keys of the entries whose last
        // message was "on" are still down, and must not be for the next test.
        EXPECT_TRUE(ReleaseHeldInput()) << HeldInputNames();
    }
    void RunRound(int round);

    // Posts injections for the edited entry and records what they must give.
    void Inject(int pairs)
    {
        for (int i = 0; i < pairs; i++) {
            PostMessageW(run.mainWindow, InjectMapping, EditedEntry, 1);
            PostMessageW(run.mainWindow, InjectMapping, EditedEntry, 0);
            // Neither an unmapped entry nor an index beyond the table gives anything.
            PostMessageW(run.mainWindow, InjectMapping, UnmappedEntry, 1);
            PostMessageW(run.mainWindow, InjectMapping, 300, 1);
        }
        AppendInjected(&expectedInjected, committed, pairs);
        injected += static_cast<size_t>(pairs) * 4;
    }

    // One edit of the injected entry through the key change dialog, ended
    // with the settings dialog's OK (commit) or Cancel (discard).
    void EditThroughDialogs(HWND dialog, const Mapping& wanted, bool commit)
    {
        std::vector<HWND> combos = ChildrenOfClass(dialog, L"ComboBoxEx32");
        std::vector<HWND> lists = ChildrenOfClass(dialog, L"SysListView32");
        ASSERT_EQ(3u, combos.size());
        ASSERT_EQ(1u, lists.size());
        HWND typeCombo = combos[2];
        // Control Change, row 100, as the user picks them.
        ASSERT_TRUE(SelectComboPosition(typeCombo, 0));
        ASSERT_TRUE(SendComboSelectionChange(dialog, typeCombo));
        ASSERT_TRUE(SetListSelectionMark(lists[0], static_cast<int>(EditedEntry)));
        ASSERT_TRUE(PostButtonCommand(dialog, ChangeKeyCommand));
        HWND keyDialog = WaitForRunDialog(run, KeyChangeCaption, dialog);
        ASSERT_NE(nullptr, keyDialog) << "no key change dialog";
        std::vector<HWND> keyCombos = ChildrenOfClass(keyDialog, L"ComboBoxEx32");
        ASSERT_EQ(2u, keyCombos.size());
        // It opens on the committed entry, as the list shows it.
        EXPECT_EQ(static_cast<int>(committed.key), ComboSelection(keyCombos[0]));
        EXPECT_EQ(committed.polarity, ComboSelection(keyCombos[1]));
        ASSERT_TRUE(SelectComboPosition(keyCombos[0], static_cast<int>(wanted.key)));
        ASSERT_TRUE(SelectComboPosition(keyCombos[1], wanted.polarity));
        ASSERT_TRUE(PostButtonCommand(keyDialog, OkCommand));
        ASSERT_TRUE(WaitForWindowDestroyed(keyDialog));
        // Pending until the settings dialog's OK: injections still give the old key.
        Inject(2);
        ASSERT_TRUE(PostButtonCommand(dialog, commit ? OkCommand : CancelCommand));
        ASSERT_TRUE(WaitForWindowDestroyed(dialog));
        if (commit)
            committed = wanted;
        Inject(3);
        if (commit)
            commits++;
        else
            cancels++;
    }

    // A message probe under the guard; see the top of the file.
    void Probe(HWND dialog)
    {
        flood->guardRequested = true;
        DWORD start = GetTickCount();
        while (!flood->guardActive && !flood->failed && GetTickCount() - start < 60000)
            Sleep(1);
        ASSERT_TRUE(flood->guardActive) << "the flood thread did not take the guard";
        ASSERT_TRUE(PostButtonCommand(dialog, MessageProbeCommand));
        HWND popup = WaitForProbePopup(run, dialog);
        ASSERT_NE(nullptr, popup) << "no probe popup";
        // The main window answers injections under the popup: they are not MIDI.
        Inject(3);
        ASSERT_TRUE(WaitForWindowDestroyed(popup));
        WaitForRecordedInputs(
            [&](const std::vector<RecordedInput>& inputs) {
                return KeyEventsOf(inputs, InjectKeys).size() >= expectedInjected.size();
            },
            SoakStepTimeoutMs);
        // Now nothing else that is mapped is on its way: the first event after
        // the marker comes from a sentinel, once the mapping is on again.
        ASSERT_TRUE(SyncRecordedInput(SoakStepTimeoutMs));
        size_t before = RecordedInputs().size();
        start = GetTickCount();
        bool mappingBack = false;
        while (!mappingBack && GetTickCount() - start < SoakStepTimeoutMs) {
            ASSERT_TRUE(SimSendMidi(in[0], {0xB0, SentinelController, 127}));
            ASSERT_TRUE(SimSendMidi(in[0], {0xB0, SentinelController, 0}));
            sentinels += 2;
            mappingBack = WaitForRecordedInput(before + 1, 30);
        }
        ASSERT_TRUE(mappingBack) << "the mapping did not come back after the probe";
        flood->guardRequested = false;
        std::vector<RecordedInput> after = RecordedInputs();
        ASSERT_EQ(SentinelKey, after[before].vkCode) << DescribeRecordedInput(after[before]);
        // The probe showed the row of a message sent under the guard (or of the sentinel).
        std::vector<HWND> combos = ChildrenOfClass(dialog, L"ComboBoxEx32");
        std::vector<HWND> lists = ChildrenOfClass(dialog, L"SysListView32");
        ASSERT_EQ(3u, combos.size());
        int learned = ListSelectionMark(lists[0]) + 128 * ComboSelection(combos[2]);
        bool guardRow =
            (learned >= 40 && learned < 50) || (learned >= 128 && learned < 140) || learned == SentinelController;
        EXPECT_TRUE(guardRow) << "the probe shows row " << learned;
        probes++;
    }

    bool library = false;
    const char* label = "";
    std::vector<SimDeviceId> winmmIn, winmmOut, in, out;
    SoakRun run;
    BoxWatch boxes;
    std::unique_ptr<Flood> flood;
    std::thread floodThread;
    Mapping committed = {InjectKeys[0], 0};
    std::vector<KeyEvent> expectedInjected;
    size_t injected = 0;
    size_t sentinels = 0;
    int commits = 0, cancels = 0, probes = 0;
};

// What the winmm thru forwarded, against what the log says of the program's
// connection: the output must hold whole delivered messages in order and
// nothing else, and the messages it lacks must be those delivered while the
// program's input was not connected to its output. A message delivered while
// midiConnect or midiDisconnect was on its way may go either way, so each
// change of the connection leaves a little slack.
struct ThruCheck {
    size_t delivered = 0;
    size_t forwarded = 0;    // messages in the output
    size_t unconnected = 0;  // delivered while the log shows no connection
    size_t changes = 0;      // changes of the connection
    bool inOrder = false;
};

static size_t WireLength(uint8_t status)
{
    uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

static ThruCheck CheckWinmmThru(SimDeviceId input, const SimBytes& output)
{
    ThruCheck check;
    bool connected = false;
    size_t position = 0;
    for (const SimRecord& record : SimLog()) {
        bool ours = record.device == input;
        bool was = connected;
        if (ours && record.kind == SimRecMidiConnect && record.result == 0)
            connected = true;
        else if (ours && (record.kind == SimRecMidiDisconnect || record.kind == SimRecMidiInClose) &&
                 record.result == 0)
            connected = false;
        else if (record.kind == SimRecMidiOutClose && record.result == 0)
            connected = false;
        check.changes += was != connected ? 1 : 0;
        if (!ours || record.kind != SimRecMidiInData)
            continue;
        check.delivered++;
        check.unconnected += connected ? 0 : 1;
        // Earliest matching: finds the delivered messages in the output
        // whenever they are there in order.
        size_t length = WireLength(record.data[0]);
        bool match = position + length <= output.size();
        for (size_t i = 0; match && i < length; i++)
            match = output[position + i] == record.data[i];
        position += match ? length : 0;
    }
    check.inOrder = position == output.size();
    for (size_t i = 0; i < output.size(); i += WireLength(output[i]))
        check.forwarded++;
    return check;
}

void FloodTest::RunRound(int round)
{
    const size_t quota = ScaledWithinRound(100000);
    const int cycles = static_cast<int>(ScaledWithinRound(12));
    StartRound();
    if (HasFatalFailure())
        return;
    HWND dialog = WaitForSettingsDialog(run);
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(TakeBoxes(&boxes).empty()) << "a message box at start-up";
    ClearRecordedInput();

    flood->input = in[0];
    flood->quota = quota;
    flood->seed = 0x5EED0000u + static_cast<uint32_t>(round) * 2 + (library ? 1 : 0);
    floodThread = std::thread(RunFlood, flood.get());

    for (int cycle = 0; cycle < cycles && !flood->failed; cycle++) {
        dialog = OpenSettingsDialog(run);
        ASSERT_NE(nullptr, dialog);
        if (cycle % 4 == 1) {
            Probe(dialog);
            if (HasFatalFailure())
                return;
        }
        Mapping wanted = {InjectKeys[(cycle + 1) % InjectKeys.size()], cycle % 3 == 2 ? 1 : 0};
        EditThroughDialogs(dialog, wanted, cycle % 4 != 3);
        if (HasFatalFailure())
            return;
        Inject(10);
    }
    flood->testDone = true;
    floodThread.join();
    ASSERT_FALSE(flood->failed) << flood->failure;
    ASSERT_TRUE(SimWaitDelivered(120000));
    ASSERT_TRUE(WindowAnswers(run.mainWindow));
    // Injections are posted: one more, waited for, comes after all of them.
    AppendInjected(&expectedInjected, committed, 1);
    PostMessageW(run.mainWindow, InjectMapping, EditedEntry, 1);
    PostMessageW(run.mainWindow, InjectMapping, EditedEntry, 0);
    WaitForRecordedInputs(
        [&](const std::vector<RecordedInput>& inputs) {
            return KeyEventsOf(inputs, InjectKeys).size() >= expectedInjected.size();
        },
        120000);
    ASSERT_TRUE(SyncRecordedInput(120000)) << "the hook did not catch up";
    ASSERT_FALSE(SimLogOverflowed());

    std::vector<SimBytes> delivered = SimDeliveredMessages(in[0]);
    std::vector<KeyEvent> expected;
    size_t sentinelMessages = 0;
    for (const SimBytes& message : delivered) {
        KeyEvent event;
        if (FloodEventOf(message, &event))
            expected.push_back(event);
        else if (message.size() == 3 && (message[0] & 0xF0) == 0xB0 && message[1] == SentinelController)
            sentinelMessages++;
    }
    std::vector<RecordedInput> recorded = RecordedInputs();
    std::vector<KeyEvent> seen = KeyEventsOf(recorded, FloodKeys);
    StreamComparison flooded = CompareStreams(expected, seen);
    size_t total = flood->sent + sentinels;
    SoakReport("flood (%s): messages sent %zu (%zu mapped, %zu under the probe guard) in %zu bursts (%zu at full "
               "rate) in %.1f s; delivered %zu, %zu came while a port was being reopened",
               label, total, flood->sentMapped, flood->guardedMessages, flood->bursts, flood->fullRateBursts,
               flood->seconds, delivered.size(), total - delivered.size());
    SoakReport("flood (%s): mapped messages delivered %zu, events seen %zu, lost %zu, doubled %zu, out of order %zu",
               label, flooded.expected, flooded.seen, flooded.lost, flooded.doubled, flooded.outOfOrder);
    EXPECT_TRUE(flooded.same()) << "first difference at " << flooded.firstDifference << ": expected "
                                << DescribeKeyEvents(expected, flooded.firstDifference) << "; seen "
                                << DescribeKeyEvents(seen, flooded.firstDifference);
    EXPECT_GE(total, quota);

    std::vector<KeyEvent> injectedSeen = KeyEventsOf(recorded, InjectKeys);
    StreamComparison injections = CompareStreams(expectedInjected, injectedSeen);
    SoakReport("flood (%s): %d edits committed and %d discarded through the dialogs, %d message probes; "
               "InjectMappingMessage %zu posted (half for an unmapped entry or beyond the table), events expected "
               "%zu, seen %zu, lost %zu, doubled %zu",
               label, commits, cancels, probes, injected + 2, injections.expected, injections.seen, injections.lost,
               injections.doubled);
    EXPECT_TRUE(injections.same()) << "first difference at " << injections.firstDifference << ": expected "
                                   << DescribeKeyEvents(expectedInjected, injections.firstDifference) << "; seen "
                                   << DescribeKeyEvents(injectedSeen, injections.firstDifference);

    // Nothing else: no other key, no mouse button.
    size_t others = 0;
    std::vector<uint32_t> known = FloodKeys;
    known.insert(known.end(), InjectKeys.begin(), InjectKeys.end());
    known.push_back(SentinelKey);
    for (const RecordedInput& input : recorded) {
        bool isKnown = false;
        for (uint32_t key : known)
            isKnown = isKnown || (input.device == InputDevice::Keyboard && input.vkCode == key);
        others += isKnown ? 0 : 1;
    }
    SoakReport("flood (%s): sentinel messages %zu (delivered %zu), other input events %zu", label, sentinels,
               sentinelMessages, others);
    EXPECT_EQ(0u, others);

    SimBytes thru = SimOutputBytes(out[0]);
    if (library) {
        // The library callback forwards every message before decoding it,
        // under probes too.
        SimBytes all;
        for (const SimBytes& message : delivered)
            all.insert(all.end(), message.begin(), message.end());
        size_t same = 0;
        while (same < all.size() && same < thru.size() && all[same] == thru[same])
            same++;
        SoakReport("flood (%s): thru bytes %zu of %zu delivered, the same bytes in order up to %zu", label, thru.size(),
                   all.size(), same);
        EXPECT_EQ(all.size(), thru.size());
        EXPECT_EQ(all.size(), same);
    } else {
        ThruCheck check = CheckWinmmThru(in[0], thru);
        size_t unforwarded = check.delivered - check.forwarded;
        size_t slack = 16 * check.changes;
        SoakReport("flood (winmm): thru forwarded %zu of %zu delivered messages (%zu bytes), whole and in order: %s; "
                   "not forwarded %zu, delivered while the input was not connected %zu (a probe's input has no thru "
                   "until the next OK or Cancel; %zu changes of the connection)",
                   check.forwarded, check.delivered, thru.size(), check.inOrder ? "yes" : "no", unforwarded,
                   check.unconnected, check.changes);
        EXPECT_TRUE(check.inOrder);
        EXPECT_LE(unforwarded, check.unconnected + slack);
        EXPECT_LE(check.unconnected, unforwarded + slack);
    }
    EXPECT_TRUE(TakeBoxes(&boxes).empty()) << "a message box came up";
    EXPECT_TRUE(WindowAnswers(run.mainWindow));
    EndRound();
}

TEST_P(FloodTest, EveryMappedMessageGivesOneEventInOrderWhileTheDialogsAreWorked)
{
    for (size_t round = 0; round < SoakRounds() && !HasFailure(); round++)
        RunRound(static_cast<int>(round));
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, FloodTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Library") : std::string("Winmm");
                         });
