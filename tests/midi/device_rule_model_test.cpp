// The device rule against a model: random plugging and unplugging, picks in
// the combo box, OK, Cancel and the
// close box, on a winmm-like back end that follows each port by its device
// and on a library-like one that knows positions only. The model knows each
// unit by identity, which the rule never sees; after every event the ports
// held must be the ones the model's rules give.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "midi/device_rule.h"

namespace {

struct Unit {
    int id;
    std::string name;
};

class World {
public:
    explicit World(bool library) : library(library) {}
    bool library;
    std::vector<Unit> units;  // listed, in order
    int next = 1;

    int PositionOf(int id) const
    {
        for (size_t i = 0; i < units.size(); ++i)
            if (units[i].id == id)
                return static_cast<int>(i);
        return -1;
    }
    void Fill(DeviceListing* listing) const
    {
        listing->count = static_cast<int32_t>(units.size());
        for (size_t i = 0; i < units.size(); ++i) {
            strcpy(listing->name[i], units[i].name.c_str());
            strcpy(listing->shortName[i], units[i].name.c_str());
        }
    }
};

// The program's side as the rule drives it: what it holds and remembers.
struct Program {
    DeviceChoice choice = {ChoiceByPosition, {}, 0, 0};
    int32_t committed = 0;
    int heldUnit = 0;  // 0 none
    int32_t openedAt = -1;
    int32_t role = HeldStandIn;
    DeviceListing listing = {};
};

class DeviceRuleModel : public testing::TestWithParam<bool> {
protected:
    World world{GetParam()};
    Program program;
    std::mt19937 random{GetParam() ? 0x2701u : 0x2702u};
    // The model: the chosen unit by identity, and the unit picked and still in use.
    int chosenUnit = 0;
    int inUseUnit = 0;
    bool dialogOpen = false;

    void Apply(HeldState state, int32_t held, bool endUse, bool pick, int32_t picked)
    {
        world.Fill(&program.listing);
        DeviceFacts facts = {};
        facts.choice = &program.choice;
        facts.list = &program.listing;
        facts.heldState = state;
        facts.held = held;
        facts.role = program.role;
        facts.endUse = endUse;
        facts.pickMade = pick;
        facts.picked = picked;
        facts.committed = program.committed;
        facts.firstStandsIn = true;
        DeviceAnswer answer = DecideDevice(&facts);
        // A position past the list does not open: asked again without it.
        while (answer.hold >= program.listing.count) {
            AddToDeviceSet(&facts.failed, answer.hold);
            answer = DecideDevice(&facts);
        }
        program.heldUnit = answer.hold >= 0 && answer.hold < program.listing.count ? world.units[answer.hold].id : 0;
        program.openedAt = program.heldUnit != 0 ? answer.hold : -1;
        program.role = program.heldUnit != 0 ? answer.role : HeldStandIn;
        if (!pick)
            program.committed = answer.committed >= 0 ? answer.committed : 0;
        if (program.role == HeldChosen && program.heldUnit != 0) {
            program.choice.kind = ChoiceNamed;
            strcpy(program.choice.name, program.listing.name[answer.hold]);
            program.choice.unit = UnitOf(&program.listing, answer.hold);
        }
    }
    // Where the held port is now, as each back end can tell.
    void DeviceChange()
    {
        if (program.openedAt < 0) {
            Apply(NothingHeld, -1, false, false, -1);
        } else if (!world.library) {
            int now = world.PositionOf(program.heldUnit);
            Apply(now >= 0 ? HeldListed : HeldGone, now, false, false, -1);
        } else if (program.openedAt < static_cast<int32_t>(world.units.size())) {
            Apply(HeldListed, program.openedAt, false, false, -1);
        } else {
            Apply(HeldLost, -1, false, false, -1);
        }
        if (inUseUnit != 0 && world.PositionOf(inUseUnit) < 0)
            inUseUnit = 0;
        // The library knows positions only: a port in use whose position
        // still is listed is taken to be the same device.
        if (world.library && program.role == HeldInUse)
            inUseUnit = program.heldUnit;
    }
    std::string NameOfUnit(int id)
    {
        for (const Unit& unit : everyUnit)
            if (unit.id == id)
                return unit.name;
        return "";
    }
    std::vector<Unit> everyUnit;
    // No two units share a name here: once away, a unit is told from another
    // of its model by nothing (the rule's table test has two units of one model).
    std::string Name() { return "Port " + std::to_string(world.next); }
    std::string Step()
    {
        uint32_t r = random() % 12;
        int count = static_cast<int>(world.units.size());
        if (r < 4 && count < 6) {
            int position = static_cast<int>(random() % (count + 1));
            Unit unit = {world.next++, Name()};
            everyUnit.push_back(unit);
            world.units.insert(world.units.begin() + position, unit);
            DeviceChange();
            return "plugged " + unit.name + " at " + std::to_string(position);
        }
        if (r < 7 && count > 0) {
            int position = static_cast<int>(random() % count);
            world.units.erase(world.units.begin() + position);
            DeviceChange();
            return "unplugged " + std::to_string(position);
        }
        if (r < 9 && count > 0) {
            dialogOpen = true;
            int position = static_cast<int>(random() % count);
            Apply(program.openedAt >= 0 ? HeldListed : NothingHeld, program.openedAt, false, true, position);
            inUseUnit = program.role == HeldInUse ? program.heldUnit : 0;
            return "picked " + std::to_string(position);
        }
        if (r == 9 && dialogOpen) {
            // OK: the pick still in use becomes the choice.
            dialogOpen = false;
            if (inUseUnit != 0 && program.heldUnit == inUseUnit) {
                chosenUnit = inUseUnit;
                int position = world.PositionOf(inUseUnit);
                world.Fill(&program.listing);
                program.choice.kind = ChoiceNamed;
                strcpy(program.choice.name, program.listing.name[position]);
                program.choice.unit = UnitOf(&program.listing, position);
                program.role = HeldChosen;
            }
            inUseUnit = 0;
            Apply(program.openedAt >= 0 ? HeldListed : NothingHeld, program.openedAt, true, false, -1);
            return "OK";
        }
        if (r == 10 && dialogOpen) {
            dialogOpen = false;
            inUseUnit = 0;
            Apply(program.openedAt >= 0 ? HeldListed : NothingHeld, program.openedAt, true, false, -1);
            return "Cancel";
        }
        // The close box: what is in use stays in use.
        dialogOpen = false;
        return "close box";
    }
};

TEST_P(DeviceRuleModel, TheChosenUnitIsHeldWheneverItIsListedAndNoneIsSwappedForIt)
{
    world.units = {{world.next++, "Key"}, {world.next++, "Pedal"}};
    everyUnit = world.units;
    Apply(NothingHeld, -1, false, false, -1);
    chosenUnit = program.heldUnit;
    ASSERT_NE(0, chosenUnit);
    std::string history;
    for (int step = 0; step < 3000; ++step) {
        int standInBefore = program.role == HeldStandIn ? program.heldUnit : 0;
        std::string chosenName = NameOfUnit(chosenUnit);
        std::string what = Step();
        history += what + "; ";
        if (history.size() > 600)
            history.erase(0, history.size() - 600);
        bool chosenListed = world.PositionOf(chosenUnit) >= 0;
        if (inUseUnit == 0 && chosenListed) {
            ASSERT_EQ(chosenUnit, program.heldUnit) << "step " << step << ": the chosen unit is listed but not held\n"
                                                    << history;
        }
        if (program.role == HeldChosen && program.heldUnit != 0 && program.heldUnit != chosenUnit) {
            // No unit can be told from another of its model once it is away:
            // one that comes while the chosen one is missing may be taken for
            // it, but never the unit that stood in for it.
            ASSERT_FALSE(chosenListed) << "step " << step << ": another unit held as the chosen one\n" << history;
            ASSERT_EQ(chosenName, NameOfUnit(program.heldUnit)) << "step " << step << "\n" << history;
            ASSERT_NE(standInBefore, program.heldUnit)
                << "step " << step << ": the stand-in taken for the chosen unit\n"
                << history;
            chosenUnit = program.heldUnit;
        }
        if (!world.units.empty() && inUseUnit == 0) {
            ASSERT_NE(0, program.heldUnit) << "step " << step << ": nothing held\n" << history;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, DeviceRuleModel, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Library" : "Winmm"; });

}  // namespace
