// Entry point of the simulated winmm.dll, and the marker export by which the
// test bench makes sure that the simulator, not the system's winmm, is loaded.
#define _WINMM_
#include <windows.h>

#include "tests/sim/common/sim_session.h"
#include "tests/sim/winmm/midi_sim.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        MidiSimInitialize();
    } else if (reason == DLL_PROCESS_DETACH) {
        SimReleaseConsumer();
    }
    return TRUE;
}

extern "C" uint32_t __cdecl VirelSimulatorLayout()
{
    return SimMagic;
}
