// The folder the settings tests work in: a new folder under the temporary
// folder becomes the current directory for the length of one test, so that
// Virel.dat and whatever else a test makes lie there, start absent and go with
// the folder at the end.
#pragma once

#include <string>

struct SettingsFolder {
    std::wstring folder;
    std::wstring previous;
};

// Makes the folder (named after prefix) and enters it; a fatal failure when it cannot.
void EnterSettingsFolder(SettingsFolder* current, const wchar_t* prefix);
// Goes back to the previous current directory and removes the folder with
// everything in it, read-only files included.
void LeaveSettingsFolder(SettingsFolder* current);

// The bytes of a file of the current directory, or "<cannot open>".
std::string ReadTestFile(const wchar_t* name);
// Writes a file of the current directory; a fatal failure when it cannot.
void WriteTestFile(const wchar_t* name, const std::string& bytes);
