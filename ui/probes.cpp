// The message probe and the key probe, with their timed popups. The message
// probe listens to the MIDI IN device for 1.5 seconds with the mapping
// switched off and shows the row of the last message that arrived; the key
// probe takes the key held down when its popup ends. The popups are disabled
// dialogs without caption that end by their own timer only.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include "ui/probes.h"

#include "app/main_window.h"
#include "app/startup.h"
#include "mapping/input_synthesis.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "res/resource.h"
#include "ui/dialog_rules.h"
#include "ui/key_change_dialog.h"
#include "ui/settings_dialog.h"

int32_t ProbeMode = 0;

static void ShowPopup(HWND owner, int32_t mode, int templateId)
{
    ProbeMode = mode;
    DialogBoxParamW(AppInstance, MAKEINTRESOURCEW(templateId), owner, DialogProc, 0);
}

// The probe opens the input itself, so the tray tooltip keeps telling the
// state of the last regular opening and no thru connection is made.
static bool OpenProbeInput(int32_t device)
{
    if (winrt_free_midi_in_port != nullptr && WinRtInPort != nullptr) {
        winrt_free_midi_in_port(WinRtInPort);
        WinRtInPort = nullptr;
    }
    if (MidiInHandle != nullptr) {
        midiInReset(MidiInHandle);
        midiInClose(MidiInHandle);
        MidiInHandle = nullptr;
    }
    // Whatever a failed open left in the variable is no port, and the next
    // closing must not take it for one.
    if (winrt_open_midi_in_port != nullptr) {
        if (winrt_open_midi_in_port(WinRtMidiHandle, static_cast<uint32_t>(device), WinRtMidiInCallback,
                                    &WinRtInPort) != 0) {
            WinRtInPort = nullptr;
            return false;
        }
        return true;
    }
    if (midiInOpen(&MidiInHandle, static_cast<UINT>(device), reinterpret_cast<DWORD_PTR>(MidiInProc), 0,
                   CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        MidiInHandle = nullptr;
        return false;
    }
    // A failed start leaves the input open, unstarted, until the next opening.
    return midiInStart(MidiInHandle) == MMSYSERR_NOERROR;
}

void RunMessageProbe(HWND settingsDialog)
{
    int32_t device = static_cast<int32_t>(SendMessageW(InDeviceCombo, CB_GETCURSEL, 0, 0));
    if (!OpenProbeInput(device)) {
        ShowDeviceError(settingsDialog);
        return;
    }
    ProbeMode = 3;
    MappingEnabled = 0;
    LearnedMessage = -1;
    ShowPopup(settingsDialog, 3, IDD_PROBE_RUNNING);

    // Read once: a message arriving from now on must not change the row shown.
    int32_t learned = LearnedMessage;
    if (learned == -1) {
        ShowPopup(settingsDialog, 4, IDD_PROBE_RESULT);
    } else {
        SendMessageW(MessageTypeCombo, CB_SETCURSEL, MessageTypeOf(learned), 0);
        SelectedMessage = learned;
        RefreshMessageList();
        ScrollToSelectedRow();
        SetFocus(MessageList);
    }
    ProbeMode = 0;
    MappingEnabled = 1;
}

void RunKeyProbe(HWND keyChangeDialog)
{
    BYTE state[KeyStateSize] = {};
    bool alreadyDown[KeyStateSize] = {};
    // Keys held when the probe starts (Alt of Alt+K, say) are never taken.
    if (GetKeyboardState(state)) {
        MarkKeysDown(state, alreadyDown);
    }
    ShowPopup(keyChangeDialog, 1, IDD_PROBE_RUNNING);

    // The key must still be held now, when the popup has ended.
    if (GetKeyboardState(state)) {
        int32_t key = FindNewlyHeldKey(state, alreadyDown);
        if (key >= 0) {
            SendMessageW(KeyCombo, CB_SETCURSEL, key, 0);
        } else {
            ShowPopup(keyChangeDialog, 2, IDD_PROBE_RESULT);
        }
    }
    ProbeMode = 0;
    SetFocus(nullptr);
}

void InitProbePopup(HWND popup)
{
    HWND text = GetWindow(popup, GW_CHILD);
    SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(LargeFont), FALSE);
    const wchar_t* message = ProbePopupText(ProbeMode);
    if (message != nullptr) {
        SetWindowTextW(text, message);
    }
    // Without its timer the popup would never end, and a close request is
    // ignored by design: it ends at once, as if its time had run out.
    if (SetTimer(popup, PopupTimerId, PopupMilliseconds, nullptr) == 0) {
        EndProbePopup(popup);
    }
}

void EndProbePopup(HWND popup)
{
    KillTimer(popup, PopupTimerId);
    EndDialog(popup, 0);
}
