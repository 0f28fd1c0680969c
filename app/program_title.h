// The program's name and version: the class and title of its hidden main
// window (which other programs look for to post InjectMappingMessage), the
// caption of its message boxes and the start of its tray tooltip. No Win32
// here, as the tooltip's text is built by pure code that the fuzzers reach.
#pragma once

extern const wchar_t ProgramTitle[];
