// The rule of which device Virel holds: pure, so that a table and a model of
// random plugging, picking and confirming reach it directly.
#include "midi/device_rule.h"

#include <cstring>

bool InDeviceSet(const DeviceSet* set, int32_t position)
{
    return position >= 0 && position < DeviceListCapacity && (set->bits[position / 32] >> (position % 32) & 1u) != 0;
}

void AddToDeviceSet(DeviceSet* set, int32_t position)
{
    if (position >= 0 && position < DeviceListCapacity)
        set->bits[position / 32] |= 1u << (position % 32);
}

static bool Listed(const DeviceListing* list, int32_t position)
{
    return position >= 0 && position < list->count;
}

bool DeviceBearsName(const DeviceListing* list, int32_t position, const char* name)
{
    if (!Listed(list, position) || name[0] == '\0')
        return false;
    return strcmp(list->name[position], name) == 0 || strcmp(list->shortName[position], name) == 0;
}

int32_t UnitOf(const DeviceListing* list, int32_t position)
{
    int32_t unit = 0;
    for (int32_t i = 0; i < position && Listed(list, position); ++i) {
        if (strcmp(list->name[i], list->name[position]) == 0)
            ++unit;
    }
    return unit;
}

// Listed, and not found unable to open during this event.
static bool Available(const DeviceFacts* facts, int32_t position)
{
    return Listed(facts->list, position) && !InDeviceSet(&facts->failed, position);
}

// The `unit`-th device bearing `name`, -1 when there are fewer.
static int32_t NthBearing(const DeviceListing* list, const char* name, int32_t unit)
{
    for (int32_t i = 0; i < list->count; ++i) {
        if (DeviceBearsName(list, i, name) && unit-- == 0)
            return i;
    }
    return -1;
}

static int32_t ChosenByName(const DeviceFacts* facts)
{
    const DeviceChoice* choice = facts->choice;
    const DeviceListing* list = facts->list;
    bool heldListed = facts->heldState == HeldListed;
    if (heldListed && facts->role == HeldChosen && DeviceBearsName(list, facts->held, choice->name))
        return Available(facts, facts->held) ? facts->held : -1;
    // A stand-in that bears the name is another unit: it was taken because
    // the chosen one was missing.
    int32_t other = heldListed && facts->role == HeldStandIn ? facts->held : -1;
    int32_t nth = NthBearing(list, choice->name, choice->unit);
    if (nth < 0)
        return -1;
    if (nth != other)
        return Available(facts, nth) ? nth : -1;
    // The units were renumbered under the stand-in: the chosen one is
    // another device of the name.
    for (int32_t i = 0; i < list->count; ++i) {
        if (i != other && DeviceBearsName(list, i, choice->name))
            return Available(facts, i) ? i : -1;
    }
    return -1;
}

int32_t ChosenPosition(const DeviceFacts* facts)
{
    switch (facts->choice->kind) {
    case ChoiceByPosition:
        if (facts->heldState == HeldListed && facts->role == HeldChosen)
            return Available(facts, facts->held) ? facts->held : -1;
        return Available(facts, facts->choice->position) ? facts->choice->position : -1;
    case ChoiceNamed:
        return ChosenByName(facts);
    default:
        return -1;
    }
}

// What stands in while the chosen device is missing or busy: the held port
// where it still is, else (nothing held) the committed index, else the
// first device for the input and none for the output. A port whose device
// answers no more is followed to the first device, as winmm renumbers.
static int32_t StandIn(const DeviceFacts* facts)
{
    bool keepHeld = facts->heldState == HeldListed && !(facts->endUse && facts->role == HeldInUse);
    if (keepHeld && Available(facts, facts->held))
        return facts->held;
    bool nothingHeld = facts->heldState == NothingHeld || (facts->endUse && facts->role == HeldInUse);
    // The committed index is tried even where nothing is listed: the
    // opening then tells why, and the next answer leaves it out.
    if (nothingHeld && facts->committed >= 0 && !InDeviceSet(&facts->failed, facts->committed))
        return facts->committed;
    if ((facts->firstStandsIn || facts->heldState == HeldGone) && Available(facts, 0))
        return 0;
    return -1;
}

DeviceAnswer DecideDevice(const DeviceFacts* facts)
{
    int32_t chosenAt = ChosenPosition(facts);
    bool none = facts->choice->kind == ChoiceNone;
    int32_t standIn = chosenAt >= 0 || none ? chosenAt : StandIn(facts);
    DeviceAnswer answer = {standIn, chosenAt >= 0 || none ? HeldChosen : HeldStandIn, standIn, chosenAt};
    if (facts->heldState == NothingHeld && facts->role == HeldInUse && !facts->endUse && !facts->pickMade) {
        // "(なし)" picked in the OUT combo stays so until OK or Cancel.
        answer.hold = -1;
        answer.role = HeldInUse;
        return answer;
    }
    if (facts->pickMade) {
        // A pick is tried at once and commits nothing.
        answer.hold = facts->picked;
        answer.role = facts->picked == chosenAt && !none ? HeldChosen : HeldInUse;
        if (none && facts->picked == -1)
            answer.role = HeldChosen;
        answer.committed = facts->committed;
        return answer;
    }
    bool inUse = facts->heldState == HeldListed && facts->role == HeldInUse && !facts->endUse;
    if (inUse && Available(facts, facts->held)) {
        // Kept in use; what is committed meanwhile is what would be held
        // without it.
        DeviceFacts without = *facts;
        without.endUse = true;
        answer.committed = chosenAt >= 0 || none ? chosenAt : StandIn(&without);
        answer.hold = facts->held;
        answer.role = facts->held == chosenAt ? HeldChosen : HeldInUse;
    }
    return answer;
}
