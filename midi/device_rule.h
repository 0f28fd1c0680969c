// Which MIDI device Virel holds, in one direction: one rule, asked by every
// event that can change the ports (start-up, a device change, a pick in the
// settings dialog, OK, Cancel, the close box). It decides from what is known
// at that moment and touches nothing: midi/device_choice.cpp gathers the
// facts, asks, and opens what the answer names.
//
// The words, one each:
// - the choice: the device the user chose, by name and unit (which of the
//   devices bearing that name), or by position while no name is known yet;
// - the held port: the port open now, and what it is held as (its role);
// - the stand-in: a device held while the chosen one is missing or busy;
// - a device in use: one the user picked in a combo box, held until OK or
//   Cancel, or, after the close box, until it goes away.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for a name: a library name is cut to 255 bytes, a winmm one has at
// most 31 characters, each of one or two bytes in the 8-bit code page.
const size_t DeviceNameBytes = 256;
const int32_t DeviceListCapacity = 256;

enum DeviceChoiceKind : int32_t {
    ChoiceByPosition = 0,  // no name known yet: the device at `position`
    ChoiceNamed = 1,       // the unit `unit` of the devices bearing `name`
    ChoiceNone = 2,        // MIDI OUT only: no thru
};

struct DeviceChoice {
    int32_t kind;
    char name[DeviceNameBytes];  // 8-bit, as the device lists give it
    int32_t position;            // ChoiceByPosition
    // ChoiceNamed: which of the devices bearing the name, counted from the
    // first. Kept while the unit is away, so that another unit of the same
    // model standing in is never taken for it.
    int32_t unit;
};

// One device list as the back end gives it now. `name` is the device's full
// name; `shortName` the name a settings file of an older Virel may hold for
// it (winmm's 8-bit caps name, cut to 31 bytes), the same as `name` where
// nothing was cut.
struct DeviceListing {
    int32_t count;
    char name[DeviceListCapacity][DeviceNameBytes];
    char shortName[DeviceListCapacity][DeviceNameBytes];
};

enum HeldRole : int32_t {
    HeldChosen = 0,   // the chosen device
    HeldStandIn = 1,  // held while the chosen one is missing or busy
    HeldInUse = 2,    // picked in a combo box (or probed), or left in use by the close box
};

enum HeldState : int32_t {
    NothingHeld = 0,
    HeldListed = 1,  // `held` is where the held port's device is listed now
    HeldGone = 2,    // the port's device answers no more (winmm): the first device replaces it
    HeldLost = 3,    // the port's position is no longer listed (library): it cannot be reopened
};

// A small set of positions: those that would not open during this event.
struct DeviceSet {
    uint32_t bits[DeviceListCapacity / 32];
};

struct DeviceFacts {
    const DeviceChoice* choice;
    const DeviceListing* list;
    int32_t heldState;
    int32_t held;  // HeldListed: the position
    int32_t role;  // the held port's role (any state but NothingHeld)
    // The event ends a device's being in use (OK, Cancel): it is not kept,
    // nor taken as a stand-in, and the chosen device replaces it.
    bool endUse;
    // The user has just picked `picked` in a combo box (-1: "(なし)" of the
    // OUT combo).
    bool pickMade;
    int32_t picked;
    // The committed position before the event (-1 none for the output).
    int32_t committed;
    // The input falls back on the first device when nothing else can be
    // held; the output then holds none.
    bool firstStandsIn;
    DeviceSet failed;
};

struct DeviceAnswer {
    int32_t hold;       // the position to hold, -1 none
    int32_t role;       // what it is held as
    int32_t committed;  // the committed position after the event
    int32_t chosenAt;   // where the chosen device is listed, -1 missing
};

bool InDeviceSet(const DeviceSet* set, int32_t position);
void AddToDeviceSet(DeviceSet* set, int32_t position);

// True when listed device `position` bears the settings file's or the
// choice's name: its full name, or the short name an older file holds.
bool DeviceBearsName(const DeviceListing* list, int32_t position, const char* name);

// Where the chosen device is listed now, -1 when it is missing. The held
// port, when it is held as the chosen device and still bears its name, is
// that device; a stand-in of the same name is another unit and is never
// taken for the chosen one.
int32_t ChosenPosition(const DeviceFacts* facts);

// The rule.
DeviceAnswer DecideDevice(const DeviceFacts* facts);

// The unit number of listed device `position` among the devices bearing the
// same full name.
int32_t UnitOf(const DeviceListing* list, int32_t position);
