// Reading and writing "Virel.dat" in the current directory.
#pragma once

// Reads the devices and the mapping at start-up; without a file, the defaults
// and the factory mapping.
void LoadSettings();

// Writes the devices and the mapping; returns 1 when the file was replaced,
// 0 when it could not be written (the old file is then left untouched).
int SaveSettings();
