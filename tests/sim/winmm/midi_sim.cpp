// The MIDI half of the simulated winmm.dll: device counts and capabilities
// from the session's lists, open/start/stop/reset/close with handles of this
// process, identifiers that follow a device as it moves, midiConnect thru,
// and input delivered from a thread of its own, as a driver would. Every call
// that changes a port, and every byte sent to an output, goes to the log.
#define _WINMM_
#include <windows.h>
#include <mmsystem.h>

#include <cstring>

#include "tests/sim/common/sim_session.h"
#include "tests/sim/winmm/midi_sim.h"

struct MidiHandle {
    uint32_t value;  // the handle as the program sees it; 0 = free slot
    bool output;
    SimDeviceId device;
    DWORD callbackType;  // CALLBACK_* of the open
    DWORD_PTR callback;
    DWORD_PTR instance;
    bool started;
    DWORD startTick;
    uint32_t connectedOut;  // input: the output a midiConnect joined it to
    int32_t sleepsAtOpen;   // SimSleepCount at the open: another count now makes it stale
};

// Inputs and outputs share these slots; when all are taken, an open fails with MMSYSERR_NOMEM.
const int MaxHandles = 256;
static MidiHandle Handles[MaxHandles];
// Raised by 4 before each use, so the first handle is 0x2004. Device lists hold at most 256
// entries, which keeps these values apart from positions where ResolveDevice accepts either.
static uint32_t NextHandleValue = 0x2000;
// StateLock guards the handle table. DeliveryLock is held while a callback
// runs, so that stop, reset and close can promise no callback after they return.
static CRITICAL_SECTION StateLock;
static CRITICAL_SECTION DeliveryLock;

// Must run before any other function here enters a lock; DllMain calls it at process attach.
void MidiSimInitialize()
{
    InitializeCriticalSection(&StateLock);
    InitializeCriticalSection(&DeliveryLock);
}

// The caller must hold StateLock for as long as it uses the returned slot. The direction has to
// match too, so an input handle given to an output call counts as invalid.
static MidiHandle* FindHandle(uintptr_t value, bool output)
{
    // Free slots hold value 0 and would otherwise match a null handle.
    if (value == 0)
        return nullptr;
    for (MidiHandle& handle : Handles) {
        if (handle.value == value && handle.output == output)
            return &handle;
    }
    return nullptr;
}

// Number of bytes a short message puts on the wire, by its status byte.
static uint32_t ShortMessageLength(DWORD message)
{
    uint32_t status = message & 0xFF;
    if (status < 0x80)
        return 2;  // running status: the data bytes of the previous status
    // Note and controller messages (0x80 to 0xBF) and pitch bend (0xE0 to 0xEF) carry two data
    // bytes. What is left below 0xE0 after this test is 0xC0 to 0xDF, with one data byte.
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    if (status < 0xE0)
        return 2;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    // The remaining system messages, for example clock 0xF8, are a status byte alone.
    default:
        return 1;
    }
}

// Always writes three bytes, lowest first: 0x00643C90 becomes 90 3C 64. How many of them count is
// up to the caller, by ShortMessageLength.
static void PackedBytes(DWORD message, uint8_t* bytes)
{
    bytes[0] = static_cast<uint8_t>(message);
    bytes[1] = static_cast<uint8_t>(message >> 8);
    bytes[2] = static_cast<uint8_t>(message >> 16);
}

// Tells a handle's owner about an event, by the means chosen at open.
static void Notify(const MidiHandle& handle, UINT message, DWORD_PTR param1, DWORD_PTR param2)
{
    HANDLE value = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle.value));
    switch (handle.callbackType) {
    case CALLBACK_FUNCTION:
        reinterpret_cast<void(CALLBACK*)(HANDLE, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)>(handle.callback)(
            value, message, handle.instance, param1, param2);
        break;
    case CALLBACK_WINDOW:
        // Window and thread messages carry only the handle and param1, so the time stamp of
        // MIM_DATA reaches function callbacks alone.
        PostMessageW(reinterpret_cast<HWND>(handle.callback), message, reinterpret_cast<WPARAM>(value),
                     static_cast<LPARAM>(param1));
        break;
    case CALLBACK_THREAD:
        PostThreadMessageW(static_cast<DWORD>(handle.callback), message, reinterpret_cast<WPARAM>(value),
                           static_cast<LPARAM>(param1));
        break;
    case CALLBACK_EVENT:
        // The event tells neither which message occurred nor its parameters.
        SetEvent(reinterpret_cast<HANDLE>(handle.callback));
        break;
    // Reached for CALLBACK_NULL, and so also for an empty MidiHandle, whose callback type is 0.
    default:
        break;
    }
}

// Resolves a device identifier, or an open handle passed in its place as
// winmm allows, to the device behind it.
static MMRESULT ResolveDevice(SimDirection direction, UINT_PTR id, SimDeviceRaw* device, int32_t* index)
{
    int32_t count = SimDeviceCount(SimWinmm, direction);
    // The real list decides here, not the count reported under SimQuirkHugeDeviceCounts. Anything
    // at or above it is tried as a handle.
    if (id < static_cast<UINT_PTR>(count)) {
        *index = static_cast<int32_t>(id);
        // The list is shared with other processes and may shrink after the count was read, so the
        // copy can still fail.
        return SimDeviceAtIndex(SimWinmm, direction, *index, device) ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
    }
    EnterCriticalSection(&StateLock);
    MidiHandle* handle = FindHandle(id, direction == SimOut);
    // Only the identity leaves the lock, because the slot may be closed or reused once it is
    // released.
    SimDeviceId deviceId = handle != nullptr ? handle->device : 0;
    LeaveCriticalSection(&StateLock);
    if (deviceId == 0)
        return MMSYSERR_BADDEVICEID;
    *index = SimDevicePosition(deviceId);
    // The handle is good but its device has gone, hence a different code from that for an unknown
    // identifier.
    if (*index < 0 || !SimDeviceAtIndex(SimWinmm, direction, *index, device))
        return MMSYSERR_NODRIVER;
    return MMSYSERR_NOERROR;
}

// The name as a driver reports it in UTF-16: the 8-bit name read in the ANSI
// code page, cut to 31 characters without splitting a surrogate pair.
static void WideName(const SimDeviceRaw& device, WCHAR* name)
{
    WCHAR wide[SimNameCapacity + 1];
    // The byte count is passed explicitly, so the result has no terminator of its own. An empty
    // name gives length 0 and ends as an empty string.
    int length = MultiByteToWideChar(CP_ACP, 0, device.name, static_cast<int>(strnlen(device.name, device.nameLength)),
                                     wide, SimNameCapacity);
    if (length >= MAXPNAMELEN && SimHasQuirk(SimQuirkFullCapsNames)) {
        memcpy(name, wide, MAXPNAMELEN * sizeof(WCHAR));  // no room left for a terminator
        return;
    }
    if (length > MAXPNAMELEN - 1)
        length = MAXPNAMELEN - 1;
    // With a name of 40 units the cut leaves 31; if the 31st is the first half of a pair, 30
    // remain.
    if (length > 0 && IS_HIGH_SURROGATE(wide[length - 1]))
        length--;
    memcpy(name, wide, length * sizeof(WCHAR));
    name[length] = 0;
}

static void NarrowName(const SimDeviceRaw& device, CHAR* name)
{
    size_t length = strnlen(device.name, device.nameLength);
    if (length >= MAXPNAMELEN && SimHasQuirk(SimQuirkFullCapsNames)) {
        memcpy(name, device.name, MAXPNAMELEN);
        return;
    }
    // Windows' 8-bit caps hold the wide name converted to the ANSI code
    // page in 32 bytes: a long name is cut there, never inside a character.
    size_t cut = 0;
    while (cut < length) {
        size_t step = IsDBCSLeadByte(static_cast<BYTE>(device.name[cut])) ? 2 : 1;
        if (cut + step > MAXPNAMELEN - 1)
            break;
        cut += step;
    }
    memcpy(name, device.name, cut);
    name[cut] = 0;
}

// One body for the four capability queries. The structures differ in type but share the field
// names set here, and `fill` adds the name and the fields only outputs have.
template <typename Caps>
static MMRESULT QueryCaps(SimCall call, SimDirection direction, UINT_PTR id, Caps* caps, UINT size,
                          void (*fill)(const SimDeviceRaw&, Caps*))
{
    SimDeviceRaw device;
    int32_t index = -1;
    MMRESULT found = ResolveDevice(direction, id, &device, &index);
    // `device` is filled only when the lookup succeeded, so otherwise the failure is asked for
    // with device 0. An injected code wins over a bad identifier and over null `caps`.
    int32_t injected = SimTakeFailure(call, found == MMSYSERR_NOERROR ? device.id : 0);
    if (injected != 0)
        return injected;
    if (found != MMSYSERR_NOERROR)
        return found;
    if (caps == nullptr)
        return MMSYSERR_INVALPARAM;
    // Starting from zeros gives every field not set below, such as an output's voice and note
    // counts, a defined value.
    Caps full = {};
    full.wMid = 0xFF;
    full.wPid = 1;
    full.vDriverVersion = 0x0100;
    fill(device, &full);
    // Some drivers leave the reserved field set; after a name without a
    // terminator it reads on as more characters.
    if (SimHasQuirk(SimQuirkFullCapsNames))
        full.dwSupport = 0x00410041;
    // A smaller `size` gets just the front part of the structure; with a larger one the bytes
    // beyond it stay untouched.
    memcpy(caps, &full, size < sizeof full ? size : sizeof full);
    return MMSYSERR_NOERROR;
}

static void FillInW(const SimDeviceRaw& device, MIDIINCAPSW* caps)
{
    WideName(device, caps->szPname);
}

static void FillInA(const SimDeviceRaw& device, MIDIINCAPSA* caps)
{
    NarrowName(device, caps->szPname);
}

static void FillOutW(const SimDeviceRaw& device, MIDIOUTCAPSW* caps)
{
    WideName(device, caps->szPname);
    caps->wTechnology = MOD_MIDIPORT;
    caps->wChannelMask = 0xFFFF;
}

static void FillOutA(const SimDeviceRaw& device, MIDIOUTCAPSA* caps)
{
    NarrowName(device, caps->szPname);
    caps->wTechnology = MOD_MIDIPORT;
    caps->wChannelMask = 0xFFFF;
}

UINT WINAPI midiInGetNumDevs()
{
    // The function has no way to return an error code, so any injected failure shows as no
    // devices. It is taken before the quirk is looked at and wins over it.
    if (SimTakeFailure(SimMidiInGetNumDevs, 0) != 0)
        return 0;
    if (SimHasQuirk(SimQuirkHugeDeviceCounts))
        return SimHugeDeviceCount;
    return static_cast<UINT>(SimDeviceCount(SimWinmm, SimIn));
}

UINT WINAPI midiOutGetNumDevs()
{
    if (SimTakeFailure(SimMidiOutGetNumDevs, 0) != 0)
        return 0;
    if (SimHasQuirk(SimQuirkHugeDeviceCounts))
        return SimHugeDeviceCount;
    return static_cast<UINT>(SimDeviceCount(SimWinmm, SimOut));
}

MMRESULT WINAPI midiInGetDevCapsW(UINT_PTR id, LPMIDIINCAPSW caps, UINT size)
{
    return QueryCaps(SimMidiInGetDevCapsW, SimIn, id, caps, size, FillInW);
}

MMRESULT WINAPI midiInGetDevCapsA(UINT_PTR id, LPMIDIINCAPSA caps, UINT size)
{
    return QueryCaps(SimMidiInGetDevCapsA, SimIn, id, caps, size, FillInA);
}

MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR id, LPMIDIOUTCAPSW caps, UINT size)
{
    return QueryCaps(SimMidiOutGetDevCapsW, SimOut, id, caps, size, FillOutW);
}

MMRESULT WINAPI midiOutGetDevCapsA(UINT_PTR id, LPMIDIOUTCAPSA caps, UINT size)
{
    return QueryCaps(SimMidiOutGetDevCapsA, SimOut, id, caps, size, FillOutA);
}

// Declared ahead because OpenDevice passes it to SimEnsureConsumer.
static void DeliverInput(SimDeviceId device, const uint8_t* bytes, uint32_t count, uint32_t sendTick);

// Opens one side. Input and output devices take one handle at a time, as
// most MIDI drivers do: a second open gets MMSYSERR_ALLOCATED.
static MMRESULT OpenDevice(bool output, HANDLE* result, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    SimDirection direction = output ? SimOut : SimIn;
    SimCall call = output ? SimMidiOutOpen : SimMidiInOpen;
    SimRecordKind kind = output ? SimRecMidiOutOpen : SimRecMidiInOpen;
    DWORD callbackType = flags & CALLBACK_TYPEMASK;
    UINT index = id;
    if (output && id == MIDI_MAPPER)
        index = 0;  // the mapper plays on the first output
    SimDeviceRaw device = {};
    bool found = SimDeviceAtIndex(SimWinmm, direction, static_cast<int32_t>(index), &device) && index < 0x7FFFFFFF;
    MMRESULT code = SimTakeFailure(call, found ? device.id : 0);
    if (code == 0 && result == nullptr)
        code = MMSYSERR_INVALPARAM;
    if (code == 0 && !found)
        code = MMSYSERR_BADDEVICEID;
    if (code == 0 && device.openError != 0)
        code = device.openError;
    if (code == 0 && callbackType != CALLBACK_NULL && callbackType != CALLBACK_WINDOW &&
        callbackType != CALLBACK_THREAD && callbackType != CALLBACK_FUNCTION && callbackType != CALLBACK_EVENT)
        code = MMSYSERR_INVALFLAG;
    if (code == 0) {
        int32_t claim = SimClaimDevice(device.id, true);
        if (claim < 0)
            code = MMSYSERR_BADDEVICEID;
        else if (claim > 0)
            code = MMSYSERR_ALLOCATED;
    }
    MidiHandle opened = {};
    if (code == 0) {
        EnterCriticalSection(&StateLock);
        MidiHandle* slot = nullptr;
        for (MidiHandle& handle : Handles) {
            if (handle.value == 0) {
                slot = &handle;
                break;
            }
        }
        if (slot != nullptr) {
            NextHandleValue += 4;
            *slot = {NextHandleValue, output, device.id, callbackType, callback, instance, false, 0, 0, 0};
            slot->sleepsAtOpen = SimSleepCount();
            opened = *slot;
        }
        LeaveCriticalSection(&StateLock);
        if (slot == nullptr) {
            SimReleaseDevice(device.id);
            code = MMSYSERR_NOMEM;
        }
    }
    HANDLE failed = SimHasQuirk(SimQuirkFailedOpenWritesJunk) ? reinterpret_cast<HANDLE>(SimJunkHandle) : nullptr;
    if (result != nullptr)
        *result = code == 0 ? reinterpret_cast<HANDLE>(static_cast<uintptr_t>(opened.value)) : failed;
    SimAppend(kind, found ? device.id : 0, static_cast<int32_t>(id), 0, -1, static_cast<int32_t>(code), callbackType,
              nullptr, 0);
    if (code == 0) {
        if (!output)
            SimEnsureConsumer(SimWinmm, DeliverInput);
        Notify(opened, output ? MOM_OPEN : MIM_OPEN, 0, 0);
    }
    return code;
}

MMRESULT WINAPI midiInOpen(LPHMIDIIN handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    return OpenDevice(false, reinterpret_cast<HANDLE*>(handle), id, callback, instance, flags);
}

MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    return OpenDevice(true, reinterpret_cast<HANDLE*>(handle), id, callback, instance, flags);
}

// The common frame of the calls on an open handle: find it, apply injected
// failures, log. `act` runs with both locks held and returns the result.
template <typename Act> static MMRESULT OnHandle(bool output, HANDLE value, SimCall call, SimRecordKind kind, Act act)
{
    // Waiting here lets a callback running on the delivery thread finish first. A critical section
    // can be entered again by its own thread, so a call made from inside a callback does not block
    // itself.
    EnterCriticalSection(&DeliveryLock);
    EnterCriticalSection(&StateLock);
    MidiHandle* handle = FindHandle(reinterpret_cast<uintptr_t>(value), output);
    SimDeviceId device = handle != nullptr ? handle->device : 0;
    // Taken before the handle is judged, so an injected failure also answers a call with an
    // invalid handle, and `act` then changes nothing.
    MMRESULT code = SimTakeFailure(call, device);
    if (code == 0 && handle == nullptr)
        code = MMSYSERR_INVALHANDLE;
    uint32_t arg = 0;
    // A close clears the slot, but the callback data is still needed for the closing notification.
    MidiHandle copy = handle != nullptr ? *handle : MidiHandle{};
    if (code == 0)
        code = act(handle, &arg);
    // Released before logging and notifying, so that other threads can use the table while the
    // owner's callback runs.
    LeaveCriticalSection(&StateLock);
    if (kind != SimRecNone)
        SimAppend(kind, device, device != 0 ? SimDevicePosition(device) : -1, 0, -1, static_cast<int32_t>(code), arg,
                  nullptr, 0);
    // Only a successful close gives up the claim. After an injected close failure the handle stays
    // open and the device stays in use.
    if (code == 0 && (kind == SimRecMidiInClose || kind == SimRecMidiOutClose)) {
        // Done before the notification, so an owner that opens the device again on the close
        // message finds it free.
        SimReleaseDevice(device);
        Notify(copy, output ? MOM_CLOSE : MIM_CLOSE, 0, 0);
    }
    LeaveCriticalSection(&DeliveryLock);
    return code;
}

static bool DevicePresent(SimDeviceId device)
{
    return SimDevicePosition(device) >= 0;
}

MMRESULT WINAPI midiInStart(HMIDIIN value)
{
    return OnHandle(false, value, SimMidiInStart, SimRecMidiInStart, [](MidiHandle* handle, uint32_t*) {
        if (!DevicePresent(handle->device))
            return static_cast<MMRESULT>(MMSYSERR_NODRIVER);
        // Starting twice keeps the first time origin; a start after a stop sets a new one. A
        // handle started at tick 1000 stamps a message at tick 1250 with 250.
        if (!handle->started)
            handle->startTick = GetTickCount();
        handle->started = true;
        return static_cast<MMRESULT>(MMSYSERR_NOERROR);
    });
}

MMRESULT WINAPI midiInStop(HMIDIIN value)
{
    // Succeeds on a handle that was never started and on a device that has been removed; the next
    // start renews the time origin.
    return OnHandle(false, value, SimMidiInStop, SimRecMidiInStop, [](MidiHandle* handle, uint32_t*) {
        handle->started = false;
        return static_cast<MMRESULT>(MMSYSERR_NOERROR);
    });
}

MMRESULT WINAPI midiInReset(HMIDIIN value)
{
    // Changes the handle just as midiInStop does; the injected failure it answers to and the log
    // record are its own.
    return OnHandle(false, value, SimMidiInReset, SimRecMidiInReset, [](MidiHandle* handle, uint32_t*) {
        handle->started = false;
        return static_cast<MMRESULT>(MMSYSERR_NOERROR);
    });
}

MMRESULT WINAPI midiInClose(HMIDIIN value)
{
    // Works on a started handle as well, with no stop needed first: clearing the slot also ends
    // delivery to it.
    return OnHandle(false, value, SimMidiInClose, SimRecMidiInClose, [](MidiHandle* handle, uint32_t* arg) {
        // Closing drops a connection that is still there; the log tells.
        *arg = handle->connectedOut != 0 && FindHandle(handle->connectedOut, true) != nullptr ? 1 : 0;
        *handle = {};
        return static_cast<MMRESULT>(MMSYSERR_NOERROR);
    });
}

MMRESULT WINAPI midiOutReset(HMIDIOUT value)
{
    // Changes no state; the call shows in the log and can be made to fail.
    return OnHandle(true, value, SimMidiOutReset, SimRecMidiOutReset,
                    [](MidiHandle*, uint32_t*) { return static_cast<MMRESULT>(MMSYSERR_NOERROR); });
}

MMRESULT WINAPI midiOutClose(HMIDIOUT value)
{
    return OnHandle(true, value, SimMidiOutClose, SimRecMidiOutClose, [](MidiHandle* handle, uint32_t* arg) {
        // An input feeds one output, but several inputs may feed the same output, so the whole
        // table is searched. `arg` becomes 1 however many links are cut.
        for (MidiHandle& input : Handles) {
            if (input.value != 0 && !input.output && input.connectedOut == handle->value) {
                input.connectedOut = 0;
                *arg = 1;
            }
        }
        *handle = {};
        return static_cast<MMRESULT>(MMSYSERR_NOERROR);
    });
}

static MMRESULT GetId(bool output, HANDLE value, UINT* id)
{
    SimCall call = output ? SimMidiOutGetID : SimMidiInGetID;
    EnterCriticalSection(&StateLock);
    MidiHandle* handle = FindHandle(reinterpret_cast<uintptr_t>(value), output);
    SimDeviceId device = handle != nullptr ? handle->device : 0;
    LeaveCriticalSection(&StateLock);
    MMRESULT code = SimTakeFailure(call, device);
    // The position is asked for anew on each call. A device opened at 2 answers 1 once an earlier
    // one has left the list, and -1 means that it is gone itself.
    int32_t index = device != 0 ? SimDevicePosition(device) : -1;
    // The lock has been released, so the pointer is only compared with null here and not followed.
    if (code == 0 && handle == nullptr)
        code = MMSYSERR_INVALHANDLE;
    if (code == 0 && id == nullptr)
        code = MMSYSERR_INVALPARAM;
    if (code == 0 && index < 0)
        code = MMSYSERR_NODRIVER;  // the device has been removed
    if (code == 0)
        *id = static_cast<UINT>(index);
    // Any failure logs index -1, even when the device still has a position.
    SimAppend(output ? SimRecMidiOutGetID : SimRecMidiInGetID, device, code == 0 ? index : -1, 0, -1,
              static_cast<int32_t>(code), 0, nullptr, 0);
    return code;
}

MMRESULT WINAPI midiInGetID(HMIDIIN handle, LPUINT id)
{
    return GetId(false, handle, id);
}

MMRESULT WINAPI midiOutGetID(HMIDIOUT handle, LPUINT id)
{
    return GetId(true, handle, id);
}

// A port opened before the machine's last sleep answers every call as
// before and passes nothing on.
static bool Stale(const MidiHandle& handle)
{
    return handle.sleepsAtOpen != SimSleepCount();
}

// Bytes sent to an output are logged in the calling thread: the program's
// UI thread or, for midiOutShortMsg from a callback, the delivery thread.
// Those sent to a stale output are logged as reaching nothing.
static MMRESULT SendToOutput(HMIDIOUT value, SimCall call, SimRecordKind kind, const uint8_t* bytes, uint32_t count,
                             uint32_t arg)
{
    EnterCriticalSection(&StateLock);
    MidiHandle* handle = FindHandle(reinterpret_cast<uintptr_t>(value), true);
    SimDeviceId device = handle != nullptr ? handle->device : 0;
    bool stale = handle != nullptr && Stale(*handle);
    LeaveCriticalSection(&StateLock);
    MMRESULT code = SimTakeFailure(call, device);
    int32_t index = device != 0 ? SimDevicePosition(device) : -1;
    if (code == 0 && handle == nullptr)
        code = MMSYSERR_INVALHANDLE;
    if (code == 0 && index < 0)
        code = MMSYSERR_NODRIVER;
    SimAppend(kind, device, index, 0, -1, code == 0 && stale ? SimStaleResult : static_cast<int32_t>(code), arg, bytes,
              count);
    return code;
}

MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD message)
{
    uint8_t bytes[3];
    PackedBytes(message, bytes);
    // The record holds just the bytes on the wire, while `arg` keeps the whole value: for
    // 0x00007FC0 the bytes are C0 7F.
    return SendToOutput(handle, SimMidiOutShortMsg, SimRecMidiOutShortMsg, bytes, ShortMessageLength(message), message);
}

MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT, LPMIDIHDR header, UINT size)
{
    // The output handle is not looked at; preparing only sets the flag that midiOutLongMsg
    // requires.
    if (header == nullptr || size < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT, LPMIDIHDR header, UINT size)
{
    if (header == nullptr || size < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    // Clears this one flag and leaves the others, MHDR_DONE among them.
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutLongMsg(HMIDIOUT value, LPMIDIHDR header, UINT size)
{
    // A header refused here or just below never reaches SendToOutput, so the call leaves no record
    // and uses up no injected failure.
    if (header == nullptr || size < sizeof(MIDIHDR) || header->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    if ((header->dwFlags & MHDR_PREPARED) == 0)
        return MIDIERR_UNPREPARED;
    MMRESULT code = SendToOutput(value, SimMidiOutLongMsg, SimRecMidiOutLongMsg,
                                 reinterpret_cast<const uint8_t*>(header->lpData), header->dwBufferLength, 0);
    if (code == 0) {
        // The bytes are already in the log at this point, so the buffer is done before the call
        // returns.
        header->dwFlags |= MHDR_DONE;
        EnterCriticalSection(&StateLock);
        MidiHandle* handle = FindHandle(reinterpret_cast<uintptr_t>(value), true);
        // Looked up afresh because the lock was released during the send. If the handle was closed
        // meanwhile, the copy is empty and Notify does nothing.
        MidiHandle copy = handle != nullptr ? *handle : MidiHandle{};
        LeaveCriticalSection(&StateLock);
        Notify(copy, MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0);
    }
    return code;
}

// Both record the change of the connection while the delivery waits, so
// that the log gives it the place among the delivered messages where it took
// effect: a message logged after it was forwarded by the new connection,
// one before it by the old.
MMRESULT WINAPI midiConnect(HMIDI input, HMIDIOUT output, LPVOID)
{
    EnterCriticalSection(&DeliveryLock);
    EnterCriticalSection(&StateLock);
    MidiHandle* in = FindHandle(reinterpret_cast<uintptr_t>(input), false);
    MidiHandle* out = FindHandle(reinterpret_cast<uintptr_t>(output), true);
    SimDeviceId inDevice = in != nullptr ? in->device : 0;
    SimDeviceId outDevice = out != nullptr ? out->device : 0;
    MMRESULT code = SimTakeFailure(SimMidiConnect, inDevice);
    if (code == 0 && (in == nullptr || out == nullptr))
        code = MMSYSERR_INVALHANDLE;
    if (code == 0 && in->connectedOut != 0 && FindHandle(in->connectedOut, true) != nullptr)
        code = MIDIERR_NOTREADY;  // an input feeds one output at a time
    if (code == 0)
        in->connectedOut = out->value;
    LeaveCriticalSection(&StateLock);
    SimAppend(SimRecMidiConnect, inDevice, SimDevicePosition(inDevice), outDevice, SimDevicePosition(outDevice),
              static_cast<int32_t>(code), 0, nullptr, 0);
    LeaveCriticalSection(&DeliveryLock);
    return code;
}

MMRESULT WINAPI midiDisconnect(HMIDI input, HMIDIOUT output, LPVOID)
{
    EnterCriticalSection(&DeliveryLock);
    EnterCriticalSection(&StateLock);
    MidiHandle* in = FindHandle(reinterpret_cast<uintptr_t>(input), false);
    MidiHandle* out = FindHandle(reinterpret_cast<uintptr_t>(output), true);
    SimDeviceId inDevice = in != nullptr ? in->device : 0;
    SimDeviceId outDevice = out != nullptr ? out->device : 0;
    MMRESULT code = SimTakeFailure(SimMidiDisconnect, inDevice);
    if (code == 0 && (in == nullptr || out == nullptr))
        code = MMSYSERR_INVALHANDLE;
    if (code == 0 && in->connectedOut != out->value)
        code = MMSYSERR_INVALPARAM;  // these two are not connected
    if (code == 0)
        in->connectedOut = 0;
    LeaveCriticalSection(&StateLock);
    SimAppend(SimRecMidiDisconnect, inDevice, SimDevicePosition(inDevice), outDevice, SimDevicePosition(outDevice),
              static_cast<int32_t>(code), 0, nullptr, 0);
    LeaveCriticalSection(&DeliveryLock);
    return code;
}

// Runs on the delivery thread for each queued message of a winmm input: thru
// to the connected output first, as the driver forwards it, then MIM_DATA for
// every open and started handle on the device. A stale handle gets nothing,
// and a stale output is forwarded nothing.
static void DeliverInput(SimDeviceId device, const uint8_t* bytes, uint32_t count, uint32_t)
{
    if (count == 0 || count > 3)
        return;
    DWORD packed = 0;
    for (uint32_t i = 0; i < count; i++)
        packed |= static_cast<DWORD>(bytes[i]) << (8 * i);
    int32_t index = SimDevicePosition(device);
    if (index < 0)
        return;
    EnterCriticalSection(&DeliveryLock);
    MidiHandle targets[MaxHandles];
    SimDeviceId thruDevices[MaxHandles];
    int targetCount = 0;
    EnterCriticalSection(&StateLock);
    for (MidiHandle& handle : Handles) {
        if (handle.value != 0 && !handle.output && handle.device == device && handle.started && !Stale(handle)) {
            MidiHandle* out = handle.connectedOut != 0 ? FindHandle(handle.connectedOut, true) : nullptr;
            thruDevices[targetCount] = out != nullptr && !Stale(*out) ? out->device : 0;
            targets[targetCount++] = handle;
        }
    }
    LeaveCriticalSection(&StateLock);
    uint8_t wire[3];
    PackedBytes(packed, wire);
    for (int i = 0; i < targetCount; i++) {
        if (thruDevices[i] != 0) {
            int32_t outIndex = SimDevicePosition(thruDevices[i]);
            if (outIndex >= 0)
                SimAppend(SimRecThru, device, index, thruDevices[i], outIndex, 0, packed, wire,
                          ShortMessageLength(packed));
        }
        SimAppend(SimRecMidiInData, device, index, 0, -1, 0, packed, bytes, count);
        Notify(targets[i], MIM_DATA, packed, GetTickCount() - targets[i].startTick);
    }
    LeaveCriticalSection(&DeliveryLock);
}
