// The program in the test process and the user's side of its dialogs; see ui_fixture.h.
#include "tests/ui/ui_fixture.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/main_window.h"
#include "app/messages.h"
#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "tests/bench/input_state.h"
#include "tests/bench/program_in_process.h"
#include "tests/bench/program_texts.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/window_watch.h"
#include "ui/probes.h"
#include "ui/settings_dialog.h"

static void CreateSyncWindow();

static HWND ProgramWindow = nullptr;
static DWORD ProgramThread = 0;
static std::vector<uint32_t> Inputs;
static std::vector<uint32_t> Outputs;

HWND StartProgramOnce()
{
    if (ProgramWindow != nullptr)
        return ProgramWindow;
    ProgramWindow = StartProgramInProcess(L"virel-ui", true, nullptr).window;
    ProgramThread = GetCurrentThreadId();
    CreateSyncWindow();
    return ProgramWindow;
}

void UseDevices(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs, int32_t output)
{
    // Close the output before the devices it sits on go away.
    OpenMidiOutput(InDeviceIndex, -1);
    Inputs = SimSetInputs(SimWinmm, inputs);
    Outputs = SimSetOutputs(SimWinmm, outputs);
    SetCommittedDevices(0, output);
    OpenMidiInput(InDeviceIndex);
    OpenMidiOutput(InDeviceIndex, OutDeviceIndex);
}

const std::vector<uint32_t>& SimInputs()
{
    return Inputs;
}

const std::vector<uint32_t>& SimOutputs()
{
    return Outputs;
}

DWORD ProgramThreadId()
{
    return ProgramThread;
}

void ResetProgramState()
{
    EXPECT_TRUE(SimStartSession());
    UseDevices({"Sim Keyboard", "Sim Pedal"}, {"Sim Synth", "Sim Sampler"}, -1);
    ClearMappingTables();
    ApplyFactoryMapping();
    SelectedMessage = 64;
    DialogKind = 1;
    ProbeMode = 0;
    MappingEnabled = 1;
}

void ProgramTest::SetUp()
{
    ASSERT_NE(StartProgramOnce(), nullptr);
    ResetProgramState();
}

struct ThreadWindows {
    std::vector<HWND> windows;
};

static BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter)
{
    reinterpret_cast<ThreadWindows*>(parameter)->windows.push_back(window);
    return TRUE;
}

static std::vector<HWND> ProgramTopWindows()
{
    ThreadWindows found;
    EnumThreadWindows(ProgramThread, CollectWindow, reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

// Closes what a driver left open: the enabled dialogs on top first; popups
// end by their own timer. A dialog the driver has ended is given time to go
// first, so that nothing here races with a regular ending.
static void CloseLeftovers(const std::atomic<bool>& done)
{
    DWORD start = GetTickCount();
    while (!done && GetTickCount() - start < 3000)
        Sleep(5);
    while (!done) {
        for (HWND window : ProgramTopWindows()) {
            if (IsWindowVisible(window) && IsWindowEnabled(window) && ClassOf(window) == L"#32770")
                PostMessageW(window, WM_CLOSE, 0, 0);
            if (IsWindowVisible(window) && ClassOf(window) == L"#32768")
                PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        }
        Sleep(50);
    }
}

bool RunSettingsDialog(const std::function<void(HWND dialog)>& driver)
{
    std::atomic<bool> done{false};
    std::atomic<bool> appeared{false};
    std::thread worker([&] {
        HWND dialog = WaitForDialog(SettingsCaption);
        if (dialog != nullptr) {
            appeared = true;
            driver(dialog);
        }
        CloseLeftovers(done);
    });
    SendMessageW(ProgramWindow, TrayCallbackMessage, 1, WM_LBUTTONDOWN);
    done = true;
    worker.join();
    return appeared;
}

HWND WaitForDialog(const wchar_t* caption, HWND owner)
{
    return WaitForTopWindow(ThisProcessDialog(caption, owner));
}

HWND WaitForPopup(HWND owner)
{
    return WaitForDialog(L"", owner);
}

HWND FindPopup(HWND owner)
{
    return FindTopWindow(ThisProcessDialog(L"", owner));
}

bool WaitGone(HWND window)
{
    DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start > DefaultWindowWaitMs)
            return false;
        Sleep(10);
    }
    return true;
}

static HWND SyncWindow = nullptr;
static std::atomic<LONG> SyncArrived{0};
static std::atomic<LONG> SyncPosted{0};
static std::atomic<LONG> InputSyncArrived{0};
static std::atomic<LONG> InputSyncPosted{0};
static const UINT SyncMessage = WM_APP + 1;
static const UINT RunMessage = WM_APP + 2;

static LRESULT CALLBACK SyncWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == SyncMessage) {
        SyncArrived = static_cast<LONG>(wParam);
        return 0;
    }
    if (message == RunMessage) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    // The timers of SyncInput, one per ticket.
    if (message == WM_TIMER) {
        KillTimer(window, wParam);
        if (static_cast<LONG>(wParam) > InputSyncArrived)
            InputSyncArrived = static_cast<LONG>(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

static void CreateSyncWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = SyncWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VirelUiTestSync";
    RegisterClassW(&windowClass);
    SyncWindow = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);
}

static bool OffProgramThread(const char* what)
{
    if (GetCurrentThreadId() != ProgramThread)
        return true;
    ADD_FAILURE() << what << " waits for the program thread and cannot run on it";
    return false;
}

bool Sync(HWND window)
{
    if (!IsWindow(window))
        return true;
    if (!OffProgramThread("Sync"))
        return false;
    LONG ticket = ++SyncPosted;
    if (!PostMessageW(SyncWindow, SyncMessage, static_cast<WPARAM>(ticket), 0)) {
        ADD_FAILURE() << "Sync: the program thread's window takes no message";
        return false;
    }
    bool arrived = WaitUntil([ticket] { return SyncArrived.load() >= ticket; });
    EXPECT_TRUE(arrived) << "Sync: the program thread did not dispatch its posted messages";
    return arrived;
}

bool OnProgramThread(const std::function<void()>& work)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(SyncWindow, RunMessage, 0, reinterpret_cast<LPARAM>(&work), SMTO_NORMAL,
                               DefaultWindowWaitMs, &result) != 0;
}

bool SyncInput()
{
    if (!OffProgramThread("SyncInput"))
        return false;
    // The system's SetTimer, whatever a test has made of the import.
    using SetTimerFunction = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
    static auto realSetTimer = reinterpret_cast<SetTimerFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetTimer")));
    LONG ticket = ++InputSyncPosted;
    bool set = false;
    bool sent = OnProgramThread([&] { set = realSetTimer(SyncWindow, ticket, USER_TIMER_MINIMUM, nullptr) != 0; });
    if (!sent || !set) {
        ADD_FAILURE() << "SyncInput: no timer could be set on the program thread";
        return false;
    }
    bool arrived = WaitUntil([ticket] { return InputSyncArrived.load() >= ticket; });
    EXPECT_TRUE(arrived) << "SyncInput: the program thread did not come to its timer";
    return arrived;
}

void PostCommand(HWND dialog, int id)
{
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// A ComboBoxEx tells its parent of a new choice with its own id (0 here) and handle.
void ChooseComboPosition(HWND dialog, HWND comboEx, int position)
{
    SendMessageW(comboEx, CB_SETCURSEL, position, 0);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(comboEx), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(comboEx));
}

void PostDoubleClickOnList(HWND dialog)
{
    // The record must outlive the posted message; one at a time is enough.
    static NMITEMACTIVATE activate;
    activate = NMITEMACTIVATE();
    activate.hdr.hwndFrom = GetDlgItem(dialog, 100);
    activate.hdr.idFrom = 100;
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = -1;
    PostMessageW(dialog, WM_NOTIFY, 100, reinterpret_cast<LPARAM>(&activate));
}

static void KeyEvent(BYTE virtualKey, DWORD flags)
{
    keybd_event(virtualKey, static_cast<BYTE>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)), flags, 0);
}

void PressKey(BYTE virtualKey)
{
    KeyEvent(virtualKey, 0);
    KeyEvent(virtualKey, KEYEVENTF_KEYUP);
}

void HoldKey(BYTE virtualKey)
{
    KeyEvent(virtualKey, 0);
}

void ReleaseKey(BYTE virtualKey)
{
    KeyEvent(virtualKey, KEYEVENTF_KEYUP);
}

// The close box of the caption sends SC_CLOSE, which becomes WM_CLOSE.
void PressCloseBox(HWND dialog)
{
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void EndDialogBy(HWND dialog, Ending ending)
{
    if (ending == EndByOk) {
        PostCommand(dialog, 1200);
    } else if (ending == EndByCancel) {
        PostCommand(dialog, 1300);
    } else {
        PressCloseBox(dialog);
    }
}

std::wstring TextOf(HWND window)
{
    return ReadWindowText(window);
}

std::wstring ClassOf(HWND window)
{
    return ReadClassName(window);
}

std::vector<HWND> ChildrenOf(HWND dialog)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

RECT ClientRectOf(HWND control, HWND dialog)
{
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void ExpectControls(HWND dialog, std::span<const ControlLayout> layouts, DWORD ignoredStyle)
{
    std::vector<HWND> children = ChildrenOf(dialog);
    ASSERT_EQ(children.size(), layouts.size());
    for (size_t i = 0; i < layouts.size(); ++i) {
        const ControlLayout& layout = layouts[i];
        HWND child = children[i];
        SCOPED_TRACE(testing::Message() << "control " << i + 1);
        EXPECT_EQ(ClassOf(child), layout.className);
        if (layout.text != nullptr) {
            EXPECT_EQ(TextOf(child), layout.text);
        }
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)) & ~ignoredStyle, layout.style);
        EXPECT_EQ(GetDlgCtrlID(child), layout.id);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), NormalFont);
        RECT rect = ClientRectOf(child, dialog);
        EXPECT_EQ(rect.left, layout.x);
        EXPECT_EQ(rect.top, layout.y);
        EXPECT_EQ(rect.right - rect.left, layout.width);
        if (layout.className != std::wstring(L"ComboBoxEx32")) {
            EXPECT_EQ(rect.bottom - rect.top, layout.height);
        }
    }
}

void ExpectCentredOnTheDesktop(HWND window, WindowSize size)
{
    RECT rect = {}, desktop = {};
    GetWindowRect(window, &rect);
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_EQ(rect.right - rect.left, size.width);
    EXPECT_EQ(rect.bottom - rect.top, size.height);
    EXPECT_EQ(rect.left, (desktop.right - size.width) / 2);
    EXPECT_EQ(rect.top, (desktop.bottom - size.height) / 2);
}

std::wstring ListCell(HWND list, int row, int column)
{
    wchar_t text[128] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::wstring ListHeader(HWND list, int column)
{
    wchar_t text[128] = {};
    LVCOLUMNW info = {};
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = 128;
    SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
    return text;
}

int ListColumnWidth(HWND list, int column)
{
    return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
}

int ListTopRow(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
}

int ListSelectedRow(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
}

int ListFocusedRow(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
}

int ListVisibleRows(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
}

std::wstring ComboSelectedText(HWND comboEx)
{
    int position = ComboSelection(comboEx);
    if (position < 0)
        return std::wstring();
    std::vector<std::wstring> items = ComboItems(comboEx);
    return position < static_cast<int>(items.size()) ? items[position] : std::wstring();
}

HWND FocusedWindow()
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(ProgramThread, &info);
    return info.hwndFocus;
}

std::vector<HWND> TooltipsOf(HWND dialog)
{
    std::vector<HWND> tooltips;
    for (HWND window : ProgramTopWindows()) {
        if (ClassOf(window) == L"tooltips_class32" && GetWindow(window, GW_OWNER) == dialog)
            tooltips.push_back(window);
    }
    return tooltips;
}

std::vector<Tool> ToolsOf(HWND tooltip)
{
    std::vector<Tool> tools;
    int count = static_cast<int>(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[1024] = {};
        TTTOOLINFOW info = {};
        info.cbSize = sizeof info;
        info.lpszText = text;
        SendMessageW(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&info));
        tools.push_back({reinterpret_cast<HWND>(info.uId), info.uFlags, info.hwnd, text, info.cbSize});
    }
    return tools;
}

bool WaitUntil(const std::function<bool()>& condition)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > DefaultWindowWaitMs)
            return false;
        Sleep(10);
    }
    return true;
}

HWND OpenKeyChangeDialog(HWND settingsDialog)
{
    PostCommand(settingsDialog, 1100);
    return WaitForDialog(KeyChangeCaption, settingsDialog);
}

HWND KeyComboOf(HWND keyChangeDialog)
{
    std::vector<HWND> children = ChildrenOf(keyChangeDialog);
    return children.size() > 3 ? children[3] : nullptr;
}

HWND PolarityComboOf(HWND keyChangeDialog)
{
    std::vector<HWND> children = ChildrenOf(keyChangeDialog);
    return children.size() > 5 ? children[5] : nullptr;
}

bool MnemonicsMoveTheFocus(std::initializer_list<Mnemonic> mnemonics)
{
    for (const Mnemonic& mnemonic : mnemonics) {
        if (!PressChord(VK_MENU, mnemonic.key)) {
            ADD_FAILURE() << "Alt+" << mnemonic.key << " did not arrive whole";
            return false;
        }
        EXPECT_TRUE(WaitUntil([&] {
            HWND focus = FocusedWindow();
            return focus == mnemonic.target || IsChild(mnemonic.target, focus);
        })) << mnemonic.key;
    }
    return true;
}
