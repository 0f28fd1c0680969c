// The settings dialog and DialogProc, the one dialog procedure behind the
// settings dialog, the key change dialog and the two probe popups. The
// dialogs run on templates without controls; everything is built here, at
// fixed pixel positions. Device choices take effect at once; key changes
// wait in PendingTable until OK.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include "ui/settings_dialog.h"

#include "app/startup.h"
#include "mapping/message_table.h"
#include "midi/device_choice.h"
#include "midi/device_combos.h"
#include "res/resource.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_rules.h"
#include "ui/display_names.h"
#include "ui/key_change_dialog.h"
#include "ui/probes.h"

HWND SettingsWindow = nullptr;
int32_t DialogKind = SettingsDialogKind;
int32_t SelectedMessage = 0;
HWND InDeviceCombo = nullptr;
HWND OutDeviceCombo = nullptr;
HWND MessageTypeCombo = nullptr;
HWND MessageList = nullptr;

static const int DialogWidth = 604;
static const int DialogHeight = 377;
static const DWORD LabelStyle = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP;              // 0x5000000C
static const DWORD ComboStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST;  // 0x50010003
static const DWORD ListStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                               LVS_NOSORTHEADER;                                      // 0x5001800D
static const DWORD ButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;  // 0x50010000
static const DWORD ListExtras = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER;

static const int NameColumnWidth = 270;
static const int KeyColumnWidth = 167;
static const int PolarityColumnWidth = 103;

void TakeSelectedMessageFromList()
{
    int32_t mark = static_cast<int32_t>(SendMessageW(MessageList, LVM_GETSELECTIONMARK, 0, 0));
    int32_t type = static_cast<int32_t>(SendMessageW(MessageTypeCombo, CB_GETCURSEL, 0, 0));
    SelectedMessage = MessageFromList(mark, type);
}

static void SetColumn(int position, int width, const wchar_t* header)
{
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(header);
    column.iSubItem = position;
    SendMessageW(MessageList, LVM_SETCOLUMNW, position, reinterpret_cast<LPARAM>(&column));
}

// A null text empties the cell.
static void SetCell(int row, int column, const wchar_t* text)
{
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text);
    SendMessageW(MessageList, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

static void SetRowState(int row, UINT state)
{
    LVITEMW item = {};
    item.state = state;
    item.stateMask = state;
    SendMessageW(MessageList, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

// While redrawing is off the list neither repaints nor recomputes its scroll
// bar for each cell or row, which under Wine costs more than the filling
// itself; turning it back on does both once. Nothing shows in between, and
// the rows, texts and scroll position come out the same.
static void HoldListRedraw()
{
    SendMessageW(MessageList, WM_SETREDRAW, FALSE, 0);
}

static void ReleaseListRedraw()
{
    SendMessageW(MessageList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(MessageList, nullptr, TRUE);
}

void RefreshMessageList()
{
    int32_t type = MessageTypeOf(SelectedMessage);
    HoldListRedraw();
    if (type == 0 || type == 1) {
        SetColumn(0, NameColumnWidth, MessageColumnHeaderTable[type]);
        for (int row = 0; row < RowsPerType; ++row) {
            if (type == 0) {
                SetCell(row, 0, ControllerNameTable[row]);
            } else {
                wchar_t note[NoteNameSize] = {};
                FormatNoteName(row, note);
                SetCell(row, 0, note);
            }
        }
        for (int row = 0; row < RowsPerType; ++row) {
            MappingEntry entry = EffectiveEntry(type * RowsPerType + row);
            SetCell(row, 1, KeyCellText(entry.key));
            SetCell(row, 2, PolarityCellText(entry.key, entry.polarity));
        }
    }
    // Back on before the selection and before any caller scrolls: the list
    // scrolls by the scroll bar that turning it on brings up to date.
    ReleaseListRedraw();
    // Row -1 (a list that had no selection mark) selects nothing: the list
    // view refuses to focus or single-select "every item".
    int32_t row = MessageRowOf(SelectedMessage);
    SetRowState(row, LVIS_FOCUSED);
    SetRowState(row, LVIS_SELECTED);
    SendMessageW(MessageList, LVM_SETSELECTIONMARK, 0, row);
}

void ScrollToSelectedRow()
{
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    SendMessageW(MessageList, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds));
    int rowHeight = bounds.bottom - bounds.top;
    // Up by 127 rows reaches the top from anywhere; then down to the row.
    SendMessageW(MessageList, LVM_SCROLL, 0, -127 * rowHeight);
    SendMessageW(MessageList, LVM_SCROLL, 0, MessageRowOf(SelectedMessage) * rowHeight);
}

static void BuildMessageList(HWND dialog, HWND tooltip)
{
    MessageList =
        CreateChild(dialog, WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", ListStyle, 14, 129, 570, 163, IDC_MESSAGE_LIST);
    LRESULT extended = SendMessageW(MessageList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(MessageList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, extended | ListExtras);
    SetWindowTheme(MessageList, L"Explorer", nullptr);
    SetNormalFont(MessageList);

    static const int widths[3] = {NameColumnWidth, KeyColumnWidth, PolarityColumnWidth};
    static const wchar_t* const headers[3] = {L"", L"アサイン キー", L"スイッチ極性"};
    LVCOLUMNW column = {};
    for (int position = 0; position < 3; ++position) {
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = widths[position];
        column.pszText = const_cast<wchar_t*>(headers[position]);
        column.iSubItem = position;
        SendMessageW(MessageList, LVM_INSERTCOLUMNW, position, reinterpret_cast<LPARAM>(&column));
    }
    // RefreshMessageList turns redrawing back on once the rows are filled.
    HoldListRedraw();
    for (int row = 0; row < RowsPerType; ++row) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(L"");
        SendMessageW(MessageList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    RefreshMessageList();
    ScrollToSelectedRow();
    AddTooltip(tooltip, MessageList, L"各 MIDI メッセージに対する\nアサイン キーやスイッチ極性の設定です。");
}

void CreateSettingsControls(HWND dialog)
{
    HWND tooltip = CreateDialogTooltip(dialog);
    CentreDialog(dialog, DialogWidth, DialogHeight);
    SetWindowTextW(dialog, L"Virel の設定");

    // Before Windows 8 the labels need more room; the combo boxes still end at 584.
    int labelWidth = 125;
    int comboLeft = 140;
    int comboWidth = 444;
    if (!IsWindows8OrLater()) {
        labelWidth = 145;
        comboLeft = 160;
        comboWidth = 424;
    }

    // A pick counts from this opening on: OK with the combo boxes left alone
    // keeps the devices chosen before.
    ForgetDevicePicks();
    CreateControl(dialog, 0, WC_STATICW, L"MIDI IN デバイス(&D) :", LabelStyle, 14, 19, labelWidth, 17, 0);
    InDeviceCombo = CreateControl(dialog, 0, WC_COMBOBOXEXW, L"", ComboStyle, comboLeft, 14, comboWidth, 200, 0);
    FillInDeviceCombo(InDeviceCombo, InDeviceIndex);
    AddTooltip(tooltip, InnerCombo(InDeviceCombo), L"使用する MIDI IN デバイスを選択します。");

    CreateControl(dialog, 0, WC_STATICW, L"MIDI OUT デバイス(&O) :", LabelStyle, 14, 57, labelWidth, 17, 0);
    OutDeviceCombo = CreateControl(dialog, 0, WC_COMBOBOXEXW, L"", ComboStyle, comboLeft, 52, comboWidth, 200, 0);
    FillOutDeviceCombo(OutDeviceCombo, OutDeviceIndex);
    AddTooltip(tooltip, InnerCombo(OutDeviceCombo), L"使用する MIDI OUT デバイスを選択します。");

    CreateControl(dialog, 0, WC_STATICW, L"MIDI メッセージの種類(&T) :", LabelStyle, 14, 95, 160, 17, 0);
    MessageTypeCombo = CreateControl(dialog, 0, WC_COMBOBOXEXW, L"", ComboStyle, 179, 91, 405, 163, 0);
    COMBOBOXEXITEMW typeItem = {};
    InsertComboText(MessageTypeCombo, &typeItem, 0, MessageTypeNameTable[0]);
    InsertComboText(MessageTypeCombo, &typeItem, 1, MessageTypeNameTable[1]);
    SendMessageW(MessageTypeCombo, CB_SETCURSEL, MessageTypeOf(SelectedMessage), 0);
    AddTooltip(tooltip, InnerCombo(MessageTypeCombo), L"設定する MIDI メッセージの種類を選択します。");

    BuildMessageList(dialog, tooltip);

    HWND probe = CreateControl(dialog, 0, WC_BUTTONW, L"メッセージを調べる(&M)", ButtonStyle, 14, 306, 160, 28,
                               IDC_PROBE_MESSAGE);
    AddTooltip(tooltip, probe, L"MIDI メッセージに関して\n使用する MIDI 機器との対応を調べるときに押します。");
    EnableWindow(probe, IsWindowEnabled(InDeviceCombo));

    HWND change =
        CreateControl(dialog, 0, WC_BUTTONW, L"キーを変更する(&K)", ButtonStyle, 188, 306, 160, 28, IDC_CHANGE_KEY);
    AddTooltip(tooltip, change,
               L"選択した MIDI メッセージに対する\nアサイン キーやスイッチ極性を変更するときに押します。");
    HWND ok = CreateControl(dialog, 0, WC_BUTTONW, L"&OK", ButtonStyle, 362, 306, 104, 28, IDC_OK_BUTTON);
    AddTooltip(tooltip, ok, L"設定を有効にするときに押します。");
    HWND cancel =
        CreateControl(dialog, 0, WC_BUTTONW, L"キャンセル(&C)", ButtonStyle, 480, 306, 104, 28, IDC_CANCEL_BUTTON);
    AddTooltip(tooltip, cancel, L"設定をとりやめるときに押します。");

    SetFocus(MessageList);
}

static void OnInitDialog(HWND window)
{
    SettingsWindow = window;
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(AppIcon));
    if (DialogKind == SettingsDialogKind) {
        CreateSettingsControls(window);
    } else {
        CreateKeyChangeControls(window);
    }
}

static void ForgetSettingsDialog()
{
    SettingsWindow = nullptr;
    InDeviceCombo = nullptr;
    OutDeviceCombo = nullptr;
}

// Both dialogs: the settings dialog also discards the pending edits and
// forgets its handles; the key change dialog changes nothing.
static void OnClose(HWND window, WPARAM wParam)
{
    if (DialogKind == SettingsDialogKind) {
        DiscardPendingEdits();
    }
    TakeSelectedMessageFromList();
    EndDialog(window, LOWORD(wParam));
    if (DialogKind == SettingsDialogKind) {
        ForgetSettingsDialog();
    }
}

static void OnMessageTypeChange()
{
    int32_t type = static_cast<int32_t>(SendMessageW(MessageTypeCombo, CB_GETCURSEL, 0, 0));
    if (type == MessageTypeOf(SelectedMessage)) {
        return;
    }
    // The selection mark still names the row of the old type's list, so the
    // row number carries over to the new type.
    TakeSelectedMessageFromList();
    RefreshMessageList();
}

static void OnChangeKey(HWND dialog)
{
    if (SendMessageW(MessageList, LVM_GETSELECTIONMARK, 0, 0) == -1) {
        MessageBoxW(dialog, L"キーを変更する MIDI コントロール ナンバーを選択してください。", L"キー変更",
                    MB_ICONWARNING);
        return;
    }
    DialogKind = KeyChangeDialogKind;
    TakeSelectedMessageFromList();
    DialogBoxParamW(AppInstance, MAKEINTRESOURCEW(IDD_SETTINGS), dialog, DialogProc, 0);
    ForgetKeysHeldAfterProbe();
    SettingsWindow = dialog;
    DialogKind = SettingsDialogKind;
}

static void OnSettingsOk(HWND dialog)
{
    int32_t inIndex = static_cast<int32_t>(SendMessageW(InDeviceCombo, CB_GETCURSEL, 0, 0));
    int32_t outIndex = static_cast<int32_t>(SendMessageW(OutDeviceCombo, CB_GETCURSEL, 0, 0)) - 1;
    CommitPendingEdits();
    TakeSelectedMessageFromList();
    // A disabled IN combo means there is no MIDI IN device at all: nothing to report.
    if (CommitDevices(inIndex, outIndex) == 0 && IsWindowEnabled(InDeviceCombo)) {
        ShowDeviceError(dialog);
    }
    ShowWindow(dialog, SW_HIDE);
    OpenCommittedOutput();
    ForgetSettingsDialog();
    EndDialog(dialog, IDC_OK_BUTTON);
}

static void OnSettingsCancel(HWND dialog)
{
    OpenCommittedInput();
    ShowWindow(dialog, SW_HIDE);
    OpenCommittedOutput();
    SendMessageW(dialog, WM_CLOSE, 0, 0);
}

// The message probe button is usable exactly when the IN combo is, and the
// combo is disabled when no input device is listed.
static void EnableMessageProbe(HWND dialog)
{
    EnableWindow(GetDlgItem(dialog, IDC_PROBE_MESSAGE), IsWindowEnabled(InDeviceCombo));
}

void RefillInputDeviceCombo(int32_t device)
{
    if (InDeviceCombo == nullptr)
        return;
    FillInDeviceCombo(InDeviceCombo, device);
    EnableMessageProbe(GetParent(InDeviceCombo));
}

void RefillOutputDeviceCombo(int32_t device)
{
    if (OutDeviceCombo != nullptr)
        FillOutDeviceCombo(OutDeviceCombo, device);
}

static void OnSelectionChange(HWND from)
{
    if (from == InDeviceCombo) {
        TryInputDevice(static_cast<int32_t>(SendMessageW(InDeviceCombo, CB_GETCURSEL, 0, 0)));
    } else if (from == OutDeviceCombo) {
        TryOutputDevice(static_cast<int32_t>(SendMessageW(OutDeviceCombo, CB_GETCURSEL, 0, 0)) - 1);
    } else if (from == MessageTypeCombo) {
        OnMessageTypeChange();
    }
}

// A command acts only in the dialog on top, and only for a control of that
// dialog: another program can post any command to any of the dialogs, and
// the key change dialog's OK run on the settings dialog would end it while
// it still counts as open. IDOK and IDCANCEL, which Enter and Escape
// produce, match no control.
static bool IsOwnCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (ProbeMode != NoProbe || window != SettingsWindow) {
        return false;
    }
    HWND from = reinterpret_cast<HWND>(lParam);
    if (from != nullptr) {
        return GetParent(from) == window;
    }
    int id = LOWORD(wParam);
    return id != 0 && GetDlgItem(window, id) != nullptr;
}

static void OnCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (!IsOwnCommand(window, wParam, lParam)) {
        return;
    }
    if (HIWORD(wParam) == CBN_SELCHANGE) {
        OnSelectionChange(reinterpret_cast<HWND>(lParam));
        return;
    }
    if (HIWORD(wParam) != BN_CLICKED) {
        return;
    }
    bool settings = DialogKind == SettingsDialogKind;
    switch (LOWORD(wParam)) {
    case IDC_PROBE_MESSAGE:
        if (settings) {
            RunMessageProbe(window);
        }
        break;
    case IDC_CHANGE_KEY:
        if (settings) {
            OnChangeKey(window);
        }
        break;
    case IDC_OK_BUTTON:
        if (settings) {
            OnSettingsOk(window);
        } else {
            OnKeyChangeOk(window);
        }
        break;
    case IDC_CANCEL_BUTTON:
        if (settings) {
            OnSettingsCancel(window);
        } else {
            OnKeyChangeCancel(window);
        }
        break;
    case IDC_PROBE_KEY:
        if (!settings) {
            RunKeyProbe(window);
        }
        break;
    }
}

static bool IsListDoubleClick(HWND window, WPARAM wParam, LPARAM lParam)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    return ProbeMode == NoProbe && window == SettingsWindow && DialogKind == SettingsDialogKind &&
           wParam == IDC_MESSAGE_LIST && header != nullptr && header->hwndFrom == MessageList &&
           header->code == static_cast<UINT>(NM_DBLCLK);
}

// A dialog or popup is initialised once, when it is created: a
// WM_INITDIALOG sent to one that exists would build its controls again.
static bool IsKnownWindow(HWND window)
{
    return window == SettingsWindow || IsProbePopup(window) ||
           (InDeviceCombo != nullptr && window == GetParent(InDeviceCombo));
}

// Every message acts only in the window it is meant for: the commands in the
// dialog on top that owns the control (OnCommand), the timer in a probe
// popup, a close request in the dialog on top. Whatever else arrives, from
// this program or from another, is ignored.
//
// Returns FALSE for every message, WM_INITDIALOG included, so the dialog
// manager never moves the focus on its own: the handlers set it themselves.
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        if (IsKnownWindow(window)) {
            break;
        }
        if (ProbeMode != NoProbe) {
            InitProbePopup(window);
        } else {
            OnInitDialog(window);
        }
        break;
    case WM_TIMER:
        if (IsProbePopup(window) && wParam == PopupTimerId) {
            EndProbePopup(window);
        }
        break;
    case WM_CLOSE:
        // Only the window on top acts on a close request. A popup ends only by
        // its timer, and a dialog under it waits for it: closing either early
        // would leave the probe half done. The settings dialog under the key
        // change dialog waits for it too: closing it then would run the key
        // change dialog's close on it, and it would end still counted as open.
        if (ProbeMode == NoProbe && window == SettingsWindow) {
            OnClose(window, wParam);
        }
        break;
    case WM_NOTIFY:
        if (IsListDoubleClick(window, wParam, lParam)) {
            SendMessageW(window, WM_COMMAND, IDC_CHANGE_KEY, 0);
        }
        break;
    case WM_COMMAND:
        OnCommand(window, wParam, lParam);
        break;
    }
    return FALSE;
}
