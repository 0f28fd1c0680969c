// Control of the MIDI device simulators from a test: the test-only winmm.dll
// (loaded instead of the system's through WINEDLLOVERRIDES=winmm=n,b) and
// WinRTMidi.dll. A test describes the devices, makes calls fail, plays MIDI
// input and reads back what the program did with the ports.
//
// How it fits together. The simulators and this bench share one named
// memory block, the session. Its name is taken from the environment variable
// VIREL_SIM_SESSION, which SimStartSession sets for this process when it is
// missing (to one derived from the process id), so every process the test
// starts afterwards, Virel.exe included, joins the same session while tests
// running in parallel never meet. The same calls therefore serve in-process
// tests (the test links the core and calls OpenMidiInput itself) and tests
// that run the real Virel.exe from a folder made by SimPrepareRunFolder.
//
// Typical use with GoogleTest:
//
//     class PortsTest : public ::testing::Test {
//     protected:
//         void SetUp() override { ASSERT_TRUE(SimStartSession()); }
//     };
//
//     TEST_F(PortsTest, ThruReachesTheOutput) {
//         std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Keyboard"});
//         std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Synth"});
//         ASSERT_EQ(1, OpenMidiInput(0));
//         ASSERT_EQ(1, OpenMidiOutput(0, 0));
//         ASSERT_TRUE(SimSendMidi(in[0], {0x90, 60, 100}));
//         ASSERT_TRUE(SimWaitDelivered());
//         EXPECT_EQ((SimBytes{0x90, 60, 100}), SimOutputBytes(out[0]));
//     }
//
// Devices are addressed by SimDeviceId, a stable identity that follows the
// device when others are plugged in ahead of it and that no other device ever
// gets, even after a reset. The id tells its back end and direction, so calls
// taking one need nothing else. Indexes are positions in the current list.
//
// All functions may be called from any thread of the test process. Waits are
// bounded: a function that gives up returns false, never hangs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/sim/common/sim_shared.h"

typedef std::vector<uint8_t> SimBytes;

// ---- session ----

// Joins this process's session (creating it when needed) and resets it: no
// devices on either back end, no injected failures, an empty log. Waits for
// input still being delivered first. Call it at the start of every test.
// Fails when the session cannot be mapped or when the winmm loaded in this
// process is not the simulator (WINEDLLOVERRIDES not set).
bool SimStartSession();

// The session name (the value of VIREL_SIM_SESSION for children).
std::wstring SimSessionName();

// ---- device lists ----
// Names are 8-bit strings taken as they are: any bytes except 0, empty, or
// up to 1023 bytes long. The winmm simulator reports them as the system
// would: midiIn/OutGetDevCapsA give the first 31 bytes, the W forms the name
// read in the ANSI code page (932 here), cut to 31 UTF-16 units. The library
// simulator gives the whole name.

// Replaces a whole list with new devices; returns their ids in list order.
std::vector<SimDeviceId> SimSetInputs(SimBackend backend, const std::vector<std::string>& names);
std::vector<SimDeviceId> SimSetOutputs(SimBackend backend, const std::vector<std::string>& names);

// Plugs in a device at `position` (-1 or past the end: at the end); the
// devices from that position on move up by one. Returns 0 when the list is full.
SimDeviceId SimPlug(SimBackend backend, SimDirection direction, const std::string& name, int32_t position = -1);

// Plugs in a device whose port the back end lists only `delayMs` from now,
// at `position` then (-1 or past the end: at the end), with no notification
// when it appears: Windows 11's MIDI service lists ports in the background,
// after the DBT_DEVNODES_CHANGED that announced the device (see
// tests/sim/common/sim_session.cpp). The test sends that notification itself.
// *listedTick (GetTickCount64, the same in every process) is when the device
// is listed. The returned id is the device's once it is listed; 0 when the
// simulator holds too many such devices. SimStartSession drops those not yet
// listed.
SimDeviceId SimPlugLater(SimBackend backend, SimDirection direction, const std::string& name, uint32_t delayMs,
                         uint64_t* listedTick = nullptr, int32_t position = -1);

// A sleep of the machine that leaves the ports stale, as some drivers do:
// every port open now, on either back end and in every process, stays open
// and answers every call as before (identifiers, capabilities, sends that
// report success), but receives nothing more: no input reaches its callback,
// bytes sent to it or forwarded by thru reach no device (sends are logged
// with the result SimStaleResult). Ports opened afterwards work. There is no
// device change.
void SimStaleOpenPorts();

// Removes a device; those behind it move down by one. Handles still open on
// it stay valid handles: midiInGetID then fails with MMSYSERR_NODRIVER, sends
// fail, no more input arrives, and closing succeeds.
bool SimUnplug(SimDeviceId device);

bool SimRename(SimDeviceId device, const std::string& name);

// The device's current position, -1 once it is gone.
int32_t SimIndexOf(SimDeviceId device);
// The device at a position, 0 when there is none.
SimDeviceId SimDeviceAt(SimBackend backend, SimDirection direction, int32_t index);
int32_t SimCount(SimBackend backend, SimDirection direction);
// Handles (winmm) or ports (library) open on the device now, in all
// processes; a process that ended without closing leaves its count behind.
int32_t SimOpenCount(SimDeviceId device);

// ---- failures ----
// An injected failure makes a call return `code` instead of doing its work.
// For a count query (midiInGetNumDevs, winrt_watcher_get_port_count) it means
// an answer of 0; for winrt_get_portwatcher and winrt_watcher_get_port_name a
// null answer; for winrt_initialize_midi a null handle and the code; for
// winrt_midi_out_port_send bytes that go nowhere (logged with the code).

// Fails every call of one kind, on any device, `times` times (-1: until
// cleared). A code of 0 clears it.
void SimFailCall(SimCall call, int32_t code, int32_t times = -1);
// Every open of the device (midiInOpen, midiOutOpen, winrt_open_*) fails with
// `code`; 0 clears it.
void SimSetOpenError(SimDeviceId device, int32_t code);
// Every call concerning the device fails with `code`: capability queries,
// open, start, stop, reset, close, midiIn/OutGetID, sends, midiConnect and
// midiDisconnect of its input, the library's name query and open; 0 clears it.
void SimFailDevice(SimDeviceId device, int32_t code);
void SimClearFailures();
// Sets the session's misbehaviours (SimQuirk bits of sim_shared.h), 0 none.
// SimStartSession clears them.
void SimSetQuirks(uint32_t quirks);

// The name of a call, for messages: "midiInOpen", "winrt_open_midi_in_port".
const char* SimCallName(SimCall call);

// ---- input ----
// Input is delivered by a thread of the simulator in every process that has
// opened a port of that back end, as soon as it is queued: on winmm as
// MIM_DATA to each handle of the device that is open and started (and, when
// the input is connected by midiConnect, forwarded to the output first), on
// the library to the callback of each in port of the device. Input for a
// device nobody listens to is lost, as on real hardware.

// Queues one message. winmm takes 1 to 3 bytes, packed as MIM_DATA packs
// them; the library takes any length. False for a device that is gone, a bad
// length or when the queue could not take it in time.
bool SimSendMidi(SimDeviceId input, const uint8_t* bytes, size_t count);
bool SimSendMidi(SimDeviceId input, std::initializer_list<uint8_t> bytes);
// Queues `messageCount` messages of `messageLength` bytes each, read one
// after the other from `bytes`, as fast as the receivers take them.
bool SimSendMidiBurst(SimDeviceId input, const uint8_t* bytes, size_t messageLength, size_t messageCount);

// Waits until every queued message has been handed over and its callback has
// returned, in every process.
bool SimWaitDelivered(uint32_t timeoutMs = 60000);

// ---- the record log ----

struct SimRecord {
    SimRecordKind kind;
    uint32_t pid;         // process that made the call
    SimDeviceId device;   // the device concerned, 0 none
    int32_t index;        // its position then (or the index passed to an open), -1 none
    SimDeviceId device2;  // midiConnect, midiDisconnect, thru: the output
    int32_t index2;
    int32_t result;  // the call's result (see SimRecordKind for the others)
    uint32_t arg;    // kind-specific, see SimRecordKind in sim_shared.h
    SimBytes data;   // bytes sent or delivered
};

// Everything logged since SimStartSession, in order, from all processes.
std::vector<SimRecord> SimLog();
// True when the log ran over its capacity since SimStartSession.
bool SimLogOverflowed();
// The records of the calls that open, start, stop, reset, close, connect,
// disconnect or free ports, initialise or free the library, or ask for
// identifiers or watchers, leaving out data and name queries. `pid` 0: all processes.
std::vector<SimRecord> SimPortCalls(uint32_t pid = 0);
// One line per record, for comparisons and messages: "midiInOpen(1)=0",
// "midiInStart(1)=0", "midiConnect(1,0)=0", "midiInClose(1)=0+connected",
// "winrt_get_portwatcher(in)=watcher", "winrt_open_midi_in_port(2)=4",
// "thru(0,1) 90 3C 64". The numbers are device positions at the time.
std::string SimRecordText(const SimRecord& record);
std::vector<std::string> SimPortCallTexts(uint32_t pid = 0);
// The whole log as text, one record a line, for failure messages.
std::string SimLogText();
// Number of records of one kind.
size_t SimCountRecords(SimRecordKind kind);
// Waits until the log holds at least `count` successful (result 0) records
// of one kind: e.g. until a Virel.exe just started has started its input.
bool SimWaitForRecords(SimRecordKind kind, size_t count = 1, uint32_t timeoutMs = 60000);

// Every byte that reached the output device, in order: midiOutShortMsg and
// midiOutLongMsg, thru of a connected winmm input, winrt_midi_out_port_send
// (failed sends left out).
SimBytes SimOutputBytes(SimDeviceId output);
// The messages delivered to callbacks for the input device, in order.
std::vector<SimBytes> SimDeliveredMessages(SimDeviceId input);

// Records appended to the log since the session block exists, by every
// process: the difference of two readings is what was logged between them.
uint32_t SimRecordsLogged();

// ---- the simulators' own memory in a process ----

// What the simulator DLLs loaded in a process keep there: each DLL's view of
// the session block (whose pages fill as that process logs records) and the
// arena of the objects it never frees (the library's ports and handles).
// A memory check subtracts these from the process's growth.
struct SimHolding {
    uint64_t viewAddress = 0;
    uint64_t viewBytes = 0;
    uint64_t arenaAddress = 0;  // 0 none
    uint64_t arenaSize = 0;
    uint64_t arenaUsed = 0;
    int32_t objects = 0;  // in the arena
};
std::vector<SimHolding> SimHoldingsOf(uint32_t pid);

// The busy blocks of all the heaps of process `pid` (Windows pid), counted in
// that process by the delivery thread of a simulator DLL (one that has
// opened an input there). Every allocation of the program's and of Wine's
// DLLs on a heap is among them; the simulators' arenas are not. False when
// no answer came in time.
struct SimHeapCensus {
    uint64_t busyBytes = 0;
    uint64_t busyBlocks = 0;
};
bool SimTakeHeapCensus(uint32_t pid, SimHeapCensus* census, uint32_t timeoutMs = 10000);
// The same count of the test's own process, taken on the calling thread.
SimHeapCensus SimTakeOwnHeapCensus();

// ---- library binding for in-process tests ----

// Loads WinRTMidi.dll from the test's own folder and fills the program's ten
// library pointers (midi/winrt_midi.h) with its exports, then initialises it
// as the program does. A test exe has no Windows 10 manifest, so the
// program's own LoadWinRtMidi would not load it. Returns false when the
// library cannot be loaded.
bool SimBindWinRtMidi();
// Frees the library handle, when there is one, and sets all ten pointers to
// null, so that winmm serves everything again.
void SimUnbindWinRtMidi();

// ---- running Virel.exe ----

// Makes a fresh, empty folder under the Wine temp folder with Virel.exe (from
// the VIREL_EXE environment variable, a Unix path) and the simulator
// winmm.dll, plus WinRTMidi.dll when `withLibrary`. Returns the folder's
// Windows path without a trailing backslash, or an empty string on failure.
std::wstring SimPrepareRunFolder(bool withLibrary);
// The same with a WinRTMidi.dll that lacks one export: `missingExport` is
// winrt_free_midi_in_port, winrt_free_midi_out_port or winrt_get_portwatcher.
std::wstring SimPrepareRunFolder(bool withLibrary, const wchar_t* missingExport);
// Removes such a folder with everything in it.
bool SimRemoveRunFolder(const std::wstring& folder);
