// Benchmark of opening the settings dialog, run by tools/bench.sh: the time
// from a click on the tray icon (TrayCallbackMessage posted to the running
// Virel.exe) until the dialog is on the screen with its list of 128 rows
// filled, over many openings, against the same measurement for a dialog of
// the same size that holds no controls (shown by a thread of this process on
// a posted message), side by side in the same run. Prints the medians and
// their ratio, and the spread.
//
// Virel runs from a folder of its own with one simulated MIDI IN and one
// MIDI OUT device, so that no error box comes in the way. The dialog is
// closed with its close box between openings; the openings of the two
// alternate, so that drift of the machine falls on both alike.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/messages.h"
#include "res/resource.h"
#include "tests/bench/benchmark.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

static const int Openings = 31;
static const DWORD TimeoutMs = 20000;
static const UINT OpenBareDialog = WM_APP + 1;

static HWND WaitVisible(const WindowQuery& query)
{
    return WaitForWindowFinely(query, TimeoutMs);
}

static bool WaitDestroyed(HWND window)
{
    DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start >= TimeoutMs)
            return false;
        Sleep(1);
    }
    return true;
}

// ---- the peer: a dialog of the same size without controls ----

// A DLGTEMPLATE in memory: the styles of Virel's template 106 and the size
// of its settings dialog (604 x 377 pixels, about 402 x 236 dialog units).
struct BareTemplate {
    DLGTEMPLATE header;
    WORD menu;
    WORD windowClass;
    wchar_t title[13];
    WORD pointSize;
    wchar_t font[13];
};

static INT_PTR CALLBACK BareDialogProc(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE) {
        EndDialog(window, 0);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

static HANDLE BareQueueReady = nullptr;

static DWORD WINAPI BareDialogThread(LPVOID)
{
    static BareTemplate bare = {};
    bare.header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    bare.header.dwExtendedStyle = WS_EX_APPWINDOW;
    bare.header.cx = 402;
    bare.header.cy = 236;
    wcscpy(bare.title, L"Bench dialog");
    bare.pointSize = 9;
    wcscpy(bare.font, L"MS Shell Dlg");
    MSG message;
    // The queue exists from here on: the thread that posts to it may go on.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent(BareQueueReady);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == OpenBareDialog)
            DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &bare.header, nullptr, BareDialogProc, 0);
    }
    return 0;
}

// The list of the dialog holds 128 rows whose cells are filled.
static bool ListFilled(HWND dialog)
{
    std::vector<HWND> lists = ChildrenOfClass(dialog, L"SysListView32");
    if (lists.size() != 1 || ListItemCount(lists[0]) != 128)
        return false;
    std::wstring first, last, key;
    return ReadListCellText(lists[0], 0, 0, &first) && ReadListCellText(lists[0], 127, 0, &last) &&
           ReadListCellText(lists[0], 127, 1, &key) && !first.empty() && !last.empty() && !key.empty();
}

int main()
{
    std::wstring folder = PrepareBenchRunFolder();
    if (folder.empty())
        return 1;
    VirelProcess process;
    if (!StartProcessIn(JoinPath(folder, L"Virel.exe"), folder, &process)) {
        fprintf(stderr, "cannot start Virel.exe\n");
        return 1;
    }
    HWND mainWindow = WaitForVirelMainWindow(process.processId, TimeoutMs);
    WindowQuery settings;
    settings.className = L"#32770";
    settings.caption = L"Virel の設定";
    settings.processId = process.processId;
    // The dialog that opens at start-up is the first opening, not measured.
    HWND dialog = mainWindow != nullptr ? WaitVisible(settings) : nullptr;
    if (dialog == nullptr || !ListFilled(dialog)) {
        fprintf(stderr, "Virel.exe: no settings dialog with its list filled\n");
        EndProcess(&process);
        return 1;
    }
    PostClose(dialog);
    WaitDestroyed(dialog);

    DWORD bareThreadId = 0;
    BareQueueReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE bareThread = CreateThread(nullptr, 0, BareDialogThread, nullptr, 0, &bareThreadId);
    WindowQuery bare;
    bare.className = L"#32770";
    bare.caption = L"Bench dialog";
    bare.processId = GetCurrentProcessId();
    WaitForSingleObject(BareQueueReady, 5000);

    std::vector<double> virelMs, bareMs;
    for (int i = 0; i < Openings; i++) {
        double start = NowMs();
        PostMessageW(mainWindow, TrayCallbackMessage, 0, WM_LBUTTONDOWN);
        dialog = WaitVisible(settings);
        double shown = NowMs();
        // Visible means built: the list is filled in WM_INITDIALOG, before
        // the dialog is first shown. Checked, not timed.
        if (dialog == nullptr || !ListFilled(dialog)) {
            fprintf(stderr, "Virel.exe: opening %d gave no filled settings dialog\n", i + 1);
            EndProcess(&process);
            return 1;
        }
        virelMs.push_back(shown - start);
        PostClose(dialog);
        WaitDestroyed(dialog);

        start = NowMs();
        PostThreadMessageW(bareThreadId, OpenBareDialog, 0, 0);
        HWND peer = WaitVisible(bare);
        shown = NowMs();
        if (peer == nullptr) {
            fprintf(stderr, "the bare dialog did not open\n");
            EndProcess(&process);
            return 1;
        }
        bareMs.push_back(shown - start);
        PostClose(peer);
        WaitDestroyed(peer);
    }
    PostThreadMessageW(bareThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(bareThread, 5000);
    CloseHandle(bareThread);

    double virel = Median(virelMs), peer = Median(bareMs);
    std::sort(virelMs.begin(), virelMs.end());
    printf("settings dialog: click to dialog shown with 128 rows filled, median of %d openings: Virel %.1f ms "
           "(min %.1f, max %.1f), dialog of the same size without controls %.1f ms, ratio %.2f\n",
           Openings, virel, virelMs.front(), virelMs.back(), peer, virel / peer);

    PostMessageW(mainWindow, WM_COMMAND, IDM_EXIT, 0);
    if (!WaitForProcessExit(process, 10000, nullptr))
        fprintf(stderr, "Virel.exe did not end by itself; ended\n");
    EndProcess(&process);
    SimRemoveRunFolder(folder);
    return 0;
}
