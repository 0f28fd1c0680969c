// Filling the settings dialog's two device combo boxes (ComboBoxEx) from the
// device lists of the back end in use: the IN entry at position p is input
// p; the OUT list starts with "(なし)" and holds output p - 1 at position p.
#include "midi/device_combos.h"

#include <commctrl.h>

#include "midi/midi_ports.h"
#include "midi/status_text.h"
#include "midi/winrt_midi.h"

static const wchar_t* const NoDeviceEntry = L"(なし)";
const int NameSize = 32;  // 31 characters and the terminator, as winmm gives them

static void InsertEntry(HWND combo, int32_t position, const wchar_t* text)
{
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT | CBEIF_INDENT;
    item.iItem = position;
    item.pszText = const_cast<wchar_t*>(text);
    item.iIndent = 0;
    SendMessageW(combo, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Inserts the library's ports of one direction from `firstPosition` on;
// returns their number, or -1 when the library has no list.
static int32_t InsertLibraryPorts(HWND combo, int32_t type, int32_t firstPosition)
{
    WinRtMidiPortWatcherPtr watcher = winrt_get_portwatcher(WinRtMidiHandle, type);
    if (watcher == nullptr)
        return -1;
    uint32_t count = LibraryPortCount(watcher);
    for (uint32_t i = 0; i < count; i++) {
        wchar_t name[NameSize] = {};
        WidenPortName(name, NameSize, winrt_watcher_get_port_name(watcher, i));
        InsertEntry(combo, firstPosition + static_cast<int32_t>(i), name);
    }
    return static_cast<int32_t>(count);
}

int32_t FillInDeviceCombo(HWND combo, int32_t index)
{
    if (combo == nullptr)
        return -1;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int32_t count = 0;
    if (WinRtServesDeviceLists()) {
        count = InsertLibraryPorts(combo, WinRtPortTypeIn, 0);
        if (count < 0)
            count = 0;
    } else {
        count = static_cast<int32_t>(MidiInputCount());
        for (int32_t i = 0; i < count; i++) {
            MIDIINCAPSW caps = {};
            midiInGetDevCapsW(static_cast<UINT>(i), &caps, sizeof caps);  // a failed query gives an empty entry
            caps.szPname[NameSize - 1] = 0;
            InsertEntry(combo, i, caps.szPname);
        }
    }
    if (count == 0)
        InsertEntry(combo, 0, NoDeviceEntry);
    EnableWindow(combo, count != 0);
    SendMessageW(combo, CB_SETCURSEL, index >= 0 && index < count ? index : 0, 0);
    return count;
}

int32_t FillOutDeviceCombo(HWND combo, int32_t index)
{
    if (combo == nullptr)
        return -1;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    InsertEntry(combo, 0, NoDeviceEntry);
    int32_t entries = 0;
    if (WinRtServesDeviceLists()) {
        int32_t count = InsertLibraryPorts(combo, WinRtPortTypeOut, 1);
        entries = count < 0 ? 0 : count + 1;  // without a list the combo is disabled
    } else {
        int32_t count = static_cast<int32_t>(MidiOutputCount());
        for (int32_t p = 1; p <= count; p++) {
            MIDIOUTCAPSW caps = {};
            midiOutGetDevCapsW(static_cast<UINT>(p - 1), &caps, sizeof caps);
            caps.szPname[NameSize - 1] = 0;
            InsertEntry(combo, p, caps.szPname);
        }
        entries = count + 1;
    }
    EnableWindow(combo, entries != 0);
    int64_t position = static_cast<int64_t>(index) + 1;
    SendMessageW(combo, CB_SETCURSEL, position >= 0 && position < entries ? static_cast<WPARAM>(position) : 0, 0);
    return entries;
}
