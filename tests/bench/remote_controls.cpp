// Working the controls of Virel.exe's dialogs from the test process; see
// remote_controls.h.
#include "tests/bench/remote_controls.h"

#include <commctrl.h>

#include "app/messages.h"
#include "tests/bench/window_watch.h"

// Drives dialogs by window messages, sent with this timeout where an answer is needed and posted
// where the handler may open a window or menu. Texts take a longer path: a record is allocated in
// the control's process, written there, filled by the control in answer to a message, and read
// back. The handle and the remote block are released on the way out, whether or not the reading
// worked.
static const DWORD SendTimeoutMs = 10000;

// Returns false when the send fails or times out, and leaves *result untouched then. The answer
// itself is not judged here; callers check it for error values.
static bool SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result)
{
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, SendTimeoutMs, &answer))
        return false;
    if (result != nullptr)
        *result = answer;
    return true;
}

std::vector<HWND> ChildrenOfClass(HWND dialog, const wchar_t* className)
{
    std::vector<HWND> found;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (lstrcmpiW(name, className) == 0)
            found.push_back(child);
    }
    return found;
}

int ComboSelection(HWND combo)
{
    DWORD_PTR selection = 0;
    if (!SendBounded(combo, CB_GETCURSEL, 0, 0, &selection))
        return -1;
    // The signed casts turn CB_ERR, which arrives as an all-ones DWORD_PTR, back into -1.
    return static_cast<int>(static_cast<LRESULT>(selection));
}

// The record of CBEM_GETITEMW and its text buffer, in one block of the
// control's process.
struct RemoteComboItem {
    COMBOBOXEXITEMW item;
    wchar_t text[256];
};

std::vector<std::wstring> ComboItems(HWND comboEx)
{
    std::vector<std::wstring> items;
    DWORD processId = 0;
    GetWindowThreadProcessId(comboEx, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr)
        return items;
    auto* remote = static_cast<RemoteComboItem*>(
        VirtualAllocEx(process, nullptr, sizeof(RemoteComboItem), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD_PTR count = 0;
    if (remote != nullptr && SendBounded(comboEx, CB_GETCOUNT, 0, 0, &count)) {
        // Compared as signed, so a CB_ERR count (-1) gives no rounds instead of a huge number of
        // them.
        for (LRESULT i = 0; i < static_cast<LRESULT>(count); i++) {
            RemoteComboItem local = {};
            local.item.mask = CBEIF_TEXT;
            local.item.iItem = i;
            // An address in the control's process: it is only computed here, never read through,
            // and means something only to the control.
            local.item.pszText = remote->text;
            local.item.cchTextMax = static_cast<int>(sizeof local.text / sizeof local.text[0]);
            SIZE_T moved = 0;
            DWORD_PTR got = 0;
            // The whole record is written anew for each item, since the control's answer
            // overwrites it. The order is fixed: write, let the control fill it, read back. An
            // answer of 0 means that the item was not delivered.
            if (!WriteProcessMemory(process, remote, &local, sizeof local, &moved) || moved != sizeof local ||
                !SendBounded(comboEx, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&remote->item), &got) || got == 0 ||
                !ReadProcessMemory(process, remote, &local, sizeof local, &moved) || moved != sizeof local)
                break;
            // Ensures an end within the buffer before the text is used as a string; at most 255
            // characters are kept.
            local.text[sizeof local.text / sizeof local.text[0] - 1] = 0;
            items.push_back(local.text);
        }
    }
    if (remote != nullptr)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return items;
}

bool SelectComboPosition(HWND combo, int position)
{
    DWORD_PTR result = 0;
    // CB_SETCURSEL answers with the new position, so CB_ERR for one out of range does not match.
    // Position -1 clears the selection and is answered with -1, which counts as taken.
    return SendBounded(combo, CB_SETCURSEL, static_cast<WPARAM>(position), 0, &result) &&
           static_cast<int>(static_cast<LRESULT>(result)) == position;
}

bool SendComboSelectionChange(HWND dialog, HWND comboEx)
{
    // The control id in the low word is 0, so the dialog can tell the combo only by the handle in
    // lParam.
    return SendBounded(dialog, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(comboEx), nullptr);
}

int ListItemCount(HWND list)
{
    DWORD_PTR count = 0;
    if (!SendBounded(list, LVM_GETITEMCOUNT, 0, 0, &count))
        return -1;
    return static_cast<int>(count);
}

int ListSelectionMark(HWND list)
{
    DWORD_PTR mark = 0;
    if (!SendBounded(list, LVM_GETSELECTIONMARK, 0, 0, &mark))
        return -1;
    return static_cast<int>(static_cast<LRESULT>(mark));
}

bool SetListSelectionMark(HWND list, int row)
{
    // The message answers with the previous mark, not with success, so the mark is read back and
    // compared.
    return SendBounded(list, LVM_SETSELECTIONMARK, 0, row, nullptr) && ListSelectionMark(list) == row;
}

// The record and its text buffer, in one block of the other process.
struct RemoteCell {
    LVITEMW item;
    wchar_t text[128];
};

bool ReadListCellText(HWND list, int row, int column, std::wstring* text)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr)
        return false;
    bool ok = false;
    RemoteCell* remote = static_cast<RemoteCell*>(
        VirtualAllocEx(process, nullptr, sizeof(RemoteCell), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (remote != nullptr) {
        RemoteCell local = {};
        // The row is not put in the record: LVM_GETITEMTEXTW takes it from wParam and the column
        // from iSubItem.
        local.item.iSubItem = column;
        local.item.pszText = remote->text;
        local.item.cchTextMax = static_cast<int>(sizeof local.text / sizeof local.text[0]);
        SIZE_T moved = 0;
        DWORD_PTR length = 0;
        // The length is not tested: an empty cell answers 0 and still gives true with an empty
        // text.
        if (WriteProcessMemory(process, remote, &local, sizeof local, &moved) && moved == sizeof local &&
            SendBounded(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&remote->item),
                        &length) &&
            ReadProcessMemory(process, remote, &local, sizeof local, &moved) && moved == sizeof local) {
            local.text[sizeof local.text / sizeof local.text[0] - 1] = 0;
            *text = local.text;
            ok = true;
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return ok;
}

bool ChooseTrayExit(HWND mainWindow, DWORD timeoutMs)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(mainWindow, &processId);
    // Posted, not sent: a handler that shows a menu normally returns only after the menu has
    // closed, and this thread has to go on to find it.
    PostMessageW(mainWindow, TrayCallbackMessage, 0, WM_RBUTTONDOWN);
    WindowQuery query;
    // The system's window class for popup menus; the process id keeps another program's menu from
    // matching.
    query.className = L"#32768";
    query.processId = processId;
    HWND menu = WaitForTopWindow(query, timeoutMs);
    if (menu == nullptr)
        return false;
    return PostMessageW(menu, WM_CHAR, L'x', 0) != 0;
}

bool PostButtonCommand(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    // Posting returns at once, even if the command opens a modal box. BN_CLICKED is 0, so for id 2
    // wParam is simply 2.
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != 0;
}

bool WindowAnswers(HWND window, DWORD timeoutMs)
{
    DWORD_PTR result = 0;
    // WM_NULL is normally answered with 0, so the return value of the call decides, not result.
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}
