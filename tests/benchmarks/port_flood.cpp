// Benchmark of the ports under a flood, run by tools/bench.sh, through the
// device simulators. It prints:
// (a) messages per second from the simulated input through the program's
//     callback with thru to an output, on winmm and on the library;
// (b) what one OpenMidiInput + OpenMidiOutput pair costs, in microseconds,
//     on each back end (what the settings dialog does at every choice).
// Input is captured (MappingEnabled 0), so no key reaches the desktop.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "mapping/input_synthesis.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/bench/benchmark.h"
#include "tests/bench/sim_control.h"

static void ClosePorts()
{
    OpenMidiOutput(0, -1);
    if (WinRtInPort != nullptr && winrt_free_midi_in_port != nullptr)
        winrt_free_midi_in_port(WinRtInPort);
    WinRtInPort = nullptr;
    if (MidiInHandle != nullptr) {
        midiInReset(MidiInHandle);
        midiInClose(MidiInHandle);
    }
    MidiInHandle = nullptr;
}

static bool Run(SimBackend backend, const char* label)
{
    if (!SimStartSession())
        return false;
    SimUnbindWinRtMidi();
    if (backend == SimLibrary && !SimBindWinRtMidi())
        return false;
    SimSetInputs(SimWinmm, {"Keys"});
    SimSetOutputs(SimWinmm, {"Synth", "Sampler"});
    SimSetInputs(SimLibrary, {"Keys"});
    SimSetOutputs(SimLibrary, {"Synth", "Sampler"});
    SimDeviceId input = SimDeviceAt(backend, SimIn, 0);
    SimDeviceId output = SimDeviceAt(backend, SimOut, 0);
    if (OpenMidiInput(0) != 1 || OpenMidiOutput(0, 0) != 1)
        return false;

    const size_t count = 100000;
    std::vector<uint8_t> messages;
    for (size_t i = 0; i < count; i++)
        messages.insert(messages.end(), {static_cast<uint8_t>(0xB0 | (i % 16)), static_cast<uint8_t>(i % 128), 64});
    double start = NowSeconds();
    bool delivered = SimSendMidiBurst(input, messages.data(), 3, count) && SimWaitDelivered();
    double seconds = NowSeconds() - start;
    bool whole = SimOutputBytes(output).size() == messages.size();
    printf("%s: %zu messages with thru in %.3f s: %.0f messages/s%s\n", label, count, seconds, count / seconds,
           delivered && whole ? "" : " (INCOMPLETE)");

    const int pairs = 500;
    start = NowSeconds();
    for (int i = 0; i < pairs; i++) {
        OpenMidiInput(0);
        OpenMidiOutput(0, i % 2);
    }
    printf("%s: OpenMidiInput + OpenMidiOutput: %.1f us a pair\n", label, (NowSeconds() - start) / pairs * 1e6);
    ClosePorts();
    SimUnbindWinRtMidi();
    return delivered && whole;
}

int main()
{
    MappingEnabled = 0;
    bool ok = Run(SimWinmm, "winmm") && Run(SimLibrary, "library");
    return ok ? 0 : 1;
}
