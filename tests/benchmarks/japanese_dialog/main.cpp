// The second baseline of the memory benchmark: a program that shows one modal
// dialog with a Japanese title and one Japanese static text in the font that
// Virel gives its controls (the system's message font face and height, normal
// weight, the Japanese character set). Showing Japanese text loads a CJK font,
// which a program with an ASCII title and no controls never does; against this
// one, Virel's idle memory measures what Virel itself holds.
#include <windows.h>

#include "japanese_dialog_resource.h"

static HFONT TextFont = nullptr;

// The same font as Virel's NormalFont.
static HFONT CreateTextFont()
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    LONG height = 0;
    const wchar_t* face = L"";
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        height = metrics.lfMessageFont.lfHeight;
        face = metrics.lfMessageFont.lfFaceName;
    }
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0, 0, face);
}

static INT_PTR CALLBACK JapaneseDialogProc(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SetWindowTextW(window, L"日本語のダイアログ");
        HWND text =
            CreateWindowExW(0, L"Static", L"日本語のテキストを表示します。", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP,
                            14, 19, 300, 17, window, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(TextFont), FALSE);
        return TRUE;
    }
    if (message == WM_CLOSE) {
        EndDialog(window, 0);
        return TRUE;
    }
    return FALSE;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    TextFont = CreateTextFont();
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_JAPANESE), nullptr, JapaneseDialogProc, 0);
    DeleteObject(TextFont);
    return 0;
}
