// Benchmark of what loading Virel's system DLLs costs a fresh process, run by
// tools/bench.sh: the share of start-up that passes before Virel's own code
// runs. Virel.exe imports GDI32, USER32, COMCTL32 (version 6 through its
// manifest), UxTheme, WINMM and SHELL32; the minimal dialog program only
// USER32. Each child process (this exe again, with the argument "--child")
// activates Virel's manifest and loads them one by one in that order, timing
// each load; the parent starts several children in turn and prints each
// DLL's median. A DLL that another one already brought in costs nothing of
// its own then. Then the first calls that the main window's WM_CREATE makes,
// each timed: InitCommonControlsEx with Virel's classes, a tray icon added
// (and removed again) for a hidden window, and a key name (GetKeyNameTextW of
// a scan code). This exe imports nothing but KERNEL32
// and the C runtime, so that every load is a first one; the calls are found
// with GetProcAddress.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static const int Children = 7;
static const wchar_t* const Dlls[] = {L"gdi32.dll",   L"user32.dll", L"comctl32.dll",
                                      L"uxtheme.dll", L"winmm.dll",  L"shell32.dll"};
static const int DllCount = sizeof Dlls / sizeof Dlls[0];
static const char* const FirstCalls[] = {"InitCommonControlsEx", "Shell_NotifyIconW NIM_ADD with an icon",
                                         "GetKeyNameTextW"};
static const int CallCount = sizeof FirstCalls / sizeof FirstCalls[0];

static double NowMs()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

static std::wstring ThisExe()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Prints one line of load times in milliseconds, in the order of Dlls.
static int RunChild()
{
    std::wstring exe = ThisExe();
    exe.resize(exe.find_last_of(L'\\'));
    exe += L"\\..\\bin\\Virel.exe";
    ACTCTXW context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = exe.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE activation = CreateActCtxW(&context);
    ULONG_PTR cookie = 0;
    if (activation == INVALID_HANDLE_VALUE || !ActivateActCtx(activation, &cookie))
        return 1;
    HMODULE modules[DllCount] = {};
    for (int i = 0; i < DllCount; i++) {
        double start = NowMs();
        modules[i] = LoadLibraryW(Dlls[i]);
        if (modules[i] == nullptr)
            return 1;
        printf("%.3f ", NowMs() - start);
    }
    auto initCommonControlsEx = reinterpret_cast<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(
        reinterpret_cast<void*>(GetProcAddress(modules[2], "InitCommonControlsEx")));
    auto loadIcon =
        reinterpret_cast<decltype(&LoadIconW)>(reinterpret_cast<void*>(GetProcAddress(modules[1], "LoadIconW")));
    auto createWindow = reinterpret_cast<decltype(&CreateWindowExW)>(
        reinterpret_cast<void*>(GetProcAddress(modules[1], "CreateWindowExW")));
    auto destroyWindow = reinterpret_cast<decltype(&DestroyWindow)>(
        reinterpret_cast<void*>(GetProcAddress(modules[1], "DestroyWindow")));
    auto keyName = reinterpret_cast<decltype(&GetKeyNameTextW)>(
        reinterpret_cast<void*>(GetProcAddress(modules[1], "GetKeyNameTextW")));
    auto notifyIcon = reinterpret_cast<decltype(&Shell_NotifyIconW)>(
        reinterpret_cast<void*>(GetProcAddress(modules[5], "Shell_NotifyIconW")));
    if (!initCommonControlsEx || !loadIcon || !createWindow || !destroyWindow || !keyName || !notifyIcon)
        return 1;
    double start = NowMs();
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_USEREX_CLASSES |
                                                          ICC_STANDARD_CLASSES};
    initCommonControlsEx(&controls);
    printf("%.3f ", NowMs() - start);
    HWND window = createWindow(0, L"Static", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    NOTIFYICONDATAW icon = {};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP;
    icon.hIcon = loadIcon(nullptr, IDI_APPLICATION);
    start = NowMs();
    notifyIcon(NIM_ADD, &icon);
    printf("%.3f ", NowMs() - start);
    notifyIcon(NIM_DELETE, &icon);
    destroyWindow(window);
    wchar_t name[21] = {};
    start = NowMs();
    keyName(0x1E << 16, name, 21);  // the A key
    printf("%.3f\n", NowMs() - start);
    return 0;
}

// Runs one child and reads its line.
static bool RunOnce(std::vector<double>* times)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring command = L"\"" + ThisExe() + L"\" --child";
    PROCESS_INFORMATION child = {};
    bool started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    CloseHandle(writeEnd);
    std::string output;
    char buffer[256];
    DWORD read = 0;
    while (started && ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
        output.append(buffer, read);
    CloseHandle(readEnd);
    if (!started)
        return false;
    WaitForSingleObject(child.hProcess, 30000);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    const char* text = output.c_str();
    for (int i = 0; i < DllCount + CallCount; i++) {
        char* end = nullptr;
        times[i].push_back(strtod(text, &end));
        if (end == text)
            return false;
        text = end;
    }
    return code == 0;
}

static double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--child")
        return RunChild();
    std::vector<double> times[DllCount + CallCount];
    for (int i = 0; i < Children; i++) {
        if (!RunOnce(times)) {
            fprintf(stderr, "dll loads: a child process failed\n");
            return 1;
        }
    }
    double total = 0;
    printf("dll loads: first loads in a fresh process with Virel's manifest, median of %d processes:", Children);
    for (int i = 0; i < DllCount; i++) {
        double median = Median(times[i]);
        total += median;
        printf(" %ls %.1f ms%s", Dlls[i], median, i + 1 < DllCount ? "," : "");
    }
    printf("; together %.1f ms\n", total);
    printf("dll loads: then the first calls of the main window's creation, median of %d processes:", Children);
    for (int i = 0; i < CallCount; i++)
        printf(" %s %.1f ms%s", FirstCalls[i], Median(times[DllCount + i]), i + 1 < CallCount ? "," : "\n");
    return 0;
}
