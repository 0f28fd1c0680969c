// The WinRTMidi.dll binding without the library: the input callback's thru and
// decoding, FreeWinRtMidi, the choice of device lists and the version gate of
// LoadWinRtMidi. The library's exports are stood in for by functions here,
// called from a thread of the test's own as the library calls from its own.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/startup.h"
#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/bench/input_hook.h"

namespace {

// One call of the send export. The bytes are copied because the callback's buffer belongs to the
// caller and may be gone when the test compares them.
struct SentMessage {
    WinRtMidiOutPortPtr port;
    std::vector<unsigned char> bytes;
};

// Filled on the thread that Deliver starts and read by the test after the join, so it needs no
// lock.
std::vector<SentMessage> Sent;

// Takes the place of winrt_midi_out_port_send and must keep its signature and calling convention.
void __cdecl RecordSend(WinRtMidiOutPortPtr port, const unsigned char* message, uint32_t count)
{
    Sent.push_back({port, std::vector<unsigned char>(message, message + count)});
}

// RecordFree notes here how often and with which handle it was called. They are plain globals, so
// a test has to reset them before use.
int FreedCount = 0;
WinRtMidiPtr FreedHandle = nullptr;

void __cdecl RecordFree(WinRtMidiPtr handle)
{
    FreedCount++;
    FreedHandle = handle;
}

// Stands in for a port, never dereferenced.
int OutPortObject;
// Only the address counts: the tests check that the callback passes this same pointer on to the
// send function.
WinRtMidiOutPortPtr const FakeOutPort = &OutPortObject;

// As the library calls it: on a thread of its own.
void Deliver(const unsigned char* message, uint32_t count)
{
    // The lambda copies the pointer, not the bytes. Joining before the return keeps the caller's
    // array valid for the whole call and finishes thru and decoding before the test looks at the
    // results.
    std::thread library([message, count] { WinRtMidiInCallback(nullptr, 1234.5, message, count); });
    library.join();
}

class WinRtCallbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartInputHook()); }
    static void TearDownTestSuite() { StopInputHook(); }

    void SetUp() override
    {
        ClearMappingTables();
        MappingEnabled = 1;
        LearnedMessage = -1;
        Sent.clear();
        winrt_midi_out_port_send = RecordSend;
        WinRtOutPort = nullptr;
        // Sync first, then clear: events still on their way from an earlier test are recorded and
        // then dropped with the rest.
        ASSERT_TRUE(SyncRecordedInput());
        ClearRecordedInput();
    }

    void TearDown() override
    {
        winrt_midi_out_port_send = nullptr;
        WinRtOutPort = nullptr;
        ASSERT_TRUE(SyncRecordedInput());
    }
};

TEST_F(WinRtCallbackTest, PassesEveryLengthThroughAndDecodesThreeBytesOnly)
{
    WriteMappingEntry(64, {VK_F13, 0});
    WriteMappingEntry(128 + 60, {VK_F14, 0});
    WinRtOutPort = FakeOutPort;
    const unsigned char controlOn[] = {0xB2, 64, 127};
    // Its data byte is the mapped number 64, so decoding it as a controller would show up as an
    // extra event.
    const unsigned char programChange[] = {0xC2, 64};  // 2 bytes: thru only
    const unsigned char clock[] = {0xF8};
    const unsigned char sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    const unsigned char fourBytes[] = {0x90, 60, 100, 0};  // no note: not 3 bytes
    const unsigned char pitchBend[] = {0xE0, 64, 127};     // decoded, then ignored by its kind
    const unsigned char noteOn[] = {0x9F, 60, 100};
    const unsigned char controlOff[] = {0xB0, 64, 0};
    const unsigned char noteOff[] = {0x80, 60, 0};
    struct Message {
        const unsigned char* bytes;
        uint32_t count;
    };
    // The count is listed beside the pointer because the array's size is lost once it is stored as
    // a pointer. The last entry has a valid pointer and count 0.
    const Message messages[] = {{controlOn, 3}, {programChange, 2}, {clock, 1}, {sysex, 6}, {fourBytes, 4},
                                {pitchBend, 3}, {noteOn, 3},        {controlOff, 3}, {noteOff, 3},
                                {controlOn, 0}};  // an empty message goes through as it is
    for (const Message& message : messages) {
        Deliver(message.bytes, message.count);
    }

    // All ten messages must have been sent on, in order and unchanged, including those that are
    // not decoded.
    ASSERT_EQ(Sent.size(), std::size(messages));
    for (size_t i = 0; i < Sent.size(); i++) {
        EXPECT_EQ(Sent[i].port, FakeOutPort) << i;
        EXPECT_EQ(Sent[i].bytes, std::vector<unsigned char>(messages[i].bytes, messages[i].bytes + messages[i].count))
            << i;
    }
    // Only controlOn, noteOn, controlOff and noteOff give input. The sync after the wait brings in
    // any event beyond these four.
    ASSERT_TRUE(WaitForRecordedInput(4));
    ASSERT_TRUE(SyncRecordedInput());
    std::vector<RecordedInput> inputs = RecordedInputs();
    std::string seen = DescribeRecordedInputs(inputs);
    ASSERT_EQ(inputs.size(), 4u) << seen;
    // In the order of delivery: VK_F13 down, VK_F14 down, VK_F13 up, VK_F14 up.
    const uint32_t vks[] = {VK_F13, VK_F14, VK_F13, VK_F14};
    const bool ups[] = {false, false, true, true};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(inputs[i].device, InputDevice::Keyboard) << seen;
        EXPECT_EQ(inputs[i].vkCode, vks[i]) << seen;
        EXPECT_EQ(inputs[i].up, ups[i]) << seen;
    }
}

TEST_F(WinRtCallbackTest, WithoutAnOutPortMessagesAreOnlyDecoded)
{
    WriteMappingEntry(65, {VK_F15, 0});
    const unsigned char on[] = {0xB0, 65, 127};
    const unsigned char off[] = {0xB0, 65, 0};
    Deliver(on, 3);
    Deliver(off, 3);
    EXPECT_TRUE(Sent.empty());
    ASSERT_TRUE(WaitForRecordedInput(2));
    ASSERT_TRUE(SyncRecordedInput());
    std::vector<RecordedInput> inputs = RecordedInputs();
    ASSERT_EQ(inputs.size(), 2u) << DescribeRecordedInputs(inputs);
    EXPECT_EQ(inputs[0].vkCode, static_cast<uint32_t>(VK_F15));
    EXPECT_FALSE(inputs[0].up);
    EXPECT_TRUE(inputs[1].up);
}

TEST_F(WinRtCallbackTest, AnOutPortWithoutTheSendExportIsSkipped)
{
    WriteMappingEntry(66, {VK_F16, 0});
    WinRtOutPort = FakeOutPort;
    // The port is set but the function pointer is null, so the callback has to test both before it
    // sends. Decoding does not depend on either, hence the two events below.
    winrt_midi_out_port_send = nullptr;
    const unsigned char on[] = {0xB0, 66, 127};
    const unsigned char off[] = {0xB0, 66, 0};
    Deliver(on, 3);
    Deliver(off, 3);
    ASSERT_TRUE(WaitForRecordedInput(2));
    ASSERT_TRUE(SyncRecordedInput());
    EXPECT_EQ(RecordedInputs().size(), 2u) << DescribeRecordedInputs(RecordedInputs());
}

TEST_F(WinRtCallbackTest, NullMessageIsIgnored)
{
    for (int32_t index = 0; index < MessageCount; index++) {
        WriteMappingEntry(index, {VK_F13, 0});
    }
    WinRtOutPort = FakeOutPort;
    // A count of 3 would pass the length check for decoding, so the null pointer must be caught on
    // its own. This differs from an empty message with a valid pointer, which is still sent on.
    Deliver(nullptr, 3);
    Deliver(nullptr, 0);
    EXPECT_TRUE(Sent.empty());
    ASSERT_TRUE(SyncRecordedInput());
    EXPECT_TRUE(RecordedInputs().empty()) << DescribeRecordedInputs(RecordedInputs());
}

TEST_F(WinRtCallbackTest, ProbeCapturesLibraryMessages)
{
    WriteMappingEntry(70, {VK_F13, 0});
    // With the mapping off, the callback learns the index of a message, as MidiInProc does.
    MappingEnabled = 0;
    const unsigned char control[] = {0xB5, 70, 127};
    const unsigned char programChange[] = {0xC0, 3};
    Deliver(control, 3);
    // Two bytes are not decoded, so the 70 learned just before stays.
    Deliver(programChange, 2);
    EXPECT_EQ(LearnedMessage.load(), 70);
    // Switched on before the fatal check below, so that a failed sync cannot leave the mapping
    // off.
    MappingEnabled = 1;
    ASSERT_TRUE(SyncRecordedInput());
    EXPECT_TRUE(RecordedInputs().empty()) << DescribeRecordedInputs(RecordedInputs());
}

TEST(FreeWinRtMidi, ReleasesTheHandleOnce)
{
    // Never read or given a value; its address serves as a recognisable handle.
    int handleObject;
    FreedCount = 0;
    FreedHandle = nullptr;
    winrt_free_midi = RecordFree;
    WinRtMidiHandle = &handleObject;
    // Passes the handle to the export and then sets WinRtMidiHandle to null. That null is what
    // makes the second call do nothing.
    FreeWinRtMidi();
    EXPECT_EQ(FreedCount, 1);
    EXPECT_EQ(FreedHandle, &handleObject);
    EXPECT_EQ(WinRtMidiHandle, nullptr);
    FreeWinRtMidi();  // nothing left to release
    EXPECT_EQ(FreedCount, 1);

    // Without the export the handle is left as it is.
    winrt_free_midi = nullptr;
    WinRtMidiHandle = &handleObject;
    FreeWinRtMidi();
    EXPECT_EQ(WinRtMidiHandle, &handleObject);
    // The global would otherwise keep pointing at a local variable after the test has ended.
    WinRtMidiHandle = nullptr;
}

WinRtMidiPortWatcherPtr __cdecl NoWatcher(WinRtMidiPtr, int32_t) { return nullptr; }
uint32_t __cdecl NoPorts(WinRtMidiPortWatcherPtr) { return 0; }
const char* __cdecl NoName(WinRtMidiPortWatcherPtr, uint32_t) { return ""; }

TEST(WinRtServesDeviceLists, NeedsWatcherCountAndName)
{
    // Each bit of present stands for one export, which gives all eight combinations. With 5 the
    // watcher and the name are there but the count is missing, so the answer is no; only 7 has all
    // three.
    for (int present = 0; present < 8; present++) {
        winrt_get_portwatcher = present & 1 ? NoWatcher : nullptr;
        winrt_watcher_get_port_count = present & 2 ? NoPorts : nullptr;
        winrt_watcher_get_port_name = present & 4 ? NoName : nullptr;
        EXPECT_EQ(WinRtServesDeviceLists(), present == 7) << present;
    }
    winrt_get_portwatcher = nullptr;
    winrt_watcher_get_port_count = nullptr;
    winrt_watcher_get_port_name = nullptr;
}

// A test program has no manifest declaring Windows 10, so the system reports
// 6.2 to it: the library is not loaded even though one lies beside the program.
TEST(LoadWinRtMidi, NotLoadedBeforeWindows10)
{
    // Fatal, because on a system reported as Windows 10 the checks below would be testing
    // something else.
    ASSERT_FALSE(IsWindows10OrLater());
    EXPECT_TRUE(IsWindows8OrLater());
    // The gate returns 0 before anything is set, so module, exports and handle must all still be
    // null.
    EXPECT_EQ(LoadWinRtMidi(), 0);
    EXPECT_EQ(WinRtMidiModule, nullptr);
    EXPECT_EQ(winrt_initialize_midi, nullptr);
    EXPECT_EQ(winrt_open_midi_in_port, nullptr);
    // Relies on the FreeWinRtMidi test having put the handle back to null when it runs earlier in
    // the same process.
    EXPECT_EQ(WinRtMidiHandle, nullptr);
}

}  // namespace
