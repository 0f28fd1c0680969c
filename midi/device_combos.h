// Filling the settings dialog's two device combo boxes (ComboBoxEx) from the
// device lists of the back end in use.
#pragma once

#include <windows.h>

#include <cstdint>

// Refills the IN combo with the input devices and selects `index` (position
// 0 when it is not listed). Returns the number of devices, or -1 for a null combo.
int32_t FillInDeviceCombo(HWND combo, int32_t index);
// Refills the OUT combo with "(なし)" and the output devices and selects
// output `index` (-1 "(なし)"). Returns the number of entries, 0 when the
// library's output list is not available, or -1 for a null combo.
int32_t FillOutDeviceCombo(HWND combo, int32_t index);
