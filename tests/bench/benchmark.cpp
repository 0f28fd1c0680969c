// What the benchmarks share; see benchmark.h.
#include "tests/bench/benchmark.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"

// Times the benchmark runs and prepares what they start. The clock divides the performance counter
// by its frequency, which is fixed while the system runs and is therefore queried once.
// PrepareBenchRunFolder ties the rest together: it settles VIREL_EXE first, then opens the
// simulator session, names the devices in it, and prepares the folder last.
double NowSeconds()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double NowMs()
{
    return NowSeconds() * 1000.0;
}

HWND WaitForWindowFinely(const WindowQuery& query, DWORD timeoutMs)
{
    // The unsigned difference stays right when GetTickCount wraps to 0 after about 49.7 days.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        HWND window = FindTopWindow(query);
        if (window != nullptr)
            return window;
        Sleep(1);
    }
    return nullptr;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Sorted values 1 2 3 4 give middle 2 and (2 + 3) / 2 = 2.5; 1 2 3 give middle 1 and the value
    // 2.
    size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::wstring BesideThisExe(const wchar_t* name)
{
    return JoinPath(ThisExeFolder(), name);
}

void EnsureVirelExeVariable()
{
    // A path that is already set wins over the build tree's layout.
    if (!BuiltVirelExePath().empty())
        return;
    std::wstring windowsPath = BesideThisExe(L"..\\bin\\Virel.exe");
    wchar_t full[MAX_PATH] = {};
    // This folds the "..": Z:\\b\\testbin\\..\\bin\\Virel.exe becomes Z:\\b\\bin\\Virel.exe, and
    // the loop makes /b/bin/Virel.exe of it.
    GetFullPathNameW(windowsPath.c_str(), MAX_PATH, full, nullptr);
    std::string unixPath;
    for (const wchar_t* c = full + 2; *c != 0; c++)  // past "Z:"
        unixPath += *c == L'\\' ? '/' : static_cast<char>(*c);
    std::string assignment = "VIREL_EXE=" + unixPath;
    _putenv(assignment.c_str());
}

std::wstring PrepareBenchRunFolder()
{
    EnsureVirelExeVariable();
    if (!SimStartSession()) {
        fprintf(stderr, "no simulator session (is WINEDLLOVERRIDES=winmm=n,b set?)\n");
        return std::wstring();
    }
    SimSetInputs(SimWinmm, {"Bench MIDI IN"});
    SimSetOutputs(SimWinmm, {"Bench MIDI OUT"});
    std::wstring folder = SimPrepareRunFolder(false);
    if (folder.empty())
        fprintf(stderr, "cannot prepare the program folder\n");
    return folder;
}
