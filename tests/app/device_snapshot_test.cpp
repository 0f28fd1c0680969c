// The snapshots of the device lists that the looks after a device change
// compare: which differences count as a change, case by case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device_snapshot.h"

namespace {

// A device of a list in a case: its name, or none.
struct Listed {
    const char* name;  // null: the device gave no name
};

struct Lists {
    std::vector<Listed> in;
    std::vector<Listed> out;
};

struct SnapshotCase {
    const char* what;
    Lists before;
    Lists after;
    bool same;
};

void Fill(DeviceSnapshot* snapshot, const Lists& lists)
{
    ClearDeviceSnapshot(snapshot);
    for (const Listed& device : lists.in)
        AddSnapshotDevice(snapshot, DeviceInputList, device.name);
    for (const Listed& device : lists.out)
        AddSnapshotDevice(snapshot, DeviceOutputList, device.name);
}

// Large enough for two: the snapshots live outside the stack, as in the program.
DeviceSnapshot First;
DeviceSnapshot Second;

TEST(DeviceSnapshot, TellsEveryChangeOfTheListsAndNothingElse)
{
    const std::string longName(DeviceNameBytes - 1, 'L');
    std::string longerName = longName;
    longerName.back() = 'M';
    // clang-format off
    const SnapshotCase cases[] = {
        {"nothing listed, twice", {{}, {}}, {{}, {}}, true},
        {"the same devices", {{{"Keys"}, {"Pedal"}}, {{"Synth"}}}, {{{"Keys"}, {"Pedal"}}, {{"Synth"}}}, true},
        {"a device listed late", {{{"Other"}}, {{"Synth"}}}, {{{"Other"}, {"Pedal"}}, {{"Synth"}}}, false},
        {"a device gone", {{{"Other"}, {"Pedal"}}, {}}, {{{"Other"}}, {}}, false},
        {"two devices change places", {{{"A"}, {"B"}}, {}}, {{{"B"}, {"A"}}, {}}, false},
        {"a device renamed", {{{"Pedal"}}, {}}, {{{"Pedal 2"}}, {}}, false},
        {"a name that grows by its last byte", {{{"Pedal"}}, {}}, {{{"Pedal\x81"}}, {}}, false},
        {"an output plugged in, the inputs alike", {{{"Keys"}}, {}}, {{{"Keys"}}, {{"Synth"}}}, false},
        {"a device moves from one list to the other", {{{"Port"}}, {}}, {{}, {{"Port"}}}, false},
        {"a device that gives no name, twice", {{{nullptr}}, {}}, {{{nullptr}}, {}}, true},
        {"a device that now gives no name", {{{"Pedal"}}, {}}, {{{nullptr}}, {}}, false},
        {"an empty name is a name", {{{""}}, {}}, {{{nullptr}}, {}}, false},
        {"names that run together", {{{"AB"}, {"C"}}, {}}, {{{"A"}, {"BC"}}, {}}, false},
        {"names of the longest kept, alike", {{{longName.c_str()}}, {}}, {{{longName.c_str()}}, {}}, true},
        {"names of the longest kept, unlike at the end", {{{longName.c_str()}}, {}}, {{{longerName.c_str()}}, {}}, false},
    };
    // clang-format on
    for (const SnapshotCase& c : cases) {
        Fill(&First, c.before);
        Fill(&Second, c.after);
        EXPECT_EQ(c.same, SameDeviceLists(First, Second)) << c.what;
        EXPECT_EQ(c.same, SameDeviceLists(Second, First)) << c.what << " (the other way round)";
        EXPECT_TRUE(SameDeviceLists(First, First)) << c.what;
    }
}

// The program takes 256 devices of a list; one past them changes nothing it uses.
TEST(DeviceSnapshot, KeepsAsManyDevicesAsTheProgramTakes)
{
    ClearDeviceSnapshot(&First);
    ClearDeviceSnapshot(&Second);
    std::string name(DeviceNameBytes - 1, 'x');
    for (uint32_t i = 0; i < MaxDeviceCount; i++) {
        name[0] = static_cast<char>('A' + i % 26);
        name[1] = static_cast<char>('A' + i / 26);
        AddSnapshotDevice(&First, DeviceInputList, name.c_str());
        AddSnapshotDevice(&Second, DeviceInputList, name.c_str());
    }
    EXPECT_TRUE(SameDeviceLists(First, Second));
    AddSnapshotDevice(&Second, DeviceInputList, "one more");
    EXPECT_TRUE(SameDeviceLists(First, Second));
    EXPECT_EQ(MaxDeviceCount, Second.lists[DeviceInputList].count);
    // A list that is no list is not kept either.
    AddSnapshotDevice(&Second, 2, "nowhere");
    EXPECT_TRUE(SameDeviceLists(First, Second));
}

}  // namespace
