// The WinRTMidi.dll binding in what the simulated library cannot show: a null
// message, an out port without the send export, FreeWinRtMidi, the choice of
// device lists and the version gate of LoadWinRtMidi. The library's exports
// are stood in for by functions here, and the callback is called from a
// thread of the test's own, as the library calls it from its own.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/startup.h"
#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/mapping_hook_test.h"

namespace {

struct SentMessage {
    WinRtMidiOutPortPtr port;
    std::vector<unsigned char> bytes;
};

std::vector<SentMessage> Sent;

void __cdecl RecordSend(WinRtMidiOutPortPtr port, const unsigned char* message, uint32_t count)
{
    Sent.push_back({port, std::vector<unsigned char>(message, message + count)});
}

int FreedCount = 0;
WinRtMidiPtr FreedHandle = nullptr;

void __cdecl RecordFree(WinRtMidiPtr handle)
{
    FreedCount++;
    FreedHandle = handle;
}

// Stands in for a port, never dereferenced.
int OutPortObject;
WinRtMidiOutPortPtr const FakeOutPort = &OutPortObject;

// As the library calls it: on a thread of its own.
void Deliver(const unsigned char* message, uint32_t count)
{
    std::thread library([message, count] { WinRtMidiInCallback(nullptr, 1234.5, message, count); });
    library.join();
}

class WinRtCallbackTest : public MappingHookTest {
protected:
    void SetUp() override
    {
        Sent.clear();
        winrt_midi_out_port_send = RecordSend;
        WinRtOutPort = nullptr;
        MappingHookTest::SetUp();
    }

    void TearDown() override
    {
        winrt_midi_out_port_send = nullptr;
        WinRtOutPort = nullptr;
        ASSERT_TRUE(SyncRecordedInput());
    }
};

TEST_F(WinRtCallbackTest, AnOutPortWithoutTheSendExportIsSkipped)
{
    WriteMappingEntry(66, {VK_F16, 0});
    WinRtOutPort = FakeOutPort;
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
    Deliver(nullptr, 3);
    Deliver(nullptr, 0);
    EXPECT_TRUE(Sent.empty());
    ASSERT_TRUE(SyncRecordedInput());
    EXPECT_TRUE(RecordedInputs().empty()) << DescribeRecordedInputs(RecordedInputs());
}

TEST(FreeWinRtMidi, ReleasesTheHandleOnce)
{
    int handleObject;
    FreedCount = 0;
    FreedHandle = nullptr;
    winrt_free_midi = RecordFree;
    WinRtMidiHandle = &handleObject;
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
    WinRtMidiHandle = nullptr;
}

WinRtMidiPortWatcherPtr __cdecl NoWatcher(WinRtMidiPtr, int32_t)
{
    return nullptr;
}
uint32_t __cdecl NoPorts(WinRtMidiPortWatcherPtr)
{
    return 0;
}
const char* __cdecl NoName(WinRtMidiPortWatcherPtr, uint32_t)
{
    return "";
}

TEST(WinRtServesDeviceLists, NeedsWatcherCountAndName)
{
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
    ASSERT_FALSE(IsWindows10OrLater());
    EXPECT_TRUE(IsWindows8OrLater());
    WinRtMidiModule = nullptr;  // other tests bind the simulated library by hand
    EXPECT_EQ(LoadWinRtMidi(), 0);
    EXPECT_EQ(WinRtMidiModule, nullptr);
    EXPECT_EQ(winrt_initialize_midi, nullptr);
    EXPECT_EQ(winrt_open_midi_in_port, nullptr);
    EXPECT_EQ(WinRtMidiHandle, nullptr);
}

}  // namespace
