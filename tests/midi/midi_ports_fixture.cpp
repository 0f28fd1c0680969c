// The frame of the ports tests; see midi_ports_fixture.h.
#include "tests/midi/midi_ports_fixture.h"

#include <algorithm>

#include "app/main_window.h"
#include "mapping/input_synthesis.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"

void ClosePorts()
{
    SimClearFailures();
    CloseAllPorts();
    WinRtInPort = nullptr;
    WinRtOutPort = nullptr;
}

void PortsFixture::SetUp()
{
    ASSERT_TRUE(SimStartSession());
    ClosePorts();
    SimUnbindWinRtMidi();
    // Input reaches the probe's capture, never the desktop.
    MappingEnabled = 0;
    LearnedMessage = -1;
    if (Library()) {
        ASSERT_TRUE(SimBindWinRtMidi());
    }
    wmemset(StatusText, L'#', StatusTextSize);
    wmemset(TrayIconData.szTip, L'#', ARRAYSIZE(TrayIconData.szTip));
    mark = SimPortCalls().size();
}

void PortsFixture::TearDown()
{
    ClosePorts();
    SimUnbindWinRtMidi();
    MappingEnabled = 1;
}

std::vector<SimDeviceId> PortsFixture::Inputs(const std::vector<std::string>& names)
{
    std::vector<SimDeviceId> winmm = SimSetInputs(SimWinmm, names);
    std::vector<SimDeviceId> library = SimSetInputs(SimLibrary, names);
    return Library() ? library : winmm;
}

std::vector<SimDeviceId> PortsFixture::Outputs(const std::vector<std::string>& names)
{
    std::vector<SimDeviceId> winmm = SimSetOutputs(SimWinmm, names);
    std::vector<SimDeviceId> library = SimSetOutputs(SimLibrary, names);
    return Library() ? library : winmm;
}

std::vector<std::string> PortsFixture::Calls()
{
    std::vector<std::string> texts = SimPortCallTexts();
    std::vector<std::string> since(texts.begin() + static_cast<std::ptrdiff_t>(std::min(mark, texts.size())),
                                   texts.end());
    mark = texts.size();
    return since;
}

std::vector<std::string> PortsFixture::InputReplacedCalls(int from, int to) const
{
    static const std::vector<std::string> winmm = {"midiInReset(@)=0", "midiInClose(@)=0", "midiInOpen(#)=0",
                                                   "midiInStart(#)=0"};
    static const std::vector<std::string> library = {"winrt_free_midi_in_port(@)=0", "winrt_open_midi_in_port(#)=0"};
    std::vector<std::string> calls = Library() ? library : winmm;
    for (std::string& call : calls) {
        size_t at = call.find_first_of("@#");
        call.replace(at, 1, std::to_string(call[at] == '@' ? from : to));
    }
    return calls;
}

INSTANTIATE_TEST_SUITE_P(BackEnds, PortsTest, ::testing::Values(SimWinmm, SimLibrary),
                         [](const ::testing::TestParamInfo<SimBackend>& info) {
                             return info.param == SimWinmm ? "Winmm" : "Library";
                         });

std::wstring ErrorText(MMRESULT code)
{
    wchar_t text[128] = {};
    midiInGetErrorTextW(code, text, 128);
    return text;
}

std::wstring NoDeviceText()
{
    wchar_t* message = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
    if (FormatMessageW(flags, nullptr, 1167, GetThreadUILanguage(), reinterpret_cast<LPWSTR>(&message), 0, nullptr) ==
        0)
        FormatMessageW(flags, nullptr, 1167, 1033, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    std::wstring text = message != nullptr ? message : L"";
    LocalFree(message);
    return text;
}

std::wstring Status()
{
    size_t length = wcsnlen(StatusText, StatusTextSize);
    EXPECT_LT(length, static_cast<size_t>(StatusTextSize));
    EXPECT_LT(wcsnlen(TrayIconData.szTip, 128), 128u);
    EXPECT_EQ(0, wmemcmp(StatusText, TrayIconData.szTip, length + 1)) << "tooltip is a copy of the status";
    return std::wstring(StatusText, length < StatusTextSize ? length : 0);
}
