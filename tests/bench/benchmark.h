// Test bench: what the benchmarks of tests/benchmarks share to start Virel.exe
// and the programs they compare it with, and to time them: a clock, the
// median, the place of the build's programs, and a run folder with simulated
// devices.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/bench/window_watch.h"

// Seconds and milliseconds from the performance counter.
double NowSeconds();
double NowMs();
// Waits for a window as FindTopWindow finds it, at most timeoutMs. It looks
// again every millisecond: a coarse poll would add its own period to every figure.
HWND WaitForWindowFinely(const WindowQuery& query, DWORD timeoutMs);
// The median of the values (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> values);
// The Windows path of a file in the folder of this executable.
std::wstring BesideThisExe(const wchar_t* name);
// tools/bench.sh does not set VIREL_EXE, which the folder preparation reads:
// the build tree's layout gives it (testbin\..\bin\Virel.exe).
void EnsureVirelExeVariable();
// A simulator session with one winmm MIDI IN and one MIDI OUT device, so that
// no error box comes in the way, and a run folder with Virel.exe and the
// simulator. Prints why and returns an empty string when it cannot.
std::wstring PrepareBenchRunFolder();
