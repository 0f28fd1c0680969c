// The device choice, the committed indexes, and the thin part that applies
// the device rule's answers: every event gathers the facts of one direction,
// asks DecideDevice, opens what it names, and asks again without a device
// that would not open. The input and the output differ only where the rule
// says so (the first device stands in for the input only) and in how a port
// is opened: the output keeps the input that is held.
#include "midi/device_choice.h"

#include <cstring>

#include "midi/midi_ports.h"

int32_t InDeviceIndex = 0;
int32_t OutDeviceIndex = 0;
DeviceChoice InputChoice = {ChoiceByPosition, {}, 0, 0};
DeviceChoice OutputChoice = {ChoiceByPosition, {}, 0, 0};

// One direction: its choice and committed index, what its held port is held
// as, and what the settings dialog's combo box knows of it.
struct Direction {
    int32_t list;
    int32_t* committed;
    DeviceChoice* choice;
    int32_t role;
    bool picked;    // the user picked an entry since the dialog opened
    int32_t shown;  // the entry the program last put in the combo box
    bool committedIsChosen;
    DeviceListing listing;
};

static Direction Input = {DeviceInputList, &InDeviceIndex, &InputChoice, HeldStandIn, false, 0, false, {}};
static Direction Output = {DeviceOutputList, &OutDeviceIndex, &OutputChoice, HeldStandIn, false, 0, false, {}};

// A failed opening is left out and the rule asked again: the chosen device,
// then the stand-in, then the first device, then none.
const int SettleTries = 4;

static void NameChoice(DeviceChoice* choice, const char* name, int32_t unit)
{
    choice->kind = ChoiceNamed;
    size_t length = strnlen(name, DeviceNameBytes - 1);
    memcpy(choice->name, name, length);
    choice->name[length] = '\0';
    choice->position = 0;
    choice->unit = unit;
}

static void PositionChoice(DeviceChoice* choice, int32_t kind, int32_t position)
{
    choice->kind = kind;
    choice->name[0] = '\0';
    choice->position = position;
    choice->unit = 0;
}

// The choice of listed device `position` (-1 none for the output).
static void ChooseListed(Direction* d, int32_t position)
{
    ReadDeviceListing(d->list, &d->listing);
    if (position == -1)
        PositionChoice(d->choice, ChoiceNone, 0);
    else if (position >= 0 && position < d->listing.count && d->listing.name[position][0] != '\0')
        NameChoice(d->choice, d->listing.name[position], UnitOf(&d->listing, position));
    else
        PositionChoice(d->choice, ChoiceByPosition, position);
}

static int32_t HeldPosition(const Direction* d)
{
    return d->list == DeviceInputList ? OpenInputDevice() : OpenOutputDevice();
}

// The input an output opening must leave in place: the one held, or else
// the committed one.
static int32_t InputToKeep()
{
    int32_t held = OpenInputDevice();
    return held >= 0 ? held : InDeviceIndex;
}

// The facts of a direction with no device change between: the held port is
// where it was opened, unless its position is no longer listed.
static HeldPortNow HeldAsOpened(const Direction* d)
{
    int32_t held = HeldPosition(d);
    if (held < 0)
        return {NothingHeld, -1, false};
    if (held >= d->listing.count)
        return {HeldLost, -1, false};
    return {HeldListed, held, false};
}

static DeviceFacts Facts(Direction* d, HeldPortNow held)
{
    DeviceFacts facts = {};
    facts.choice = d->choice;
    facts.list = &d->listing;
    facts.heldState = held.state;
    facts.held = held.state == HeldListed ? held.position : -1;
    facts.role = d->role;
    // A choice by position is the committed device: a port held where that
    // was is the chosen one, wherever it moved since.
    if (d->choice->kind == ChoiceByPosition && d->role != HeldInUse)
        facts.role = HeldPosition(d) == *d->committed ? HeldChosen : HeldStandIn;
    facts.picked = -1;
    facts.committed = *d->committed;
    facts.firstStandsIn = d->list == DeviceInputList;
    return facts;
}

static int32_t OpenAt(const Direction* d, int32_t position)
{
    if (d->list == DeviceOutputList)
        return OpenMidiOutput(InputToKeep(), position);
    return OpenMidiInput(position);
}

// The answer is held: a choice by position takes the name of its device,
// and a named one the unit, now that the device is known.
static void Record(Direction* d, const DeviceAnswer& answer)
{
    d->role = answer.role;
    *d->committed = answer.committed >= 0 || d->list == DeviceOutputList ? answer.committed : 0;
    d->committedIsChosen = answer.chosenAt >= 0 && answer.committed == answer.chosenAt;
    if (answer.role == HeldChosen && answer.hold >= 0 && d->choice->kind == ChoiceByPosition)
        d->choice->position = answer.hold;
    if (answer.role == HeldChosen && answer.hold >= 0 && d->choice->kind != ChoiceNone &&
        d->listing.name[answer.hold][0] != '\0')
        NameChoice(d->choice, d->listing.name[answer.hold], UnitOf(&d->listing, answer.hold));
}

struct Settled {
    bool held;         // the rule's answer is held
    bool opened;       // a port was opened or closed
    bool failedOther;  // a device other than the chosen one would not open
};

// Opens what the rule answers, `tries` times at most. `intact`: the held
// port may stay as it is when the answer is where it is held.
static Settled Settle(Direction* d, DeviceFacts* facts, bool intact, int tries)
{
    Settled settled = {false, false, false};
    for (int i = 0; i < tries; ++i) {
        DeviceAnswer answer = DecideDevice(facts);
        if (intact && facts->heldState == HeldListed && answer.hold == facts->held) {
            Record(d, answer);
            settled.held = true;
            return settled;
        }
        // The input holds none only when nothing can be had: the caller
        // then tells why.
        if (answer.hold < 0 && d->list == DeviceInputList)
            return settled;
        settled.opened = true;
        if (OpenAt(d, answer.hold)) {
            Record(d, answer);
            settled.held = true;
            return settled;
        }
        // The opening closed the port held before.
        intact = false;
        AddToDeviceSet(&facts->failed, answer.hold);
        // The chosen device coming back from elsewhere may be busy, quietly;
        // the port held, or a stand-in, that will not open is lost.
        if (answer.role != HeldChosen || (facts->heldState == HeldListed && answer.hold == facts->held))
            settled.failedOther = true;
    }
    return settled;
}

// Nothing the rule gave could be held: the input opens the first device
// once more, for the tooltip to tell why, and commits it; the output turns
// thru off.
static void HoldNothing(Direction* d)
{
    d->role = HeldStandIn;
    if (d->list == DeviceInputList) {
        InDeviceIndex = 0;
        OpenMidiInput(0);
    } else {
        OutDeviceIndex = -1;
        OpenMidiOutput(InputToKeep(), -1);
    }
}

void SetCommittedDevices(int32_t inIndex, int32_t outIndex)
{
    InDeviceIndex = inIndex;
    OutDeviceIndex = outIndex;
    PositionChoice(&InputChoice, ChoiceByPosition, inIndex);
    PositionChoice(&OutputChoice, outIndex == -1 ? ChoiceNone : ChoiceByPosition, outIndex);
    for (Direction* d : {&Input, &Output}) {
        d->role = HeldStandIn;
        d->picked = false;
        d->shown = *d->committed;
    }
}

void SetChosenDevices(const char* inName, int32_t inIndex, const char* outName, int32_t outIndex)
{
    SetCommittedDevices(inIndex, outIndex);
    if (inName != nullptr && inName[0] != '\0')
        NameChoice(&InputChoice, inName, 0);
    if (outIndex != -1 && outName != nullptr && outName[0] != '\0')
        NameChoice(&OutputChoice, outName, 0);
}

int32_t OpenCommittedDevices()
{
    ReadDeviceListing(DeviceInputList, &Input.listing);
    DeviceFacts in = Facts(&Input, {NothingHeld, -1, false});
    Settled input = Settle(&Input, &in, false, 1);
    if (!input.held) {
        // The rule always names the committed index when nothing else can be
        // had, so the opening was tried and the tooltip tells why it failed.
        CloseMidiInput();  // a winmm input whose start failed would stay open on the old device
        InDeviceIndex = 0;
        Input.role = HeldStandIn;
    }
    ReadDeviceListing(DeviceOutputList, &Output.listing);
    DeviceFacts out = Facts(&Output, {NothingHeld, -1, false});
    if (!Settle(&Output, &out, false, 1).held) {
        // A failed midiConnect leaves the output open: it is closed, since
        // the dialog would show "(なし)".
        OutDeviceIndex = -1;
        OpenMidiOutput(InDeviceIndex, -1);
        // Only the first device by default, not one the user named: that
        // one is taken again when it can be opened.
        if (OutputChoice.kind == ChoiceByPosition)
            PositionChoice(&OutputChoice, ChoiceNone, 0);
    }
    Input.shown = InDeviceIndex;
    Output.shown = OutDeviceIndex;
    return input.held ? 1 : 0;
}

void ForgetDevicePicks()
{
    for (Direction* d : {&Input, &Output}) {
        d->picked = false;
        d->shown = *d->committed;
    }
}

// A pick is opened once; one that fails leaves nothing in use.
static int32_t TryDevice(Direction* d, int32_t position)
{
    d->picked = true;
    ReadDeviceListing(d->list, &d->listing);
    DeviceFacts facts = Facts(d, HeldAsOpened(d));
    facts.pickMade = true;
    facts.picked = position;
    DeviceAnswer answer = DecideDevice(&facts);
    if (!OpenAt(d, answer.hold)) {
        d->role = HeldStandIn;
        return 0;
    }
    d->role = answer.role;
    return 1;
}

int32_t TryInputDevice(int32_t index)
{
    return TryDevice(&Input, index);
}

int32_t TryOutputDevice(int32_t outIndex)
{
    return TryDevice(&Output, outIndex);
}

// The probe makes no call of its own beyond its opening: what the device
// it opens is held as comes from what is known already.
int32_t TryProbeInput(int32_t device)
{
    int32_t role = HeldInUse;
    if (device == OpenInputDevice())
        role = Input.role;
    else if (device == InDeviceIndex)
        role = Input.committedIsChosen ? HeldChosen : HeldStandIn;
    if (!OpenProbeInput(device)) {
        Input.role = HeldStandIn;
        return 0;
    }
    Input.role = role;
    return 1;
}

// OK and Cancel: a device in use gives way to the chosen device. Both
// reopen the port, which also brings back the thru a message probe left off.
static Settled SettleAtEnd(Direction* d)
{
    ReadDeviceListing(d->list, &d->listing);
    DeviceFacts facts = Facts(d, HeldAsOpened(d));
    facts.endUse = true;
    return Settle(d, &facts, false, SettleTries);
}

int32_t CommitDevices(int32_t inIndex, int32_t outIndex)
{
    bool newInput = false;
    for (Direction* d : {&Input, &Output}) {
        int32_t position = d == &Input ? inIndex : outIndex;
        if (!d->picked && position == d->shown)
            continue;
        ChooseListed(d, position);
        newInput = newInput || d == &Input;
        // The device held there is the one now chosen, not another unit.
        if (HeldPosition(d) == position)
            d->role = HeldChosen;
    }
    ForgetDevicePicks();
    if (!newInput)
        return OpenCommittedInput();
    // The device just confirmed is opened once: if it cannot be, the user
    // is told, and it stays the committed one.
    ReadDeviceListing(DeviceInputList, &Input.listing);
    DeviceFacts facts = Facts(&Input, HeldAsOpened(&Input));
    facts.endUse = true;
    if (Settle(&Input, &facts, false, 1).held)
        return 1;
    CloseMidiInput();
    InDeviceIndex = inIndex;
    Input.role = HeldStandIn;
    return 0;
}

int32_t OpenCommittedInput()
{
    Input.picked = false;
    if (!SettleAtEnd(&Input).held)
        HoldNothing(&Input);
    return OpenInputDevice() >= 0 ? 1 : 0;
}

int32_t OpenCommittedOutput()
{
    Output.picked = false;
    if (SettleAtEnd(&Output).held)
        return 1;
    HoldNothing(&Output);
    return 0;
}

// After a device change the combo box shows what the program holds: a
// device in use that went away is no longer the user's pick.
static void NoteShown(Direction* d, int32_t shown)
{
    if (d->role != HeldInUse)
        d->picked = false;
    d->shown = shown;
}

// A device change: the rule's answer held where it can be, and the user told
// of an input that was held and is lost, unless the chosen device took its
// place. Returns true when a port was opened or closed.
static bool SettleAfterChange(Direction* d, HeldPortNow held, bool* lost)
{
    *lost = false;
    ReadDeviceListing(d->list, &d->listing);
    if (held.state == NothingHeld && d->listing.count == 0)
        return false;
    DeviceFacts facts = Facts(d, held);
    Settled settled = Settle(d, &facts, !held.mustReopen, SettleTries);
    if (!settled.held) {
        HoldNothing(d);
        settled.opened = true;
    }
    *lost = held.state != NothingHeld && d->role != HeldChosen &&
            (held.state == HeldLost || settled.failedOther || !settled.held);
    NoteShown(d, d == &Input ? ShownInputDevice() : ShownOutputDevice());
    return settled.opened;
}

void SettleInputAfterChange(HeldPortNow held, DeviceChangeOutcome* outcome)
{
    outcome->inputSettled = SettleAfterChange(&Input, held, &outcome->inputFailed);
}

// A failed output only turns thru off: nothing is shown.
void SettleOutputAfterChange(HeldPortNow held, DeviceChangeOutcome* outcome)
{
    bool lost = false;
    outcome->outputSettled = SettleAfterChange(&Output, held, &lost);
}

int32_t ShownInputDevice()
{
    return InputToKeep();
}

int32_t ShownOutputDevice()
{
    return OpenOutputDevice();
}

bool DeviceNameToSave(int32_t list, char* name)
{
    const DeviceChoice* choice = list == DeviceInputList ? &InputChoice : &OutputChoice;
    if (choice->kind == ChoiceNone)
        return false;
    if (choice->kind == ChoiceNamed) {
        memcpy(name, choice->name, DeviceNameBytes);
        return true;
    }
    int32_t index = list == DeviceInputList ? InDeviceIndex : OutDeviceIndex;
    return index != -1 && ListedDeviceName(list, index, name);
}
