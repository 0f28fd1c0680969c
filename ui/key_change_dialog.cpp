// The key change dialog: building it, preselecting the row's key and
// polarity from the texts the settings list shows, and its OK and Cancel
// (its close is the shared close of DialogProc). The row shows the effective
// entry, so the dialog opens on a pending edit when there is one.
#include <windows.h>
#include <commctrl.h>

#include "ui/key_change_dialog.h"

#include "mapping/message_table.h"
#include "res/resource.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_rules.h"
#include "ui/display_names.h"
#include "ui/settings_dialog.h"

HWND KeyCombo = nullptr;
HWND PolarityCombo = nullptr;

static const int DialogWidth = 421;
static const int DialogHeight = 195;
// Room for the longest controller name (36 characters) and its terminator.
static const int RowTextSize = 37;
static const DWORD LabelStyle = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP;                // 0x5000000C
static const DWORD MessageStyle = WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_LEFTNOWORDWRAP;  // 0x5000010C
static const DWORD ComboStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST;    // 0x50010003
static const DWORD ButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;      // 0x50010000

static int32_t EditedRow()
{
    return MessageRowOf(SelectedMessage);
}

// The cell is cleared first, so a row the list cannot answer for reads as empty.
static void ReadRowText(int column, wchar_t* buffer, int limit)
{
    buffer[0] = 0;
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = limit;
    SendMessageW(MessageList, LVM_GETITEMTEXTW, EditedRow(), reinterpret_cast<LPARAM>(&item));
}

static void WriteRowText(int column, const wchar_t* text)
{
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text);
    SendMessageW(MessageList, LVM_SETITEMTEXTW, EditedRow(), reinterpret_cast<LPARAM>(&item));
}

void CreateKeyChangeControls(HWND dialog)
{
    HWND tooltip = CreateDialogTooltip(dialog);
    CentreDialog(dialog, DialogWidth, DialogHeight);
    SetWindowTextW(dialog, L"キーの変更");

    wchar_t text[RowTextSize] = {};
    CreateControl(dialog, 0, WC_STATICW, L"MIDI メッセージ :", LabelStyle, 14, 15, 140, 17, 0);
    ReadRowText(0, text, RowTextSize);
    HWND messageName = CreateControl(dialog, WS_EX_STATICEDGE, WC_STATICW, text, MessageStyle, 131, 14, 270, 18, 0);
    AddTooltip(tooltip, messageName, L"アサイン キーやスイッチ極性を変更する\nMIDI メッセージです。");

    COMBOBOXEXITEMW item = {};
    CreateControl(dialog, 0, WC_STATICW, L"アサイン キー(&A) :", LabelStyle, 14, 51, 140, 17, 0);
    KeyCombo = CreateControl(dialog, 0, WC_COMBOBOXEXW, L"", ComboStyle, 131, 46, 270, 200, 0);
    for (int key = 0; key < KeyCount; ++key) {
        InsertComboText(KeyCombo, &item, key, KeyNameTable[key]);
    }
    ReadRowText(1, text, DisplayNameSize);
    // An empty key cell (a key outside 0..255 from a settings file) matches no
    // name and leaves the combo box without a selection.
    int32_t key = FindKeyPosition(text);
    if (key >= 0) {
        SendMessageW(KeyCombo, CB_SETCURSEL, key, 0);
    }
    AddTooltip(tooltip, InnerCombo(KeyCombo),
               L"この MIDI メッセージを受信したときに\n入力動作をさせるキーを選択します。");

    CreateControl(dialog, 0, WC_STATICW, L"スイッチ極性(&S) :", LabelStyle, 14, 90, 140, 17, 0);
    PolarityCombo = CreateControl(dialog, 0, WC_COMBOBOXEXW, L"", ComboStyle, 131, 85, 270, 200, 0);
    for (int polarity = 0; polarity < PolarityCount; ++polarity) {
        InsertComboText(PolarityCombo, &item, polarity, PolarityNameTable[polarity]);
    }
    ReadRowText(2, text, DisplayNameSize);
    // The list shows no polarity for key 0, so "＋" is the fallback.
    SendMessageW(PolarityCombo, CB_SETCURSEL, 0, 0);
    int32_t polarity = FindPolarityPosition(text);
    if (polarity >= 0) {
        SendMessageW(PolarityCombo, CB_SETCURSEL, polarity, 0);
    }
    AddTooltip(tooltip, InnerCombo(PolarityCombo), L"この MIDI メッセージの値と\nキー入力動作との関係を選択します。");

    HWND probe =
        CreateControl(dialog, 0, WC_BUTTONW, L"キーを調べる(&K)", ButtonStyle, 14, 124, 151, 28, IDC_PROBE_KEY);
    AddTooltip(tooltip, probe, L"アサイン キーに関して\n入力動作をさせるキーとの対応を調べるときに押します。");
    HWND ok = CreateControl(dialog, 0, WC_BUTTONW, L"&OK", ButtonStyle, 179, 124, 104, 28, IDC_OK_BUTTON);
    AddTooltip(tooltip, ok, L"変更を有効にするときに押します。");
    HWND cancel =
        CreateControl(dialog, 0, WC_BUTTONW, L"キャンセル(&C)", ButtonStyle, 297, 124, 104, 28, IDC_CANCEL_BUTTON);
    AddTooltip(tooltip, cancel, L"変更をとりやめるときに押します。");

    SetFocus(KeyCombo);
}

void OnKeyChangeOk(HWND dialog)
{
    int32_t key = static_cast<int32_t>(SendMessageW(KeyCombo, CB_GETCURSEL, 0, 0));
    int32_t polarity = static_cast<int32_t>(SendMessageW(PolarityCombo, CB_GETCURSEL, 0, 0));
    // The row is rewritten to what the settings dialog's OK would commit, so
    // the list needs no refresh.
    KeyChangeRowUpdate update = KeyChangeRow(key, polarity);
    if (update.writeKey) {
        WriteRowText(1, update.keyText);
    }
    if (update.writePolarity) {
        WriteRowText(2, update.polarityText);
    }
    SetPendingEdit(SelectedMessage, key, polarity);
    DialogKind = SettingsDialogKind;
    EndDialog(dialog, IDC_OK_BUTTON);
}

void OnKeyChangeCancel(HWND dialog)
{
    SendMessageW(dialog, WM_CLOSE, 0, 0);
}
