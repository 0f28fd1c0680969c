// The shared session block: mapping it by name, its locks, lists, failures,
// record log and delivery rings. See sim_session.h. Every process that maps
// the block (a test, Virel.exe, a child helper) runs this same code.
#include "tests/sim/common/sim_session.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

static SimBlock* Block = nullptr;
static wchar_t SessionName[128] = {};
static INIT_ONCE AttachOnce = INIT_ONCE_STATIC_INIT;
static SimHoldingRaw* Holding = nullptr;  // this DLL's slot, taken at attach

static int32_t Load(const volatile int32_t* value)
{
    return __atomic_load_n(value, __ATOMIC_SEQ_CST);
}

static void Store(volatile int32_t* value, int32_t content)
{
    __atomic_store_n(value, content, __ATOMIC_SEQ_CST);
}

static int32_t Add(volatile int32_t* value, int32_t delta)  // returns the old value
{
    return __atomic_fetch_add(value, delta, __ATOMIC_SEQ_CST);
}

static bool CompareExchange(volatile int32_t* value, int32_t expected, int32_t desired)
{
    return __atomic_compare_exchange_n(value, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

void SimDefaultSessionName(wchar_t* buffer, uint32_t capacity)
{
    swprintf(buffer, capacity, L"%ls-%lu", SIM_LAYOUT_NAME, GetCurrentProcessId());
}

static BOOL CALLBACK AttachNow(PINIT_ONCE, PVOID, PVOID*)
{
    DWORD length = GetEnvironmentVariableW(SIM_SESSION_VARIABLE, SessionName, 100);
    if (length == 0 || length >= 100)
        SimDefaultSessionName(SessionName, 100);
    wchar_t mappingName[160];
    swprintf(mappingName, 160, L"Local\\%ls.block", SessionName);
    ULONGLONG size = sizeof(SimBlock);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                        static_cast<DWORD>(size), mappingName);
    if (mapping == nullptr)
        return TRUE;
    // The mapping handle is kept for the life of the process: closing it would
    // let the block vanish with the last view.
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SimBlock));
    if (view == nullptr)
        return TRUE;
    Block = static_cast<SimBlock*>(view);
    CompareExchange(&Block->magic, 0, static_cast<int32_t>(SimMagic));
    SimLock(Block);
    for (SimHoldingRaw& slot : Block->holdings) {
        if (slot.pid == 0 || !SimProcessAlive(static_cast<uint32_t>(slot.pid))) {
            slot = SimHoldingRaw();
            slot.pid = static_cast<int32_t>(GetCurrentProcessId());
            slot.viewAddress = reinterpret_cast<uintptr_t>(view);
            Holding = &slot;
            break;
        }
    }
    SimUnlock(Block);
    return TRUE;
}

void SimSetArena(const void* address, uint64_t size, uint64_t used, int32_t objects)
{
    if (SimAttach() == nullptr || Holding == nullptr)
        return;
    SimLock(Block);
    Holding->arenaAddress = reinterpret_cast<uintptr_t>(address);
    Holding->arenaSize = size;
    Holding->arenaUsed = used;
    Holding->objects = objects;
    SimUnlock(Block);
}

SimBlock* SimAttach()
{
    InitOnceExecuteOnce(&AttachOnce, AttachNow, nullptr, nullptr);
    return Block;
}

const wchar_t* SimAttachedName()
{
    SimAttach();
    return SessionName;
}

bool SimProcessAlive(uint32_t pid)
{
    if (pid == GetCurrentProcessId())
        return true;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;
    bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

// The holders of these locks only copy a few fields, so contention is short.
// A holder that died inside (a killed process) is detected after seconds of
// waiting on the same owner, and its lock is taken over.
static void SpinLock(volatile int32_t* lock, volatile int32_t* owner)
{
    int32_t self = static_cast<int32_t>(GetCurrentProcessId());
    int32_t lastOwner = 0;
    ULONGLONG since = 0;
    for (uint32_t spin = 0;; spin++) {
        if (CompareExchange(lock, 0, 1)) {
            Store(owner, self);
            return;
        }
        if (spin < 64) {
            YieldProcessor();
            continue;
        }
        Sleep(spin < 256 ? 0 : 1);
        int32_t holder = Load(owner);
        ULONGLONG now = GetTickCount64();
        if (holder != lastOwner) {
            lastOwner = holder;
            since = now;
        } else if (now - since > 3000 && holder != self && !SimProcessAlive(static_cast<uint32_t>(holder))) {
            Store(owner, self);  // the lock stays held; it is ours now
            return;
        }
    }
}

void SimLock(SimBlock* block)
{
    SpinLock(&block->lock, &block->lockOwner);
}

void SimUnlock(SimBlock* block)
{
    Store(&block->lock, 0);
}

// Windows 11's MIDI service (Windows MIDI Services, which winmm and the
// WinRT MIDI API go through once it is installed) enumerates ports in the
// background, apart from the device node's arrival: its maintainers call its
// enumeration fully asynchronous, something programs' hot-plug detection can
// miss (JUCE issue 1726), and its winmm layer once went on reporting the device
// count a program started with (microsoft/MIDI issues 597 and 783). So the
// port of a device plugged in can be listed after the DBT_DEVNODES_CHANGED
// that announced it, with no notification of its own. A late device joins
// its list here, at the first look at any list from its time on, as if the
// service had listed it then.
static void ListDueDevices(SimBlock* block)
{
    if (block->lateCount == 0)
        return;
    ULONGLONG now = GetTickCount64();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < block->lateCount && i < SimMaxLateDevices; i++) {
        SimLateDeviceRaw& late = block->late[i];
        SimListRaw* list = &block->lists[late.backend & 1][late.direction & 1];
        if (late.listedTick > now || list->count >= SimMaxDevices) {
            block->late[kept++] = late;
            continue;
        }
        uint32_t at = late.position < 0 || static_cast<uint32_t>(late.position) > list->count
                          ? list->count
                          : static_cast<uint32_t>(late.position);
        memmove(&list->devices[at + 1], &list->devices[at], (list->count - at) * sizeof(SimDeviceRaw));
        list->devices[at] = late.device;
        list->count++;
    }
    block->lateCount = kept;
}

SimListRaw* SimList(SimBlock* block, SimBackend backend, SimDirection direction)
{
    ListDueDevices(block);
    return &block->lists[backend & 1][direction & 1];
}

int32_t SimSleepCount()
{
    SimBlock* block = SimAttach();
    return block != nullptr ? Load(&block->sleeps) : 0;
}

SimDeviceRaw* SimFindDeviceLocked(SimBlock* block, SimDeviceId id, int32_t* index)
{
    if (id == 0)
        return nullptr;
    SimListRaw* list = SimList(block, SimIdBackend(id), SimIdDirection(id));
    uint32_t count = list->count < SimMaxDevices ? list->count : SimMaxDevices;
    for (uint32_t i = 0; i < count; i++) {
        if (list->devices[i].id == id) {
            if (index != nullptr)
                *index = static_cast<int32_t>(i);
            return &list->devices[i];
        }
    }
    return nullptr;
}

int32_t SimDeviceCount(SimBackend backend, SimDirection direction)
{
    SimBlock* block = SimAttach();
    if (block == nullptr)
        return 0;
    SimLock(block);
    uint32_t count = SimList(block, backend, direction)->count;
    SimUnlock(block);
    return static_cast<int32_t>(count < SimMaxDevices ? count : SimMaxDevices);
}

bool SimDeviceAtIndex(SimBackend backend, SimDirection direction, int32_t index, SimDeviceRaw* copy)
{
    SimBlock* block = SimAttach();
    if (block == nullptr || index < 0)
        return false;
    SimLock(block);
    SimListRaw* list = SimList(block, backend, direction);
    bool found = static_cast<uint32_t>(index) < list->count && static_cast<uint32_t>(index) < SimMaxDevices;
    if (found)
        *copy = list->devices[index];
    SimUnlock(block);
    return found;
}

int32_t SimDevicePosition(SimDeviceId id)
{
    SimBlock* block = SimAttach();
    if (block == nullptr)
        return -1;
    int32_t index = -1;
    SimLock(block);
    SimFindDeviceLocked(block, id, &index);
    SimUnlock(block);
    return index;
}

int32_t SimClaimDevice(SimDeviceId id, bool exclusive)
{
    SimBlock* block = SimAttach();
    if (block == nullptr)
        return -1;
    int32_t result = 0;
    SimLock(block);
    SimDeviceRaw* device = SimFindDeviceLocked(block, id, nullptr);
    if (device == nullptr) {
        result = -1;
    } else if (exclusive && device->openCount > 0 && SimProcessAlive(device->openerPid)) {
        result = 1;
    } else {
        // A holder that died without closing leaves a count behind; an
        // exclusive open starts afresh.
        device->openCount = exclusive ? 1 : device->openCount + 1;
        device->openerPid = GetCurrentProcessId();
    }
    SimUnlock(block);
    return result;
}

void SimReleaseDevice(SimDeviceId id)
{
    SimBlock* block = SimAttach();
    if (block == nullptr)
        return;
    SimLock(block);
    SimDeviceRaw* device = SimFindDeviceLocked(block, id, nullptr);
    if (device != nullptr && device->openCount > 0)
        device->openCount--;
    SimUnlock(block);
}

int32_t SimTakeFailure(SimCall call, SimDeviceId device)
{
    SimBlock* block = SimAttach();
    if (block == nullptr || call >= SimCallCount)
        return 0;
    int32_t code = 0;
    SimLock(block);
    SimFailureRaw* failure = &block->failures[call];
    if (failure->code != 0 && failure->times != 0) {
        code = failure->code;
        if (failure->times > 0)
            failure->times--;
    }
    if (code == 0 && device != 0) {
        SimDeviceRaw* raw = SimFindDeviceLocked(block, device, nullptr);
        if (raw != nullptr)
            code = raw->failCode;
    }
    SimUnlock(block);
    return code;
}

bool SimHasQuirk(SimQuirk quirk)
{
    SimBlock* block = SimAttach();
    return block != nullptr && (__atomic_load_n(&block->quirks, __ATOMIC_SEQ_CST) & quirk) != 0;
}

void SimAppend(SimRecordKind kind, SimDeviceId device, int32_t index, SimDeviceId device2, int32_t index2,
               int32_t result, uint32_t arg, const uint8_t* data, uint32_t length)
{
    SimBlock* block = SimAttach();
    if (block == nullptr)
        return;
    int32_t serial = Add(&block->logCount, 1) + 1;
    SimRecordRaw* record = &block->records[static_cast<uint32_t>(serial - 1) % SimLogRecords];
    Store(&record->serial, 0);
    record->kind = kind;
    record->pid = GetCurrentProcessId();
    record->device = device;
    record->index = index;
    record->device2 = device2;
    record->index2 = index2;
    record->result = result;
    record->arg = arg;
    record->dataLength = data != nullptr ? length : 0;
    record->dataOffset = 0;
    if (record->dataLength <= SimInlineBytes) {
        if (record->dataLength > 0)
            memcpy(record->inlineData, data, record->dataLength);
    } else {
        uint32_t stored = length < SimHeapBytes / 2 ? length : SimHeapBytes / 2;
        record->dataLength = stored;
        uint32_t offset = static_cast<uint32_t>(Add(&block->heapHead, static_cast<int32_t>(stored)));
        record->dataOffset = offset;
        for (uint32_t i = 0; i < stored; i++)
            block->heap[(offset + i) % SimHeapBytes] = data[i];
    }
    Store(&record->serial, serial);
}

// ---- delivery rings ----

struct Consumer {
    SimBackend backend;
    int32_t slot;
    uint32_t generation;
    HANDLE dataEvent;
    HANDLE consumedEvent;
    SimDeliverFn deliver;
};

static Consumer Receiver = {SimWinmm, -1, 0, nullptr, nullptr, nullptr};
static INIT_ONCE ConsumerOnce = INIT_ONCE_STATIC_INIT;

static void DataEventName(wchar_t* buffer, int32_t slot, uint32_t generation)
{
    swprintf(buffer, 160, L"Local\\%ls.data%d.%u", SimAttachedName(), slot, generation);
}

static HANDLE OpenConsumedEvent()
{
    wchar_t name[160];
    swprintf(name, 160, L"Local\\%ls.consumed", SimAttachedName());
    return CreateEventW(nullptr, FALSE, FALSE, name);
}

static uint32_t Align16(uint32_t size)
{
    return (size + 15) & ~15u;
}

void SimCountHeaps(uint64_t* busyBytes, uint64_t* busyBlocks)
{
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    uint64_t bytes = 0, blocks = 0;
    for (DWORD i = 0; i < count && i < 64; i++) {
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
                bytes += entry.cbData;
                blocks++;
            }
        }
        HeapUnlock(heaps[i]);
    }
    *busyBytes = bytes;
    *busyBlocks = blocks;
}

// Counts what the heaps of this process hold, when a test asked for it.
static void AnswerCensus()
{
    if (Holding == nullptr || Load(&Holding->censusAsked) == Load(&Holding->censusTaken))
        return;
    int32_t asked = Load(&Holding->censusAsked);
    uint64_t bytes = 0, blocks = 0;
    SimCountHeaps(&bytes, &blocks);
    Holding->heapBusyBytes = bytes;
    Holding->heapBusyBlocks = blocks;
    Store(&Holding->censusTaken, asked);
}

static DWORD WINAPI ConsumerThread(void*)
{
    SimBlock* block = SimAttach();
    SimClientRaw* client = &block->clients[Receiver.slot];
    uint8_t* ring = block->rings[Receiver.slot];
    uint32_t tail = static_cast<uint32_t>(Load(&client->tail));
    for (;;) {
        AnswerCensus();
        uint32_t head = static_cast<uint32_t>(Load(&client->head));
        if (head == tail) {
            Store(&client->sleeping, 1);
            if (static_cast<uint32_t>(Load(&client->head)) == tail)
                WaitForSingleObject(Receiver.dataEvent, 50);
            Store(&client->sleeping, 0);
            continue;
        }
        while (tail != head) {
            SimRingEntry entry;
            memcpy(&entry, ring + tail % SimRingBytes, sizeof entry);
            if (entry.device != 0)
                Receiver.deliver(entry.device, ring + tail % SimRingBytes + sizeof entry, entry.count, entry.sendTick);
            tail += entry.size;
            Store(&client->tail, static_cast<int32_t>(tail));
        }
        SetEvent(Receiver.consumedEvent);
    }
}

static void LockSend(SimBlock* block)
{
    SpinLock(&block->sendLock, &block->sendLockOwner);
}

static void UnlockSend(SimBlock* block)
{
    Store(&block->sendLock, 0);
}

static BOOL CALLBACK StartConsumer(PINIT_ONCE, PVOID, PVOID*)
{
    SimBlock* block = SimAttach();
    if (block == nullptr || Receiver.deliver == nullptr)
        return TRUE;
    // Holding the send lock keeps producers away from a slot being reused.
    LockSend(block);
    SimLock(block);
    int32_t slot = -1;
    for (uint32_t i = 0; i < SimMaxClients && slot < 0; i++) {
        SimClientRaw* client = &block->clients[i];
        if (client->state == 0 || !SimProcessAlive(client->pid))
            slot = static_cast<int32_t>(i);
    }
    if (slot >= 0) {
        SimClientRaw* client = &block->clients[slot];
        client->state = 0;
        client->pid = GetCurrentProcessId();
        client->backend = Receiver.backend;
        client->generation++;
        Store(&client->head, 0);
        Store(&client->tail, 0);
        Store(&client->sleeping, 0);
        Receiver.slot = slot;
        Receiver.generation = client->generation;
        wchar_t name[160];
        DataEventName(name, slot, client->generation);
        Receiver.dataEvent = CreateEventW(nullptr, FALSE, FALSE, name);
        Receiver.consumedEvent = OpenConsumedEvent();
        Store(&client->state, 1);
    }
    SimUnlock(block);
    UnlockSend(block);
    if (slot >= 0)
        CloseHandle(CreateThread(nullptr, 0, ConsumerThread, nullptr, 0, nullptr));
    return TRUE;
}

void SimEnsureConsumer(SimBackend backend, SimDeliverFn deliver)
{
    if (Receiver.deliver == nullptr) {
        Receiver.backend = backend;
        Receiver.deliver = deliver;
    }
    InitOnceExecuteOnce(&ConsumerOnce, StartConsumer, nullptr, nullptr);
}

void SimReleaseConsumer()
{
    if (Block == nullptr || Receiver.slot < 0)
        return;
    SimClientRaw* client = &Block->clients[Receiver.slot];
    if (client->pid == GetCurrentProcessId() && client->generation == Receiver.generation)
        Store(&client->state, 0);
}

void SimPruneClients()
{
    SimBlock* block = SimAttach();
    if (block == nullptr)
        return;
    for (uint32_t i = 0; i < SimMaxClients; i++) {
        SimClientRaw* client = &block->clients[i];
        if (Load(&client->state) == 1 && !SimProcessAlive(client->pid))
            Store(&client->state, 0);
    }
}

// Producer-side handles of the consumers' data events, by slot.
static HANDLE ProducerEvents[SimMaxClients] = {};
static uint32_t ProducerEventGenerations[SimMaxClients] = {};
static HANDLE ProducerConsumedEvent = nullptr;

static void WakeConsumer(SimBlock* block, uint32_t slot)
{
    SimClientRaw* client = &block->clients[slot];
    if (Load(&client->sleeping) == 0)
        return;
    if (ProducerEvents[slot] == nullptr || ProducerEventGenerations[slot] != client->generation) {
        if (ProducerEvents[slot] != nullptr)
            CloseHandle(ProducerEvents[slot]);
        wchar_t name[160];
        DataEventName(name, static_cast<int32_t>(slot), client->generation);
        ProducerEvents[slot] = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
        ProducerEventGenerations[slot] = client->generation;
    }
    if (ProducerEvents[slot] != nullptr)
        SetEvent(ProducerEvents[slot]);
}

static void WaitConsumed(uint32_t milliseconds)
{
    if (ProducerConsumedEvent == nullptr)
        ProducerConsumedEvent = OpenConsumedEvent();
    if (ProducerConsumedEvent != nullptr)
        WaitForSingleObject(ProducerConsumedEvent, milliseconds);
    else
        Sleep(1);
}

// Writes one entry into a client's ring, waiting for room. False when the
// client went away or the time ran out.
static bool WriteEntry(SimBlock* block, uint32_t slot, SimDeviceId device, const uint8_t* bytes, uint32_t count,
                       ULONGLONG deadline)
{
    SimClientRaw* client = &block->clients[slot];
    uint8_t* ring = block->rings[slot];
    uint32_t head = static_cast<uint32_t>(Load(&client->head));
    uint32_t need = Align16(sizeof(SimRingEntry) + count);
    uint32_t position = head % SimRingBytes;
    uint32_t padding = position + need > SimRingBytes ? SimRingBytes - position : 0;
    uint32_t checks = 0;
    while (SimRingBytes - (head - static_cast<uint32_t>(Load(&client->tail))) < padding + need) {
        if (Load(&client->state) != 1)
            return false;
        if (++checks % 64 == 0 && !SimProcessAlive(client->pid)) {
            Store(&client->state, 0);
            return false;
        }
        if (GetTickCount64() > deadline)
            return false;
        WakeConsumer(block, slot);
        WaitConsumed(5);
    }
    if (padding > 0) {
        SimRingEntry pad = {padding, 0, 0, 0};
        memcpy(ring + position, &pad, sizeof pad);
        position = 0;
    }
    SimRingEntry entry = {need, device, count, static_cast<uint32_t>(GetTickCount())};
    memcpy(ring + position, &entry, sizeof entry);
    memcpy(ring + position + sizeof entry, bytes, count);
    Store(&client->head, static_cast<int32_t>(head + padding + need));
    WakeConsumer(block, slot);
    return true;
}

bool SimProduce(SimDeviceId device, const uint8_t* bytes, uint32_t messageLength, uint32_t messageCount,
                uint32_t timeoutMs)
{
    SimBlock* block = SimAttach();
    if (block == nullptr || messageLength == 0 || messageLength > SimRingBytes / 4)
        return false;
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    LockSend(block);
    uint32_t targets[SimMaxClients];
    uint32_t targetCount = 0;
    SimLock(block);
    for (uint32_t i = 0; i < SimMaxClients; i++) {
        SimClientRaw* client = &block->clients[i];
        if (Load(&client->state) == 1 && client->backend == SimIdBackend(device))
            targets[targetCount++] = i;
    }
    SimUnlock(block);
    bool ok = true;
    for (uint32_t m = 0; m < messageCount && ok; m++) {
        for (uint32_t t = 0; t < targetCount; t++) {
            if (Load(&block->clients[targets[t]].state) != 1)
                continue;
            if (!WriteEntry(block, targets[t], device, bytes + static_cast<size_t>(m) * messageLength, messageLength,
                            deadline) &&
                Load(&block->clients[targets[t]].state) == 1)
                ok = false;
        }
    }
    UnlockSend(block);
    return ok;
}

bool SimWaitAllDelivered(uint32_t timeoutMs)
{
    SimBlock* block = SimAttach();
    if (block == nullptr)
        return false;
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (uint32_t round = 0;; round++) {
        bool done = true;
        for (uint32_t i = 0; i < SimMaxClients; i++) {
            SimClientRaw* client = &block->clients[i];
            if (Load(&client->state) != 1 || Load(&client->head) == Load(&client->tail))
                continue;
            if (round % 16 == 15 && !SimProcessAlive(client->pid)) {
                Store(&client->state, 0);
                continue;
            }
            done = false;
        }
        if (done)
            return true;
        if (GetTickCount64() > deadline)
            return false;
        WaitConsumed(10);
    }
}
