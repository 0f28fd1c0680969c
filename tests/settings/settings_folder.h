// The settings tests' files: each test works in a new temporary folder that
// is its current directory (tests/bench/temp_folder.h), so that Virel.dat and
// whatever else a test makes lie there, start absent and go with the folder at
// the end.
#pragma once

#include <string>

#include "tests/bench/temp_folder.h"

// The bytes of a file of the current directory, or "<cannot open>".
std::string ReadTestFile(const wchar_t* name);
// Writes a file of the current directory; a fatal failure when it cannot.
void WriteTestFile(const wchar_t* name, const std::string& bytes);
