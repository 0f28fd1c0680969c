// The message probe and the key probe, with their timed popups. The message
// probe listens to the MIDI IN device for 1.5 seconds with the mapping
// switched off and shows the row of the last message that arrived; the key
// probe takes the key held down when its popup ends. The popups are disabled
// dialogs without caption that end by their own timer only.
#include <windows.h>
#include <commctrl.h>

#include "ui/probes.h"

#include "app/main_window.h"
#include "app/startup.h"
#include "mapping/input_synthesis.h"
#include "midi/midi_ports.h"
#include "res/resource.h"
#include "ui/dialog_rules.h"
#include "ui/key_change_dialog.h"
#include "ui/settings_dialog.h"

int32_t ProbeMode = NoProbe;

static HWND ProbePopup = nullptr;

// The keys down when the last key probe ended, each until it is released,
// and the filter that ignores their messages meanwhile.
static bool KeysHeldAfterProbe[KeyStateSize] = {};
static HHOOK HeldKeyFilter = nullptr;

static void ShowPopup(HWND owner, int32_t mode, int templateId)
{
    ProbeMode = mode;
    DialogBoxParamW(AppInstance, MAKEINTRESOURCEW(templateId), owner, DialogProc, 0);
}

void RunMessageProbe(HWND settingsDialog)
{
    // The probe opens the input itself, so the tray tooltip keeps telling
    // the state of the last regular opening and no thru connection is made.
    int32_t device = static_cast<int32_t>(SendMessageW(InDeviceCombo, CB_GETCURSEL, 0, 0));
    if (!TryProbeInput(device)) {
        ShowDeviceError(settingsDialog);
        return;
    }
    ProbeMode = MessageProbeRunning;
    MappingEnabled = 0;
    LearnedMessage = -1;
    ShowPopup(settingsDialog, MessageProbeRunning, IDD_PROBE_RUNNING);

    // Read once: a message arriving from now on must not change the row
    // shown. Only a message of the table counts as found.
    int32_t learned = LearnedMessage;
    if (!IsLearnedMessage(learned)) {
        ShowPopup(settingsDialog, MessageNotFound, IDD_PROBE_RESULT);
    } else {
        SendMessageW(MessageTypeCombo, CB_SETCURSEL, MessageTypeOf(learned), 0);
        SelectedMessage = learned;
        RefreshMessageList();
        ScrollToSelectedRow();
        SetFocus(MessageList);
    }
    ProbeMode = NoProbe;
    MappingEnabled = 1;
}

void ForgetKeysHeldAfterProbe()
{
    for (int k = 0; k < KeyStateSize; ++k) {
        KeysHeldAfterProbe[k] = false;
    }
    if (HeldKeyFilter != nullptr) {
        UnhookWindowsHookEx(HeldKeyFilter);
        HeldKeyFilter = nullptr;
    }
}

// With no window focused, a key goes to the active dialog as a system key
// (WM_SYSKEYDOWN), and the dialog's modal loop hands it to IsDialogMessage,
// which translates it and then takes the character (WM_SYSCHAR) for a
// mnemonic and clicks that button, all before DialogProc sees anything. But
// the loop first passes every message it takes to the message filter hooks
// (MSGF_DIALOGBOX; a menu's loop does the same with MSGF_MENU), and a hook
// that returns nonzero drops the message there, neither translated nor
// dispatched. The thread's key state has taken the message already, so the
// key's release is known to GetKeyboardState even when it is dropped.
static LRESULT CALLBACK FilterHeldKeys(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    if (code >= 0 && message != nullptr &&
        IgnoresHeldKeyMessage(KeysHeldAfterProbe, message->message, message->wParam,
                              static_cast<uint32_t>(message->lParam))) {
        if (!AnyKeyHeld(KeysHeldAfterProbe)) {
            ForgetKeysHeldAfterProbe();
        }
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A key still held when the probe ends (the one found, or Alt of Alt+K) goes
// on repeating, and its letter would press the dialog's button of that
// mnemonic (C Cancel, K another probe, O OK): it does nothing until released.
static void IgnoreKeysHeldNow()
{
    BYTE state[KeyStateSize] = {};
    if (!GetKeyboardState(state)) {
        ForgetKeysHeldAfterProbe();
        return;
    }
    MarkKeysDown(state, KeysHeldAfterProbe);
    if (!AnyKeyHeld(KeysHeldAfterProbe)) {
        ForgetKeysHeldAfterProbe();
    } else if (HeldKeyFilter == nullptr) {
        HeldKeyFilter = SetWindowsHookExW(WH_MSGFILTER, FilterHeldKeys, nullptr, GetCurrentThreadId());
    }
}

void RunKeyProbe(HWND keyChangeDialog)
{
    BYTE state[KeyStateSize] = {};
    bool alreadyDown[KeyStateSize] = {};
    // Keys held when the probe starts (Alt of Alt+K, say) are never taken.
    if (GetKeyboardState(state)) {
        MarkKeysDown(state, alreadyDown);
    }
    ShowPopup(keyChangeDialog, KeyProbeRunning, IDD_PROBE_RUNNING);

    // The key must still be held now, when the popup has ended.
    if (GetKeyboardState(state)) {
        int32_t key = FindNewlyHeldKey(state, alreadyDown);
        if (key >= 0) {
            SendMessageW(KeyCombo, CB_SETCURSEL, key, 0);
        } else {
            ShowPopup(keyChangeDialog, KeyNotFound, IDD_PROBE_RESULT);
        }
    }
    ProbeMode = NoProbe;
    SetFocus(nullptr);
    IgnoreKeysHeldNow();
}

void InitProbePopup(HWND popup)
{
    ProbePopup = popup;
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
    ProbePopup = nullptr;
}

bool IsProbePopup(HWND window)
{
    return window != nullptr && window == ProbePopup;
}
