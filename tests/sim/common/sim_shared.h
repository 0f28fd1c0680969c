// The shared-memory layout of a simulator session: the device lists, the
// injected failures, the per-process delivery rings and the record log. The
// winmm and WinRTMidi simulators and the test bench (tests/bench/sim_control)
// all map the same block, from 32-bit and 64-bit processes alike, so every
// field has a fixed size and nothing holds a pointer. A block full of zeros is
// a valid empty session: whoever maps it first needs to initialise nothing.
#pragma once

#include <cstdint>

// Raised whenever the layout changes, so that old and new builds never meet.
#define SIM_LAYOUT_NAME L"VirelSim5"
// The environment variable naming the session; children inherit it. Without
// it a process uses SIM_LAYOUT_NAME "-" its own process id.
#define SIM_SESSION_VARIABLE L"VIREL_SIM_SESSION"

const uint32_t SimMagic = 0x4D495356;  // "VSIM"
// Per list: a few more than the program takes (MaxDeviceCount, 256), so that
// tests at that bound have devices beyond it.
const uint32_t SimMaxDevices = 260;
const uint32_t SimNameCapacity = 1024;  // bytes, terminator included
const uint32_t SimMaxClients = 16;      // processes x back ends receiving input
const uint32_t SimRingBytes = 1u << 19;
const uint32_t SimLogRecords = 1u << 19;
const uint32_t SimHeapBytes = 1u << 23;
const uint32_t SimInlineBytes = 20;
const uint32_t SimMaxCalls = 64;
const uint32_t SimMaxHoldings = 64;     // simulator DLLs x processes
const uint32_t SimMaxLateDevices = 16;  // announced, not yet listed

enum SimBackend : uint32_t { SimWinmm = 0, SimLibrary = 1 };
enum SimDirection : uint32_t { SimIn = 0, SimOut = 1 };

// A device's stable identity. It never changes while the device is plugged
// in, whatever happens to its position, and is never given out twice in a
// process's lifetime. The low bits tell back end and direction; 0 is none.
typedef uint32_t SimDeviceId;

inline SimBackend SimIdBackend(SimDeviceId id)
{
    return static_cast<SimBackend>((id >> 1) & 1);
}
inline SimDirection SimIdDirection(SimDeviceId id)
{
    return static_cast<SimDirection>(id & 1);
}
inline SimDeviceId SimMakeId(uint32_t serial, SimBackend backend, SimDirection direction)
{
    return serial << 2 | backend << 1 | direction;
}

// Every call whose failure a test can inject (SimFailCall).
enum SimCall : uint32_t {
    SimMidiInGetNumDevs,
    SimMidiInGetDevCapsW,
    SimMidiInGetDevCapsA,
    SimMidiInOpen,
    SimMidiInStart,
    SimMidiInStop,
    SimMidiInReset,
    SimMidiInClose,
    SimMidiInGetID,
    SimMidiOutGetNumDevs,
    SimMidiOutGetDevCapsW,
    SimMidiOutGetDevCapsA,
    SimMidiOutOpen,
    SimMidiOutReset,
    SimMidiOutClose,
    SimMidiOutGetID,
    SimMidiOutShortMsg,
    SimMidiOutLongMsg,
    SimMidiConnect,
    SimMidiDisconnect,
    SimWinRtInitialize,
    SimWinRtGetPortWatcherIn,
    SimWinRtGetPortWatcherOut,
    SimWinRtWatcherGetPortCount,
    SimWinRtWatcherGetPortName,
    SimWinRtOpenInPort,
    SimWinRtOpenOutPort,
    SimWinRtOutPortSend,
    SimCallCount
};
static_assert(SimCallCount <= SimMaxCalls);

// What a record of the log stands for. Fields of SimRecordRaw: `device` and
// `index` are the device concerned and its position at that moment (-1 when
// gone or unknown); `device2`/`index2` the output of a connection or thru;
// `result` the call's result; `arg` as noted.
enum SimRecordKind : uint32_t {
    SimRecNone = 0,
    SimRecMidiInOpen,  // index as passed, arg = callback type (fdwOpen & CALLBACK_TYPEMASK)
    SimRecMidiInStart,
    SimRecMidiInStop,
    SimRecMidiInReset,
    SimRecMidiInClose,  // arg = 1 when the input was still connected to an output
    SimRecMidiInGetID,  // index = the identifier answered
    SimRecMidiInData,   // a message handed to the input's callback, arg = packed message
    SimRecMidiOutOpen,  // index as passed
    SimRecMidiOutReset,
    SimRecMidiOutClose,  // arg = 1 when an input was still connected to it
    SimRecMidiOutGetID,
    SimRecMidiOutShortMsg,  // bytes sent, arg = packed message
    SimRecMidiOutLongMsg,   // bytes sent
    SimRecMidiConnect,      // device = input, device2 = output
    SimRecMidiDisconnect,
    SimRecThru,             // bytes a midiConnect connection forwarded: device = input, device2 = output
    SimRecWinRtInitialize,  // arg = 1 when a watcher callback was passed
    SimRecWinRtFree,
    SimRecWinRtGetPortWatcher,  // arg = type, result = 1 when a watcher was given, 0 for null
    SimRecWinRtGetPortName,     // index as asked, arg = type, result 0 named, -1 null answer
    SimRecWinRtOpenInPort,      // index as passed
    SimRecWinRtFreeInPort,      // result -1 for a port that was not open
    SimRecWinRtOpenOutPort,
    SimRecWinRtFreeOutPort,
    SimRecWinRtSend,    // bytes sent; result 0 sent, else dropped
    SimRecWinRtInData,  // bytes handed to the in port's callback
    SimRecKindCount
};

// Ways in which the simulated drivers and library misbehave, as some real
// ones do, for the whole session (SimSetQuirks).
enum SimQuirk : uint32_t {
    // midiIn/OutGetDevCapsW and A fill all 32 units of szPname from a name of
    // 32 characters or more, leaving no terminator, and dwSupport nonzero.
    SimQuirkFullCapsNames = 1u << 0,
    // A failed midiInOpen, midiOutOpen, winrt_open_midi_in_port or
    // winrt_open_midi_out_port writes a value that is no handle or port.
    SimQuirkFailedOpenWritesJunk = 1u << 1,
    // Every count query (midiInGetNumDevs, midiOutGetNumDevs,
    // winrt_watcher_get_port_count) reports SimHugeDeviceCount devices;
    // positions beyond the real list answer as a missing device does.
    SimQuirkHugeDeviceCounts = 1u << 2,
    // winrt_midi_out_port_send takes a millisecond between taking its port
    // and handing the bytes over, as a library that passes them to the system
    // does: a port freed meanwhile, by a free that did not wait for the in
    // port's callback, makes it a send on a freed port.
    SimQuirkSlowLibrarySends = 1u << 3,
};
// The count such a query reports.
const uint32_t SimHugeDeviceCount = 2000000000u;
// The result logged for a send on a port gone stale in a sleep (SimStaleOpenPorts):
// the caller was told the bytes went, and they reached no device.
const int32_t SimStaleResult = -2;
// The value such a failed open writes.
const uintptr_t SimJunkHandle = 0x5A5A5A50;

struct SimDeviceRaw {
    uint32_t id;
    int32_t openError;   // returned by every open of the device, 0 none
    int32_t failCode;    // returned by every call about the device, 0 none
    uint32_t openCount;  // handles or ports open on it, all processes
    uint32_t openerPid;  // process holding the last winmm open
    uint32_t nameLength;
    char name[SimNameCapacity];
};

struct SimListRaw {
    uint32_t count;
    uint32_t reserved;
    SimDeviceRaw devices[SimMaxDevices];
};

// A device plugged in whose port the back end lists only from `listedTick`
// (GetTickCount64, the same in every process of the machine) on, at
// `position` (-1: at the end), with no notification when it appears.
struct SimLateDeviceRaw {
    uint32_t backend;
    uint32_t direction;
    int32_t position;
    uint32_t reserved;
    uint64_t listedTick;
    SimDeviceRaw device;
};

struct SimFailureRaw {
    int32_t code;   // 0 none
    int32_t times;  // failures left, -1 until cleared
};

// One receiver of input: the delivery thread of one simulator DLL in one
// process. The ring is a single-producer, single-consumer byte queue; head and
// tail count bytes and wrap at 2^32.
struct SimClientRaw {
    volatile int32_t state;  // 0 free, 1 live
    uint32_t pid;
    uint32_t backend;
    uint32_t generation;        // raised at each registration, names its event
    volatile int32_t head;      // written by the producer
    volatile int32_t tail;      // written by the consumer once a message is delivered
    volatile int32_t sleeping;  // the consumer waits for the data event
    uint32_t reserved;
};

// Header of one entry in a client ring, followed by `count` bytes; entries
// are padded to 16 bytes. device 0 marks padding up to the ring's end.
struct SimRingEntry {
    uint32_t size;
    uint32_t device;
    uint32_t count;
    uint32_t sendTick;
};

struct SimRecordRaw {
    volatile int32_t serial;  // position + 1 once the record is complete
    uint32_t kind;
    uint32_t pid;
    uint32_t device;
    int32_t index;
    uint32_t device2;
    int32_t index2;
    int32_t result;
    uint32_t arg;
    uint32_t dataLength;
    uint32_t dataOffset;  // into the heap when dataLength > SimInlineBytes
    uint8_t inlineData[SimInlineBytes];
};
static_assert(sizeof(SimRecordRaw) == 64);

// Where a simulator DLL's own memory lies in one process, so that a memory
// check of that process (its /proc entries) tells it from the program's: the
// DLL's view of this block, whose pages fill as records are logged, and the
// arena of the objects it never frees (the library's ports and handles stay
// readable after they are freed, so that a late call is caught). Each DLL
// maps the block once, so one slot stands for one DLL in one process.
struct SimHoldingRaw {
    volatile int32_t pid;      // 0 free
    volatile int32_t objects;  // objects in the arena
    uint64_t viewAddress;
    uint64_t arenaAddress;  // 0 none
    uint64_t arenaSize;
    uint64_t arenaUsed;
    // A count of the busy blocks of all the process's heaps, taken by the
    // DLL's delivery thread when a test asks for one: censusTaken follows
    // censusAsked once the figures are in.
    volatile int32_t censusAsked;
    volatile int32_t censusTaken;
    uint64_t heapBusyBytes;
    uint64_t heapBusyBlocks;
};
static_assert(sizeof(SimHoldingRaw) == 64);

struct SimBlock {
    volatile int32_t magic;
    volatile int32_t lock;       // spin lock for lists, failures and clients
    volatile int32_t lockOwner;  // pid holding it
    volatile int32_t sendLock;   // serialises producers
    volatile int32_t sendLockOwner;
    volatile int32_t nextSerial;  // device identities
    volatile int32_t logCount;    // records appended since the block exists
    volatile int32_t logBase;     // first record of the current test
    volatile int32_t heapHead;
    volatile int32_t quirks;  // SimQuirk bits
    // Sleeps the machine has been through (SimStaleOpenPorts): a port opened
    // before the last one is stale, it answers and receives nothing.
    volatile int32_t sleeps;
    uint32_t lateCount;  // entries of `late` in use
    uint32_t reserved[4];
    SimListRaw lists[2][2];  // [backend][direction]
    SimLateDeviceRaw late[SimMaxLateDevices];
    SimFailureRaw failures[SimMaxCalls];
    SimClientRaw clients[SimMaxClients];
    SimHoldingRaw holdings[SimMaxHoldings];
    SimRecordRaw records[SimLogRecords];
    uint8_t heap[SimHeapBytes];
    uint8_t rings[SimMaxClients][SimRingBytes];
};
