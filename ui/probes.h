// The message probe and the key probe, with their timed popups.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/dialog_rules.h"

// NoProbe, KeyProbeRunning, KeyNotFound, MessageProbeRunning or MessageNotFound.
extern int32_t ProbeMode;

const UINT PopupTimerId = 1;
const UINT PopupMilliseconds = 1500;

// IDC_PROBE_MESSAGE of the settings dialog.
void RunMessageProbe(HWND settingsDialog);
// IDC_PROBE_KEY of the key change dialog. The keys still held when it ends
// do nothing in the dialog until each is released.
void RunKeyProbe(HWND keyChangeDialog);
// The key change dialog has ended: keys still held after its last probe are
// ignored no more.
void ForgetKeysHeldAfterProbe();
// WM_INITDIALOG and WM_TIMER of a popup.
void InitProbePopup(HWND popup);
void EndProbePopup(HWND popup);
// True for the probe popup that is up now.
bool IsProbePopup(HWND window);
