// A device storm for the real Virel.exe: MIDI devices plugged in, removed and
// renamed 1,000 times, each change followed by WM_DEVICECHANGE with
// DBT_DEVNODES_CHANGED, in blocks with and without the settings dialog open,
// on winmm and on the library. After every change the ports the program holds
// must be the ones its rules give (a small model of them follows below), the
// MIDI IN error box must come exactly when they say so, and every 50 changes
// a message from the open input must press and release its key and reach the
// open output. Before and after, the program's windows, its memory and its
// open file descriptors are compared: nothing may leak.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/bench/remote_controls.h"
#include "tests/bench/wine_process.h"
#include "tests/soak/soak_run.h"

const uint32_t StormKey = 0x7C;  // F13, which no dialog acts on
const uint8_t StormController = 20;
const int32_t MaxDevices = 6;
// Bounds of the growth over the counted changes (see the test): pages at
// any scale, and the heaps' busy bytes per change beyond a first allowance.
// Wine's heaps gain about a small block per MIDI IN error box and per
// opening of the settings dialog, a quarter of a pointer a change (blocks
// are pointer-sized); one byte a change more is allowed, so that a leak of
// four bytes a change fails at ten times the count.
const long ResidentAllowanceKiB = 4096;
const long AnonymousAllowanceKiB = 1024;
const long long HeapAllowanceBytes = 16384;
const long long HeapBytesPerChange = sizeof(void*) / 4 + 1;

// What the program's device-change handling must leave, followed step by
// step: the committed indexes and the devices whose ports are open.
struct PortModel {
    int32_t inIndex = 0;
    int32_t outIndex = 0;
    SimDeviceId openIn = 0;
    SimDeviceId openOut = 0;
    // The chosen devices, by name. Every name of the storm is new, so the
    // device that bears a chosen name is one device: 0 once it was renamed
    // (its name is then gone for good), or when the choice is none.
    SimDeviceId chosenIn = 0;
    SimDeviceId chosenOut = 0;
};

class DeviceStormTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimStartSession());
        ASSERT_TRUE(StartInputHook());
        library = GetParam();
        label = library ? "library" : "winmm";
        backend = library ? SimLibrary : SimWinmm;
        random.seed(library ? 0x570A2u : 0x570A1u);
        // The library back end counts devices through winmm: both lists
        // change alike, and the program uses the library's.
        for (SimBackend list : Backends()) {
            SimSetInputs(list, {"Storm In 0"});
            SimSetOutputs(list, {"Storm Out 0"});
        }
        std::string settings =
            "Storm In 0\nStorm Out 0\n" + std::to_string(StormController) + "\n0\n" + std::to_string(StormKey);
        ASSERT_TRUE(PrepareSoakRun(&run, library, &settings));
        ASSERT_TRUE(LaunchSoakRun(&run));
        StartBoxWatch(&boxes, run.process.processId);
        ASSERT_TRUE(CloseSettingsDialogBox(run));
        model.openIn = SimDeviceAt(backend, SimIn, 0);
        model.openOut = SimDeviceAt(backend, SimOut, 0);
        model.chosenIn = model.openIn;
        model.chosenOut = model.openOut;
    }
    void TearDown() override
    {
        StopBoxWatch(&boxes);
        FinishSoakRun(&run);
    }
    std::vector<SimBackend> Backends() const
    {
        return library ? std::vector<SimBackend>{SimWinmm, SimLibrary} : std::vector<SimBackend>{SimWinmm};
    }

    // One random change, on every list the back end counts.
    std::string Change()
    {
        uint32_t r = random();
        SimDirection direction = (r & 1) ? SimOut : SimIn;
        const char* side = direction == SimIn ? "In" : "Out";
        int32_t count = SimCount(backend, direction);
        uint32_t what = (r >> 1) % 16;
        std::string name = std::string("Storm ") + side + " " + std::to_string(++serial);
        if (count > 0 && what == 0) {
            // Now and then every device of one side goes, all at once: the
            // program looks at the lists now and then by itself.
            for (SimBackend list : Backends()) {
                if (direction == SimIn)
                    SimSetInputs(list, {});
                else
                    SimSetOutputs(list, {});
            }
            return std::string("all ") + side + " removed";
        }
        if (count < MaxDevices && (count == 0 || what < 7)) {
            int32_t position = static_cast<int32_t>((r >> 8) % (count + 1));
            for (SimBackend list : Backends())
                SimPlug(list, direction, name, position);
            return "plugged " + name + " at " + std::to_string(position);
        }
        int32_t position = static_cast<int32_t>((r >> 8) % count);
        if (what < 12) {
            for (SimBackend list : Backends())
                SimUnplug(SimDeviceAt(list, direction, position));
            return std::string("removed ") + side + " " + std::to_string(position);
        }
        SimDeviceId renamed = SimDeviceAt(backend, direction, position);
        if (renamed == model.chosenIn)
            model.chosenIn = 0;
        if (renamed == model.chosenOut)
            model.chosenOut = 0;
        for (SimBackend list : Backends())
            SimRename(SimDeviceAt(list, direction, position), name);
        return std::string("renamed ") + side + " " + std::to_string(position) + " to " + name;
    }

    // Where a chosen device is listed now, -1 when nowhere.
    static int32_t ChosenAt(SimDeviceId chosen) { return chosen != 0 ? SimIndexOf(chosen) : -1; }

    // The rules of the program's device-change handling, input side, then
    // output side: each port follows its device, then the chosen device is
    // taken wherever it is listed.
    bool Follow(PortModel* m)
    {
        bool box = false;
        int32_t inCount = SimCount(backend, SimIn);
        if (m->openIn == 0) {
            if (inCount > 0) {
                if (ChosenAt(m->chosenIn) >= 0)
                    m->inIndex = ChosenAt(m->chosenIn);
                else if (m->inIndex >= inCount)
                    m->inIndex = 0;
                m->openIn = SimDeviceAt(backend, SimIn, m->inIndex);
            }
        } else {
            // winmm follows its device; the library reopens the index.
            bool lost = false;
            int32_t candidate = m->inIndex;
            if (!library)
                candidate = SimIndexOf(m->openIn) >= 0 ? SimIndexOf(m->openIn) : 0;
            if (library || candidate != m->inIndex || SimIndexOf(m->openIn) < 0) {
                if (candidate < inCount) {
                    m->inIndex = candidate;
                    m->openIn = SimDeviceAt(backend, SimIn, candidate);
                } else {
                    lost = true;
                }
            }
            if (ChosenAt(m->chosenIn) >= 0) {
                m->inIndex = ChosenAt(m->chosenIn);
                m->openIn = m->chosenIn;
                lost = false;
            }
            if (lost) {
                box = true;
                m->inIndex = 0;
                m->openIn = inCount > 0 ? SimDeviceAt(backend, SimIn, 0) : 0;
            }
        }
        int32_t outCount = SimCount(backend, SimOut);
        if (m->openOut == 0) {
            if (outCount == 0)
                return box;
            if (m->outIndex != -1) {
                if (m->outIndex < outCount)
                    m->openOut = SimDeviceAt(backend, SimOut, m->outIndex);
                else
                    m->outIndex = -1;
            }
        } else {
            int32_t candidate = m->outIndex;
            if (!library)
                candidate = SimIndexOf(m->openOut) >= 0 ? SimIndexOf(m->openOut) : 0;
            if (library || candidate != m->outIndex || SimIndexOf(m->openOut) < 0) {
                if (candidate < outCount) {
                    m->outIndex = candidate;
                    m->openOut = SimDeviceAt(backend, SimOut, candidate);
                } else {
                    m->outIndex = -1;
                    m->openOut = 0;
                }
            }
        }
        if (ChosenAt(m->chosenOut) >= 0) {
            m->outIndex = ChosenAt(m->chosenOut);
            m->openOut = m->chosenOut;
        }
        return box;
    }

    // The devices the program holds open now, of one side of one back end.
    std::vector<SimDeviceId> OpenDevices(SimBackend list, SimDirection direction)
    {
        std::vector<SimDeviceId> open;
        for (int32_t i = 0; i < SimCount(list, direction); i++) {
            SimDeviceId device = SimDeviceAt(list, direction, i);
            for (int32_t n = SimOpenCount(device); n > 0; n--)
                open.push_back(device);
        }
        return open;
    }

    // The ports held are those of the model, on the back end in use only.
    void CheckPortsHeld(int change, const std::string& what)
    {
        std::vector<SimDeviceId> wantIn, wantOut;
        if (model.openIn != 0)
            wantIn.push_back(model.openIn);
        if (model.openOut != 0)
            wantOut.push_back(model.openOut);
        ASSERT_EQ(wantIn, OpenDevices(backend, SimIn)) << "change " << change << " (" << what << "): inputs held";
        ASSERT_EQ(wantOut, OpenDevices(backend, SimOut)) << "change " << change << " (" << what << "): outputs held";
        if (library) {
            ASSERT_TRUE(OpenDevices(SimWinmm, SimIn).empty()) << "change " << change << ": a winmm input is open";
            ASSERT_TRUE(OpenDevices(SimWinmm, SimOut).empty()) << "change " << change << ": a winmm output is open";
        }
    }

    // Ends a block with the dialog by its OK, with the first output chosen
    // (thru may have been turned off by a change that left no output): the
    // committed devices are opened again.
    void CommitThroughOk()
    {
        HWND dialog = FindSettingsDialog(run);
        ASSERT_NE(nullptr, dialog);
        std::vector<HWND> combos = ChildrenOfClass(dialog, L"ComboBoxEx32");
        ASSERT_EQ(3u, combos.size());
        int32_t outCount = SimCount(backend, SimOut);
        if (outCount > 0) {
            ASSERT_TRUE(SelectComboPosition(combos[1], 1));
        }
        EXPECT_EQ(SimCount(backend, SimIn) > 0 ? model.inIndex : 0, ComboSelection(combos[0]));
        ASSERT_TRUE(PostButtonCommand(dialog, OkCommand));
        ASSERT_TRUE(WaitForWindowDestroyed(dialog));
        ASSERT_TRUE(WindowAnswers(run.mainWindow));
        EXPECT_TRUE(TakeBoxes(&boxes).empty()) << "a box on OK";
        int32_t inCount = SimCount(backend, SimIn);
        model.openIn = inCount > 0 ? SimDeviceAt(backend, SimIn, model.inIndex) : 0;
        // An OUT position other than the committed one is a new choice; the
        // same one keeps the choice, which is taken where it is listed.
        int32_t outIndex = outCount > 0 ? 0 : -1;
        if (outIndex != model.outIndex)
            model.chosenOut = outIndex >= 0 ? SimDeviceAt(backend, SimOut, 0) : 0;
        model.outIndex = outIndex;
        if (ChosenAt(model.chosenOut) >= 0)
            model.outIndex = ChosenAt(model.chosenOut);
        model.openOut = model.outIndex >= 0 ? SimDeviceAt(backend, SimOut, model.outIndex) : 0;
        CheckPortsHeld(changes, "OK of the settings dialog");
        commits++;
    }

    // A message from the open input gives its key and reaches the open output.
    void CheckInputWorks(int change)
    {
        SimBytes before = model.openOut != 0 ? SimOutputBytes(model.openOut) : SimBytes();
        ClearRecordedInput();
        ASSERT_TRUE(SimSendMidi(model.openIn, {0xB3, StormController, 127}));
        ASSERT_TRUE(SimSendMidi(model.openIn, {0xB3, StormController, 0}));
        ASSERT_TRUE(SimWaitDelivered(SoakStepTimeoutMs));
        WaitForRecordedInput(2, SoakStepTimeoutMs);
        ASSERT_TRUE(SyncRecordedInput(SoakStepTimeoutMs));
        std::vector<KeyEvent> events = KeyEventsOf(RecordedInputs(), {StormKey});
        std::vector<KeyEvent> expected = {{StormKey, false}, {StormKey, true}};
        ASSERT_EQ(expected, events) << "after change " << change << ": " << DescribeKeyEvents(events);
        if (model.openOut != 0) {
            SimBytes after = SimOutputBytes(model.openOut);
            SimBytes sent = {0xB3, StormController, 127, 0xB3, StormController, 0};
            ASSERT_GE(after.size(), before.size() + sent.size()) << "after change " << change << ": no thru";
            EXPECT_EQ(sent, SimBytes(after.end() - 6, after.end())) << "after change " << change;
        }
        inputChecks++;
    }

    ProcessUsage Usage()
    {
        ProcessUsage usage;
        EXPECT_TRUE(ReadProcessUsage(run.process.processId, SoakRunLinuxPid(&run), &usage))
            << "cannot read /proc of the Wine process (Linux pid " << SoakRunLinuxPid(&run) << ")";
        return usage;
    }

    // The program's memory by kind, the simulators' own told apart.
    struct Memory {
        MemoryParts parts;
        int32_t simulatorObjects = 0;
        uint64_t simulatorArenaUsed = 0;
        uint32_t records = 0;
        SimHeapCensus heaps;
    };
    Memory ReadMemory()
    {
        Memory memory;
        std::vector<AddressRange> ranges;
        for (const SimHolding& holding : SimHoldingsOf(run.process.processId)) {
            ranges.push_back({holding.viewAddress, holding.viewAddress + holding.viewBytes});
            if (holding.arenaAddress != 0)
                ranges.push_back({holding.arenaAddress, holding.arenaAddress + holding.arenaSize});
            memory.simulatorObjects += holding.objects;
            memory.simulatorArenaUsed += holding.arenaUsed;
        }
        memory.records = SimRecordsLogged();
        EXPECT_TRUE(SimTakeHeapCensus(run.process.processId, &memory.heaps)) << "no count of the program's heaps";
        EXPECT_FALSE(ranges.empty()) << "the simulators tell nothing of their memory in the program";
        EXPECT_TRUE(ReadMemoryParts(SoakRunLinuxPid(&run), ranges, &memory.parts))
            << "cannot read /proc/" << SoakRunLinuxPid(&run) << "/smaps";
        return memory;
    }
    // `count` changes, each followed by WM_DEVICECHANGE and the checks.
    void Storm(int count, bool dialogOpen)
    {
        for (int i = 0; i < count; i++) {
            int change = ++changes;
            std::string what = Change();
            bool boxExpected = Follow(&model);
            DWORD_PTR result = 1;
            ASSERT_NE(0, SendMessageTimeoutW(run.mainWindow, WM_DEVICECHANGE, 7 /* DBT_DEVNODES_CHANGED */, 0,
                                             SMTO_NORMAL, SoakStepTimeoutMs, &result))
                << "change " << change << " (" << what << "): no answer";
            EXPECT_EQ(0u, result);
            std::vector<SeenBox> seen = TakeDeviceChangeBoxes(run, &boxes, boxExpected, StormController, StormKey);
            boxesSeen += seen.size();
            ASSERT_EQ(boxExpected ? 1u : 0u, seen.size()) << "change " << change << " (" << what << ")";
            if (!seen.empty()) {
                EXPECT_EQ(DeviceErrorText, seen[0].text);
                EXPECT_EQ(run.mainWindow, seen[0].owner);
            }
            CheckPortsHeld(change, what);
            if (HasFatalFailure())
                return;
            if (dialogOpen) {
                ASSERT_NE(nullptr, FindSettingsDialog(run)) << "change " << change;
            }
            if (change % 50 == 0 && model.openIn != 0) {
                CheckInputWorks(change);
                if (HasFatalFailure())
                    return;
            }
            if (model.openIn != 0)
                changesLeavingInput++;
        }
    }

    bool library = false;
    const char* label = "";
    SimBackend backend = SimWinmm;
    std::mt19937 random;
    SoakRun run;
    BoxWatch boxes;
    PortModel model;
    int serial = 0;
    int changes = 0;
    int changesLeavingInput = 0;
    int inputChecks = 0;
    int commits = 0;
    size_t boxesSeen = 0;
};

// Growth in KiB spread over the changes, in bytes per change.
static double PerChange(long kib, int changes)
{
    return changes > 0 ? static_cast<double>(kib) * 1024.0 / changes : 0.0;
}

TEST_P(DeviceStormTest, PortsFollowEveryChangeTheInputKeepsWorkingAndNothingLeaks)
{
    const int total = static_cast<int>(Scaled(1000));
    const int block = 100;
    // A first round with and without the dialog, so that what Wine loads and
    // caches for good on first use is in before the count starts.
    ASSERT_NE(nullptr, OpenSettingsDialog(run));
    Storm(block / 2, true);
    ASSERT_FALSE(HasFatalFailure());
    CommitThroughOk();
    ASSERT_FALSE(HasFatalFailure());
    Storm(block / 2, false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WindowAnswers(run.mainWindow));
    ProcessUsage before = Usage();
    Memory memoryBefore = ReadMemory();
    int firstChange = changes + 1;
    size_t boxesBefore = boxesSeen;

    int dialogBlocks = 0;
    for (int done = 0; done < total; done += block) {
        bool dialog = (done / block) % 2 == 1;
        if (dialog) {
            ASSERT_NE(nullptr, OpenSettingsDialog(run));
            dialogBlocks++;
        }
        Storm(total - done < block ? total - done : block, dialog);
        ASSERT_FALSE(HasFatalFailure());
        if (dialog) {
            CommitThroughOk();
        }
        ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_TRUE(WindowAnswers(run.mainWindow));
    ProcessUsage after = Usage();
    Memory memoryAfter = ReadMemory();
    int counted = changes - firstChange + 1;
    size_t boxesCounted = boxesSeen - boxesBefore;

    SoakReport("device storm (%s): changes %d to %d (%d with the settings dialog open), each followed by "
               "WM_DEVICECHANGE, the ports held checked after each; %d left an input device, the input checked %d "
               "times by a message to its key and its thru; MIDI IN error boxes %zu, each where the program's rules "
               "call for one; %d commits with OK",
               label, firstChange, changes, dialogBlocks * block, changesLeavingInput, inputChecks, boxesSeen, commits);
    SoakReport("device storm (%s): before: %s; smaps: %s", label, DescribeProcessUsage(before).c_str(),
               DescribeMemoryParts(memoryBefore.parts).c_str());
    SoakReport("device storm (%s): after:  %s; smaps: %s", label, DescribeProcessUsage(after).c_str(),
               DescribeMemoryParts(memoryAfter.parts).c_str());
    const MemoryParts& was = memoryBefore.parts;
    const MemoryParts& is = memoryAfter.parts;
    long simulatorGrowth = is.simulatorKiB - was.simulatorKiB;
    long fileGrowth = is.fileKiB - was.fileKiB;
    long unixSideGrowth = is.unixSideKiB - was.unixSideKiB;
    long privateGrowth = is.anonymousKiB - was.anonymousKiB;
    long residentGrowth = simulatorGrowth + fileGrowth + unixSideGrowth + privateGrowth;
    long arenaGrowthKiB = static_cast<long>((memoryAfter.simulatorArenaUsed - memoryBefore.simulatorArenaUsed) / 1024);
    // What the heaps hold is what the program keeps, with what Wine's DLLs
    // keep on the same heaps; pages cannot tell it, as Wine's window surfaces
    // move between System V memory, its Unix heap and private pages.
    long long heapGrowth = static_cast<long long>(memoryAfter.heaps.busyBytes - memoryBefore.heaps.busyBytes);
    long long heapBlocks = static_cast<long long>(memoryAfter.heaps.busyBlocks - memoryBefore.heaps.busyBlocks);
    long long allowedHeap = HeapAllowanceBytes + static_cast<long long>(counted) * HeapBytesPerChange;
    SoakReport("device storm (%s): growth over the storm: windows %+d, VmRSS %+ld KiB, RssAnon %+ld KiB, fds %+d; "
               "smaps %+ld KiB, of which the simulators' %+ld KiB (allowed: 0, %ld less the simulators', %ld less "
               "their arena, 2)",
               label, after.allWindows - before.allWindows, after.residentKiB - before.residentKiB,
               after.anonymousKiB - before.anonymousKiB, after.fileDescriptors - before.fileDescriptors, residentGrowth,
               simulatorGrowth, ResidentAllowanceKiB, AnonymousAllowanceKiB);
    SoakReport("device storm (%s): resident growth per change over %d changes: %+.1f bytes = the simulators %+.1f "
               "(their session views, %u records logged, and the library's arena, %+d objects never freed, %+lld "
               "bytes) + Wine's file pages %+.1f + Wine's Unix side %+.1f (its heap and X11 window surfaces) + "
               "private pages %+.1f (the heaps, stacks, surfaces; not told apart by page); the heaps: %+.1f bytes "
               "per change in %+lld blocks, what Virel keeps together with Wine's DLLs, not told apart by the count "
               "(Wine keeps a small block for each themed dialog closed: %zu MIDI IN error boxes and %d settings "
               "dialogs here) (allowed %lld bytes: %lld and %lld per change)",
               label, counted, PerChange(residentGrowth, counted), PerChange(simulatorGrowth, counted),
               memoryAfter.records - memoryBefore.records, memoryAfter.simulatorObjects - memoryBefore.simulatorObjects,
               static_cast<long long>(memoryAfter.simulatorArenaUsed - memoryBefore.simulatorArenaUsed),
               PerChange(fileGrowth, counted), PerChange(unixSideGrowth, counted), PerChange(privateGrowth, counted),
               counted > 0 ? static_cast<double>(heapGrowth) / counted : 0.0, heapBlocks, boxesCounted, dialogBlocks,
               allowedHeap, HeapAllowanceBytes, HeapBytesPerChange);
    if (after.gdiObjects == 0 && after.userObjects == 0 && after.handles == 0)
        SoakReport("device storm (%s): GetGuiResources and GetProcessHandleCount read 0 under Wine: the windows, "
                   "VmRSS and the file descriptors stand in for them",
                   label);
    EXPECT_EQ(before.topWindows, after.topWindows);
    EXPECT_EQ(before.allWindows, after.allWindows);
    // Wine pages in its libraries lazily and fills caches on first use, which
    // the first round mostly took; a leak of a descriptor would show as
    // hundreds. What the program keeps is bounded per change, beyond an
    // allowance for pages its heaps and Wine's happen to touch first.
    EXPECT_LE(after.fileDescriptors, before.fileDescriptors + 2);
    EXPECT_LE(residentGrowth - simulatorGrowth, ResidentAllowanceKiB);
    EXPECT_LE(after.anonymousKiB - before.anonymousKiB - arenaGrowthKiB, AnonymousAllowanceKiB);
    EXPECT_LE(heapGrowth, allowedHeap);
    if (after.gdiObjects != 0 || before.gdiObjects != 0) {
        EXPECT_LE(after.gdiObjects, before.gdiObjects + 4);
        EXPECT_LE(after.userObjects, before.userObjects + 4);
        EXPECT_LE(after.handles, before.handles + 8);
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, DeviceStormTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Library") : std::string("Winmm");
                         });
