// Self-tests of the winmm simulator through the real winmm calls: device
// lists and names, devices that move or vanish under an open handle,
// delivery from the simulator's own thread, thru, floods, failure injection,
// the log and the error texts.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tests/bench/sim_control.h"

namespace {

class SimWinmmTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SimStartSession()); }
    void TearDown() override { SimClearFailures(); }
};

// What a CALLBACK_FUNCTION receives, with the thread it ran on.
struct Event {
    UINT message;
    DWORD_PTR instance;
    DWORD_PTR param1;
    DWORD thread;
};

std::mutex EventsLock;
std::vector<Event> Events;

void CALLBACK RecordingProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    std::lock_guard<std::mutex> guard(EventsLock);
    Events.push_back({message, instance, param1, GetCurrentThreadId()});
}

std::vector<Event> TakeEvents()
{
    std::lock_guard<std::mutex> guard(EventsLock);
    std::vector<Event> taken;
    taken.swap(Events);
    return taken;
}

std::vector<DWORD_PTR> DataOf(const std::vector<Event>& events)
{
    std::vector<DWORD_PTR> data;
    for (const Event& event : events) {
        if (event.message == MIM_DATA)
            data.push_back(event.param1);
    }
    return data;
}

// Input 0 opened with RecordingProc and `instance`, output 0 opened, the two
// joined for thru and the input started.
void OpenJoined(HMIDIIN* input, HMIDIOUT* output, DWORD_PTR instance)
{
    ASSERT_EQ(MMSYSERR_NOERROR,
              midiInOpen(input, 0, reinterpret_cast<DWORD_PTR>(RecordingProc), instance, CALLBACK_FUNCTION));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(output, 0, 0, 0, CALLBACK_NULL));
    ASSERT_EQ(MMSYSERR_NOERROR, midiConnect(reinterpret_cast<HMIDI>(*input), *output, nullptr));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInStart(*input));
}

std::wstring InName(UINT index)
{
    MIDIINCAPSW caps = {};
    if (midiInGetDevCapsW(index, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return L"<failed>";
    return caps.szPname;
}

std::string InNameA(UINT index)
{
    MIDIINCAPSA caps = {};
    if (midiInGetDevCapsA(index, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return "<failed>";
    return caps.szPname;
}

// Each query fills as much of the record as the size it is given, and
// writes nothing past that size: the whole record, as large as the system's
// documentation gives it, to its last field (dwSupport), and one cut short.
template <typename Caps>
static void ExpectCapsWithin(MMRESULT(WINAPI* query)(UINT_PTR, Caps*, UINT), UINT recordSize, const char* what)
{
    SCOPED_TRACE(what);
    for (UINT size : {recordSize, recordSize - 4}) {
        unsigned char bytes[sizeof(Caps) + 64];
        ASSERT_LE(recordSize + 16, sizeof bytes);
        memset(bytes, 0xCC, sizeof bytes);
        ASSERT_EQ(static_cast<MMRESULT>(MMSYSERR_NOERROR), query(0, reinterpret_cast<Caps*>(bytes), size));
        Caps caps;
        memcpy(&caps, bytes, sizeof caps);
        EXPECT_EQ(0xFF, caps.wMid) << "size " << size;
        EXPECT_EQ('S', caps.szPname[0]) << "size " << size;
        for (size_t i = size; i < sizeof bytes; i++)
            EXPECT_EQ(0xCC, bytes[i]) << "byte " << i << " past the size " << size;
        if (size == recordSize) {
            EXPECT_NE(std::string(4, '\xCC'), std::string(reinterpret_cast<char*>(bytes) + size - 4, 4))
                << "the last field is left unwritten";
        }
    }
}

TEST_F(SimWinmmTest, CapabilityRecordsHaveTheSystemSizes)
{
    SimSetInputs(SimWinmm, {"Sim In"});
    SimSetOutputs(SimWinmm, {"Sim Out"});
    ExpectCapsWithin<MIDIINCAPSW>(midiInGetDevCapsW, 76, "midiInGetDevCapsW");
    ExpectCapsWithin<MIDIOUTCAPSW>(midiOutGetDevCapsW, 84, "midiOutGetDevCapsW");
    ExpectCapsWithin<MIDIINCAPSA>(midiInGetDevCapsA, 44, "midiInGetDevCapsA");
    ExpectCapsWithin<MIDIOUTCAPSA>(midiOutGetDevCapsA, 52, "midiOutGetDevCapsA");
}

struct NameCase {
    std::string bytes;
    std::wstring wide;   // what midiInGetDevCapsW gives in code page 932
    std::string narrow;  // what midiInGetDevCapsA gives
};

TEST_F(SimWinmmTest, NamesComeBackAsTheSystemGivesThem)
{
    std::string kana;
    for (int i = 0; i < 20; i++)
        kana += "\x82\xA0";  // HIRAGANA LETTER A in Shift_JIS
    const NameCase cases[] = {
        {"", L"", ""},
        {"MIDI Keyboard", L"MIDI Keyboard", "MIDI Keyboard"},
        {std::string(31, 'a'), std::wstring(31, L'a'), std::string(31, 'a')},
        {std::string(32, 'b'), std::wstring(31, L'b'), std::string(31, 'b')},
        {std::string(300, 'x'), std::wstring(31, L'x'), std::string(31, 'x')},
        {"\x83\x7D\x83\x43\x83\x4E", L"\u30DE\u30A4\u30AF", "\x83\x7D\x83\x43\x83\x4E"},
        // 40 bytes: all 20 characters fit the wide name, 15 whole ones (30
        // bytes) the 8-bit one, which no character is cut inside.
        {kana, std::wstring(20, L'\u3042'), kana.substr(0, 30)},
    };
    std::vector<std::string> names;
    for (const NameCase& c : cases)
        names.push_back(c.bytes);
    SimSetInputs(SimWinmm, names);
    ASSERT_EQ(names.size(), midiInGetNumDevs());
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].wide, InName(static_cast<UINT>(i)));
        EXPECT_EQ(cases[i].narrow, InNameA(static_cast<UINT>(i)));
    }
}

TEST_F(SimWinmmTest, ListsOfAnyLengthAndIndexesPastTheEnd)
{
    EXPECT_EQ(0u, midiInGetNumDevs());
    EXPECT_EQ(0u, midiOutGetNumDevs());
    MIDIINCAPSW caps;
    EXPECT_EQ(MMSYSERR_BADDEVICEID, midiInGetDevCapsW(0, &caps, sizeof caps));
    std::vector<std::string> many;
    for (int i = 0; i < 200; i++)
        many.push_back("Port " + std::to_string(i));
    SimSetOutputs(SimWinmm, many);
    EXPECT_EQ(200u, midiOutGetNumDevs());
    MIDIOUTCAPSW outCaps = {};
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutGetDevCapsW(199, &outCaps, sizeof outCaps));
    EXPECT_STREQ(L"Port 199", outCaps.szPname);
    EXPECT_EQ(MMSYSERR_BADDEVICEID, midiOutGetDevCapsW(200, &outCaps, sizeof outCaps));
    EXPECT_EQ(0u, midiInGetNumDevs()) << "inputs and outputs are separate lists";
    SimSetInputs(SimLibrary, {"library only"});
    EXPECT_EQ(0u, midiInGetNumDevs()) << "the library's lists are not winmm's";
}

TEST_F(SimWinmmTest, AHandleFollowsItsDeviceAndNoticesWhenItIsGone)
{
    std::vector<SimDeviceId> ids = SimSetInputs(SimWinmm, {"A", "B"});
    HMIDIIN handle = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&handle, 1, 0, 0, CALLBACK_NULL));
    UINT id = 99;
    ASSERT_EQ(MMSYSERR_NOERROR, midiInGetID(handle, &id));
    EXPECT_EQ(1u, id);

    SimPlug(SimWinmm, SimIn, "New", 0);
    ASSERT_EQ(MMSYSERR_NOERROR, midiInGetID(handle, &id));
    EXPECT_EQ(2u, id);
    EXPECT_EQ(L"B", InName(2));

    SimUnplug(ids[0]);
    ASSERT_EQ(MMSYSERR_NOERROR, midiInGetID(handle, &id));
    EXPECT_EQ(1u, id);
    EXPECT_EQ(1, SimIndexOf(ids[1]));

    SimRename(ids[1], "B renamed");
    EXPECT_EQ(L"B renamed", InName(1));
    MIDIINCAPSW caps = {};
    ASSERT_EQ(MMSYSERR_NOERROR, midiInGetDevCapsW(reinterpret_cast<UINT_PTR>(handle), &caps, sizeof caps));
    EXPECT_STREQ(L"B renamed", caps.szPname) << "a handle stands for its device";

    SimUnplug(ids[1]);
    EXPECT_EQ(MMSYSERR_NODRIVER, midiInGetID(handle, &id));
    EXPECT_EQ(MMSYSERR_BADDEVICEID, midiInGetDevCapsW(1, &caps, sizeof caps));
    EXPECT_EQ(MMSYSERR_NODRIVER, midiInStart(handle));
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(handle));
    EXPECT_EQ(MMSYSERR_INVALHANDLE, midiInClose(handle));
    EXPECT_EQ(-1, SimIndexOf(ids[1]));
}

TEST_F(SimWinmmTest, InputArrivesOnTheSimulatorsThreadOnlyWhileStarted)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keys"});
    TakeEvents();
    HMIDIIN handle = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR,
              midiInOpen(&handle, 0, reinterpret_cast<DWORD_PTR>(RecordingProc), 77, CALLBACK_FUNCTION));
    ASSERT_TRUE(SimSendMidi(in[0], {0x90, 60, 1}));  // not started yet: lost
    ASSERT_TRUE(SimWaitDelivered());
    ASSERT_EQ(MMSYSERR_NOERROR, midiInStart(handle));
    ASSERT_TRUE(SimSendMidi(in[0], {0x90, 60, 100}));
    ASSERT_TRUE(SimSendMidi(in[0], {0xC3, 5}));
    ASSERT_TRUE(SimSendMidi(in[0], {0xF8}));
    ASSERT_TRUE(SimWaitDelivered());
    ASSERT_EQ(MMSYSERR_NOERROR, midiInReset(handle));
    ASSERT_TRUE(SimSendMidi(in[0], {0x80, 60, 0}));  // reset: lost
    ASSERT_TRUE(SimWaitDelivered());
    ASSERT_EQ(MMSYSERR_NOERROR, midiInClose(handle));

    std::vector<Event> events = TakeEvents();
    ASSERT_EQ(5u, events.size());
    EXPECT_EQ(static_cast<UINT>(MIM_OPEN), events[0].message);
    EXPECT_EQ(GetCurrentThreadId(), events[0].thread);
    EXPECT_EQ((std::vector<DWORD_PTR>{0x643C90, 0x05C3, 0xF8}), DataOf(events));
    for (int i = 1; i <= 3; i++) {
        EXPECT_NE(GetCurrentThreadId(), events[i].thread) << "delivered on the simulator's thread";
        EXPECT_EQ(77u, events[i].instance);
    }
    EXPECT_EQ(static_cast<UINT>(MIM_CLOSE), events[4].message);
    EXPECT_EQ((std::vector<SimBytes>{{0x90, 60, 100}, {0xC3, 5}, {0xF8}}), SimDeliveredMessages(in[0]));
}

TEST_F(SimWinmmTest, ConnectedInputForwardsToTheOutput)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"In"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Out 0", "Out 1"});
    HMIDIIN input = nullptr;
    HMIDIOUT output = nullptr;
    HMIDIOUT other = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&input, 0, 0, 0, CALLBACK_NULL));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&output, 1, 0, 0, CALLBACK_NULL));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&other, 0, 0, 0, CALLBACK_NULL));
    ASSERT_EQ(MMSYSERR_NOERROR, midiConnect(reinterpret_cast<HMIDI>(input), output, nullptr));
    EXPECT_EQ(static_cast<MMRESULT>(MIDIERR_NOTREADY), midiConnect(reinterpret_cast<HMIDI>(input), other, nullptr));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInStart(input));
    ASSERT_TRUE(SimSendMidi(in[0], {0xB0, 64, 127}));
    ASSERT_TRUE(SimWaitDelivered());
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(output, 0x00407F91));  // 3 bytes
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(output, 0x0000FFC2));  // program change: 2 bytes
    ASSERT_EQ(MMSYSERR_NOERROR, midiDisconnect(reinterpret_cast<HMIDI>(input), output, nullptr));
    EXPECT_EQ(MMSYSERR_INVALPARAM, midiDisconnect(reinterpret_cast<HMIDI>(input), output, nullptr));
    ASSERT_TRUE(SimSendMidi(in[0], {0xB0, 64, 0}));
    ASSERT_TRUE(SimWaitDelivered());
    EXPECT_EQ((SimBytes{0xB0, 64, 127, 0x91, 0x7F, 0x40, 0xC2, 0xFF}), SimOutputBytes(out[1]));
    EXPECT_EQ(SimBytes{}, SimOutputBytes(out[0]));

    ASSERT_EQ(MMSYSERR_NOERROR, midiConnect(reinterpret_cast<HMIDI>(input), other, nullptr));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInReset(input));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInClose(input));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutClose(other));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutReset(output));
    ASSERT_EQ(MMSYSERR_NOERROR, midiOutClose(output));
    EXPECT_EQ((std::vector<std::string>{"midiInOpen(0)=0", "midiOutOpen(1)=0", "midiOutOpen(0)=0", "midiConnect(0,1)=0",
                                        "midiConnect(0,0)=67", "midiInStart(0)=0", "midiDisconnect(0,1)=0",
                                        "midiDisconnect(0,1)=11", "midiConnect(0,0)=0", "midiInReset(0)=0",
                                        "midiInClose(0)=0+connected", "midiOutClose(0)=0", "midiOutReset(1)=0",
                                        "midiOutClose(1)=0"}),
              SimPortCallTexts());
}

// A device plugged in but listed later joins its list at its time, where it
// was asked to, under the id it was given, and no earlier.
TEST_F(SimWinmmTest, ALateDeviceIsListedAtItsTimeAndNotBefore)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"A", "B"});
    uint64_t soonAt = 0;
    uint64_t laterAt = 0;
    uint64_t before = GetTickCount64();
    SimDeviceId soon = SimPlugLater(SimWinmm, SimIn, "Soon", 300, &soonAt, 1);
    SimDeviceId later = SimPlugLater(SimWinmm, SimIn, "Later", 60000, &laterAt);
    ASSERT_NE(0u, soon);
    ASSERT_NE(0u, later);
    EXPECT_GE(soonAt, before + 300);
    EXPECT_LE(soonAt, GetTickCount64() + 300);
    EXPECT_GE(laterAt, soonAt + 59000);
    // Asked before its time, by a call that ended before its time, the list is as it was.
    for (;;) {
        UINT count = midiInGetNumDevs();
        if (GetTickCount64() >= soonAt)
            break;
        EXPECT_EQ(2u, count);
        Sleep(20);
    }
    ULONGLONG deadline = GetTickCount64() + 30000;
    while (midiInGetNumDevs() < 3 && GetTickCount64() < deadline)
        Sleep(5);
    ASSERT_EQ(3u, midiInGetNumDevs());
    EXPECT_EQ(L"A", InName(0));
    EXPECT_EQ(L"Soon", InName(1));
    EXPECT_EQ(L"B", InName(2));
    EXPECT_EQ(1, SimIndexOf(soon));
    EXPECT_EQ(2, SimIndexOf(in[1]));
    EXPECT_EQ(-1, SimIndexOf(later));
    EXPECT_EQ(0u, midiOutGetNumDevs()) << "another list";
    // A new session forgets a device not listed yet.
    ASSERT_TRUE(SimStartSession());
    EXPECT_EQ(0u, midiInGetNumDevs());
    EXPECT_EQ(-1, SimIndexOf(later));
}

// After a sleep that leaves the ports stale, the handles open before it
// answer as before and pass nothing on; a handle opened afterwards works.
TEST_F(SimWinmmTest, StalePortsAnswerAndReceiveNothing)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"In"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Out"});
    TakeEvents();
    HMIDIIN input = nullptr;
    HMIDIOUT output = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenJoined(&input, &output, 1));
    ASSERT_TRUE(SimSendMidi(in[0], {0x90, 60, 100}));
    ASSERT_TRUE(SimWaitDelivered());

    SimStaleOpenPorts();
    ASSERT_TRUE(SimSendMidi(in[0], {0x80, 60, 0}));
    ASSERT_TRUE(SimWaitDelivered());
    UINT id = 99;
    EXPECT_EQ(MMSYSERR_NOERROR, midiInGetID(input, &id));
    EXPECT_EQ(0u, id);
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutGetID(output, &id));
    MIDIINCAPSW caps = {};
    EXPECT_EQ(MMSYSERR_NOERROR, midiInGetDevCapsW(0, &caps, sizeof caps));
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(output, 0x00407F91));
    EXPECT_EQ((std::vector<DWORD_PTR>{0x643C90}), DataOf(TakeEvents())) << "the stale input received";
    EXPECT_EQ((SimBytes{0x90, 60, 100}), SimOutputBytes(out[0])) << "the stale output received";

    // Reopened, both work again.
    EXPECT_EQ(MMSYSERR_NOERROR, midiDisconnect(reinterpret_cast<HMIDI>(input), output, nullptr));
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(input));
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutClose(output));
    ASSERT_NO_FATAL_FAILURE(OpenJoined(&input, &output, 2));
    ASSERT_TRUE(SimSendMidi(in[0], {0x80, 60, 0}));
    ASSERT_TRUE(SimWaitDelivered());
    EXPECT_EQ(MMSYSERR_NOERROR, midiOutShortMsg(output, 0x0000FFC2));
    EXPECT_EQ((std::vector<DWORD_PTR>{0x3C80}), DataOf(TakeEvents()));
    EXPECT_EQ((SimBytes{0x90, 60, 100, 0x80, 60, 0, 0xC2, 0xFF}), SimOutputBytes(out[0]));
    midiDisconnect(reinterpret_cast<HMIDI>(input), output, nullptr);
    midiInClose(input);
    midiOutClose(output);
}

TEST_F(SimWinmmTest, FloodWithThruArrivesWholeAndInOrder)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"In"});
    std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Out"});
    TakeEvents();
    HMIDIIN input = nullptr;
    HMIDIOUT output = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenJoined(&input, &output, 0));
    const size_t count = 100000;
    SimBytes messages;
    for (size_t i = 0; i < count; i++) {
        messages.push_back(static_cast<uint8_t>(0xB0 | (i % 16)));
        messages.push_back(static_cast<uint8_t>(i % 128));
        messages.push_back(static_cast<uint8_t>((i / 128) % 128));
    }
    ASSERT_TRUE(SimSendMidiBurst(in[0], messages.data(), 3, count));
    ASSERT_TRUE(SimWaitDelivered());
    midiInReset(input);
    midiDisconnect(reinterpret_cast<HMIDI>(input), output, nullptr);
    midiInClose(input);
    midiOutClose(output);

    std::vector<DWORD_PTR> data = DataOf(TakeEvents());
    ASSERT_EQ(count, data.size());
    for (size_t i = 0; i < count; i++) {
        DWORD_PTR expected = messages[3 * i] | messages[3 * i + 1] << 8 | messages[3 * i + 2] << 16;
        ASSERT_EQ(expected, data[i]) << "message " << i;
    }
    EXPECT_FALSE(SimLogOverflowed());
    EXPECT_EQ(messages, SimOutputBytes(out[0]));
}

TEST_F(SimWinmmTest, SecondOpenOfADeviceIsRefused)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"In"});
    HMIDIIN first = nullptr;
    HMIDIIN second = reinterpret_cast<HMIDIIN>(1);
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&first, 0, 0, 0, CALLBACK_NULL));
    EXPECT_EQ(1, SimOpenCount(in[0]));
    EXPECT_EQ(MMSYSERR_ALLOCATED, midiInOpen(&second, 0, 0, 0, CALLBACK_NULL));
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(MMSYSERR_BADDEVICEID, midiInOpen(&second, 1, 0, 0, CALLBACK_NULL));
    EXPECT_EQ(MMSYSERR_INVALFLAG, midiInOpen(&second, 0, 0, 0, 0x70000));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInClose(first));
    EXPECT_EQ(0, SimOpenCount(in[0]));
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&second, 0, 0, 0, CALLBACK_NULL));
    midiInClose(second);
}

// Makes every call fail in turn and checks that it reports the injected code.
TEST_F(SimWinmmTest, EveryCallCanBeMadeToFail)
{
    SimSetInputs(SimWinmm, {"In", "In 2"});
    SimSetOutputs(SimWinmm, {"Out", "Out 2"});
    const int32_t code = 7;
    struct Case {
        SimCall call;
        MMRESULT (*act)(HMIDIIN in, HMIDIOUT out);
    };
    const Case cases[] = {
        {SimMidiInGetNumDevs, [](HMIDIIN, HMIDIOUT) { return static_cast<MMRESULT>(midiInGetNumDevs() == 0 ? 7 : 0); }},
        {SimMidiOutGetNumDevs,
         [](HMIDIIN, HMIDIOUT) { return static_cast<MMRESULT>(midiOutGetNumDevs() == 0 ? 7 : 0); }},
        {SimMidiInGetDevCapsW,
         [](HMIDIIN, HMIDIOUT) {
             MIDIINCAPSW c;
             return midiInGetDevCapsW(0, &c, sizeof c);
         }},
        {SimMidiInGetDevCapsA,
         [](HMIDIIN, HMIDIOUT) {
             MIDIINCAPSA c;
             return midiInGetDevCapsA(0, &c, sizeof c);
         }},
        {SimMidiOutGetDevCapsW,
         [](HMIDIIN, HMIDIOUT) {
             MIDIOUTCAPSW c;
             return midiOutGetDevCapsW(0, &c, sizeof c);
         }},
        {SimMidiOutGetDevCapsA,
         [](HMIDIIN, HMIDIOUT) {
             MIDIOUTCAPSA c;
             return midiOutGetDevCapsA(0, &c, sizeof c);
         }},
        {SimMidiInOpen,
         [](HMIDIIN, HMIDIOUT) {
             HMIDIIN h;
             MMRESULT r = midiInOpen(&h, 1, 0, 0, CALLBACK_NULL);
             return r == 0 ? midiInClose(h) : r;
         }},
        {SimMidiOutOpen,
         [](HMIDIIN, HMIDIOUT) {
             HMIDIOUT h;
             MMRESULT r = midiOutOpen(&h, 1, 0, 0, CALLBACK_NULL);
             return r == 0 ? midiOutClose(h) : r;
         }},
        {SimMidiInStart, [](HMIDIIN in, HMIDIOUT) { return midiInStart(in); }},
        {SimMidiInStop, [](HMIDIIN in, HMIDIOUT) { return midiInStop(in); }},
        {SimMidiInReset, [](HMIDIIN in, HMIDIOUT) { return midiInReset(in); }},
        {SimMidiInClose, [](HMIDIIN in, HMIDIOUT) { return midiInClose(in); }},
        {SimMidiInGetID,
         [](HMIDIIN in, HMIDIOUT) {
             UINT id;
             return midiInGetID(in, &id);
         }},
        {SimMidiOutReset, [](HMIDIIN, HMIDIOUT out) { return midiOutReset(out); }},
        {SimMidiOutClose, [](HMIDIIN, HMIDIOUT out) { return midiOutClose(out); }},
        {SimMidiOutGetID,
         [](HMIDIIN, HMIDIOUT out) {
             UINT id;
             return midiOutGetID(out, &id);
         }},
        {SimMidiOutShortMsg, [](HMIDIIN, HMIDIOUT out) { return midiOutShortMsg(out, 0x90); }},
        {SimMidiConnect,
         [](HMIDIIN in, HMIDIOUT out) { return midiConnect(reinterpret_cast<HMIDI>(in), out, nullptr); }},
        {SimMidiDisconnect,
         [](HMIDIIN in, HMIDIOUT out) { return midiDisconnect(reinterpret_cast<HMIDI>(in), out, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SimCallName(c.call));
        HMIDIIN in = nullptr;
        HMIDIOUT out = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&in, 0, 0, 0, CALLBACK_NULL));
        ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL));
        if (c.call == SimMidiDisconnect) {
            ASSERT_EQ(MMSYSERR_NOERROR, midiConnect(reinterpret_cast<HMIDI>(in), out, nullptr));
        }
        SimFailCall(c.call, code, 1);
        EXPECT_EQ(static_cast<MMRESULT>(code), c.act(in, out));
        EXPECT_EQ(MMSYSERR_NOERROR, c.act(in, out)) << "a failure limited to one call is used up";
        midiInClose(in);
        midiOutClose(out);
    }
    SimFailCall(SimMidiInOpen, 4);
    HMIDIIN handle = nullptr;
    EXPECT_EQ(4u, midiInOpen(&handle, 0, 0, 0, CALLBACK_NULL));
    EXPECT_EQ(4u, midiInOpen(&handle, 0, 0, 0, CALLBACK_NULL)) << "an unlimited failure stays";
    SimFailCall(SimMidiInOpen, 0);
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&handle, 0, 0, 0, CALLBACK_NULL));
    midiInClose(handle);
}

TEST_F(SimWinmmTest, DeviceFailuresAndOpenErrorsStickToTheirDevice)
{
    std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Good", "Bad", "Refuses"});
    SimFailDevice(in[1], 6);
    SimSetOpenError(in[2], 2);
    MIDIINCAPSW caps;
    EXPECT_EQ(MMSYSERR_NOERROR, midiInGetDevCapsW(0, &caps, sizeof caps));
    EXPECT_EQ(6u, midiInGetDevCapsW(1, &caps, sizeof caps));
    EXPECT_EQ(MMSYSERR_NOERROR, midiInGetDevCapsW(2, &caps, sizeof caps));
    HMIDIIN handle = nullptr;
    EXPECT_EQ(6u, midiInOpen(&handle, 1, 0, 0, CALLBACK_NULL));
    EXPECT_EQ(2u, midiInOpen(&handle, 2, 0, 0, CALLBACK_NULL));
    SimPlug(SimWinmm, SimIn, "Ahead", 0);
    EXPECT_EQ(6u, midiInGetDevCapsW(2, &caps, sizeof caps)) << "the failure moved with the device";
    ASSERT_EQ(MMSYSERR_NOERROR, midiInOpen(&handle, 1, 0, 0, CALLBACK_NULL));
    SimFailDevice(in[0], 5);
    EXPECT_EQ(5u, midiInStart(handle));
    EXPECT_EQ(5u, midiInClose(handle)) << "a failed close leaves the handle open";
    SimFailDevice(in[0], 0);
    EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(handle));
    std::vector<SimRecord> opens;
    for (const SimRecord& record : SimLog()) {
        if (record.kind == SimRecMidiInOpen)
            opens.push_back(record);
    }
    ASSERT_EQ(3u, opens.size());
    EXPECT_EQ(in[1], opens[0].device);
    EXPECT_EQ(6, opens[0].result);
    EXPECT_EQ(2, opens[1].index);
    EXPECT_EQ(2, opens[1].result);
    EXPECT_EQ(static_cast<uint32_t>(CALLBACK_NULL), opens[2].arg);
}

}  // namespace

// Shared with the English run in a child process (sim_process_test.cpp).
bool HasJapanese(const wchar_t* text)
{
    for (; *text != 0; text++) {
        if (*text >= 0x3040 && *text <= 0x9FFF)
            return true;
    }
    return false;
}

void ExpectErrorTextsInLanguage(bool japanese)
{
    const MMRESULT codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 64, 65, 66, 67, 68, 69, 70};
    for (MMRESULT code : codes) {
        SCOPED_TRACE(code);
        wchar_t in[128];
        wchar_t out[128];
        ASSERT_EQ(MMSYSERR_NOERROR, midiInGetErrorTextW(code, in, 128));
        ASSERT_EQ(MMSYSERR_NOERROR, midiOutGetErrorTextW(code, out, 128));
        EXPECT_STREQ(in, out);
        EXPECT_GT(wcslen(in), 5u);
        EXPECT_EQ(japanese, HasJapanese(in)) << "text in the UI language";
        char narrow[256];
        ASSERT_EQ(MMSYSERR_NOERROR, midiInGetErrorTextA(code, narrow, sizeof narrow));
        wchar_t widened[256];
        MultiByteToWideChar(CP_ACP, 0, narrow, -1, widened, 256);
        EXPECT_STREQ(in, widened);
    }
}

namespace {

TEST(SimErrorText, JapaneseUnderAJapaneseUiLanguage)
{
    ASSERT_EQ(0x411, GetThreadUILanguage()) << "the tests run in the Japanese locale";
    ExpectErrorTextsInLanguage(true);
    wchar_t text[128];
    ASSERT_EQ(MMSYSERR_NOERROR, midiInGetErrorTextW(2, text, 128));
    EXPECT_STREQ(L"指定されたデバイス識別子は範囲外です。", text);
}

TEST(SimErrorText, CutsToTheBufferAndLeavesUnknownCodesEmpty)
{
    wchar_t full[128];
    ASSERT_EQ(MMSYSERR_NOERROR, midiInGetErrorTextW(4, full, 128));
    wchar_t small[6];
    wmemset(small, L'#', 6);
    ASSERT_EQ(MMSYSERR_NOERROR, midiInGetErrorTextW(4, small, 5));
    EXPECT_EQ(std::wstring(full, 4), std::wstring(small));
    EXPECT_EQ(L'#', small[5]) << "nothing written past the size given";
    wchar_t unknown[8] = L"xxxxxxx";
    EXPECT_EQ(MMSYSERR_BADERRNUM, midiInGetErrorTextW(12345, unknown, 8));
    EXPECT_STREQ(L"", unknown);
    EXPECT_EQ(MMSYSERR_BADERRNUM, midiInGetErrorTextW(50, unknown, 8));
    EXPECT_EQ(MMSYSERR_INVALPARAM, midiInGetErrorTextW(1, nullptr, 8));
    char narrow[6];
    memset(narrow, '#', sizeof narrow);
    ASSERT_EQ(MMSYSERR_NOERROR, midiInGetErrorTextA(4, narrow, 5));
    EXPECT_LT(strlen(narrow), 5u);
    EXPECT_EQ('#', narrow[5]);
}

}  // namespace
