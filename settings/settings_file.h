// Reading and writing "Virel.dat" in the current directory, or beside
// Virel.exe when the current directory is a system folder (settings_place.h).
#pragma once

// True once LoadSettings found a "Virel.dat" that it could not read (held
// open by another program, access denied, a read error): the program runs on
// the factory mapping, and Exit must leave the user's file as it is.
extern bool SettingsFileUnreadable;

// Reads the devices and the mapping at start-up, from the folder it decides
// on for SaveSettings too; without a file, or with one that cannot be read,
// the defaults and the factory mapping.
void LoadSettings();

// Writes the devices and the mapping; returns 1 when the file was replaced,
// 0 when it could not be written (the old file is then left untouched).
int SaveSettings();
