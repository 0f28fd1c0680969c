// Replacing a system function for the program code linked into a test
// executable, through the executable's import address table: every call the
// program's modules make to that function goes to the replacement until it
// is put back. For failures the system cannot be made to show on its own
// (a timer that cannot be set). Only the test executable's own imports are
// touched; other modules, the system's included, keep the real function.
#pragma once

#include <windows.h>

// Points the import of `function` from `dll` (case-insensitive, e.g.
// "user32.dll") at `replacement`; returns the function it pointed at before,
// or null when the executable does not import it.
void* ReplaceImport(const char* dll, const char* function, void* replacement);
