// Opening and closing the MIDI IN and MIDI OUT ports on winmm or on
// WinRTMidi.dll, winmm thru through midiConnect, and the tray tooltip's
// status text, rebuilt at every opening of the input from the system's own
// texts. The back end is chosen anew at every step from the library's entry
// points; the texts themselves are decided in status_text.cpp.
#include "midi/midi_ports.h"

#include "app/bounded_text.h"
#include "app/main_window.h"
#include "mapping/input_synthesis.h"
#include "midi/device_count.h"
#include "midi/status_text.h"
#include "midi/winrt_midi.h"

HMIDIIN MidiInHandle = nullptr;
HMIDIOUT MidiOutHandle = nullptr;
WinRtMidiInPortPtr WinRtInPort = nullptr;
std::atomic<WinRtMidiOutPortPtr> WinRtOutPort{nullptr};
wchar_t StatusText[StatusTextSize] = {};

// The device index each open port was opened at, -1 while none is open. A
// port opened for trial in the settings dialog or by the message probe sits
// elsewhere than the committed index, and a device change must tell the two
// apart.
static int32_t InputOpenedAt = -1;
static int32_t OutputOpenedAt = -1;

const DWORD ErrorDeviceNotConnected = 1167;
const LANGID EnglishUs = 0x409;

// The system's text for a winmm code; empty for a code without one.
static void ErrorText(MMRESULT code, wchar_t* text)
{
    wmemset(text, 0, StatusTextSize);
    midiInGetErrorTextW(code, text, StatusTextSize);
    text[StatusTextSize - 1] = 0;
}

// The system's text for "no device", in the UI language or else in English.
static void NoDeviceText(wchar_t* text)
{
    text[0] = 0;
    wchar_t* message = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
    DWORD length = FormatMessageW(flags, nullptr, ErrorDeviceNotConnected, GetThreadUILanguage(),
                                  reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    if (length == 0 || message == nullptr) {
        message = nullptr;
        length = FormatMessageW(flags, nullptr, ErrorDeviceNotConnected, EnglishUs, reinterpret_cast<LPWSTR>(&message),
                                0, nullptr);
    }
    if (length != 0 && message != nullptr)
        CopyBounded(text, StatusTextSize, message);
    if (message != nullptr)
        LocalFree(message);
}

UINT MidiInputCount()
{
    return BoundedDeviceCount(midiInGetNumDevs());
}

UINT MidiOutputCount()
{
    return BoundedDeviceCount(midiOutGetNumDevs());
}

uint32_t LibraryPortCount(WinRtMidiPortWatcherPtr watcher)
{
    return BoundedDeviceCount(winrt_watcher_get_port_count(watcher));
}

int32_t OpenInputDevice()
{
    return WinRtInPort != nullptr || MidiInHandle != nullptr ? InputOpenedAt : -1;
}

int32_t OpenOutputDevice()
{
    return WinRtOutPort.load() != nullptr || MidiOutHandle != nullptr ? OutputOpenedAt : -1;
}

void CloseMidiInput()
{
    if (WinRtInPort != nullptr && winrt_free_midi_in_port != nullptr) {
        winrt_free_midi_in_port(WinRtInPort);
        WinRtInPort = nullptr;
    }
    if (MidiInHandle != nullptr) {
        if (MidiOutHandle != nullptr)
            midiDisconnect(reinterpret_cast<HMIDI>(MidiInHandle), MidiOutHandle, nullptr);
        midiInReset(MidiInHandle);
        midiInClose(MidiInHandle);
        MidiInHandle = nullptr;
    }
    if (WinRtInPort == nullptr && MidiInHandle == nullptr)
        InputOpenedAt = -1;
}

static void ShowStatus(const wchar_t* name, const wchar_t* outcome)
{
    BuildStatusText(StatusText, StatusTextSize, name, outcome);
    CopyBounded(TrayIconData.szTip, ARRAYSIZE(TrayIconData.szTip), StatusText);
    Shell_NotifyIconW(NIM_MODIFY, &TrayIconData);
}

// The library's name of input `index`, widened. False when the library
// cannot name it: no watcher (code 1) or, guarding the name query, a position
// at or beyond the watcher's own count (code 2).
static bool LibraryInputName(int32_t index, wchar_t* name, MMRESULT* code)
{
    WinRtMidiPortWatcherPtr watcher = winrt_get_portwatcher(WinRtMidiHandle, WinRtPortTypeIn);
    if (watcher == nullptr) {
        *code = MMSYSERR_ERROR;
        return false;
    }
    if (winrt_watcher_get_port_count != nullptr && static_cast<uint32_t>(index) >= LibraryPortCount(watcher)) {
        *code = MMSYSERR_BADDEVICEID;
        return false;
    }
    WidenPortName(name, StatusTextSize, winrt_watcher_get_port_name(watcher, static_cast<uint32_t>(index)));
    return true;
}

// True when the back end in use lists no input at all: the library's own
// ports bound its inputs (Bluetooth MIDI devices, for one, are listed there
// and not by winmm). A library without a watcher lists nothing, which its
// own error text tells.
static bool NoInputListed(bool library)
{
    if (!library || winrt_watcher_get_port_count == nullptr)
        return MidiInputCount() == 0;
    WinRtMidiPortWatcherPtr watcher = winrt_get_portwatcher(WinRtMidiHandle, WinRtPortTypeIn);
    return watcher != nullptr && LibraryPortCount(watcher) == 0;
}

int32_t OpenMidiInput(int32_t index)
{
    CloseMidiInput();
    wchar_t name[StatusTextSize] = {};
    wchar_t outcome[StatusTextSize] = {};
    bool library = winrt_get_portwatcher != nullptr && winrt_watcher_get_port_name != nullptr;
    if (NoInputListed(library)) {
        NoDeviceText(outcome);
        ShowStatus(nullptr, outcome);
        return 0;
    }

    // The device's name, or the reason there is none.
    MMRESULT code = MMSYSERR_NOERROR;
    if (library) {
        if (winrt_watcher_get_port_count == nullptr && static_cast<uint32_t>(index) >= MidiInputCount())
            code = MMSYSERR_BADDEVICEID;
        else
            LibraryInputName(index, name, &code);
    } else {
        MIDIINCAPSW caps = {};
        code = midiInGetDevCapsW(static_cast<UINT>(index), &caps, sizeof caps);
        // A driver may fill all 32 units without a terminator.
        caps.szPname[MAXPNAMELEN - 1] = 0;
        if (code == MMSYSERR_NOERROR)
            CopyBounded(name, StatusTextSize, caps.szPname);
    }
    if (code != MMSYSERR_NOERROR) {
        ErrorText(code, outcome);
        ShowStatus(nullptr, outcome);
        return 0;
    }

    if (winrt_get_portwatcher != nullptr && winrt_open_midi_in_port != nullptr) {
        WinRtMidiResult result = 5;  // no watcher
        WinRtMidiPortWatcherPtr watcher = winrt_get_portwatcher(WinRtMidiHandle, WinRtPortTypeIn);
        if (watcher != nullptr)
            result = winrt_open_midi_in_port(WinRtMidiHandle, static_cast<uint32_t>(index), WinRtMidiInCallback,
                                             &WinRtInPort);
        if (result != 0) {
            WinRtInPort = nullptr;  // whatever a failed open left there is no port
            code = WinRtOpenErrorCode(result);
        }
    } else {
        code = midiInOpen(&MidiInHandle, static_cast<UINT>(index), reinterpret_cast<DWORD_PTR>(MidiInProc), 0,
                          CALLBACK_FUNCTION);
        if (code != MMSYSERR_NOERROR)
            MidiInHandle = nullptr;
        else
            code = midiInStart(MidiInHandle);  // on failure the handle stays open until the next opening
        if (code == MMSYSERR_NOERROR && MidiOutHandle != nullptr)
            midiConnect(reinterpret_cast<HMIDI>(MidiInHandle), MidiOutHandle, nullptr);
    }
    if (WinRtInPort != nullptr || MidiInHandle != nullptr)
        InputOpenedAt = index;
    if (code != MMSYSERR_NOERROR) {
        ErrorText(code, outcome);
        ShowStatus(name, outcome);
        return 0;
    }
    ShowStatus(name, L"OK");
    return 1;
}

// A library that cannot free its in ports cannot stop their callbacks, which
// send to the out port: such a library's out ports are let go (thru stops
// reaching them) but never freed.
static bool LibraryOutPortMayBeFreed()
{
    return winrt_free_midi_out_port != nullptr &&
           (winrt_free_midi_in_port != nullptr || winrt_open_midi_in_port == nullptr);
}

static void CloseLibraryOutput(WinRtMidiOutPortPtr port)
{
    WinRtOutPort.store(nullptr);
    if (LibraryOutPortMayBeFreed())
        winrt_free_midi_out_port(port);
}

// Reopens the library in port on `inIndex` after the out port was closed
// under it. Nobody is told of a failure; the port just stays closed.
static void ReopenLibraryInput(int32_t inIndex)
{
    if (winrt_open_midi_in_port == nullptr)
        return;
    if (winrt_open_midi_in_port(WinRtMidiHandle, static_cast<uint32_t>(inIndex), WinRtMidiInCallback, &WinRtInPort) !=
        0)
        WinRtInPort = nullptr;
    else
        InputOpenedAt = inIndex;
}

// The library in port that the out port needs, after a successful open. One
// that this call closed comes back quietly, on the device the caller names.
// One that was not open (a failed start-up input, say) is opened the regular
// way, so that the tooltip tells which device now drives the mapping.
static void RestoreLibraryInput(int32_t inIndex, bool closedHere)
{
    if (closedHere)
        ReopenLibraryInput(inIndex);
    else if (WinRtInPort == nullptr && winrt_open_midi_in_port != nullptr)
        OpenMidiInput(inIndex);
}

int32_t OpenMidiOutput(int32_t inIndex, int32_t outIndex)
{
    // The library in port's callback sends to the out port: the in port goes
    // first, so that no callback is left holding a freed out port.
    bool closedLibraryInput = false;
    WinRtMidiOutPortPtr libraryOut = WinRtOutPort.load();
    if (libraryOut != nullptr && winrt_free_midi_out_port != nullptr) {
        if (WinRtInPort != nullptr && winrt_free_midi_in_port != nullptr) {
            winrt_free_midi_in_port(WinRtInPort);
            WinRtInPort = nullptr;
            closedLibraryInput = true;
        }
        CloseLibraryOutput(libraryOut);
    }
    if (MidiOutHandle != nullptr) {
        if (MidiInHandle != nullptr)
            midiDisconnect(reinterpret_cast<HMIDI>(MidiInHandle), MidiOutHandle, nullptr);
        midiOutReset(MidiOutHandle);
        midiOutClose(MidiOutHandle);
        MidiOutHandle = nullptr;
    }

    if (outIndex == -1) {
        if (closedLibraryInput)
            ReopenLibraryInput(inIndex);
        return 1;
    }

    if (winrt_open_midi_out_port != nullptr) {
        WinRtMidiOutPortPtr opened = nullptr;
        WinRtMidiResult result = winrt_open_midi_out_port(WinRtMidiHandle, static_cast<uint32_t>(outIndex), &opened);
        if (result != 0) {
            if (closedLibraryInput)
                ReopenLibraryInput(inIndex);
            return 0;
        }
        WinRtOutPort.store(opened);
        OutputOpenedAt = outIndex;
        RestoreLibraryInput(inIndex, closedLibraryInput);
        return 1;
    }

    MMRESULT code = midiOutOpen(&MidiOutHandle, static_cast<UINT>(outIndex), 0, 0, CALLBACK_NULL);
    if (code != MMSYSERR_NOERROR) {
        MidiOutHandle = nullptr;
        return 0;
    }
    OutputOpenedAt = outIndex;
    if (MidiInHandle != nullptr)
        code = midiConnect(reinterpret_cast<HMIDI>(MidiInHandle), MidiOutHandle, nullptr);
    return code == MMSYSERR_NOERROR ? 1 : 0;  // a failed connection leaves the output open
}

void CloseAllPorts()
{
    if (WinRtInPort != nullptr && winrt_free_midi_in_port != nullptr) {
        winrt_free_midi_in_port(WinRtInPort);
        WinRtInPort = nullptr;
    }
    WinRtMidiOutPortPtr outPort = WinRtOutPort.load();
    if (outPort != nullptr && winrt_free_midi_out_port != nullptr)
        CloseLibraryOutput(outPort);
    if (MidiInHandle != nullptr) {
        // Undone first, as every other closing of the input does: a driver
        // may refuse to close an input still connected to an output.
        if (MidiOutHandle != nullptr)
            midiDisconnect(reinterpret_cast<HMIDI>(MidiInHandle), MidiOutHandle, nullptr);
        midiInReset(MidiInHandle);
        midiInClose(MidiInHandle);
        MidiInHandle = nullptr;
    }
    if (MidiOutHandle != nullptr) {
        midiOutReset(MidiOutHandle);
        midiOutClose(MidiOutHandle);
        MidiOutHandle = nullptr;
    }
}

int32_t OpenProbeInput(int32_t device)
{
    CloseMidiInput();
    if (winrt_open_midi_in_port != nullptr) {
        if (winrt_open_midi_in_port(WinRtMidiHandle, static_cast<uint32_t>(device), WinRtMidiInCallback,
                                    &WinRtInPort) != 0) {
            WinRtInPort = nullptr;  // whatever a failed open left there is no port
            return 0;
        }
        InputOpenedAt = device;
        return 1;
    }
    if (midiInOpen(&MidiInHandle, static_cast<UINT>(device), reinterpret_cast<DWORD_PTR>(MidiInProc), 0,
                   CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        MidiInHandle = nullptr;
        return 0;
    }
    InputOpenedAt = device;
    // A failed start leaves the input open, unstarted, until the next opening.
    return midiInStart(MidiInHandle) == MMSYSERR_NOERROR ? 1 : 0;
}
