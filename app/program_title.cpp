// The program's name and version; see program_title.h.
#include "app/program_title.h"

const wchar_t ProgramTitle[] = L"Virel v2.2";
