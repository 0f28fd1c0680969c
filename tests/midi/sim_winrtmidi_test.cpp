// Self-tests of the WinRTMidi.dll simulator through its ten exports, loaded
// the way the program loads them: watchers and full-length names, opens that
// fail with chosen codes, input of any length from the library's own thread,
// no callback after a port is freed, sends logged per output.
#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "midi/winrt_midi_api.h"
#include "tests/bench/sim_control.h"

namespace {

struct Library {
    winrt_initialize_midi_fn initialize;
    winrt_free_midi_fn free;
    winrt_get_portwatcher_fn watcher;
    winrt_watcher_get_port_count_fn count;
    winrt_watcher_get_port_name_fn name;
    winrt_open_midi_in_port_fn openIn;
    winrt_free_midi_in_port_fn freeIn;
    winrt_open_midi_out_port_fn openOut;
    winrt_free_midi_out_port_fn freeOut;
    winrt_midi_out_port_send_fn send;
};

template <typename Function> void Resolve(HMODULE module, Function* pointer, const char* name)
{
    *pointer = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool LoadLibraryExports(Library* library)
{
    HMODULE module = LoadLibraryW(L"WinRTMidi.dll");
    if (module == nullptr)
        return false;
    Resolve(module, &library->initialize, "winrt_initialize_midi");
    Resolve(module, &library->free, "winrt_free_midi");
    Resolve(module, &library->watcher, "winrt_get_portwatcher");
    Resolve(module, &library->count, "winrt_watcher_get_port_count");
    Resolve(module, &library->name, "winrt_watcher_get_port_name");
    Resolve(module, &library->openIn, "winrt_open_midi_in_port");
    Resolve(module, &library->freeIn, "winrt_free_midi_in_port");
    Resolve(module, &library->openOut, "winrt_open_midi_out_port");
    Resolve(module, &library->freeOut, "winrt_free_midi_out_port");
    Resolve(module, &library->send, "winrt_midi_out_port_send");
    return library->initialize && library->free && library->watcher && library->count && library->name &&
           library->openIn && library->freeIn && library->openOut && library->freeOut && library->send;
}

struct Received {
    WinRtMidiInPortPtr port;
    SimBytes bytes;
    DWORD thread;
};

std::mutex ReceivedLock;
std::vector<Received> ReceivedMessages;

void __cdecl RecordingCallback(WinRtMidiInPortPtr port, double, const unsigned char* message, uint32_t count)
{
    std::lock_guard<std::mutex> guard(ReceivedLock);
    ReceivedMessages.push_back({port, SimBytes(message, message + count), GetCurrentThreadId()});
}

std::vector<Received> TakeReceived()
{
    std::lock_guard<std::mutex> guard(ReceivedLock);
    std::vector<Received> taken;
    taken.swap(ReceivedMessages);
    return taken;
}

class SimLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimStartSession());
        ASSERT_TRUE(LoadLibraryExports(&lib));
        ASSERT_EQ(0, lib.initialize(nullptr, &handle));
        ASSERT_NE(nullptr, handle);
        TakeReceived();
    }
    void TearDown() override
    {
        SimClearFailures();
        lib.free(handle);
    }
    Library lib = {};
    WinRtMidiPtr handle = nullptr;
};

TEST_F(SimLibraryTest, WatchersListTheLibrarysOwnDevicesWithWholeNames)
{
    std::string high = "\xE3\x83\x94\xE3\x82\xA2\xE3\x83\x8E\xFF\x80";
    std::string longName(300, 'L');
    SimSetInputs(SimLibrary, {"", longName, high});
    SimSetOutputs(SimLibrary, {"Synth"});
    SimSetInputs(SimWinmm, {"winmm only", "another"});
    WinRtMidiPortWatcherPtr in = lib.watcher(handle, WinRtPortTypeIn);
    WinRtMidiPortWatcherPtr out = lib.watcher(handle, WinRtPortTypeOut);
    ASSERT_NE(nullptr, in);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(in, lib.watcher(handle, WinRtPortTypeIn)) << "one watcher per type, kept";
    EXPECT_EQ(3u, lib.count(in));
    EXPECT_EQ(1u, lib.count(out));
    EXPECT_STREQ("", lib.name(in, 0));
    EXPECT_EQ(longName, lib.name(in, 1));
    EXPECT_EQ(high, lib.name(in, 2));
    EXPECT_STREQ("Synth", lib.name(out, 0));
    EXPECT_EQ(nullptr, lib.name(in, 3)) << "a position past the count has no name";
    EXPECT_EQ(nullptr, lib.watcher(handle, 2));
    std::vector<SimRecord> log = SimLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("winrt_watcher_get_port_name(in,3)=null", SimRecordText(log[log.size() - 2]));
}

TEST_F(SimLibraryTest, OpensFailWithTheChosenCodes)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimLibrary, {"A", "B", "C"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimLibrary, {"X"});
    SimSetOpenError(in[1], 6);
    SimSetOpenError(in[2], 7);
    SimSetOpenError(out[0], 4);
    WinRtMidiInPortPtr port = reinterpret_cast<WinRtMidiInPortPtr>(1);
    EXPECT_EQ(4, lib.openIn(handle, 3, RecordingCallback, &port)) << "past the list";
    EXPECT_EQ(6, lib.openIn(handle, 1, RecordingCallback, &port));
    EXPECT_EQ(7, lib.openIn(handle, 2, RecordingCallback, &port));
    WinRtMidiOutPortPtr outPort = nullptr;
    EXPECT_EQ(4, lib.openOut(handle, 0, &outPort));
    EXPECT_EQ(nullptr, outPort);
    SimFailCall(SimWinRtOpenInPort, 9, 1);
    EXPECT_EQ(9, lib.openIn(handle, 0, RecordingCallback, &port));
    ASSERT_EQ(0, lib.openIn(handle, 0, RecordingCallback, &port));
    EXPECT_EQ(1, SimOpenCount(in[0]));
    lib.freeIn(port);
    EXPECT_EQ(0, SimOpenCount(in[0]));
    EXPECT_EQ((std::vector<std::string>{"winrt_initialize_midi=0", "winrt_open_midi_in_port(3)=4",
                                        "winrt_open_midi_in_port(1)=6", "winrt_open_midi_in_port(2)=7",
                                        "winrt_open_midi_out_port(0)=4", "winrt_open_midi_in_port(0)=9",
                                        "winrt_open_midi_in_port(0)=0", "winrt_free_midi_in_port(0)=0"}),
              SimPortCallTexts());
}

TEST_F(SimLibraryTest, InputOfAnyLengthFromTheLibrarysThreadUntilFreed)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimLibrary, {"Pads"});
    WinRtMidiInPortPtr port = nullptr;
    ASSERT_EQ(0, lib.openIn(handle, 0, RecordingCallback, &port));
    SimBytes sysex(300, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    ASSERT_TRUE(SimSendMidi(in[0], {0xFE}));
    ASSERT_TRUE(SimSendMidi(in[0], {0x99, 36, 127}));
    ASSERT_TRUE(SimSendMidi(in[0], sysex.data(), sysex.size()));
    ASSERT_TRUE(SimWaitDelivered());
    lib.freeIn(port);
    ASSERT_TRUE(SimSendMidi(in[0], {0x89, 36, 0}));
    ASSERT_TRUE(SimWaitDelivered());
    std::vector<Received> received = TakeReceived();
    ASSERT_EQ(3u, received.size());
    EXPECT_EQ(SimBytes{0xFE}, received[0].bytes);
    EXPECT_EQ((SimBytes{0x99, 36, 127}), received[1].bytes);
    EXPECT_EQ(sysex, received[2].bytes);
    for (const Received& message : received) {
        EXPECT_EQ(port, message.port);
        EXPECT_NE(GetCurrentThreadId(), message.thread);
    }
}

TEST_F(SimLibraryTest, SendsAreLoggedPerOutputAndAFreedPortIsCaught)
{
    std::vector<SimDeviceId> out = SimSetOutputs(SimLibrary, {"One", "Two"});
    WinRtMidiOutPortPtr first = nullptr;
    WinRtMidiOutPortPtr second = nullptr;
    ASSERT_EQ(0, lib.openOut(handle, 0, &first));
    ASSERT_EQ(0, lib.openOut(handle, 1, &second));
    const unsigned char note[] = {0x90, 64, 100};
    const unsigned char clock[] = {0xF8};
    lib.send(first, note, 3);
    lib.send(second, clock, 1);
    lib.send(first, clock, 1);
    lib.freeOut(first);
    lib.send(first, note, 3);  // after the free: must not count
    lib.freeOut(first);        // twice
    SimUnplug(out[1]);
    lib.send(second, note, 3);  // the device is gone
    lib.freeOut(second);
    EXPECT_EQ((SimBytes{0x90, 64, 100, 0xF8}), SimOutputBytes(out[0]));
    EXPECT_EQ(SimBytes{0xF8}, SimOutputBytes(out[1]));
    std::vector<std::string> sends;
    for (const SimRecord& record : SimLog()) {
        if (record.kind == SimRecWinRtSend || record.kind == SimRecWinRtFreeOutPort)
            sends.push_back(SimRecordText(record));
    }
    EXPECT_EQ((std::vector<std::string>{"winrt_midi_out_port_send(0)=0 90 40 64", "winrt_midi_out_port_send(1)=0 F8",
                                        "winrt_midi_out_port_send(0)=0 F8", "winrt_free_midi_out_port(0)=0",
                                        "winrt_midi_out_port_send(0)=6 90 40 64", "winrt_free_midi_out_port(0)=-1",
                                        "winrt_midi_out_port_send(-1)=1 90 40 64", "winrt_free_midi_out_port(-1)=0"}),
              sends);
}

// After a sleep that leaves the ports stale, the ports open before it take
// nothing and pass nothing on; a port opened afterwards works. A late device
// is counted by the watcher from its time on.
TEST_F(SimLibraryTest, StalePortsReceiveNothingAndLateDevicesComeInTime)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimLibrary, {"Pads"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimLibrary, {"Synth"});
    WinRtMidiInPortPtr inPort = nullptr;
    WinRtMidiOutPortPtr outPort = nullptr;
    ASSERT_EQ(0, lib.openIn(handle, 0, RecordingCallback, &inPort));
    ASSERT_EQ(0, lib.openOut(handle, 0, &outPort));
    const unsigned char note[] = {0x90, 64, 100};
    SimStaleOpenPorts();
    ASSERT_TRUE(SimSendMidi(in[0], {0x99, 36, 127}));
    ASSERT_TRUE(SimWaitDelivered());
    lib.send(outPort, note, 3);
    EXPECT_TRUE(TakeReceived().empty());
    EXPECT_EQ(SimBytes{}, SimOutputBytes(out[0]));
    WinRtMidiPortWatcherPtr watcher = lib.watcher(handle, 0);
    EXPECT_EQ(1u, lib.count(watcher)) << "the ports still answer";

    lib.freeIn(inPort);
    lib.freeOut(outPort);
    ASSERT_EQ(0, lib.openIn(handle, 0, RecordingCallback, &inPort));
    ASSERT_EQ(0, lib.openOut(handle, 0, &outPort));
    ASSERT_TRUE(SimSendMidi(in[0], {0x89, 36, 0}));
    ASSERT_TRUE(SimWaitDelivered());
    lib.send(outPort, note, 3);
    std::vector<Received> received = TakeReceived();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ((SimBytes{0x89, 36, 0}), received[0].bytes);
    EXPECT_EQ((SimBytes{0x90, 64, 100}), SimOutputBytes(out[0]));
    lib.freeIn(inPort);
    lib.freeOut(outPort);

    uint64_t listedAt = 0;
    SimDeviceId late = SimPlugLater(SimLibrary, SimIn, "Late Pads", 200, &listedAt, 0);
    uint32_t early = lib.count(watcher);
    if (GetTickCount64() < listedAt) {
        EXPECT_EQ(1u, early);
    }
    while (GetTickCount64() < listedAt)
        Sleep(10);
    EXPECT_EQ(2u, lib.count(watcher));
    EXPECT_STREQ("Late Pads", lib.name(watcher, 0));
    EXPECT_EQ(0, SimIndexOf(late));
    EXPECT_EQ(1, SimIndexOf(in[0]));
}

TEST_F(SimLibraryTest, InitialisationAndWatchersCanFail)
{
    SimSetInputs(SimLibrary, {"A"});
    SimFailCall(SimWinRtInitialize, 3);
    WinRtMidiPtr failed = reinterpret_cast<WinRtMidiPtr>(1);
    EXPECT_EQ(3, lib.initialize(nullptr, &failed));
    EXPECT_EQ(nullptr, failed);
    EXPECT_EQ(nullptr, lib.watcher(failed, WinRtPortTypeIn)) << "no watcher without a handle";
    WinRtMidiInPortPtr port = nullptr;
    EXPECT_NE(0, lib.openIn(failed, 0, RecordingCallback, &port));

    SimFailCall(SimWinRtGetPortWatcherOut, 1);
    EXPECT_NE(nullptr, lib.watcher(handle, WinRtPortTypeIn));
    EXPECT_EQ(nullptr, lib.watcher(handle, WinRtPortTypeOut));
    SimFailCall(SimWinRtWatcherGetPortCount, 1, 1);
    WinRtMidiPortWatcherPtr in = lib.watcher(handle, WinRtPortTypeIn);
    EXPECT_EQ(0u, lib.count(in));
    EXPECT_EQ(1u, lib.count(in));
    SimFailCall(SimWinRtWatcherGetPortName, 1, 1);
    EXPECT_EQ(nullptr, lib.name(in, 0));
    EXPECT_STREQ("A", lib.name(in, 0));
}

}  // namespace
