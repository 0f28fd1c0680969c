// The same-controls peer's two dialogs: the controls of Virel's settings and
// key change dialogs, with the same classes, styles, positions, font, texts
// and tooltips, made in the same order and filled with the same number of
// items, each described by one row of a table.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <cwchar>

#include "same_controls.h"
#include "same_controls_resource.h"

// Turns two tables of Control rows into two modal dialogs: Build creates each row's control, sets
// its font, fills it and attaches its tooltip, and the dialog procedures call Build on
// WM_INITDIALOG. The fill functions store the handles of the list and of two combo boxes in the
// statics below, which the procedures use once Build has returned. The key change dialog reads the
// selected row back out of the settings list, so it can only be built while the settings dialog
// exists. PeerInstance, PeerIcon, PeerFont and PeerKeyNames must be set before either dialog
// opens.
static const DWORD Label = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP;
static const DWORD Framed = WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_LEFTNOWORDWRAP;
static const DWORD Combo = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST;
static const DWORD List =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
static const DWORD Button = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// FillList's scroll distance is this count less one, written out as 127, so the two must change
// together.
static const int Rows = 128;

static HWND SettingsList = nullptr;
static HWND TypeCombo = nullptr;
static HWND KeyCombo = nullptr;
static LRESULT SelectedRow = 0;  // of the settings list, when the key change dialog opens

// One control: made (a null text: with the selected row's name, read from
// the settings list first), given the font (the list takes it inside its filling,
// after its styles), filled, then its tooltip, whose tool is the inner combo
// box of a ComboBoxEx.
struct Control {
    DWORD exStyle;
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    // Pixels in the dialog's client area; for the combo boxes the height includes the dropped-down
    // list, hence 200 for a control that looks one line high.
    int x, y, width, height, id;
    // Called once, right after creation; null for a control that needs no contents.
    void (*fill)(HWND control);
    const wchar_t* tip;
};

// The font stays owned by main.cpp, which deletes it after the message loop; the controls merely
// refer to it.
static void SetFont(HWND control)
{
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(PeerFont), FALSE);
}

// ComboBoxEx takes its items through its own message and structure. The indent is the zero left by
// the initialiser, and the const_cast is sound because inserting only reads the text.
static void InsertItem(HWND combo, int position, const wchar_t* text)
{
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT | CBEIF_INDENT;
    item.iItem = position;
    item.pszText = const_cast<wchar_t*>(text);
    SendMessageW(combo, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// The combo box's items from the first on, the selection, and enabled.
static void FillCombo(HWND combo, const wchar_t* const* texts, int count, int selection)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; i++)
        InsertItem(combo, i, texts[i]);
    EnableWindow(combo, TRUE);
    SendMessageW(combo, CB_SETCURSEL, selection, 0);
}

// The device names the benchmarks' simulator gives Virel.
static void FillIn(HWND combo)
{
    static const wchar_t* const names[] = {L"Bench MIDI IN"};
    FillCombo(combo, names, 1, 0);
}

// Item 0 is the choice of no device, so selection 1 picks the named one.
static void FillOut(HWND combo)
{
    static const wchar_t* const names[] = {L"(なし)", L"Bench MIDI OUT"};
    FillCombo(combo, names, 2, 1);
}

static void FillType(HWND combo)
{
    static const wchar_t* const names[] = {L"コントロール チェンジ", L"ノート オン／オフ"};
    TypeCombo = combo;
    for (int i = 0; i < 2; i++)
        InsertItem(combo, i, names[i]);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

// Goes through SettingsList, so FillList must store the handle before its first call. Some
// messages write into the record (LVM_GETITEMRECT, LVM_GETITEMTEXTW); callers must pass those a
// variable that is not itself const.
static void ListCall(UINT message, WPARAM wParam, const void* record)
{
    SendMessageW(SettingsList, message, wParam, reinterpret_cast<LPARAM>(record));
}

// Serves both LVM_INSERTCOLUMNW and LVM_SETCOLUMNW, since both take the column index in wParam and
// the same record in lParam.
static void SetListColumn(UINT message, int position, int width, const wchar_t* header)
{
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(header);
    column.iSubItem = position;
    ListCall(message, position, &column);
}

static void SetListCell(int row, int column, const wchar_t* text)
{
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text);
    ListCall(LVM_SETITEMW, 0, &item);
}

// State and mask are the same bits, so a call sets them and leaves the others alone: selecting row
// 0 after focusing it keeps the focus.
static void SetRowState(int row, UINT state)
{
    LVITEMW item = {};
    item.state = state;
    item.stateMask = state;
    ListCall(LVM_SETITEMSTATE, row, &item);
}

// The list the way Virel fills it: the 128 rows inserted empty and filled
// with redrawing off, the control names, the keys (Shift on row 64, as the
// factory mapping has it), redrawing back on, row 0 selected and scrolled to.
static void FillList(HWND list)
{
    SettingsList = list;
    // A zero wParam in the set message replaces the whole extended style, so the present bits are
    // read first and merged in.
    LRESULT extended = SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 extended | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    SetWindowTheme(list, L"Explorer", nullptr);
    SetFont(list);
    // The three widths add up to 540 of the list's 570 pixels, which leaves room for the edge and
    // the vertical scroll bar.
    SetListColumn(LVM_INSERTCOLUMNW, 0, 270, L"");
    SetListColumn(LVM_INSERTCOLUMNW, 1, 167, L"アサイン キー");
    SetListColumn(LVM_INSERTCOLUMNW, 2, 103, L"スイッチ極性");
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (int row = 0; row < Rows; row++) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(L"");
        ListCall(LVM_INSERTITEMW, 0, &item);
    }
    SetListColumn(LVM_SETCOLUMNW, 0, 270, L"MIDI コントロール ナンバー");
    for (int row = 0; row < Rows; row++) {
        // The longest name, "127. ( Control 127 )", has 20 characters and fits with its
        // terminator.
        wchar_t name[32];
        swprintf(name, 32, L"%d. ( Control %d )", row, row);
        SetListCell(row, 0, name);
    }
    for (int row = 0; row < Rows; row++) {
        // Row 64 gets entry 16, VK_SHIFT's code; the others get entry 0, the name for no key, and
        // no polarity mark.
        SetListCell(row, 1, PeerKeyNames[row == 64 ? 16 : 0]);
        SetListCell(row, 2, row == 64 ? L"＋" : nullptr);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on does not repaint what changed meanwhile, so the list is invalidated
    // as well.
    InvalidateRect(list, nullptr, TRUE);
    SetRowState(0, LVIS_FOCUSED);
    SetRowState(0, LVIS_SELECTED);
    // The selection mark is separate from the selected state. PeerSettingsProc asks for the mark,
    // so setting it here lets the key change button work before any row has been clicked.
    SendMessageW(list, LVM_SETSELECTIONMARK, 0, 0);
    RECT bounds = {};
    // The message reads from left which rectangle is wanted, then overwrites the whole record with
    // the answer.
    bounds.left = LVIR_BOUNDS;
    ListCall(LVM_GETITEMRECT, 0, &bounds);
    // Scrolls up by the distance between the first and last rows, enough to reach the top from
    // anywhere: with rows 18 pixels high, -2286.
    SendMessageW(list, LVM_SCROLL, 0, -127 * (bounds.bottom - bounds.top));
    SendMessageW(list, LVM_SCROLL, 0, 0);
}

// Creation order is also the tab order, and a label's mnemonic moves the focus to the next control
// that can take it, so each label must stay directly before its combo box.
static const Control SettingsControls[] = {
    {0, WC_STATICW, L"MIDI IN デバイス(&D) :", Label, 14, 19, 125, 17, 0, nullptr, nullptr},
    {0, WC_COMBOBOXEXW, L"", Combo, 140, 14, 444, 200, 0, FillIn, L"使用する MIDI IN デバイスを選択します。"},
    {0, WC_STATICW, L"MIDI OUT デバイス(&O) :", Label, 14, 57, 125, 17, 0, nullptr, nullptr},
    {0, WC_COMBOBOXEXW, L"", Combo, 140, 52, 444, 200, 0, FillOut, L"使用する MIDI OUT デバイスを選択します。"},
    {0, WC_STATICW, L"MIDI メッセージの種類(&T) :", Label, 14, 95, 160, 17, 0, nullptr, nullptr},
    {0, WC_COMBOBOXEXW, L"", Combo, 179, 91, 405, 163, 0, FillType, L"設定する MIDI メッセージの種類を選択します。"},
    {WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", List, 14, 129, 570, 163, 100, FillList,
     L"各 MIDI メッセージに対する\nアサイン キーやスイッチ極性の設定です。"},
    {0, WC_BUTTONW, L"メッセージを調べる(&M)", Button, 14, 306, 160, 28, 1000, nullptr,
     L"MIDI メッセージに関して\n使用する MIDI 機器との対応を調べるときに押します。"},
    {0, WC_BUTTONW, L"キーを変更する(&K)", Button, 188, 306, 160, 28, PeerChangeKeyCommand, nullptr,
     L"選択した MIDI メッセージに対する\nアサイン キーやスイッチ極性を変更するときに押します。"},
    {0, WC_BUTTONW, L"&OK", Button, 362, 306, 104, 28, 1200, nullptr, L"設定を有効にするときに押します。"},
    {0, WC_BUTTONW, L"キャンセル(&C)", Button, 480, 306, 104, 28, 1300, nullptr, L"設定をとりやめるときに押します。"},
};

// The text of a cell of the settings list's selected row.
static void ReadSelectedCell(int column, wchar_t* buffer, int size)
{
    // Leaves a valid empty string should the list write nothing.
    buffer[0] = 0;
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = size;
    ListCall(LVM_GETITEMTEXTW, SelectedRow, &item);
}

// All 256 key names, and the row's key selected.
static void FillKeys(HWND combo)
{
    KeyCombo = combo;
    for (int key = 0; key < 256; key++)
        InsertItem(combo, key, PeerKeyNames[key]);
    wchar_t text[32];
    // The cell was filled from PeerKeyNames, so comparing texts recovers the key code: row 64
    // holds "16. ( Key 16 )" and selects item 16. Each name starts with its own number, so at most
    // one matches.
    ReadSelectedCell(1, text, 32);
    for (int key = 0; key < 256; key++)
        if (wcscmp(PeerKeyNames[key], text) == 0) {
            SendMessageW(combo, CB_SETCURSEL, key, 0);
            break;
        }
}

static void FillPolarity(HWND combo)
{
    static const wchar_t* const names[] = {L"＋", L"－"};
    for (int i = 0; i < 2; i++)
        InsertItem(combo, i, names[i]);
    wchar_t text[32];
    ReadSelectedCell(2, text, 32);
    // The default for rows whose polarity cell is empty, which match neither name; a cell with a
    // mark overrides it in the loop.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    for (int i = 0; i < 2; i++)
        if (wcscmp(names[i], text) == 0)
            SendMessageW(combo, CB_SETCURSEL, i, 0);
}

static const Control KeyChangeControls[] = {
    {0, WC_STATICW, L"MIDI メッセージ :", Label, 14, 15, 140, 17, 0, nullptr, nullptr},
    {WS_EX_STATICEDGE, WC_STATICW, nullptr, Framed, 131, 14, 270, 18, 0, nullptr,
     L"アサイン キーやスイッチ極性を変更する\nMIDI メッセージです。"},
    {0, WC_STATICW, L"アサイン キー(&A) :", Label, 14, 51, 140, 17, 0, nullptr, nullptr},
    {0, WC_COMBOBOXEXW, L"", Combo, 131, 46, 270, 200, 0, FillKeys,
     L"この MIDI メッセージを受信したときに\n入力動作をさせるキーを選択します。"},
    {0, WC_STATICW, L"スイッチ極性(&S) :", Label, 14, 90, 140, 17, 0, nullptr, nullptr},
    {0, WC_COMBOBOXEXW, L"", Combo, 131, 85, 270, 200, 0, FillPolarity,
     L"この MIDI メッセージの値と\nキー入力動作との関係を選択します。"},
    {0, WC_BUTTONW, L"キーを調べる(&K)", Button, 14, 124, 151, 28, 1400, nullptr,
     L"アサイン キーに関して\n入力動作をさせるキーとの対応を調べるときに押します。"},
    {0, WC_BUTTONW, L"&OK", Button, 179, 124, 104, 28, 1200, nullptr, L"変更を有効にするときに押します。"},
    {0, WC_BUTTONW, L"キャンセル(&C)", Button, 297, 124, 104, 28, 1300, nullptr, L"変更をとりやめるときに押します。"},
};

// The icon, the balloon tooltip with Virel's delays, the size, the caption,
// then each control of the table in its order.
static void Build(HWND dialog, int width, int height, const wchar_t* caption, const Control* controls, int count)
{
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(PeerIcon));
    // Owned by the dialog, so it is destroyed with it. It has to exist before the loop, which
    // registers each tool with it.
    HWND tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                   PeerInstance, nullptr);
    // Setting a maximum width is what makes the tooltip honour the line breaks in the tips; 10000
    // is wide enough that no other wrapping occurs.
    SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, 10000);
    SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
    SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 3000);
    SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_RESHOW, 3000);
    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    // Width and height are those of the whole window, frame included. On a desktop 1920 pixels
    // wide, the 604-pixel settings dialog starts at x = 658.
    SetWindowPos(dialog, nullptr, (desktop.right - width) / 2, (desktop.bottom - height) / 2, width, height, 0);
    SetWindowTextW(dialog, caption);
    for (int i = 0; i < count; i++) {
        const Control& c = controls[i];
        // Declared outside the if because text may point into it until CreateWindowExW has taken
        // the name.
        wchar_t rowName[37];
        const wchar_t* text = c.text;
        if (text == nullptr) {
            ReadSelectedCell(0, rowName, 37);
            text = rowName;
        }
        HWND control = CreateWindowExW(c.exStyle, c.className, text, c.style, c.x, c.y, c.width, c.height, dialog,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), PeerInstance, nullptr);
        if (wcscmp(c.className, WC_LISTVIEWW) != 0)
            SetFont(control);
        if (c.fill != nullptr)
            c.fill(control);
        if (c.tip != nullptr) {
            TTTOOLINFOW tool = {};
            tool.cbSize = sizeof tool;
            // The tool is identified by its window handle, and the tooltip subclasses that window
            // to see its mouse messages, so the dialog need not relay them.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = dialog;
            // The inner combo box covers the ComboBoxEx and receives the mouse messages, so a tool
            // on the outer window would not notice the pointer.
            bool comboEx = wcscmp(c.className, WC_COMBOBOXEXW) == 0;
            tool.uId = reinterpret_cast<UINT_PTR>(comboEx ? GetWindow(control, GW_CHILD) : control);
            tool.lpszText = const_cast<wchar_t*>(c.tip);
            SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
}

static INT_PTR CALLBACK PeerKeyChangeProc(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        Build(window, 421, 195, PeerKeyChangeCaption, KeyChangeControls, ARRAYSIZE(KeyChangeControls));
        // FillKeys stores this handle during Build, so the focus can be set only afterwards.
        // Returning FALSE from WM_INITDIALOG keeps the dialog manager from moving it elsewhere.
        SetFocus(KeyCombo);
    } else if (message == WM_CLOSE) {
        EndDialog(window, 0);
    }
    return FALSE;
}

// Closing ends the modal loop, after which main.cpp's window procedure clears its open-dialog
// marker and the tray icon can open the dialog again.
INT_PTR CALLBACK PeerSettingsProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        Build(window, 604, 377, PeerSettingsCaption, SettingsControls, ARRAYSIZE(SettingsControls));
        SetFocus(SettingsList);
    } else if (message == WM_CLOSE) {
        EndDialog(window, 0);
    } else if (message == WM_COMMAND && LOWORD(wParam) == PeerChangeKeyCommand &&
               SendMessageW(SettingsList, LVM_GETSELECTIONMARK, 0, 0) != -1) {
        // Virel reads the row and the message type from its controls here.
        SelectedRow = SendMessageW(SettingsList, LVM_GETSELECTIONMARK, 0, 0);
        SendMessageW(TypeCombo, CB_GETCURSEL, 0, 0);
        // Modal with the settings dialog as owner, which is disabled meanwhile, so the user cannot
        // change the row while the new dialog reads it. Nothing is written back to the list on
        // return.
        DialogBoxParamW(PeerInstance, MAKEINTRESOURCEW(PEER_DIALOG), window, PeerKeyChangeProc, 0);
    }
    return FALSE;
}
