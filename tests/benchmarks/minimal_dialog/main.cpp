// The baseline of the start-up benchmark: a program that does nothing but show
// one modal dialog from a template, as small as a Win32 dialog program gets.
// Virel.exe's time to its settings dialog and its idle memory are compared
// with this one's.
#include <windows.h>

#include "minimal_dialog_resource.h"

static INT_PTR CALLBACK MinimalDialogProc(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE) {
        EndDialog(window, 0);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MINIMAL), nullptr, MinimalDialogProc, 0);
    return 0;
}
