// Binding to the optional WinRTMidi.dll: loading it and its ten exports at
// start-up on Windows 10 and later, releasing its handle at shutdown, and the
// input callback that the library calls on a thread of its own for every
// incoming message (thru to the library out port, then the mapping).
#include "midi/winrt_midi.h"

#include "app/startup.h"
#include "mapping/decode.h"
#include "mapping/input_synthesis.h"
#include "midi/midi_ports.h"

HMODULE WinRtMidiModule = nullptr;
WinRtMidiPtr WinRtMidiHandle = nullptr;

winrt_initialize_midi_fn winrt_initialize_midi = nullptr;
winrt_free_midi_fn winrt_free_midi = nullptr;
winrt_get_portwatcher_fn winrt_get_portwatcher = nullptr;
winrt_watcher_get_port_count_fn winrt_watcher_get_port_count = nullptr;
winrt_watcher_get_port_name_fn winrt_watcher_get_port_name = nullptr;
winrt_open_midi_in_port_fn winrt_open_midi_in_port = nullptr;
winrt_free_midi_in_port_fn winrt_free_midi_in_port = nullptr;
winrt_open_midi_out_port_fn winrt_open_midi_out_port = nullptr;
winrt_free_midi_out_port_fn winrt_free_midi_out_port = nullptr;
winrt_midi_out_port_send_fn winrt_midi_out_port_send = nullptr;

// GetProcAddress gives every export one type; going through the generic
// function pointer type says that the real type is known here.
template <typename Function> static void Resolve(Function* pointer, const char* name)
{
    *pointer = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(WinRtMidiModule, name)));
}

// The module stays loaded: it is never released.
void ForgetWinRtMidiExports()
{
    winrt_initialize_midi = nullptr;
    winrt_free_midi = nullptr;
    winrt_get_portwatcher = nullptr;
    winrt_watcher_get_port_count = nullptr;
    winrt_watcher_get_port_name = nullptr;
    winrt_open_midi_in_port = nullptr;
    winrt_free_midi_in_port = nullptr;
    winrt_open_midi_out_port = nullptr;
    winrt_free_midi_out_port = nullptr;
    winrt_midi_out_port_send = nullptr;
}

int32_t LoadWinRtMidi()
{
    if (!IsWindows10OrLater()) {
        return 0;
    }
    // Only the program's own folder and the system folder: a WinRTMidi.dll
    // lying in the current directory must never run inside the program.
    WinRtMidiModule =
        LoadLibraryExW(L"WinRTMidi.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (WinRtMidiModule == nullptr) {
        return 0;
    }
    Resolve(&winrt_initialize_midi, "winrt_initialize_midi");
    Resolve(&winrt_free_midi, "winrt_free_midi");
    Resolve(&winrt_get_portwatcher, "winrt_get_portwatcher");
    Resolve(&winrt_watcher_get_port_count, "winrt_watcher_get_port_count");
    Resolve(&winrt_watcher_get_port_name, "winrt_watcher_get_port_name");
    Resolve(&winrt_open_midi_in_port, "winrt_open_midi_in_port");
    Resolve(&winrt_free_midi_in_port, "winrt_free_midi_in_port");
    Resolve(&winrt_open_midi_out_port, "winrt_open_midi_out_port");
    Resolve(&winrt_free_midi_out_port, "winrt_free_midi_out_port");
    Resolve(&winrt_midi_out_port_send, "winrt_midi_out_port_send");
    if (winrt_initialize_midi != nullptr) {
        // The program watches device changes itself, so it passes no callback.
        winrt_initialize_midi(nullptr, &WinRtMidiHandle);
    }
    // Every call of the library takes the handle: without one it could list
    // no device and open no port, while winmm would serve.
    if (WinRtMidiHandle == nullptr) {
        ForgetWinRtMidiExports();
        return 0;
    }
    // A library that could open ports it cannot free is not used at all,
    // like one without a handle, and winmm serves: nothing has been opened
    // yet, so its handle can go at once.
    if (!WinRtPortsCanBeFreed()) {
        FreeWinRtMidi();
        ForgetWinRtMidiExports();
        return 0;
    }
    return 1;
}

bool WinRtPortsCanBeFreed()
{
    // An in port that cannot be freed goes on calling back after it was
    // replaced: each message would press its key once more for every
    // opening. An in port is opened only through the watcher; without one,
    // the output's reopening of the input would open a library in port
    // beside the winmm input. An out port that cannot be freed would go on
    // receiving thru after "(なし)". Out ports come with in ports, whose
    // callback is the only way thru reaches them, and with the send that
    // carries it: an out port nothing can send to would be a thru that
    // opens fine and passes nothing.
    if (winrt_open_midi_in_port != nullptr && (winrt_free_midi_in_port == nullptr || winrt_get_portwatcher == nullptr))
        return false;
    if (winrt_open_midi_out_port != nullptr &&
        (winrt_free_midi_out_port == nullptr || winrt_open_midi_in_port == nullptr ||
         winrt_midi_out_port_send == nullptr))
        return false;
    return true;
}

void FreeWinRtMidi()
{
    // The module stays loaded: a library thread may still be on its way out.
    if (winrt_free_midi != nullptr && WinRtMidiHandle != nullptr) {
        winrt_free_midi(WinRtMidiHandle);
        WinRtMidiHandle = nullptr;
    }
}

void __cdecl WinRtMidiInCallback(WinRtMidiInPortPtr, double, const unsigned char* message, uint32_t count)
{
    if (message == nullptr) {
        return;
    }
    WinRtMidiOutPortPtr out = WinRtOutPort.load(std::memory_order_acquire);
    if (out != nullptr && winrt_midi_out_port_send != nullptr) {
        winrt_midi_out_port_send(out, message, count);
    }
    // Only 3-byte messages can be Control Change or Note On/Off; shorter ones,
    // system exclusive and messages with a data byte of 0x80 or more are
    // passed through but not decoded.
    if (IsDecodableLibraryMessage(message, count)) {
        MidiInProc(nullptr, MIM_DATA, 0, PackShortMessage(message), 0);
    }
}

bool WinRtServesDeviceLists()
{
    return winrt_get_portwatcher != nullptr && winrt_watcher_get_port_count != nullptr &&
           winrt_watcher_get_port_name != nullptr;
}
