// Binds the program's library pointers to the simulated WinRTMidi.dll for
// in-process tests. Kept apart from sim_control.cpp so that a test exe that
// never binds the library does not need the binding module linked in.
#include <windows.h>

#include "midi/winrt_midi.h"
#include "tests/bench/sim_control.h"

// Loads the DLL from the executable's own folder and points the program's global function pointers
// at its exports. Binding then creates the MIDI handle through the pointers it has just filled.
// Unbinding frees that handle through the same pointers, so it has to do this before it forgets
// them.
template <typename Function> static void Resolve(HMODULE module, Function* pointer, const char* name)
{
    *pointer = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool SimBindWinRtMidi()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Cuts the path back to just after its last separator, so "C:\t\a.exe" becomes "C:\t\".
    while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L'/')
        length--;
    path[length] = 0;
    // The DLL name needs 13 characters and a terminator, so 16 leaves enough room for wcscat.
    if (wcslen(path) + 16 >= MAX_PATH)
        return false;
    wcscat(path, L"WinRTMidi.dll");
    HMODULE module = LoadLibraryW(path);
    if (module == nullptr)
        return false;
    WinRtMidiModule = module;
    Resolve(module, &winrt_initialize_midi, "winrt_initialize_midi");
    Resolve(module, &winrt_free_midi, "winrt_free_midi");
    Resolve(module, &winrt_get_portwatcher, "winrt_get_portwatcher");
    Resolve(module, &winrt_watcher_get_port_count, "winrt_watcher_get_port_count");
    Resolve(module, &winrt_watcher_get_port_name, "winrt_watcher_get_port_name");
    Resolve(module, &winrt_open_midi_in_port, "winrt_open_midi_in_port");
    Resolve(module, &winrt_free_midi_in_port, "winrt_free_midi_in_port");
    Resolve(module, &winrt_open_midi_out_port, "winrt_open_midi_out_port");
    Resolve(module, &winrt_free_midi_out_port, "winrt_free_midi_out_port");
    Resolve(module, &winrt_midi_out_port_send, "winrt_midi_out_port_send");
    // Cleared first so that the handle is null, not stale, when the initialize export was not
    // found.
    WinRtMidiHandle = nullptr;
    if (winrt_initialize_midi != nullptr)
        winrt_initialize_midi(nullptr, &WinRtMidiHandle);
    return true;
}

void SimUnbindWinRtMidi()
{
    if (winrt_free_midi != nullptr && WinRtMidiHandle != nullptr)
        winrt_free_midi(WinRtMidiHandle);
    WinRtMidiHandle = nullptr;
    ForgetWinRtMidiExports();
}
