// The device rule on its own: which device each direction holds, from the
// choice, the list, the held port and the event, as a table of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "midi/device_rule.h"

namespace {

DeviceListing* MakeListing(const std::vector<std::string>& names, const std::vector<std::string>& shortNames = {})
{
    static DeviceListing listing;
    memset(&listing, 0, sizeof listing);
    listing.count = static_cast<int32_t>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        strcpy(listing.name[i], names[i].c_str());
        strcpy(listing.shortName[i], i < shortNames.size() ? shortNames[i].c_str() : names[i].c_str());
    }
    return &listing;
}

DeviceChoice Named(const char* name, int32_t unit = 0)
{
    DeviceChoice choice = {ChoiceNamed, {}, 0, unit};
    strcpy(choice.name, name);
    return choice;
}

DeviceChoice ByPosition(int32_t position)
{
    return {ChoiceByPosition, {}, position, 0};
}

const DeviceChoice NoOutput = {ChoiceNone, {}, 0, 0};

struct RuleCase {
    const char* what;
    DeviceChoice choice;
    std::vector<std::string> list;
    int32_t heldState;
    int32_t held;
    int32_t role;
    bool endUse;
    bool pickMade;
    int32_t picked;
    int32_t committed;
    bool input;
    std::vector<int32_t> failed;
    // expected
    int32_t hold;
    int32_t heldAs;
    int32_t committedAfter;
};

// clang-format off
const RuleCase RuleCases[] = {
    // what                                            choice               list                             state        held role         end    pick  picked comm  input  failed  hold as           comm
    {"start: the chosen device where it is listed",    Named("Pedal"),      {"Key", "Pedal"},                NothingHeld, -1, HeldStandIn, false, false, -1,   0,    true,  {},     1,  HeldChosen,   1},
    {"start: the chosen one missing, the committed",   Named("Pedal"),      {"Key", "Other"},                NothingHeld, -1, HeldStandIn, false, false, -1,   1,    true,  {},     1,  HeldStandIn,  1},
    {"start: committed not listed, tried all the same",Named("Pedal"),      {"Key"},                         NothingHeld, -1, HeldStandIn, false, false, -1,   3,    true,  {},     3,  HeldStandIn,  3},
    {"start: committed failed, the first",             Named("Pedal"),      {"Key"},                         NothingHeld, -1, HeldStandIn, false, false, -1,   3,    true,  {3},    0,  HeldStandIn,  0},
    {"start: nothing listed, device 0 tells why",      ByPosition(0),       {},                              NothingHeld, -1, HeldStandIn, false, false, -1,   0,    true,  {},     0,  HeldStandIn,  0},
    {"start: nothing listed, then nothing held",       ByPosition(0),       {},                              NothingHeld, -1, HeldStandIn, false, false, -1,   0,    true,  {0},   -1,  HeldStandIn, -1},
    {"start: by position",                             ByPosition(1),       {"A", "B"},                      NothingHeld, -1, HeldStandIn, false, false, -1,   1,    true,  {},     1,  HeldChosen,   1},
    {"start: by position 0, the first start",          ByPosition(0),       {"A", "B"},                      NothingHeld, -1, HeldStandIn, false, false, -1,   0,    true,  {},     0,  HeldChosen,   0},
    {"output: none stays none",                        NoOutput,            {"Synth"},                       NothingHeld, -1, HeldStandIn, false, false, -1,  -1,    false, {},    -1,  HeldChosen,  -1},
    {"output: missing chosen, committed none",         Named("Synth"),      {"Other"},                       NothingHeld, -1, HeldStandIn, false, false, -1,  -1,    false, {},    -1,  HeldStandIn, -1},
    {"output: missing chosen, no first stand-in",      Named("Synth"),      {"Other"},                       NothingHeld, -1, HeldStandIn, false, false, -1,   4,    false, {4},   -1,  HeldStandIn, -1},
    {"change: the chosen one comes back",              Named("Pedal"),      {"Key", "Pedal"},                HeldListed,   0, HeldStandIn, false, false, -1,   0,    true,  {},     1,  HeldChosen,   1},
    {"change: the held chosen one moved",              Named("Pedal"),      {"New", "Key", "Pedal"},         HeldListed,   2, HeldChosen,  false, false, -1,   1,    true,  {},     2,  HeldChosen,   2},
    {"change: a stand-in stays while chosen missing",  Named("Pedal"),      {"New", "Key"},                  HeldListed,   1, HeldStandIn, false, false, -1,   0,    true,  {},     1,  HeldStandIn,  1},
    {"change: a gone port gives way to the first",     Named("Pedal"),      {"Key"},                         HeldGone,    -1, HeldChosen,  false, false, -1,   1,    true,  {},     0,  HeldStandIn,  0},
    {"change: a gone output goes to the first too",    Named("Synth"),      {"Other"},                       HeldGone,    -1, HeldChosen,  false, false, -1,   1,    false, {},     0,  HeldStandIn,  0},
    {"change: a lost library output holds none",       Named("Synth"),      {"Other"},                       HeldLost,    -1, HeldChosen,  false, false, -1,   1,    false, {},    -1,  HeldStandIn, -1},
    {"change: a lost library input, the first",        Named("Pedal"),      {"Key"},                         HeldLost,    -1, HeldChosen,  false, false, -1,   1,    true,  {},     0,  HeldStandIn,  0},
    {"change: the chosen one busy, stand-in kept",     Named("Pedal"),      {"Key", "Pedal"},                HeldListed,   0, HeldStandIn, false, false, -1,   0,    true,  {1},    0,  HeldStandIn,  0},
    {"change: everything busy, none",                  Named("Pedal"),      {"Key", "Pedal"},                HeldListed,   0, HeldStandIn, false, false, -1,   0,    true,  {0, 1}, -1, HeldStandIn, -1},
    {"in use: kept through a device change",           Named("Pedal"),      {"Pedal", "Trial", "New"},       HeldListed,   1, HeldInUse,   false, false, -1,   0,    true,  {},     1,  HeldInUse,    0},
    {"in use: gone, the chosen one, not the first",    Named("Pedal"),      {"Key", "Pedal"},                HeldGone,    -1, HeldInUse,   false, false, -1,   1,    true,  {},     1,  HeldChosen,   1},
    {"in use: gone, chosen missing, the committed",    Named("Pedal"),      {"Key", "Other"},                HeldGone,    -1, HeldInUse,   false, false, -1,   1,    true,  {},     0,  HeldStandIn,  0},
    {"in use: OK or Cancel ends it for the chosen",    Named("Pedal"),      {"Pedal", "Trial"},              HeldListed,   1, HeldInUse,   true,  false, -1,   0,    true,  {},     0,  HeldChosen,   0},
    {"in use: ended while chosen missing, committed",  Named("Pedal"),      {"Key", "Trial"},                HeldListed,   1, HeldInUse,   true,  false, -1,   0,    true,  {},     0,  HeldStandIn,  0},
    {"in use: (なし) stays so until OK or Cancel",     Named("Synth"),      {"Synth"},                       NothingHeld, -1, HeldInUse,   false, false, -1,   0,    false, {},    -1,  HeldInUse,    0},
    {"pick: another device is in use",                 Named("Pedal"),      {"Pedal", "Trial"},              HeldListed,   0, HeldChosen,  false, true,   1,   0,    true,  {},     1,  HeldInUse,    0},
    {"pick: the chosen device again is the chosen",    Named("Pedal"),      {"Pedal", "Trial"},              HeldListed,   1, HeldInUse,   false, true,   0,   0,    true,  {},     0,  HeldChosen,   0},
    {"pick: (なし) of the OUT combo",                  Named("Synth"),      {"Synth"},                       HeldListed,   0, HeldChosen,  false, true,  -1,   0,    false, {},    -1,  HeldInUse,    0},
    {"two units: the second comes back",               Named("USB", 1),     {"USB", "USB"},                  HeldListed,   0, HeldStandIn, false, false, -1,   0,    true,  {},     1,  HeldChosen,   1},
    {"two units: the stand-in of the name is not it",  Named("USB", 1),     {"USB"},                         HeldListed,   0, HeldStandIn, false, false, -1,   0,    true,  {},     0,  HeldStandIn,  0},
    {"two units: back ahead of the stand-in",          Named("USB", 1),     {"USB", "USB"},                  HeldListed,   1, HeldStandIn, false, false, -1,   1,    true,  {},     0,  HeldChosen,   0},
    {"two units: the held chosen unit stays",          Named("USB", 0),     {"USB", "USB"},                  HeldListed,   1, HeldChosen,  false, false, -1,   1,    true,  {},     1,  HeldChosen,   1},
    {"two units: the first unit at start",             Named("USB", 0),     {"Key", "USB", "USB"},           NothingHeld, -1, HeldStandIn, false, false, -1,   1,    true,  {},     1,  HeldChosen,   1},
    {"two units: a missing second is not the first",   Named("USB", 1),     {"USB"},                         NothingHeld, -1, HeldStandIn, false, false, -1,   0,    true,  {},     0,  HeldStandIn,  0},
    {"renamed: the held device is a stand-in now",     Named("Pedal"),      {"Key", "Renamed"},              HeldListed,   1, HeldChosen,  false, false, -1,   1,    true,  {},     1,  HeldStandIn,  1},
};
// clang-format on

class DeviceRuleTable : public testing::TestWithParam<RuleCase> {};

TEST_P(DeviceRuleTable, HoldsWhatTheRuleSays)
{
    const RuleCase& c = GetParam();
    DeviceFacts facts = {};
    facts.choice = &c.choice;
    facts.list = MakeListing(c.list);
    facts.heldState = c.heldState;
    facts.held = c.held;
    facts.role = c.role;
    facts.endUse = c.endUse;
    facts.pickMade = c.pickMade;
    facts.picked = c.picked;
    facts.committed = c.committed;
    facts.firstStandsIn = c.input;
    for (int32_t position : c.failed)
        AddToDeviceSet(&facts.failed, position);
    DeviceAnswer answer = DecideDevice(&facts);
    EXPECT_EQ(c.hold, answer.hold) << c.what;
    EXPECT_EQ(c.heldAs, answer.role) << c.what;
    EXPECT_EQ(c.committedAfter, answer.committed) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceRuleTable, testing::ValuesIn(RuleCases));

// A settings file of an older Virel holds winmm's 8-bit caps name, cut to 31
// bytes; the full name is what is written now. Both find the device, the
// first of several with the same cut name as before.
TEST(DeviceNames, AStoredCutNameFindsTheFirstDeviceItIsTheCutFormOf)
{
    const std::string one = "\x83\x66\x83\x57\x83\x5e\x83\x8b\x83\x73\x83\x41\x83\x6d USB MIDI \x83\x43\x83\x93\x83\x5e"
                            "\x81\x5b\x83\x74\x83\x46\x83\x43\x83\x58 1";
    const std::string two = one.substr(0, one.size() - 1) + "2";
    const std::string cut = one.substr(0, 31);
    const DeviceListing* list = MakeListing({"Key", one, two}, {"Key", cut, cut});
    EXPECT_TRUE(DeviceBearsName(list, 1, one.c_str()));
    EXPECT_FALSE(DeviceBearsName(list, 1, two.c_str()));
    EXPECT_TRUE(DeviceBearsName(list, 2, two.c_str()));
    EXPECT_TRUE(DeviceBearsName(list, 1, cut.c_str()));
    EXPECT_TRUE(DeviceBearsName(list, 2, cut.c_str()));
    EXPECT_FALSE(DeviceBearsName(list, 0, ""));
    EXPECT_FALSE(DeviceBearsName(list, 3, "Key")) << "past the list";
    EXPECT_EQ(1, UnitOf(MakeListing({"USB", "Key", "USB"}), 2));
    EXPECT_EQ(0, UnitOf(MakeListing({"USB", "Key", "USB"}), 1));

    DeviceChoice second = Named(two.c_str());
    DeviceFacts facts = {};
    facts.choice = &second;
    facts.list = MakeListing({"Key", one, two}, {"Key", cut, cut});
    facts.heldState = NothingHeld;
    EXPECT_EQ(2, ChosenPosition(&facts));
    DeviceChoice old = Named(cut.c_str());
    facts.choice = &old;
    EXPECT_EQ(1, ChosenPosition(&facts));
}

}  // namespace
