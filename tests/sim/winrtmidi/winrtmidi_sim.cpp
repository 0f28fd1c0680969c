// The simulated WinRTMidi.dll: the ten C exports the program looks up, over
// the session's library device lists. Port names are the full 8-bit names
// (no 31-character limit); input reaches the registered callback from a
// thread of this DLL, any length; ports stay valid objects after they are
// freed so that a late call on one is caught and logged instead of crashing.
// Those never-freed objects live in an arena of their own, which the session
// knows of (SimSetArena), so that a memory check of the process tells what
// they take from what the program takes.
#include <windows.h>

#include <cstring>
#include <new>

#include "midi/winrt_midi_api.h"
#include "tests/sim/common/sim_session.h"

const uint32_t LiveMagic = 0x4C495645;   // "LIVE"
const uint32_t FreedMagic = 0x44454144;  // "DEAD"

struct Library {
    uint32_t magic;
};

struct Watcher {
    uint32_t magic;
    SimDirection direction;
    // Names handed out; each answer gets its own slot so that a name stays
    // readable for a while after the call.
    char names[8][SimNameCapacity];
    uint32_t nextName;
};

struct Port {
    uint32_t magic;
    SimDirection direction;
    SimDeviceId device;
    WinRtMidiInCallbackFn callback;
    ULONGLONG openTick;
    Port* next;
    int32_t sleepsAtOpen;  // SimSleepCount then: another count now makes it stale
};

static Watcher Watchers[2] = {{LiveMagic, SimIn, {}, 0}, {LiveMagic, SimOut, {}, 0}};
static Port* Ports = nullptr;  // every port ever opened; never released
static uint8_t* Arena = nullptr;
static size_t ArenaUsed = 0;
static int32_t ArenaObjects = 0;
const size_t ArenaBytes = 64u << 20;
const size_t ArenaGuard = 64u << 10;
static CRITICAL_SECTION StateLock;
static CRITICAL_SECTION DeliveryLock;  // held while an in port's callback runs

// Results of this library. The program tells 4, 6 and 7 apart.
const WinRtMidiResult ResultOk = 0;
const WinRtMidiResult ResultFailed = 1;
const WinRtMidiResult ResultBadIndex = 4;
const WinRtMidiResult ResultBadParameter = 6;

// Memory for an object that is never freed; its pages become resident only
// as they are used. Past the arena's end the process heap serves, uncounted.
static void* Keep(size_t size)
{
    EnterCriticalSection(&StateLock);
    if (Arena == nullptr) {
        // Reserved pages on either side keep the arena a mapping of its own
        // on the Linux side, which /proc/<pid>/smaps then shows apart.
        uint8_t* reserved =
            static_cast<uint8_t*>(VirtualAlloc(nullptr, ArenaBytes + 2 * ArenaGuard, MEM_RESERVE, PAGE_NOACCESS));
        if (reserved != nullptr)
            Arena = static_cast<uint8_t*>(VirtualAlloc(reserved + ArenaGuard, ArenaBytes, MEM_COMMIT, PAGE_READWRITE));
    }
    size = (size + 15) & ~static_cast<size_t>(15);
    void* memory = nullptr;
    if (Arena != nullptr && ArenaUsed + size <= ArenaBytes) {
        memory = Arena + ArenaUsed;
        ArenaUsed += size;
        ArenaObjects++;
        SimSetArena(Arena, ArenaBytes, ArenaUsed, ArenaObjects);
    }
    LeaveCriticalSection(&StateLock);
    return memory != nullptr ? memory : HeapAlloc(GetProcessHeap(), 0, size);
}

static bool LiveLibrary(WinRtMidiPtr handle)
{
    return handle != nullptr && static_cast<Library*>(handle)->magic == LiveMagic;
}

static Watcher* LiveWatcher(WinRtMidiPortWatcherPtr handle)
{
    for (Watcher& watcher : Watchers) {
        if (handle == &watcher)
            return &watcher;
    }
    return nullptr;
}

static bool KnownPort(void* handle)
{
    for (Port* port = Ports; port != nullptr; port = port->next) {
        if (port == handle)
            return true;
    }
    return false;
}

static void DeliverInput(SimDeviceId device, const uint8_t* bytes, uint32_t count, uint32_t sendTick);

extern "C" WinRtMidiResult __cdecl winrt_initialize_midi(void* watcherCallback, WinRtMidiPtr* handle)
{
    int32_t code = SimTakeFailure(SimWinRtInitialize, 0);
    if (code == 0 && handle == nullptr)
        code = ResultBadParameter;
    if (handle != nullptr)
        *handle = code == 0 ? new (Keep(sizeof(Library))) Library{LiveMagic} : nullptr;
    SimAppend(SimRecWinRtInitialize, 0, -1, 0, -1, code, watcherCallback != nullptr ? 1 : 0, nullptr, 0);
    return code;
}

extern "C" void __cdecl winrt_free_midi(WinRtMidiPtr handle)
{
    bool live = LiveLibrary(handle);
    if (live)
        static_cast<Library*>(handle)->magic = FreedMagic;
    SimAppend(SimRecWinRtFree, 0, -1, 0, -1, live ? 0 : -1, 0, nullptr, 0);
}

extern "C" WinRtMidiPortWatcherPtr __cdecl winrt_get_portwatcher(WinRtMidiPtr handle, int32_t type)
{
    Watcher* watcher = nullptr;
    if (type == WinRtPortTypeIn || type == WinRtPortTypeOut) {
        SimCall call = type == WinRtPortTypeIn ? SimWinRtGetPortWatcherIn : SimWinRtGetPortWatcherOut;
        if (SimTakeFailure(call, 0) == 0 && LiveLibrary(handle))
            watcher = &Watchers[type];
    }
    SimAppend(SimRecWinRtGetPortWatcher, 0, -1, 0, -1, watcher != nullptr ? 1 : 0, static_cast<uint32_t>(type), nullptr,
              0);
    return watcher;
}

extern "C" uint32_t __cdecl winrt_watcher_get_port_count(WinRtMidiPortWatcherPtr handle)
{
    Watcher* watcher = LiveWatcher(handle);
    if (watcher == nullptr || SimTakeFailure(SimWinRtWatcherGetPortCount, 0) != 0)
        return 0;
    if (SimHasQuirk(SimQuirkHugeDeviceCounts))
        return SimHugeDeviceCount;
    return static_cast<uint32_t>(SimDeviceCount(SimLibrary, watcher->direction));
}

// A position at or beyond the count, or an injected failure, answers null.
extern "C" const char* __cdecl winrt_watcher_get_port_name(WinRtMidiPortWatcherPtr handle, uint32_t index)
{
    Watcher* watcher = LiveWatcher(handle);
    SimDeviceRaw device = {};
    bool found = watcher != nullptr && index < SimMaxDevices &&
                 SimDeviceAtIndex(SimLibrary, watcher->direction, static_cast<int32_t>(index), &device);
    const char* name = nullptr;
    if (found && SimTakeFailure(SimWinRtWatcherGetPortName, device.id) == 0) {
        EnterCriticalSection(&StateLock);
        char* slot = watcher->names[watcher->nextName++ % 8];
        size_t length = strnlen(device.name, device.nameLength);
        memcpy(slot, device.name, length);
        slot[length] = 0;
        name = slot;
        LeaveCriticalSection(&StateLock);
    }
    SimAppend(SimRecWinRtGetPortName, found ? device.id : 0, static_cast<int32_t>(index), 0, -1,
              name != nullptr ? 0 : -1, watcher != nullptr ? watcher->direction : 0xFFFFFFFF, nullptr, 0);
    return name;
}

static WinRtMidiResult OpenPort(SimDirection direction, WinRtMidiPtr handle, uint32_t index,
                                WinRtMidiInCallbackFn callback, void** result)
{
    SimDeviceRaw device = {};
    bool found = index < SimMaxDevices && SimDeviceAtIndex(SimLibrary, direction, static_cast<int32_t>(index), &device);
    int32_t code = SimTakeFailure(direction == SimIn ? SimWinRtOpenInPort : SimWinRtOpenOutPort, found ? device.id : 0);
    if (code == 0 && !LiveLibrary(handle))
        code = ResultFailed;
    if (code == 0 && (result == nullptr || (direction == SimIn && callback == nullptr)))
        code = ResultBadParameter;
    if (code == 0 && !found)
        code = ResultBadIndex;
    if (code == 0 && device.openError != 0)
        code = device.openError;
    if (code == 0 && SimClaimDevice(device.id, false) != 0)
        code = ResultBadIndex;
    Port* port = nullptr;
    if (code == 0) {
        port = new (Keep(sizeof(Port)))
            Port{LiveMagic, direction, device.id, callback, GetTickCount64(), nullptr, SimSleepCount()};
        EnterCriticalSection(&StateLock);
        port->next = Ports;
        Ports = port;
        LeaveCriticalSection(&StateLock);
    }
    if (result != nullptr && code == 0)
        *result = port;
    if (result != nullptr && code != 0 && SimHasQuirk(SimQuirkFailedOpenWritesJunk))
        *result = reinterpret_cast<void*>(SimJunkHandle);
    SimAppend(direction == SimIn ? SimRecWinRtOpenInPort : SimRecWinRtOpenOutPort, found ? device.id : 0,
              static_cast<int32_t>(index), 0, -1, code, 0, nullptr, 0);
    if (code == 0 && direction == SimIn)
        SimEnsureConsumer(SimLibrary, DeliverInput);
    return code;
}

extern "C" WinRtMidiResult __cdecl winrt_open_midi_in_port(WinRtMidiPtr handle, uint32_t index,
                                                           WinRtMidiInCallbackFn callback, WinRtMidiInPortPtr* port)
{
    return OpenPort(SimIn, handle, index, callback, port);
}

extern "C" WinRtMidiResult __cdecl winrt_open_midi_out_port(WinRtMidiPtr handle, uint32_t index,
                                                            WinRtMidiOutPortPtr* port)
{
    return OpenPort(SimOut, handle, index, nullptr, port);
}

static void FreePort(SimDirection direction, void* handle)
{
    // Freeing an in port waits for a callback in progress: none comes after
    // it returns. Freeing an out port does not wait, so that a callback still
    // sending to it shows up in the log as a send on a freed port.
    if (direction == SimIn)
        EnterCriticalSection(&DeliveryLock);
    EnterCriticalSection(&StateLock);
    Port* port = KnownPort(handle) ? static_cast<Port*>(handle) : nullptr;
    bool live = port != nullptr && port->magic == LiveMagic && port->direction == direction;
    if (live)
        port->magic = FreedMagic;
    SimDeviceId device = port != nullptr ? port->device : 0;
    LeaveCriticalSection(&StateLock);
    if (direction == SimIn)
        LeaveCriticalSection(&DeliveryLock);
    if (live)
        SimReleaseDevice(device);
    SimAppend(direction == SimIn ? SimRecWinRtFreeInPort : SimRecWinRtFreeOutPort, device,
              device != 0 ? SimDevicePosition(device) : -1, 0, -1, live ? 0 : -1, 0, nullptr, 0);
}

extern "C" void __cdecl winrt_free_midi_in_port(WinRtMidiInPortPtr port)
{
    FreePort(SimIn, port);
}

extern "C" void __cdecl winrt_free_midi_out_port(WinRtMidiOutPortPtr port)
{
    FreePort(SimOut, port);
}

// A send on a freed or unknown port, or to a device that is gone, is logged
// with a nonzero result and reaches no device; with SimQuirkSlowLibrarySends
// also one whose port is freed while it is under way. One on a port opened
// before the machine's last sleep reaches no device either (SimStaleResult).
extern "C" void __cdecl winrt_midi_out_port_send(WinRtMidiOutPortPtr handle, const unsigned char* message,
                                                 uint32_t count)
{
    EnterCriticalSection(&StateLock);
    Port* port = KnownPort(handle) ? static_cast<Port*>(handle) : nullptr;
    bool live = port != nullptr && port->magic == LiveMagic && port->direction == SimOut;
    SimDeviceId device = port != nullptr ? port->device : 0;
    bool stale = port != nullptr && port->sleepsAtOpen != SimSleepCount();
    LeaveCriticalSection(&StateLock);
    if (live && SimHasQuirk(SimQuirkSlowLibrarySends)) {
        // The port must stay open for the whole send, not only at its start.
        Sleep(1);
        EnterCriticalSection(&StateLock);
        live = port->magic == LiveMagic;
        LeaveCriticalSection(&StateLock);
    }
    int32_t code = SimTakeFailure(SimWinRtOutPortSend, device);
    int32_t index = device != 0 ? SimDevicePosition(device) : -1;
    if (code == 0 && (!live || message == nullptr))
        code = ResultBadParameter;
    if (code == 0 && index < 0)
        code = ResultFailed;
    if (code == 0 && stale)
        code = SimStaleResult;
    SimAppend(SimRecWinRtSend, device, index, 0, -1, code, 0, message, message != nullptr ? count : 0);
}

static void DeliverInput(SimDeviceId device, const uint8_t* bytes, uint32_t count, uint32_t)
{
    int32_t index = SimDevicePosition(device);
    if (index < 0)
        return;
    EnterCriticalSection(&DeliveryLock);
    const int MaxTargets = 64;
    Port* targets[MaxTargets];
    int targetCount = 0;
    EnterCriticalSection(&StateLock);
    for (Port* port = Ports; port != nullptr && targetCount < MaxTargets; port = port->next) {
        // A port opened before the machine's last sleep receives nothing.
        if (port->magic == LiveMagic && port->direction == SimIn && port->device == device &&
            port->sleepsAtOpen == SimSleepCount())
            targets[targetCount++] = port;
    }
    LeaveCriticalSection(&StateLock);
    for (int i = 0; i < targetCount; i++) {
        if (targets[i]->magic != LiveMagic)
            continue;  // freed by an earlier callback of this round
        SimAppend(SimRecWinRtInData, device, index, 0, -1, 0, count, bytes, count);
        double seconds = static_cast<double>(GetTickCount64() - targets[i]->openTick) / 1000.0;
        targets[i]->callback(targets[i], seconds, bytes, count);
    }
    LeaveCriticalSection(&DeliveryLock);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        InitializeCriticalSection(&StateLock);
        InitializeCriticalSection(&DeliveryLock);
    } else if (reason == DLL_PROCESS_DETACH) {
        SimReleaseConsumer();
    }
    return TRUE;
}
