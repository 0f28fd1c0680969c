// The test side of the device simulators: session reset, device lists,
// failure injection, input and the record log, over the shared block of
// tests/sim/common. See sim_control.h.
#include "tests/bench/sim_control.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/bench/virel_process.h"
#include "tests/sim/common/sim_session.h"

static SimBlock* Session()
{
    return SimAttach();
}

bool SimStartSession()
{
    wchar_t name[128];
    if (GetEnvironmentVariableW(SIM_SESSION_VARIABLE, name, 128) == 0) {
        SimDefaultSessionName(name, 128);
        SetEnvironmentVariableW(SIM_SESSION_VARIABLE, name);
    }
    // The winmm of this process must be the simulator, or every test that
    // follows would talk to the system's winmm without noticing.
    HMODULE winmm = LoadLibraryW(L"winmm.dll");
    if (winmm == nullptr || GetProcAddress(winmm, "VirelSimulatorLayout") == nullptr) {
        fprintf(stderr, "sim_control: winmm.dll is not the simulator; set WINEDLLOVERRIDES=winmm=n,b\n");
        return false;
    }
    SimBlock* block = Session();
    if (block == nullptr)
        return false;
    SimWaitAllDelivered(10000);
    SimLock(block);
    for (auto& backend : block->lists)
        for (SimListRaw& list : backend)
            list.count = 0;
    memset(block->failures, 0, sizeof block->failures);
    block->lateCount = 0;
    block->quirks = 0;
    block->logBase = __atomic_load_n(&block->logCount, __ATOMIC_SEQ_CST);
    SimUnlock(block);
    SimPruneClients();
    return true;
}

std::wstring SimSessionName()
{
    return SimAttachedName();
}

// ---- device lists ----

static void FillDevice(SimBlock* block, SimDeviceRaw* device, SimBackend backend, SimDirection direction,
                       const std::string& name)
{
    memset(device, 0, sizeof *device);
    uint32_t serial = static_cast<uint32_t>(__atomic_add_fetch(&block->nextSerial, 1, __ATOMIC_SEQ_CST));
    device->id = SimMakeId(serial, backend, direction);
    size_t length = strnlen(name.c_str(), name.size());
    if (length > SimNameCapacity - 1)
        length = SimNameCapacity - 1;
    memcpy(device->name, name.data(), length);
    device->nameLength = static_cast<uint32_t>(length);
}

static std::vector<SimDeviceId> SetList(SimBackend backend, SimDirection direction,
                                        const std::vector<std::string>& names)
{
    std::vector<SimDeviceId> ids;
    SimBlock* block = Session();
    if (block == nullptr)
        return ids;
    SimLock(block);
    SimListRaw* list = SimList(block, backend, direction);
    list->count = 0;
    for (const std::string& name : names) {
        if (list->count == SimMaxDevices)
            break;
        SimDeviceRaw* device = &list->devices[list->count];
        FillDevice(block, device, backend, direction, name);
        list->count++;
        ids.push_back(device->id);
    }
    SimUnlock(block);
    return ids;
}

std::vector<SimDeviceId> SimSetInputs(SimBackend backend, const std::vector<std::string>& names)
{
    return SetList(backend, SimIn, names);
}

std::vector<SimDeviceId> SimSetOutputs(SimBackend backend, const std::vector<std::string>& names)
{
    return SetList(backend, SimOut, names);
}

SimDeviceId SimPlug(SimBackend backend, SimDirection direction, const std::string& name, int32_t position)
{
    SimBlock* block = Session();
    if (block == nullptr)
        return 0;
    SimLock(block);
    SimListRaw* list = SimList(block, backend, direction);
    SimDeviceId id = 0;
    if (list->count < SimMaxDevices) {
        uint32_t at = position < 0 || static_cast<uint32_t>(position) > list->count ? list->count
                                                                                    : static_cast<uint32_t>(position);
        memmove(&list->devices[at + 1], &list->devices[at], (list->count - at) * sizeof(SimDeviceRaw));
        FillDevice(block, &list->devices[at], backend, direction, name);
        list->count++;
        id = list->devices[at].id;
    }
    SimUnlock(block);
    return id;
}

SimDeviceId SimPlugLater(SimBackend backend, SimDirection direction, const std::string& name, uint32_t delayMs,
                         uint64_t* listedTick, int32_t position)
{
    SimBlock* block = Session();
    if (block == nullptr)
        return 0;
    SimDeviceId id = 0;
    SimLock(block);
    if (block->lateCount < SimMaxLateDevices) {
        SimLateDeviceRaw* late = &block->late[block->lateCount];
        late->backend = backend;
        late->direction = direction;
        late->position = position;
        late->listedTick = GetTickCount64() + delayMs;
        FillDevice(block, &late->device, backend, direction, name);
        id = late->device.id;
        if (listedTick != nullptr)
            *listedTick = late->listedTick;
        block->lateCount++;
    }
    SimUnlock(block);
    return id;
}

void SimStaleOpenPorts()
{
    SimBlock* block = Session();
    if (block != nullptr)
        __atomic_add_fetch(&block->sleeps, 1, __ATOMIC_SEQ_CST);
}

bool SimUnplug(SimDeviceId device)
{
    SimBlock* block = Session();
    if (block == nullptr)
        return false;
    SimLock(block);
    int32_t index = -1;
    bool found = SimFindDeviceLocked(block, device, &index) != nullptr;
    if (found) {
        SimListRaw* list = SimList(block, SimIdBackend(device), SimIdDirection(device));
        memmove(&list->devices[index], &list->devices[index + 1], (list->count - index - 1) * sizeof(SimDeviceRaw));
        list->count--;
    }
    SimUnlock(block);
    return found;
}

bool SimRename(SimDeviceId device, const std::string& name)
{
    SimBlock* block = Session();
    if (block == nullptr)
        return false;
    SimLock(block);
    SimDeviceRaw* raw = SimFindDeviceLocked(block, device, nullptr);
    if (raw != nullptr) {
        size_t length = strnlen(name.c_str(), name.size());
        if (length > SimNameCapacity - 1)
            length = SimNameCapacity - 1;
        memset(raw->name, 0, sizeof raw->name);
        memcpy(raw->name, name.data(), length);
        raw->nameLength = static_cast<uint32_t>(length);
    }
    SimUnlock(block);
    return raw != nullptr;
}

int32_t SimIndexOf(SimDeviceId device)
{
    return SimDevicePosition(device);
}

SimDeviceId SimDeviceAt(SimBackend backend, SimDirection direction, int32_t index)
{
    SimDeviceRaw device;
    return SimDeviceAtIndex(backend, direction, index, &device) ? device.id : 0;
}

int32_t SimCount(SimBackend backend, SimDirection direction)
{
    return SimDeviceCount(backend, direction);
}

int32_t SimOpenCount(SimDeviceId device)
{
    SimBlock* block = Session();
    if (block == nullptr)
        return 0;
    SimLock(block);
    SimDeviceRaw* raw = SimFindDeviceLocked(block, device, nullptr);
    int32_t count = raw != nullptr ? static_cast<int32_t>(raw->openCount) : 0;
    SimUnlock(block);
    return count;
}

uint32_t SimRecordsLogged()
{
    SimBlock* block = Session();
    return block != nullptr ? static_cast<uint32_t>(__atomic_load_n(&block->logCount, __ATOMIC_SEQ_CST)) : 0;
}

std::vector<SimHolding> SimHoldingsOf(uint32_t pid)
{
    std::vector<SimHolding> holdings;
    SimBlock* block = Session();
    if (block == nullptr)
        return holdings;
    SimLock(block);
    for (const SimHoldingRaw& raw : block->holdings) {
        if (static_cast<uint32_t>(raw.pid) != pid)
            continue;
        SimHolding holding;
        holding.viewAddress = raw.viewAddress;
        holding.viewBytes = sizeof(SimBlock);
        holding.arenaAddress = raw.arenaAddress;
        holding.arenaSize = raw.arenaSize;
        holding.arenaUsed = raw.arenaUsed;
        holding.objects = raw.objects;
        holdings.push_back(holding);
    }
    SimUnlock(block);
    return holdings;
}

bool SimTakeHeapCensus(uint32_t pid, SimHeapCensus* census, uint32_t timeoutMs)
{
    SimBlock* block = Session();
    if (block == nullptr)
        return false;
    std::vector<SimHoldingRaw*> asked;
    std::vector<int32_t> serials;
    for (SimHoldingRaw& raw : block->holdings) {
        if (static_cast<uint32_t>(__atomic_load_n(&raw.pid, __ATOMIC_SEQ_CST)) == pid) {
            asked.push_back(&raw);
            serials.push_back(__atomic_add_fetch(&raw.censusAsked, 1, __ATOMIC_SEQ_CST));
        }
    }
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!asked.empty() && GetTickCount64() < deadline) {
        for (size_t i = 0; i < asked.size(); i++) {
            if (__atomic_load_n(&asked[i]->censusTaken, __ATOMIC_SEQ_CST) == serials[i]) {
                census->busyBytes = asked[i]->heapBusyBytes;
                census->busyBlocks = asked[i]->heapBusyBlocks;
                return true;
            }
        }
        Sleep(5);
    }
    return false;
}

SimHeapCensus SimTakeOwnHeapCensus()
{
    SimHeapCensus census;
    SimCountHeaps(&census.busyBytes, &census.busyBlocks);
    return census;
}

// ---- failures ----

void SimFailCall(SimCall call, int32_t code, int32_t times)
{
    SimBlock* block = Session();
    if (block == nullptr || call >= SimCallCount)
        return;
    SimLock(block);
    block->failures[call].code = code;
    block->failures[call].times = code != 0 ? times : 0;
    SimUnlock(block);
}

static void SetDeviceField(SimDeviceId device, int32_t SimDeviceRaw::*field, int32_t code)
{
    SimBlock* block = Session();
    if (block == nullptr)
        return;
    SimLock(block);
    SimDeviceRaw* raw = SimFindDeviceLocked(block, device, nullptr);
    if (raw != nullptr)
        raw->*field = code;
    SimUnlock(block);
}

void SimSetOpenError(SimDeviceId device, int32_t code)
{
    SetDeviceField(device, &SimDeviceRaw::openError, code);
}

void SimFailDevice(SimDeviceId device, int32_t code)
{
    SetDeviceField(device, &SimDeviceRaw::failCode, code);
}

void SimClearFailures()
{
    SimBlock* block = Session();
    if (block == nullptr)
        return;
    SimLock(block);
    memset(block->failures, 0, sizeof block->failures);
    for (auto& backend : block->lists) {
        for (SimListRaw& list : backend) {
            for (uint32_t i = 0; i < list.count && i < SimMaxDevices; i++) {
                list.devices[i].openError = 0;
                list.devices[i].failCode = 0;
            }
        }
    }
    SimUnlock(block);
}

void SimSetQuirks(uint32_t quirks)
{
    SimBlock* block = Session();
    if (block != nullptr)
        __atomic_store_n(&block->quirks, static_cast<int32_t>(quirks), __ATOMIC_SEQ_CST);
}

const char* SimCallName(SimCall call)
{
    // clang-format off
    static const char* const Names[SimCallCount] = {
        "midiInGetNumDevs", "midiInGetDevCapsW", "midiInGetDevCapsA", "midiInOpen", "midiInStart",
        "midiInStop", "midiInReset", "midiInClose", "midiInGetID", "midiOutGetNumDevs", "midiOutGetDevCapsW",
        "midiOutGetDevCapsA", "midiOutOpen", "midiOutReset", "midiOutClose", "midiOutGetID", "midiOutShortMsg",
        "midiOutLongMsg", "midiConnect", "midiDisconnect", "winrt_initialize_midi", "winrt_get_portwatcher(in)",
        "winrt_get_portwatcher(out)", "winrt_watcher_get_port_count", "winrt_watcher_get_port_name",
        "winrt_open_midi_in_port", "winrt_open_midi_out_port", "winrt_midi_out_port_send",
    };
    // clang-format on
    return call < SimCallCount ? Names[call] : "?";
}

// ---- input ----

bool SimSendMidi(SimDeviceId input, const uint8_t* bytes, size_t count)
{
    return SimSendMidiBurst(input, bytes, count, 1);
}

bool SimSendMidi(SimDeviceId input, std::initializer_list<uint8_t> bytes)
{
    return SimSendMidiBurst(input, bytes.begin(), bytes.size(), 1);
}

bool SimSendMidiBurst(SimDeviceId input, const uint8_t* bytes, size_t messageLength, size_t messageCount)
{
    if (SimIdDirection(input) != SimIn || bytes == nullptr || messageLength == 0)
        return false;
    if (SimIdBackend(input) == SimWinmm && messageLength > 3)
        return false;
    if (messageLength > SimRingBytes / 4 || messageCount > 0xFFFFFFFFu)
        return false;
    if (SimDevicePosition(input) < 0)
        return false;
    return SimProduce(input, bytes, static_cast<uint32_t>(messageLength), static_cast<uint32_t>(messageCount), 120000);
}

bool SimWaitDelivered(uint32_t timeoutMs)
{
    return SimWaitAllDelivered(timeoutMs);
}

// ---- the record log ----

static std::vector<SimRecord> ReadLog(bool* overflowed)
{
    std::vector<SimRecord> records;
    SimBlock* block = Session();
    bool lost = false;
    if (block == nullptr)
        return records;
    uint32_t count = static_cast<uint32_t>(__atomic_load_n(&block->logCount, __ATOMIC_SEQ_CST));
    uint32_t base = static_cast<uint32_t>(__atomic_load_n(&block->logBase, __ATOMIC_SEQ_CST));
    uint32_t heapHead = static_cast<uint32_t>(__atomic_load_n(&block->heapHead, __ATOMIC_SEQ_CST));
    if (count - base > SimLogRecords) {
        lost = true;
        base = count - SimLogRecords;
    }
    records.reserve(count - base);
    for (uint32_t position = base; position != count; position++) {
        const SimRecordRaw* raw = &block->records[position % SimLogRecords];
        // A record is complete once its serial is set; a writer that is
        // still busy gets a moment.
        ULONGLONG deadline = GetTickCount64() + 2000;
        while (static_cast<uint32_t>(__atomic_load_n(&raw->serial, __ATOMIC_SEQ_CST)) != position + 1 &&
               GetTickCount64() < deadline)
            Sleep(0);
        if (static_cast<uint32_t>(__atomic_load_n(&raw->serial, __ATOMIC_SEQ_CST)) != position + 1) {
            lost = true;
            continue;
        }
        SimRecord record{static_cast<SimRecordKind>(raw->kind),
                         raw->pid,
                         raw->device,
                         raw->index,
                         raw->device2,
                         raw->index2,
                         raw->result,
                         raw->arg,
                         {}};
        if (raw->dataLength <= SimInlineBytes) {
            record.data.assign(raw->inlineData, raw->inlineData + raw->dataLength);
        } else if (heapHead - raw->dataOffset <= SimHeapBytes) {
            record.data.resize(raw->dataLength);
            for (uint32_t i = 0; i < raw->dataLength; i++)
                record.data[i] = block->heap[(raw->dataOffset + i) % SimHeapBytes];
        } else {
            lost = true;
        }
        records.push_back(std::move(record));
    }
    *overflowed = lost;
    return records;
}

std::vector<SimRecord> SimLog()
{
    bool overflowed = false;
    return ReadLog(&overflowed);
}

bool SimLogOverflowed()
{
    bool overflowed = false;
    ReadLog(&overflowed);
    return overflowed;
}

bool SimWaitForRecords(SimRecordKind kind, size_t count, uint32_t timeoutMs)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        size_t found = 0;
        for (const SimRecord& record : SimLog())
            found += record.kind == kind && record.result == 0;
        if (found >= count)
            return true;
        if (GetTickCount64() > deadline)
            return false;
        Sleep(20);
    }
}

static bool IsPortCall(SimRecordKind kind)
{
    switch (kind) {
    case SimRecMidiInOpen:
    case SimRecMidiInStart:
    case SimRecMidiInStop:
    case SimRecMidiInReset:
    case SimRecMidiInClose:
    case SimRecMidiOutOpen:
    case SimRecMidiOutReset:
    case SimRecMidiOutClose:
    case SimRecMidiConnect:
    case SimRecMidiDisconnect:
    case SimRecWinRtInitialize:
    case SimRecWinRtFree:
    case SimRecWinRtOpenInPort:
    case SimRecWinRtFreeInPort:
    case SimRecWinRtOpenOutPort:
    case SimRecWinRtFreeOutPort:
        return true;
    default:
        return false;
    }
}

std::vector<SimRecord> SimPortCalls(uint32_t pid)
{
    std::vector<SimRecord> calls;
    for (SimRecord& record : SimLog()) {
        if (IsPortCall(record.kind) && (pid == 0 || record.pid == pid))
            calls.push_back(std::move(record));
    }
    return calls;
}

static std::string HexBytes(const SimBytes& bytes)
{
    std::string text;
    char hex[4];
    for (uint8_t byte : bytes) {
        snprintf(hex, sizeof hex, " %02X", byte);
        text += hex;
    }
    return text;
}

std::string SimRecordText(const SimRecord& record)
{
    // clang-format off
    static const char* const Names[SimRecKindCount] = {
        "none", "midiInOpen", "midiInStart", "midiInStop", "midiInReset", "midiInClose", "midiInGetID", "in",
        "midiOutOpen", "midiOutReset", "midiOutClose", "midiOutGetID", "midiOutShortMsg", "midiOutLongMsg",
        "midiConnect", "midiDisconnect", "thru", "winrt_initialize_midi", "winrt_free_midi",
        "winrt_get_portwatcher", "winrt_watcher_get_port_name", "winrt_open_midi_in_port",
        "winrt_free_midi_in_port", "winrt_open_midi_out_port", "winrt_free_midi_out_port",
        "winrt_midi_out_port_send", "winrt_in",
    };
    // clang-format on
    const char* name = record.kind < SimRecKindCount ? Names[record.kind] : "?";
    char text[160];
    switch (record.kind) {
    case SimRecMidiInData:
    case SimRecWinRtInData:
        snprintf(text, sizeof text, "%s(%d)", name, record.index);
        return text + HexBytes(record.data);
    case SimRecThru:
        snprintf(text, sizeof text, "%s(%d,%d)", name, record.index, record.index2);
        return text + HexBytes(record.data);
    case SimRecMidiOutShortMsg:
    case SimRecMidiOutLongMsg:
    case SimRecWinRtSend:
        snprintf(text, sizeof text, "%s(%d)=%d", name, record.index, record.result);
        return text + HexBytes(record.data);
    case SimRecMidiConnect:
    case SimRecMidiDisconnect:
        snprintf(text, sizeof text, "%s(%d,%d)=%d", name, record.index, record.index2, record.result);
        return text;
    case SimRecMidiInClose:
    case SimRecMidiOutClose:
        snprintf(text, sizeof text, "%s(%d)=%d%s", name, record.index, record.result,
                 record.arg != 0 ? "+connected" : "");
        return text;
    case SimRecWinRtInitialize:
    case SimRecWinRtFree:
        snprintf(text, sizeof text, "%s=%d", name, record.result);
        return text;
    case SimRecWinRtGetPortWatcher:
        snprintf(text, sizeof text, "%s(%s)=%s", name,
                 record.arg == 0   ? "in"
                 : record.arg == 1 ? "out"
                                   : "?",
                 record.result != 0 ? "watcher" : "null");
        return text;
    case SimRecWinRtGetPortName:
        snprintf(text, sizeof text, "%s(%s,%d)=%s", name,
                 record.arg == 0   ? "in"
                 : record.arg == 1 ? "out"
                                   : "?",
                 record.index, record.result == 0 ? "name" : "null");
        return text;
    default:
        snprintf(text, sizeof text, "%s(%d)=%d", name, record.index, record.result);
        return text;
    }
}

std::vector<std::string> SimPortCallTexts(uint32_t pid)
{
    std::vector<std::string> texts;
    for (const SimRecord& record : SimPortCalls(pid))
        texts.push_back(SimRecordText(record));
    return texts;
}

std::string SimLogText()
{
    std::string text;
    for (const SimRecord& record : SimLog()) {
        text += SimRecordText(record);
        text += '\n';
    }
    return text;
}

size_t SimCountRecords(SimRecordKind kind)
{
    size_t count = 0;
    for (const SimRecord& record : SimLog())
        count += record.kind == kind;
    return count;
}

SimBytes SimOutputBytes(SimDeviceId output)
{
    SimBytes bytes;
    for (const SimRecord& record : SimLog()) {
        bool sent = (record.kind == SimRecMidiOutShortMsg || record.kind == SimRecMidiOutLongMsg ||
                     record.kind == SimRecWinRtSend) &&
                    record.device == output && record.result == 0;
        bool thru = record.kind == SimRecThru && record.device2 == output;
        if (sent || thru)
            bytes.insert(bytes.end(), record.data.begin(), record.data.end());
    }
    return bytes;
}

std::vector<SimBytes> SimDeliveredMessages(SimDeviceId input)
{
    std::vector<SimBytes> messages;
    for (SimRecord& record : SimLog()) {
        if ((record.kind == SimRecMidiInData || record.kind == SimRecWinRtInData) && record.device == input)
            messages.push_back(std::move(record.data));
    }
    return messages;
}

// ---- running Virel.exe ----

std::wstring SimPrepareRunFolder(bool withLibrary)
{
    return SimPrepareRunFolder(withLibrary, nullptr);
}

std::wstring SimPrepareRunFolder(bool withLibrary, const wchar_t* missingExport)
{
    std::wstring exe = BuiltVirelExePath();
    if (exe.empty())
        return L"";
    std::wstring folder = MakeTempFolder(L"virel-run");
    if (folder.empty())
        return L"";
    std::wstring bin = ThisExeFolder();
    bool ok = CopyFileW(exe.c_str(), (folder + L"\\Virel.exe").c_str(), FALSE) &&
              CopyFileW((bin + L"\\winmm.dll").c_str(), (folder + L"\\winmm.dll").c_str(), FALSE);
    std::wstring library = bin + L"\\WinRTMidi.dll";
    if (missingExport != nullptr)
        library = bin + L"\\winrtmidi-without-" + missingExport + L"\\WinRTMidi.dll";
    if (ok && withLibrary)
        ok = CopyFileW(library.c_str(), (folder + L"\\WinRTMidi.dll").c_str(), FALSE);
    if (!ok) {
        SimRemoveRunFolder(folder);
        return L"";
    }
    return folder;
}

bool SimRemoveRunFolder(const std::wstring& folder)
{
    if (folder.empty())
        return false;
    RemoveFolderTree(folder);
    return !FileExists(folder);
}
