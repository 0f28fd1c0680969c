// The devices in "Virel.dat" on both back ends, with the device simulators:
// names found at their current positions, the first of two of one name, gone
// devices, failed name queries, the names SaveSettings writes, and which back
// end is asked.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "settings/settings_file.h"
#include "tests/bench/sim_control.h"
#include "tests/settings/settings_folder.h"

namespace {

const char* BackendName(SimBackend backend)
{
    return backend == SimLibrary ? "Library" : "Winmm";
}

class SettingsDevices : public testing::TestWithParam<SimBackend> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimStartSession());
        if (GetParam() == SimLibrary) {
            ASSERT_TRUE(SimBindWinRtMidi());
        }
        ASSERT_TRUE(EnterTempFolder(&folder, L"virel-devices"));
        ClearMappingTables();
        // No choice by name yet: the indexes alone stand for the devices.
        SetCommittedDevices(9, 9);
    }

    void TearDown() override
    {
        LeaveTempFolder(&folder);
        SimUnbindWinRtMidi();
        SimClearFailures();
        ClearMappingTables();
    }

    SimBackend Backend() const { return GetParam(); }

    // The back end that is not under test gets other devices at other places,
    // so that asking the wrong one shows.
    void SetDevices(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs)
    {
        in = SimSetInputs(Backend(), inputs);
        out = SimSetOutputs(Backend(), outputs);
        SimBackend other = Backend() == SimLibrary ? SimWinmm : SimLibrary;
        std::vector<std::string> otherInputs(inputs.rbegin(), inputs.rend());
        std::vector<std::string> otherOutputs(outputs.rbegin(), outputs.rend());
        otherInputs.insert(otherInputs.begin(), {"Other 1", "Other 2", "Other 3"});
        otherOutputs.insert(otherOutputs.begin(), {"Other 1", "Other 2", "Other 3"});
        SimSetInputs(other, otherInputs);
        SimSetOutputs(other, otherOutputs);
    }

    std::vector<SimDeviceId> in;
    std::vector<SimDeviceId> out;
    CurrentTempFolder folder;
};

// A name of the file names the device listed under it now; of two of one
// name the first; only the whole name counts (a trailing space is part of
// it); a device whose name cannot be asked is passed over.
TEST_P(SettingsDevices, LoadFindsEachNameWhereItIsListed)
{
    const struct {
        const char* what;
        std::vector<std::string> inputs, outputs;
        bool firstNamesFail;  // the name query of each list's first device fails
        const char* file;
        int32_t in, out;
        std::optional<MappingEntry> entry64;  // where the file holds entry 64
    } cases[] = {
        // clang-format off
        {"names at their positions", {"Keys A", "Keys B", "Pedal"}, {"Thru A", "Thru B"}, false,
         "Pedal\nThru B\n64\n1\n16", 2, 1, MappingEntry{16, 1}},
        {"two devices of one name give the first", {"Keys", "Twin", "Twin"}, {"Twin", "Twin"}, false, "Twin\nTwin",
         1, 0, std::nullopt},
        {"names are compared whole", {"Keys", "Keys B", "keys b"}, {"Thru", "Thru B"}, false,
         "keys b\nThru B \n64\n0\n16", 2, 0, MappingEntry{16, 0}},
        {"a query that fails is skipped", {"Same", "Same"}, {"Out", "Out"}, true, "Same\nOut", 1, 1, std::nullopt},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimClearFailures();
        ClearMappingTables();
        SetCommittedDevices(9, 9);
        SetDevices(c.inputs, c.outputs);
        if (c.firstNamesFail) {
            SimFailDevice(in[0], MMSYSERR_NODRIVER);
            SimFailDevice(out[0], MMSYSERR_NODRIVER);
        }
        WriteTestFile(L"Virel.dat", c.file);
        LoadSettings();
        EXPECT_EQ(c.in, InDeviceIndex);
        EXPECT_EQ(c.out, OutDeviceIndex);
        if (c.entry64) {
            EXPECT_EQ(c.entry64->key, ReadMappingEntry(64).key);
            EXPECT_EQ(c.entry64->polarity, ReadMappingEntry(64).polarity);
        }
    }
}

// The program takes at most 256 devices of a list: the name search stops at
// the last of them, and a name found only beyond it is no device.
TEST_P(SettingsDevices, NameSearchStopsAtTheDeviceBound)
{
    std::vector<std::string> names;
    for (int i = 0; i < 258; ++i)
        names.push_back("Device " + std::to_string(i));
    SetDevices(names, names);
    ASSERT_EQ(258u, in.size());
    ASSERT_EQ(258u, out.size());
    const struct {
        const char* file;
        int32_t in, out;
    } cases[] = {
        {"Device 255\nDevice 254", 255, 254},
        {"Device 256\nDevice 257", 0, 0},
        {"Device 257\nDevice 256", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteTestFile(L"Virel.dat", c.file);
        InDeviceIndex = 9;
        OutDeviceIndex = 9;
        LoadSettings();
        EXPECT_EQ(c.in, InDeviceIndex);
        EXPECT_EQ(c.out, OutDeviceIndex);
    }
}

TEST_P(SettingsDevices, SaveWritesTheNamesOfTheIndexes)
{
    SetDevices({"Keys A", "Keys B"}, {"Thru A", "Thru B", "Thru C"});
    WriteMappingEntry(64, {16, 0});
    SetCommittedDevices(1, 2);
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ("Keys B\nThru C\n64\n0\n16", ReadTestFile(L"Virel.dat"));

    SetCommittedDevices(InDeviceIndex, -1);
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ("Keys B\n\n64\n0\n16", ReadTestFile(L"Virel.dat"));
}

TEST_P(SettingsDevices, SaveWritesNothingForADeviceWithoutName)
{
    SetDevices({"Keys A", "Keys B"}, {"Thru A"});
    WriteMappingEntry(64, {16, 0});
    SetCommittedDevices(2, 5);  // beyond the list
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ("\n\n64\n0\n16", ReadTestFile(L"Virel.dat"));

    SimFailDevice(in[1], MMSYSERR_NODRIVER);
    SetCommittedDevices(1, 0);
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ("\nThru A\n64\n0\n16", ReadTestFile(L"Virel.dat"));
}

TEST_P(SettingsDevices, RoundTripFollowsDevicesThatMoved)
{
    SetDevices({"Keys A", "Pedal"}, {"Thru A", "Thru B"});
    ApplyFactoryMapping();
    SetCommittedDevices(1, 1);
    ASSERT_EQ(1, SaveSettings());

    // A device plugged in ahead of both, and the output's neighbour removed.
    SimPlug(Backend(), SimIn, "New", 0);
    SimPlug(Backend(), SimOut, "New", 0);
    ASSERT_TRUE(SimUnplug(out[0]));
    ClearMappingTables();
    LoadSettings();
    EXPECT_EQ(2, InDeviceIndex);
    EXPECT_EQ(1, OutDeviceIndex);
    EXPECT_EQ(16, ReadMappingEntry(64).key);
    EXPECT_EQ(90, ReadMappingEntry(211).key);

    // Both gone: the first devices.
    ASSERT_TRUE(SimUnplug(in[1]));
    ASSERT_TRUE(SimUnplug(out[1]));
    LoadSettings();
    EXPECT_EQ(0, InDeviceIndex);
    EXPECT_EQ(0, OutDeviceIndex);
}

// An output named "12" would make line 2 read as the first index line and
// slip every entry after it: it is left out, and only the output choice is
// lost (none); the mapping reads back as it was.
TEST_P(SettingsDevices, OutputNamedWithDigitsLosesOnlyTheOutputChoice)
{
    SetDevices({"Keys"}, {"Thru", "12"});
    WriteMappingEntry(12, {65, 1});
    WriteMappingEntry(64, {16, 0});
    SetCommittedDevices(0, 1);
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ("Keys\n\n12\n1\n65\n64\n0\n16", ReadTestFile(L"Virel.dat"));
    ClearMappingTables();
    LoadSettings();
    EXPECT_EQ(-1, OutDeviceIndex);
    for (int32_t i = 0; i < MessageCount; ++i) {
        MappingEntry expected = i == 12 ? MappingEntry{65, 1} : i == 64 ? MappingEntry{16, 0} : MappingEntry{0, 0};
        EXPECT_EQ(expected.key, ReadMappingEntry(i).key) << i;
        EXPECT_EQ(expected.polarity, ReadMappingEntry(i).polarity) << i;
    }
}

TEST_P(SettingsDevices, NoFileIgnoresTheDevices)
{
    SetDevices({"Keys A", "Keys B"}, {"Thru A", "Thru B"});
    LoadSettings();
    EXPECT_EQ(0, InDeviceIndex);
    EXPECT_EQ(0, OutDeviceIndex);
    EXPECT_EQ(16, ReadMappingEntry(64).key);
}

INSTANTIATE_TEST_SUITE_P(Backends, SettingsDevices, testing::Values(SimWinmm, SimLibrary),
                         [](const testing::TestParamInfo<SimBackend>& info) { return BackendName(info.param); });

class SettingsDeviceNames : public SettingsDevices {};

// winmm's 8-bit query gives 31 bytes of a longer name: that is what is
// written, and it is found again.
TEST_P(SettingsDeviceNames, WinmmNamesAreTheirFirst31Bytes)
{
    std::string longName = "A MIDI interface with a long name, port 2";
    SetDevices({"Keys", longName}, {longName});
    SetCommittedDevices(1, 0);
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ(longName.substr(0, 31) + "\n" + longName.substr(0, 31), ReadTestFile(L"Virel.dat"));
    LoadSettings();
    EXPECT_EQ(1, InDeviceIndex);
    EXPECT_EQ(0, OutDeviceIndex);
}

INSTANTIATE_TEST_SUITE_P(Winmm, SettingsDeviceNames, testing::Values(SimWinmm),
                         [](const testing::TestParamInfo<SimBackend>& info) { return BackendName(info.param); });

class SettingsLibraryNames : public SettingsDevices {};

// The library gives whole names. One that fits a line comes back; a longer
// one is written cut to a line, is not found again, and leaves the entries in
// step.
TEST_P(SettingsLibraryNames, LongNamesKeepTheFileInStep)
{
    std::string fits(253, 'f');
    std::string tooLong(300, 'l');
    SetDevices({"Keys", fits, tooLong}, {"Thru", tooLong});
    WriteMappingEntry(64, {16, 1});
    SetCommittedDevices(1, -1);
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ(fits + "\n\n64\n1\n16", ReadTestFile(L"Virel.dat"));
    ClearMappingTables();
    LoadSettings();
    EXPECT_EQ(1, InDeviceIndex);
    EXPECT_EQ(-1, OutDeviceIndex);

    SetCommittedDevices(2, 1);
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ(tooLong.substr(0, 253) + "\n" + tooLong.substr(0, 253) + "\n64\n1\n16", ReadTestFile(L"Virel.dat"));
    ClearMappingTables();
    LoadSettings();
    EXPECT_EQ(0, InDeviceIndex);
    EXPECT_EQ(0, OutDeviceIndex);
    EXPECT_EQ(16, ReadMappingEntry(64).key);
    EXPECT_EQ(1, ReadMappingEntry(64).polarity);
}

TEST_P(SettingsLibraryNames, NoWatcherFindsNothingAndNamesNothing)
{
    SetDevices({"Keys", "Pedal"}, {"Thru", "Synth"});
    WriteTestFile(L"Virel.dat", "Pedal\nSynth");
    SimFailCall(SimWinRtGetPortWatcherIn, 1);
    SimFailCall(SimWinRtGetPortWatcherOut, 1);
    LoadSettings();
    EXPECT_EQ(0, InDeviceIndex);
    EXPECT_EQ(0, OutDeviceIndex);

    SimFailCall(SimWinRtGetPortWatcherIn, 1);
    SimFailCall(SimWinRtGetPortWatcherOut, 1);
    SetCommittedDevices(1, 1);
    ASSERT_EQ(1, SaveSettings());
    EXPECT_EQ("\n\n", ReadTestFile(L"Virel.dat"));
}

// A file written with one back end and read with the other finds a device
// only where both give it the same name.
TEST_P(SettingsLibraryNames, OtherBackEndFindsSameNamesOnly)
{
    SimSetInputs(SimLibrary, {"Keys", "Pedal"});
    SimSetOutputs(SimLibrary, {"Thru", "Synth"});
    SimSetInputs(SimWinmm, {"X", "Y", "Pedal"});
    SimSetOutputs(SimWinmm, {"X", "Synth (winmm)"});
    SetCommittedDevices(1, 1);
    ASSERT_EQ(1, SaveSettings());
    SimUnbindWinRtMidi();
    LoadSettings();
    EXPECT_EQ(2, InDeviceIndex);
    EXPECT_EQ(0, OutDeviceIndex);
}

INSTANTIATE_TEST_SUITE_P(Library, SettingsLibraryNames, testing::Values(SimLibrary),
                         [](const testing::TestParamInfo<SimBackend>& info) { return BackendName(info.param); });

}  // namespace
