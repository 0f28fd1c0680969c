// Access to the shared session block, compiled into each simulator DLL and
// into the test bench: attaching by the session name, the cross-process spin
// locks, device lists, injected failures, the record log, and the delivery
// rings (the producer side used by tests, the consumer thread run by a DLL).
#pragma once

#include <cstdint>

#include "tests/sim/common/sim_shared.h"

// The session block of this process, mapped on first use; null when the
// mapping cannot be made (the simulators then show no devices).
SimBlock* SimAttach();
// The session's name, as taken from SIM_SESSION_VARIABLE or the default.
const wchar_t* SimAttachedName();
// The name a process uses when the variable is not set.
void SimDefaultSessionName(wchar_t* buffer, uint32_t capacity);

// Tells the session where this DLL keeps the objects it never frees and how
// much of that arena they use (see SimHoldingRaw).
void SimSetArena(const void* address, uint64_t size, uint64_t used, int32_t objects);

void SimLock(SimBlock* block);
void SimUnlock(SimBlock* block);
bool SimProcessAlive(uint32_t pid);

// Device lists. The *Locked forms expect SimLock to be held. SimList also
// lists the late devices whose time has come.
SimListRaw* SimList(SimBlock* block, SimBackend backend, SimDirection direction);
SimDeviceRaw* SimFindDeviceLocked(SimBlock* block, SimDeviceId id, int32_t* index);
int32_t SimDeviceCount(SimBackend backend, SimDirection direction);
// Copies the device at `index`; false when there is none.
bool SimDeviceAtIndex(SimBackend backend, SimDirection direction, int32_t index, SimDeviceRaw* copy);
// Current position of a device, -1 when it is gone.
int32_t SimDevicePosition(SimDeviceId id);
// Counts one more open of a device: 0 when done, -1 when the device is gone,
// 1 when `exclusive` and a live process holds it open already.
int32_t SimClaimDevice(SimDeviceId id, bool exclusive);
// Counts one open less; a device that is gone is left alone.
void SimReleaseDevice(SimDeviceId id);

// The code an injected failure gives this call, 0 for none. A failure set
// for the call comes first (counting down a limited one), then a failure set
// for the device.
int32_t SimTakeFailure(SimCall call, SimDeviceId device);

// The busy blocks of all the heaps of this process: their bytes and count.
void SimCountHeaps(uint64_t* busyBytes, uint64_t* busyBlocks);

// Whether the session asks for this misbehaviour.
bool SimHasQuirk(SimQuirk quirk);
// The sleeps so far: a port opened when this was another number is stale.
int32_t SimSleepCount();

// Appends one record to the log; `data` may be null when `length` is 0.
void SimAppend(SimRecordKind kind, SimDeviceId device, int32_t index, SimDeviceId device2, int32_t index2,
               int32_t result, uint32_t arg, const uint8_t* data, uint32_t length);

// Consumer side, in a simulator DLL: registers this process as a receiver of
// the back end's input and starts the thread that calls `deliver` for every
// message queued for it. Safe to call often; only the first call acts.
typedef void (*SimDeliverFn)(SimDeviceId device, const uint8_t* bytes, uint32_t count, uint32_t sendTick);
void SimEnsureConsumer(SimBackend backend, SimDeliverFn deliver);
// Frees the receiver slot at process detach.
void SimReleaseConsumer();

// Producer side, in a test: queues `messageCount` messages of `messageLength`
// bytes each for every process receiving input of the device's back end.
// Waits for ring space as long as needed, up to `timeoutMs` in all.
bool SimProduce(SimDeviceId device, const uint8_t* bytes, uint32_t messageLength, uint32_t messageCount,
                uint32_t timeoutMs);
// Waits until every receiver has delivered everything queued for it.
bool SimWaitAllDelivered(uint32_t timeoutMs);
// Drops receivers whose process has ended.
void SimPruneClients();
