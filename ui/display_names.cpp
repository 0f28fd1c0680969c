// BuildKeyNames: the key and polarity tables, with the names of the
// punctuation keys taken from the keyboard layout of the UI thread at the
// moment the main window is created. The rest of the rule is pure
// (display_name_text.cpp); only the two system calls live here.
#include "ui/display_names.h"

#include <windows.h>

wchar_t KeyNameTable[256][DisplayNameSize];
wchar_t PolarityNameTable[2][DisplayNameSize];

// The layout's engraving of a key: scan code in bits 16..23, with the
// extended-key and do-not-care bits clear. A code without a scan code, or a
// failing GetKeyNameTextW, leaves the name empty.
static void SystemKeyName(int32_t code, wchar_t* name, size_t capacity)
{
    UINT scanCode = MapVirtualKeyW(static_cast<UINT>(code), MAPVK_VK_TO_VSC);
    if (scanCode == 0)
        return;
    GetKeyNameTextW(static_cast<LONG>(scanCode << 16), name, static_cast<int>(capacity));
}

void BuildKeyNames()
{
    FillKeyNames(KeyNameTable, PolarityNameTable, SystemKeyName);
}
