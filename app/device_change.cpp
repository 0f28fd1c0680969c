// The main window's reaction to DBT_DEVNODES_CHANGED: the ports follow their
// devices (midi/device_follow.cpp), then an open settings dialog shows what
// is held, and last the user hears of an input that could not be reopened.
#include "app/device_change.h"

#include "app/device_recheck.h"
#include "midi/device_choice.h"
#include "midi/device_follow.h"
#include "ui/settings_dialog.h"

void FollowDeviceChange(HWND owner)
{
    DeviceChangeOutcome outcome = FollowDevicePositions();
    if (outcome.inputSettled)
        RefillInputDeviceCombo(ShownInputDevice());
    if (outcome.outputSettled)
        RefillOutputDeviceCombo(ShownOutputDevice());
    // Last, and from a posted message: the box runs a message loop of its
    // own, in which another device change or the settings dialog may change
    // the ports again, and shown here it would hold up the broadcast of the
    // notification to every other program until the user closed it.
    if (outcome.inputFailed)
        ReportDeviceError(owner);
}
