// Where the time of start-up and of opening the dialogs goes, run by
// tools/bench.sh. The program runs inside this process (with the resources
// and the manifest of the built Virel.exe, as the UI tests run it); a hook
// on its thread sees every window it creates and subclasses it, so that every
// message to it is stamped on its way in and out. The steps are those of the
// real code, not of a copy of it:
// - start-up: InitializeApplication, split at the creation of the main
//   window and the end of its WM_CREATE;
// - the settings dialog, opened as a tray click opens it: from the click to
//   the dialog's creation, each control's own set-up (from its creation to
//   the next control's), inside the list the columns, the 128 row inserts,
//   the cells, the selection and the scroll, then WM_INITDIALOG's end, the
//   dialog shown, and its first paint (until its loop first runs idle);
// - the key change dialog the same way, with its 256 key items.
// Each step is the median over many openings. The stamps cost a little per
// message, so each dialog is also timed without them (from another thread,
// until it is visible), which is the figure beside the sum.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/messages.h"
#include "app/startup.h"
#include "res/resource.h"
#include "tests/bench/benchmark.h"
#include "tests/bench/program_texts.h"
#include "tests/bench/program_in_process.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/window_watch.h"

static const int Openings = 21;

// ---- the timeline ----

enum EventKind { Created, Sent, Returned };

struct Event {
    double ms;
    EventKind kind;
    HWND window;
    UINT message;
    std::wstring className;  // Created only
};

static std::vector<Event> Timeline;
static bool Recording = false;
static HHOOK CbtHook = nullptr;
static std::map<HWND, WNDPROC> Originals;

// The class name without the version prefix the manifest's activation
// context gives ("6.0.2600.2982!Combobox").
static std::wstring PlainClassName(const wchar_t* name)
{
    std::wstring text = name;
    size_t bang = text.find(L'!');
    return bang == std::wstring::npos ? text : text.substr(bang + 1);
}

// Every window the program creates while recording is subclassed by this
// procedure, which stamps each message on its way in and out. A hook on sent
// messages would stamp them too, but under Wine every hook call goes to the
// wineserver and costs more than most of the steps measured.
static LRESULT CALLBACK Stamped(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC original = Originals[window];
    if (message == WM_NCDESTROY)
        Originals.erase(window);
    if (Recording)
        Timeline.push_back({NowMs(), Sent, window, message, L""});
    LRESULT result = CallWindowProcW(original, window, message, wParam, lParam);
    if (Recording)
        Timeline.push_back({NowMs(), Returned, window, message, L""});
    return result;
}

static void Subclass(HWND window)
{
    if (Originals.count(window) != 0)
        return;
    Originals[window] =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Stamped)));
}

static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam)
{
    if (Recording && code == HCBT_CREATEWND) {
        const CBT_CREATEWNDW* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
        std::wstring name;
        if (IS_INTRESOURCE(create->lpcs->lpszClass))
            name = L"#" + std::to_wstring(reinterpret_cast<UINT_PTR>(create->lpcs->lpszClass));
        else
            name = PlainClassName(create->lpcs->lpszClass);
        HWND window = reinterpret_cast<HWND>(wParam);
        Timeline.push_back({NowMs(), Created, window, 0, name});
        Subclass(window);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

static void StartRecording()
{
    Timeline.clear();
    Timeline.reserve(200000);
    CbtHook = SetWindowsHookExW(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
    Recording = true;
}

static void StopRecording()
{
    Recording = false;
    UnhookWindowsHookEx(CbtHook);
}

// The first event at or after index `from` that matches; -1 when none.
static int Find(int from, EventKind kind, UINT message, HWND window = nullptr)
{
    for (int i = std::max(from, 0); i < static_cast<int>(Timeline.size()); i++) {
        const Event& e = Timeline[i];
        if (e.kind == kind && (kind == Created || e.message == message) && (window == nullptr || e.window == window))
            return i;
    }
    return -1;
}

static int FindLast(int from, int to, EventKind kind, UINT message, HWND window)
{
    int found = -1;
    for (int i = std::max(from, 0); i < to && i < static_cast<int>(Timeline.size()); i++) {
        const Event& e = Timeline[i];
        if (e.kind == kind && e.message == message && e.window == window)
            found = i;
    }
    return found;
}

static int CountSent(int from, int to, UINT message, HWND window)
{
    int count = 0;
    for (int i = std::max(from, 0); i < to && i < static_cast<int>(Timeline.size()); i++)
        if (Timeline[i].kind == Sent && Timeline[i].message == message && Timeline[i].window == window)
            count++;
    return count;
}

// ---- steps ----

// Step names in the order first seen, each with its times over the openings.
struct Steps {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> ms;
    void Add(const std::string& name, double value)
    {
        if (ms.find(name) == ms.end())
            order.push_back(name);
        ms[name].push_back(value);
    }
    void Print(const char* title, const char* untimedName, double untimed) const
    {
        double sum = 0;
        for (const std::string& name : order) {
            double median = Median(ms.at(name));
            sum += median;
            printf("dialog steps: %s: %-58s %8.2f ms\n", title, name.c_str(), median);
        }
        printf("dialog steps: %s: sum of the medians %.2f ms; as a whole, %s: %.2f ms\n", title, sum, untimedName,
               untimed);
    }
};

static double Between(int from, int to)
{
    if (from < 0 || to < 0)
        return 0;
    return Timeline[to].ms - Timeline[from].ms;
}

static std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Splits one opening of a dialog: the first dialog window created at or
// after `click` (the stamp of the click, or of the command that opens it).
// Its controls are the windows created inside its WM_INITDIALOG.
static void SplitOpening(double click, Steps* steps)
{
    int dialogCreated = -1;
    for (int i = 0; i < static_cast<int>(Timeline.size()); i++) {
        if (Timeline[i].kind == Created && Timeline[i].className == L"#32770" && Timeline[i].ms >= click) {
            dialogCreated = i;
            break;
        }
    }
    if (dialogCreated < 0)
        return;
    HWND dialog = Timeline[dialogCreated].window;
    int initStart = Find(dialogCreated, Sent, WM_INITDIALOG, dialog);
    int initEnd = Find(initStart, Returned, WM_INITDIALOG, dialog);
    int shown = Find(initEnd, Sent, WM_SHOWWINDOW, dialog);
    int idle = Find(shown, Sent, WM_ENTERIDLE);
    if (initStart < 0 || initEnd < 0 || shown < 0 || idle < 0)
        return;
    steps->Add("click to the dialog's window created", Timeline[dialogCreated].ms - click);
    steps->Add("dialog created to WM_INITDIALOG", Between(dialogCreated, initStart));

    // Each window's own set-up lasts until the next one is created (or
    // WM_INITDIALOG ends). A ComboBoxEx creates its inner combo box (and that
    // its list) inside its own creation: those count with it.
    std::vector<int> created;
    for (int i = initStart; i < initEnd; i++) {
        const Event& e = Timeline[i];
        if (e.kind == Created && lstrcmpiW(e.className.c_str(), L"ComboBox") != 0 &&
            lstrcmpiW(e.className.c_str(), L"ComboLBox") != 0 && lstrcmpiW(e.className.c_str(), L"Edit") != 0 &&
            e.className != WC_HEADERW)
            created.push_back(i);
    }
    steps->Add("WM_INITDIALOG to the first window (icon)", created.empty() ? 0 : Between(initStart, created[0]));
    std::map<std::wstring, int> seen;
    for (size_t n = 0; n < created.size(); n++) {
        int from = created[n];
        int to = n + 1 < created.size() ? created[n + 1] : initEnd;
        const Event& e = Timeline[from];
        int number = ++seen[e.className];
        std::string name = Narrow(e.className) + " " + std::to_string(number);
        if (e.className == L"SysListView32") {
            HWND list = e.window;
            int firstInsert = Find(from, Sent, LVM_INSERTITEMW, list);
            int lastInsert = FindLast(from, to, Returned, LVM_INSERTITEMW, list);
            int lastCell = FindLast(from, to, Returned, LVM_SETITEMW, list);
            int scroll = Find(lastCell, Sent, LVM_GETITEMRECT, list);
            int lastScroll = FindLast(from, to, Returned, LVM_SCROLL, list);
            int styles = Find(from, Sent, LVM_GETEXTENDEDLISTVIEWSTYLE, list);
            int font = Find(styles, Sent, WM_SETFONT, list);
            int fontEnd = Find(font, Returned, WM_SETFONT, list);
            steps->Add(name + ": creation", Between(from, styles));
            steps->Add(name + ": extended styles and theme", Between(styles, font));
            steps->Add(name + ": WM_SETFONT", Between(font, fontEnd));
            steps->Add(name + ": 3 columns", Between(fontEnd, firstInsert));
            steps->Add(name + ": " + std::to_string(CountSent(from, to, LVM_INSERTITEMW, list)) + " LVM_INSERTITEMW",
                       Between(firstInsert, lastInsert));
            steps->Add(name + ": header and " + std::to_string(CountSent(from, to, LVM_SETITEMW, list)) +
                           " LVM_SETITEMW",
                       Between(lastInsert, lastCell));
            steps->Add(name + ": selection (and redraw back on)", Between(lastCell, scroll));
            steps->Add(name + ": scroll to the row", Between(scroll, lastScroll));
            steps->Add(name + ": tooltip", Between(lastScroll, to));
        } else {
            // Creation, the font, its own filling, its tooltip.
            HWND control = e.window;
            int font = Find(from, Sent, WM_SETFONT, control);
            int fontEnd = Find(font, Returned, WM_SETFONT, control);
            int tip = Find(fontEnd, Sent, TTM_ADDTOOLW);
            if (font < 0 || font >= to || fontEnd >= to) {
                steps->Add(name, Between(from, to));
                continue;
            }
            if (tip < 0 || tip >= to)
                tip = to;
            int items = CountSent(from, to, CBEM_INSERTITEMW, control);
            steps->Add(name + ": creation", Between(from, font));
            steps->Add(name + ": WM_SETFONT", Between(font, fontEnd));
            if (items > 0)
                steps->Add(name + ": " + std::to_string(items) + " CBEM_INSERTITEMW and the selection",
                           Between(fontEnd, tip));
            else
                steps->Add(name + ": the rest of its set-up", Between(fontEnd, tip));
            if (tip < to)
                steps->Add(name + ": its tooltip (and what follows it)", Between(tip, to));
        }
    }
    steps->Add("WM_INITDIALOG returned to the dialog shown", Between(initEnd, shown));
    steps->Add("shown to its first paint done (its loop idle)", Between(shown, idle));
}

// ---- opening the dialogs ----

static HWND ProgramWindow = nullptr;

static HWND WaitDialog(const wchar_t* caption, HWND owner)
{
    return WaitForWindowFinely(ThisProcessDialog(caption, owner), DefaultWindowWaitMs);
}

struct Opening {
    double settingsShownMs = -1;   // click to the settings dialog visible, seen from another thread
    double keyChangeClick = 0;     // when the key change command was posted
    double keyChangeShownMs = -1;  // that to the key change dialog visible
};

// Opens the settings dialog on this thread as a tray click does; another
// thread waits for it, opens the key change dialog from it (its command, as
// the button gives it), closes that and then the settings dialog.
static bool OpenBoth(bool record, Steps* settingsSteps, Steps* keyChangeSteps, Opening* opening)
{
    double click = 0;
    std::thread driver([&] {
        HWND settings = WaitDialog(SettingsCaption, ProgramWindow);
        if (settings == nullptr)
            return;
        opening->settingsShownMs = NowMs() - click;
        Sleep(50);  // its first paint
        opening->keyChangeClick = NowMs();
        PostMessageW(settings, WM_COMMAND, IDC_CHANGE_KEY, 0);
        HWND keyChange = WaitDialog(KeyChangeCaption, settings);
        if (keyChange != nullptr) {
            opening->keyChangeShownMs = NowMs() - opening->keyChangeClick;
            Sleep(50);
            PostClose(keyChange);
            WaitForWindowGone(keyChange);
        }
        PostClose(settings);
    });
    if (record)
        StartRecording();
    click = NowMs();
    SendMessageW(ProgramWindow, TrayCallbackMessage, 1, WM_LBUTTONDOWN);
    if (record)
        StopRecording();
    driver.join();
    if (record) {
        SplitOpening(click, settingsSteps);
        SplitOpening(opening->keyChangeClick, keyChangeSteps);
    }
    return opening->settingsShownMs >= 0 && opening->keyChangeShownMs >= 0;
}

int main()
{
    EnsureVirelExeVariable();
    std::wstring exe = BuiltVirelExePath();
    if (!ActivateProgramManifest(exe)) {
        fprintf(stderr, "the manifest of Virel.exe cannot be activated\n");
        return 1;
    }
    HMODULE resources = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (resources == nullptr || !SimStartSession()) {
        fprintf(stderr, "no Virel.exe resources or no simulator session (WINEDLLOVERRIDES=winmm=n,b)\n");
        return 1;
    }
    SimSetInputs(SimWinmm, {"Bench MIDI IN"});
    SimSetOutputs(SimWinmm, {"Bench MIDI OUT"});
    CurrentTempFolder folder;
    if (!EnterTempFolder(&folder, L"virel-bench-steps")) {
        fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    // Start-up, once: a process starts only once.
    Steps startup;
    StartRecording();
    double start = NowMs();
    ProgramWindow = InitializeApplication(reinterpret_cast<HINSTANCE>(resources));
    double end = NowMs();
    StopRecording();
    if (ProgramWindow == nullptr) {
        fprintf(stderr, "InitializeApplication failed\n");
        return 1;
    }
    int mainCreated = -1;
    for (int i = 0; i < static_cast<int>(Timeline.size()) && mainCreated < 0; i++)
        if (Timeline[i].kind == Created && Timeline[i].window == ProgramWindow)
            mainCreated = i;
    int createStart = Find(mainCreated, Sent, WM_CREATE, ProgramWindow);
    int createEnd = Find(createStart, Returned, WM_CREATE, ProgramWindow);
    startup.Add("icons, menu, window class", Timeline[mainCreated].ms - start);
    startup.Add("main window created to WM_CREATE", Between(mainCreated, createStart));
    startup.Add("WM_CREATE: common controls, fonts, tray icon, key names", Between(createStart, createEnd));
    startup.Add("after WM_CREATE: the rest of the window's creation, hide, tables, "
                "library, settings file, MIDI IN and OUT",
                end - Timeline[createEnd].ms);
    startup.Print("start-up", "InitializeApplication (stamped too: a process starts once)", end - start);

    Steps settings, keyChange, unused;
    std::vector<double> settingsMs, keyChangeMs;
    Opening first;
    OpenBoth(false, &unused, &unused, &first);  // the first opening, as at every start
    for (int i = 0; i < Openings; i++) {
        Opening plain, recorded;
        if (!OpenBoth(false, &unused, &unused, &plain) || !OpenBoth(true, &settings, &keyChange, &recorded)) {
            fprintf(stderr, "the dialogs did not open\n");
            return 1;
        }
        settingsMs.push_back(plain.settingsShownMs);
        keyChangeMs.push_back(plain.keyChangeShownMs);
    }
    settings.Print("settings dialog", "without the stamps, click to shown (median)", Median(settingsMs));
    keyChange.Print("key change dialog", "without the stamps, command to shown (median)", Median(keyChangeMs));

    LeaveTempFolder(&folder);
    return 0;
}
