// Benchmark of opening the settings dialog and the key change dialog, run by
// tools/bench.sh: the time from a click on the tray icon (TrayCallbackMessage
// posted to the running Virel.exe) until the settings dialog is on the
// screen with its list of 128 rows filled, and from the command of its
// "キーを変更する(&K)" button (posted to it) until the key change dialog is
// on the screen with its 256 keys, over many openings. Two peers, measured
// side by side in the same run:
// - a dialog of the same size without controls, shown by a thread of this
//   process on a posted message (for the settings dialog only);
// - same_controls.exe, a separate process in plain code that makes the same
//   controls in the same order in both dialogs and opens them on the same
//   posted messages. Its controls cost what Virel's controls cost, so the
//   ratio against it is what Virel's own code adds.
// Prints the medians and their ratios, and the spread.
//
// Both dialogs are measured in the real Virel.exe, opened from outside as
// the user opens them, because the peer is a process of its own opened the
// same way; tests/benchmarks/dialog_steps.cpp splits the same openings into
// steps inside the bench's process.
//
// Virel runs from a folder of its own with one simulated MIDI IN and one
// MIDI OUT device, so that no error box comes in the way. The dialogs are
// closed with their close boxes between openings; the openings of the three
// take turns in a rotating order, so that drift of the machine falls on all
// alike.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/messages.h"
#include "res/resource.h"
#include "tests/benchmarks/same_controls/same_controls.h"
#include "tests/bench/benchmark.h"
#include "tests/bench/program_texts.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

static const int Openings = 31;
static const DWORD TimeoutMs = 20000;
static const UINT OpenBareDialog = WM_APP + 1;
// The peer is driven by the very messages that drive Virel.
static_assert(PeerTrayMessage == TrayCallbackMessage && PeerChangeKeyCommand == IDC_CHANGE_KEY &&
              PeerExitCommand == IDM_EXIT);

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

// ---- the first peer: a dialog of the same size without controls ----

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

// A program whose two dialogs are opened and timed: Virel.exe or the peer.
struct Program {
    const char* name;
    VirelProcess process;
    HWND mainWindow = nullptr;
    const wchar_t* settingsCaption;
    const wchar_t* keyChangeCaption;
    std::vector<double> settingsMs, keyChangeMs;
};

static WindowQuery SettingsQuery(const Program& program)
{
    return DialogQuery(program.process.processId, program.settingsCaption);
}

// The key change dialog's key combo box holds all 256 keys.
static bool KeysFilled(HWND dialog)
{
    std::vector<HWND> combos = ChildrenOfClass(dialog, WC_COMBOBOXEXW);
    return !combos.empty() && SendMessageW(combos[0], CB_GETCOUNT, 0, 0) == 256;
}

// The settings dialog from a tray click, then the key change dialog from its
// command, each timed until it is visible and checked (not timed) to be
// filled; then both closed.
static bool OpenBoth(Program* program, bool timed)
{
    double start = NowMs();
    PostMessageW(program->mainWindow, TrayCallbackMessage, 0, WM_LBUTTONDOWN);
    HWND settings = WaitVisible(SettingsQuery(*program));
    double shown = NowMs();
    // Visible means built: the list is filled in WM_INITDIALOG, before the
    // dialog is first shown.
    if (settings == nullptr || !ListFilled(settings)) {
        fprintf(stderr, "%s: no filled settings dialog\n", program->name);
        return false;
    }
    if (timed)
        program->settingsMs.push_back(shown - start);
    Sleep(50);  // its first paint, as a user's click would come after it
    WindowQuery keyChangeQuery = SettingsQuery(*program);
    keyChangeQuery.caption = program->keyChangeCaption;
    keyChangeQuery.owner = settings;
    start = NowMs();
    PostMessageW(settings, WM_COMMAND, IDC_CHANGE_KEY, 0);
    HWND keyChange = WaitVisible(keyChangeQuery);
    shown = NowMs();
    if (keyChange == nullptr || !KeysFilled(keyChange)) {
        fprintf(stderr, "%s: no key change dialog with its 256 keys\n", program->name);
        return false;
    }
    if (timed)
        program->keyChangeMs.push_back(shown - start);
    PostClose(keyChange);
    WaitDestroyed(keyChange);
    PostClose(settings);
    return WaitDestroyed(settings);
}

static bool OpenBare(DWORD bareThreadId, std::vector<double>* bareMs)
{
    WindowQuery bare;
    bare.className = L"#32770";
    bare.caption = L"Bench dialog";
    bare.processId = GetCurrentProcessId();
    double start = NowMs();
    PostThreadMessageW(bareThreadId, OpenBareDialog, 0, 0);
    HWND peer = WaitVisible(bare);
    double shown = NowMs();
    if (peer == nullptr) {
        fprintf(stderr, "the bare dialog did not open\n");
        return false;
    }
    bareMs->push_back(shown - start);
    PostClose(peer);
    return WaitDestroyed(peer);
}

// Started from a folder of its own, until its hidden main window exists; the
// dialog it opens by itself at start is the first opening, not timed.
static bool StartProgram(Program* program, const std::wstring& exe, const std::wstring& folder,
                         const wchar_t* mainClass)
{
    if (!StartProcessIn(exe, folder, &program->process)) {
        fprintf(stderr, "cannot start %s\n", program->name);
        return false;
    }
    WindowQuery main;
    main.className = mainClass;
    main.processId = program->process.processId;
    main.visibleOnly = false;
    program->mainWindow = WaitForWindowFinely(main, TimeoutMs);
    HWND first = program->mainWindow != nullptr ? WaitVisible(SettingsQuery(*program)) : nullptr;
    if (first == nullptr) {
        fprintf(stderr, "%s: no settings dialog at start\n", program->name);
        return false;
    }
    PostClose(first);
    return WaitDestroyed(first);
}

static void EndProgram(Program* program)
{
    if (program->mainWindow != nullptr)
        PostMessageW(program->mainWindow, WM_COMMAND, IDM_EXIT, 0);
    if (!WaitForProcessExit(program->process, 10000, nullptr))
        fprintf(stderr, "%s did not end by itself; ended\n", program->name);
    EndProcess(&program->process);
}

static void PrintSpread(const char* what, const char* peerName, int openings, std::vector<double> virel,
                        const std::vector<double>& peer)
{
    double v = Median(virel), p = Median(peer);
    std::sort(virel.begin(), virel.end());
    printf("%s, median of %d openings: Virel %.1f ms (min %.1f, max %.1f), %s %.1f ms, ratio %.2f\n", what, openings, v,
           virel.front(), virel.back(), peerName, p, v / p);
}

int main()
{
    std::wstring folder = PrepareBenchRunFolder();
    std::wstring peerFolder = MakeTempFolder(L"virel-bench-same-controls");
    if (folder.empty() || peerFolder.empty())
        return 1;
    Program virel = {"Virel.exe", {}, nullptr, SettingsCaption, KeyChangeCaption, {}, {}};
    Program peer = {"same_controls.exe", {}, nullptr, PeerSettingsCaption, PeerKeyChangeCaption, {}, {}};
    bool started = StartProgram(&virel, JoinPath(folder, L"Virel.exe"), folder, ProgramTitle) &&
                   StartProgram(&peer, BesideThisExe(L"same_controls.exe"), peerFolder, PeerWindowClass);

    DWORD bareThreadId = 0;
    BareQueueReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE bareThread = CreateThread(nullptr, 0, BareDialogThread, nullptr, 0, &bareThreadId);
    WaitForSingleObject(BareQueueReady, 5000);

    // One untimed round first: neither key change dialog has been opened yet.
    bool ok = started && OpenBoth(&virel, false) && OpenBoth(&peer, false);
    std::vector<double> bareMs;
    for (int i = 0; ok && i < Openings; i++) {
        // The three take turns, each round starting one further on.
        for (int step = 0; ok && step < 3; step++) {
            int which = (i + step) % 3;
            ok = which == 0   ? OpenBoth(&virel, true)
                 : which == 1 ? OpenBare(bareThreadId, &bareMs)
                              : OpenBoth(&peer, true);
        }
    }
    PostThreadMessageW(bareThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(bareThread, 5000);
    CloseHandle(bareThread);
    EndProgram(&virel);
    EndProgram(&peer);
    if (!ok)
        return 1;

    PrintSpread("settings dialog: click to dialog shown with 128 rows filled",
                "dialog of the same size without controls", Openings, virel.settingsMs, bareMs);
    PrintSpread("settings dialog: click to dialog shown with 128 rows filled, against a dialog with the same controls",
                "dialog with the same controls", Openings, virel.settingsMs, peer.settingsMs);
    PrintSpread("key change dialog: command to dialog shown with 256 keys, against a dialog with the same controls",
                "dialog with the same controls", Openings, virel.keyChangeMs, peer.keyChangeMs);
    SimRemoveRunFolder(folder);
    RemoveFolderTree(peerFolder);
    return 0;
}
