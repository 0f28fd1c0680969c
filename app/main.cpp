// Process entry point of Virel.exe. The command line and show state are ignored.
#include <windows.h>

#include "app/startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    return VirelMain(instance);
}
