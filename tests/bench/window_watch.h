// Finding and handling top-level windows from a test: message boxes, dialogs
// and popup menus that the program shows, in this process or in another one.
// A box shown on the thread under test blocks it, so the usual pattern is to
// start CaptureWindowAsync before the blocking call and join it afterwards.
// Every wait is bounded; nothing here sleeps for a fixed time to let things
// "settle".
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// What to look for. Null fields match anything; processId 0 matches any process.
struct WindowQuery {
    const wchar_t* className = nullptr;  // e.g. L"#32770" (dialogs, message boxes), L"#32768" (menus)
    const wchar_t* caption = nullptr;    // exact window text
    DWORD processId = 0;
    HWND owner = nullptr;  // GetWindow(GW_OWNER) must equal it when set
    bool visibleOnly = true;
};

const DWORD DefaultWindowWaitMs = 20000;

// The top-level windows of one process of this class and caption (null
// matches any), shown ones only.
WindowQuery ProcessWindowQuery(DWORD processId, const wchar_t* className, const wchar_t* caption);
// A dialog or message box (class #32770) of one process (of any when 0) with
// this caption (any when null), owned by owner when it is given; of this
// process with ThisProcessDialog.
WindowQuery DialogQuery(DWORD processId, const wchar_t* caption, HWND owner = nullptr);
WindowQuery ThisProcessDialog(const wchar_t* caption, HWND owner = nullptr);

// The first top-level window that matches, or null.
HWND FindTopWindow(const WindowQuery& query);
// Every top-level window that matches, topmost first.
std::vector<HWND> FindTopWindows(const WindowQuery& query);
// Polls until a matching window exists; null after timeoutMs, or as soon as
// *cancel becomes true when it is given.
HWND WaitForTopWindow(const WindowQuery& query, DWORD timeoutMs = DefaultWindowWaitMs,
                      const std::atomic<bool>* cancel = nullptr);
// Waits until the window no longer exists (or is hidden); false after timeoutMs.
bool WaitForWindowGone(HWND window, DWORD timeoutMs = DefaultWindowWaitMs);
// Waits until the window no longer exists at all: a dialog hides itself
// before it has done its work, and is destroyed only after it.
bool WaitForWindowDestroyed(HWND window, DWORD timeoutMs = DefaultWindowWaitMs);
// Waits until no matching window is left.
bool WaitForNoTopWindow(const WindowQuery& query, DWORD timeoutMs = DefaultWindowWaitMs);

// Window text read with WM_GETTEXT, which also works across processes.
std::wstring ReadWindowText(HWND window);
std::wstring ReadClassName(HWND window);
// Texts of the direct children, in z-order (static texts, button captions...).
std::vector<std::wstring> ReadChildTexts(HWND window);
// The text of a message box: the longest text of its static children.
std::wstring ReadMessageBoxText(HWND box);
// The MB_ICON* kind of a message box (MB_ICONERROR, MB_ICONWARNING,
// MB_ICONINFORMATION, MB_ICONQUESTION), read from its icon static; 0 when it
// has none. Only for boxes of this process: system icon handles are per process.
UINT ReadMessageBoxIcon(HWND box);
// Clicks a push button of a dialog by its id (BM_CLICK, sent from a thread that
// is not the dialog's). False when the button does not exist.
bool ClickDialogButton(HWND dialog, int buttonId);
// Asks a window to close (posted WM_CLOSE).
void PostClose(HWND window);

// What CaptureWindowAsync saw.
struct WindowCapture {
    HWND window = nullptr;  // null when nothing appeared in time
    std::wstring caption;
    std::wstring className;
    std::wstring text;  // ReadMessageBoxText
    std::vector<std::wstring> childTexts;
    UINT icon = 0;  // ReadMessageBoxIcon, boxes of this process only
    HWND owner = nullptr;
    DWORD threadId = 0;
    bool closed = false;  // the window went away after being dismissed
    // Set by the test to stop waiting early, when the call that might have
    // shown the window has returned without showing it.
    std::atomic<bool> cancelled{false};
};

// How the window is dismissed once captured.
enum DismissKind { DismissByClose, DismissByButton, DismissNot };

// Starts a thread that waits for a matching window, records it into *capture,
// then dismisses it (WM_CLOSE, or a click on buttonId) and waits for it to go.
// Join the returned thread before reading *capture.
std::thread CaptureWindowAsync(WindowQuery query, WindowCapture* capture, DismissKind dismiss = DismissByClose,
                               int buttonId = IDOK, DWORD timeoutMs = DefaultWindowWaitMs);

// Pumps this thread's messages until condition() holds or timeoutMs passes.
// For tests whose own thread owns windows that must keep answering.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = DefaultWindowWaitMs);

// Whether the shell holds Virel's icon (main window, identifier 1), in the
// shell's own words: a change that alters nothing succeeds exactly for an icon
// it holds.
bool ShellHoldsTheIcon(HWND mainWindow);
