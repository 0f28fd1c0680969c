// Unix programs run from a Wine process: Wine starts them like any other
// program, but gives no handle to wait on and no pipe that sees their end,
// so a command's output travels through a file that appears only once the
// command is done. Commands are run by /bin/sh -c and must not contain a
// double quote.
#pragma once

#include <windows.h>

#include <string>

// Runs `command` and waits, at most timeoutMs, for it to end; with `output`
// given, its standard output (standard error goes nowhere). False when it
// could not be started or did not end in time.
bool RunUnixCommand(const std::string& command, std::string* output, DWORD timeoutMs = 30000);

// Writes the X screen, or the part of it in `crop` (screen coordinates) when
// it is not null, to the PNG file `unixPath` with ImageMagick's import.
bool ShootScreen(const std::string& unixPath, const RECT* crop);
