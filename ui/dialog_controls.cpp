// Child controls, tooltips and ComboBoxEx items of the dialogs.
#include <windows.h>
#include <commctrl.h>

#include "ui/dialog_controls.h"

#include "app/main_window.h"
#include "app/startup.h"

// The tooltip record the program hands to TTM_ADDTOOLW is the full one of its
// architecture: 48 bytes on 32-bit Windows.
#if defined(_M_IX86) || defined(__i386__)
static_assert(sizeof(TTTOOLINFOW) == 48, "TTTOOLINFOW must be 48 bytes on i686");
#endif

// TTS_ALWAYSTIP shows tips even while the dialog is inactive, and TTS_NOPREFIX keeps ampersands in
// the text.
static const DWORD TooltipStyle = WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON;  // 0x80000043
static const int TooltipMaxWidth = 10000;  // wide enough that only a line feed breaks a line
// Delays are in milliseconds; the control takes them as signed 16-bit values, so none may exceed
// 32767.
static const int TooltipAutoPop = 30000;
static const int TooltipInitial = 3000;
static const int TooltipReshow = 3000;

HWND CreateChild(HWND dialog, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y,
                 int width, int height, int id)
{
    // The id is widened to pointer size before the cast, because HMENU is 64 bits wide on 64-bit
    // Windows.
    return CreateWindowExW(exStyle, className, text, style, x, y, width, height, dialog,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), AppInstance, nullptr);
}

void SetNormalFont(HWND control)
{
    // The control only borrows the font, so NormalFont must outlive it; FALSE asks for no
    // immediate redraw.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(NormalFont), FALSE);
}

HWND CreateControl(HWND dialog, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y,
                   int width, int height, int id)
{
    HWND control = CreateChild(dialog, exStyle, className, text, style, x, y, width, height, id);
    SetNormalFont(control);
    return control;
}

HWND CreateDialogTooltip(HWND dialog)
{
    // As a popup, the tooltip is owned by the dialog and is destroyed with it.
    HWND tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TooltipStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, AppInstance, nullptr);
    // Without a maximum width the control would not break lines at line feeds.
    SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, TooltipMaxWidth);
    SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, TooltipAutoPop);
    SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, TooltipInitial);
    SendMessageW(tooltip, TTM_SETDELAYTIME, TTDT_RESHOW, TooltipReshow);
    return tooltip;
}

void AddTooltip(HWND tooltip, HWND tool, const wchar_t* text)
{
    TTTOOLINFOW info = {};
    info.cbSize = sizeof(info);
    // The tool is a whole window, so no rectangle is needed, and the tooltip subclasses it to see
    // its mouse messages.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    // For an owned popup GetParent returns the owner, here the dialog.
    info.hwnd = GetParent(tooltip);
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

HWND InnerCombo(HWND comboEx)
{
    return GetWindow(comboEx, GW_CHILD);
}

void InsertComboText(HWND comboEx, COMBOBOXEXITEMW* item, int position, const wchar_t* text)
{
    // The mask is set afresh on each call, so other fields of the record are ignored; position -1
    // appends.
    item->mask = CBEIF_TEXT | CBEIF_INDENT;
    item->iItem = position;
    item->iIndent = 0;
    item->pszText = const_cast<wchar_t*>(text);
    SendMessageW(comboEx, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item));
}

void CentreDialog(HWND dialog, int width, int height)
{
    // The desktop rectangle starts at 0,0, so right and bottom are its size: 600x400 on 1920x1080
    // lands at 660,340.
    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    // With no flags, the null second argument means HWND_TOP, so the dialog is also raised and
    // activated.
    SetWindowPos(dialog, nullptr, (desktop.right - width) / 2, (desktop.bottom - height) / 2, width, height, 0);
}
