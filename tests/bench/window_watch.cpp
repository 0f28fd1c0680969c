// Finding and handling top-level windows from a test; see window_watch.h.
#include "tests/bench/window_watch.h"

#include <shellapi.h>

// How often the waits look again. Short enough not to slow the tests, long
// enough not to steal the CPU from the program under test.
static const DWORD PollMs = 15;

// Carries the query into the EnumWindows callback and the result back out. It lives on
// FindTopWindow's stack, which is enough because EnumWindows returns only after its last callback.
struct FindContext {
    const WindowQuery* query;
    HWND found;
};

// The fields that are set must all match; each test returns early on a mismatch. Class name and
// caption are compared whole and with case, so part of a caption does not match.
static bool Matches(HWND window, const WindowQuery& query)
{
    if (query.visibleOnly && !IsWindowVisible(window))
        return false;
    if (query.processId != 0) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (processId != query.processId)
            return false;
    }
    if (query.className != nullptr) {
        wchar_t name[256] = {};
        GetClassNameW(window, name, 256);
        if (lstrcmpW(name, query.className) != 0)
            return false;
    }
    if (query.caption != nullptr) {
        // GetWindowTextW never blocks on a top-level window of another process.
        wchar_t caption[512] = {};
        GetWindowTextW(window, caption, 512);
        if (lstrcmpW(caption, query.caption) != 0)
            return false;
    }
    // GW_OWNER gives the owner, not the parent, which is what ties a dialog to the window it was
    // opened for.
    if (query.owner != nullptr && GetWindow(window, GW_OWNER) != query.owner)
        return false;
    return true;
}

static BOOL CALLBACK FindProc(HWND window, LPARAM parameter)
{
    FindContext* context = reinterpret_cast<FindContext*>(parameter);
    if (!Matches(window, *context->query))
        return TRUE;
    context->found = window;
    // FALSE stops the enumeration, so the first match is kept and later ones are not looked at.
    return FALSE;
}

WindowQuery ProcessWindowQuery(DWORD processId, const wchar_t* className, const wchar_t* caption)
{
    WindowQuery query;
    query.className = className;
    query.caption = caption;
    query.processId = processId;
    return query;
}

WindowQuery DialogQuery(DWORD processId, const wchar_t* caption, HWND owner)
{
    WindowQuery query = ProcessWindowQuery(processId, L"#32770", caption);
    query.owner = owner;
    return query;
}

WindowQuery ThisProcessDialog(const wchar_t* caption, HWND owner)
{
    return DialogQuery(GetCurrentProcessId(), caption, owner);
}

HWND FindTopWindow(const WindowQuery& query)
{
    FindContext context = {&query, nullptr};
    // EnumWindows also returns FALSE when the callback stops it, so its result says nothing about
    // failure; context.found does.
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&context));
    return context.found;
}

struct CollectContext {
    const WindowQuery* query;
    std::vector<HWND> found;
};

static BOOL CALLBACK CollectProc(HWND window, LPARAM parameter)
{
    CollectContext* context = reinterpret_cast<CollectContext*>(parameter);
    if (Matches(window, *context->query))
        context->found.push_back(window);
    return TRUE;
}

std::vector<HWND> FindTopWindows(const WindowQuery& query)
{
    CollectContext context = {&query, {}};
    EnumWindows(CollectProc, reinterpret_cast<LPARAM>(&context));
    return context.found;
}

// Looks before it checks the time or the cancel flag. A timeout of 0 therefore still makes one
// search, and a window that is already there is returned even when the wait has been cancelled.
HWND WaitForTopWindow(const WindowQuery& query, DWORD timeoutMs, const std::atomic<bool>* cancel)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindTopWindow(query);
        if (window != nullptr)
            return window;
        // The unsigned difference stays right when the tick count wraps round to 0.
        if (GetTickCount() - start >= timeoutMs || (cancel != nullptr && cancel->load()))
            return nullptr;
        Sleep(PollMs);
    }
}

// A hidden window counts as gone here; WaitForWindowDestroyed is the stricter wait.
bool WaitForWindowGone(HWND window, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(PollMs);
    }
    return true;
}

bool WaitForWindowDestroyed(HWND window, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(5);
    }
    return true;
}

bool WaitForNoTopWindow(const WindowQuery& query, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (FindTopWindow(query) != nullptr) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(PollMs);
    }
    return true;
}

// Each of the two messages may take up to five seconds before a window that does not answer is
// given up. An empty result can therefore mean no text or no answer.
std::wstring ReadWindowText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return std::wstring();
    // One more than the length, for the terminator that WM_GETTEXT writes.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, 5000,
                             &copied))
        return std::wstring();
    // Drops the terminator: for length 5 the buffer has 6 characters and 5 are kept. The limit
    // guards against a window that reports more than it was asked for.
    text.resize(copied <= length ? copied : length);
    return text;
}

std::wstring ReadClassName(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::vector<std::wstring> ReadChildTexts(HWND window)
{
    std::vector<std::wstring> texts;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        texts.push_back(ReadWindowText(child));
    return texts;
}

std::wstring ReadMessageBoxText(HWND box)
{
    std::wstring longest;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (lstrcmpiW(ReadClassName(child).c_str(), L"Static") != 0)
            continue;
        std::wstring text = ReadWindowText(child);
        // Only a strictly longer text replaces the current one, so an icon static without text
        // does not win over the message.
        if (text.size() > longest.size())
            longest = text;
    }
    return longest;
}

// Asks each child for an icon and compares the handle with the system icons. This works because
// LoadIconW returns the same shared handle each time it loads a given system icon within a
// process.
UINT ReadMessageBoxIcon(HWND box)
{
    struct Known {
        LPCWSTR id;
        UINT style;
    };
    const Known known[] = {{IDI_HAND, MB_ICONERROR},
                           {IDI_EXCLAMATION, MB_ICONWARNING},
                           {IDI_ASTERISK, MB_ICONINFORMATION},
                           {IDI_QUESTION, MB_ICONQUESTION}};
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        DWORD_PTR icon = 0;
        // Children that have no icon, or do not answer, are passed over.
        if (!SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &icon) || icon == 0)
            continue;
        for (const Known& k : known) {
            if (reinterpret_cast<HICON>(icon) == LoadIconW(nullptr, k.id))
                return k.style;
        }
    }
    return 0;
}

// True means that the button exists and the click was posted, not that the dialog has acted on it.
// Wait for the window to go before relying on the effect.
bool ClickDialogButton(HWND dialog, int buttonId)
{
    HWND button = GetDlgItem(dialog, buttonId);
    if (button == nullptr)
        return false;
    // Posted to the dialog as the button's own notification would be: a sent
    // BM_CLICK from another thread can deadlock when the dialog is modal there.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

void PostClose(HWND window)
{
    // Posting returns at once, whereas a sent WM_CLOSE would hold the caller until the window had
    // handled it.
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// The query is copied, but the strings it points to are not: they and *capture must outlive the
// thread. The timeout applies separately to the window's appearance and to its going away, so the
// thread can run for about twice that long.
std::thread CaptureWindowAsync(WindowQuery query, WindowCapture* capture, DismissKind dismiss, int buttonId,
                               DWORD timeoutMs)
{
    return std::thread([query, capture, dismiss, buttonId, timeoutMs]() {
        HWND window = WaitForTopWindow(query, timeoutMs, &capture->cancelled);
        capture->window = window;
        if (window == nullptr)
            return;
        // Everything is read before the dismissal, because afterwards the window may no longer
        // exist.
        capture->caption = ReadWindowText(window);
        capture->className = ReadClassName(window);
        capture->text = ReadMessageBoxText(window);
        capture->childTexts = ReadChildTexts(window);
        capture->owner = GetWindow(window, GW_OWNER);
        capture->threadId = GetWindowThreadProcessId(window, nullptr);
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        // Icon handles can only be compared within this process; for other processes the icon
        // stays 0.
        if (processId == GetCurrentProcessId())
            capture->icon = ReadMessageBoxIcon(window);
        // The window is left open and closed stays false.
        if (dismiss == DismissNot)
            return;
        if (dismiss == DismissByButton)
            ClickDialogButton(window, buttonId);
        else
            PostClose(window);
        capture->closed = WaitForWindowGone(window, timeoutMs);
    });
}

// Handles the queued messages first and then tests the condition, so effects of those messages
// count at once. The condition is tested at least once, even with a timeout of 0, and runs on the
// calling thread.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        // Wakes for a new message or after PollMs, so a condition that changes without any message
        // is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, PollMs, QS_ALLINPUT);
    }
}

bool ShellHoldsTheIcon(HWND mainWindow)
{
    NOTIFYICONDATAW probe = {};
    probe.cbSize = sizeof probe;
    probe.hWnd = mainWindow;
    probe.uID = 1;
    // No flag set means that no field of the icon is to be changed, so the probe leaves it as it
    // is.
    probe.uFlags = 0;
    return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}
