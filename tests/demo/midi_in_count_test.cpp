// midi_in_count, the program tools/run.sh asks whether Wine lists a MIDI IN
// device: under the winmm simulator it reports the simulator's inputs (not
// its outputs), and run as tools/run.sh runs it, without the override, it
// asks Wine's own winmm, which lists no device on the test machines: the
// simulator lying beside it and the devices of this session must not show
// through.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/bench/sim_control.h"
#include "tests/bench/unix_command.h"
#include "tests/bench/virel_process.h"

namespace {

// The Unix path of a file in the test folder, which lies on Wine's Z: drive.
std::wstring UnixPathInTestFolder(const wchar_t* name)
{
    std::wstring path = ThisExeFolder() + L"\\" + name;
    if (path.size() > 2 && path[1] == L':')
        path = path.substr(2);
    for (wchar_t& c : path) {
        if (c == L'\\')
            c = L'/';
    }
    return path;
}

// Runs midi_in_count.exe from the test folder, which holds the simulator
// winmm.dll, and returns what it printed on its standard output. With
// `unixEnvironment` null it is started from this process and inherits the
// override; otherwise as tools/run.sh starts it: from the shell, through env
// with these arguments, then wine. A Wine process takes its DLL overrides
// from the Unix environment it was started in, which an environment block
// given to CreateProcess does not replace.
std::string RunCounter(const char* unixEnvironment)
{
    if (unixEnvironment != nullptr) {
        std::string output = "<cannot run>";
        std::wstring exe = UnixPathInTestFolder(L"midi_in_count.exe");
        RunUnixCommand(std::string("env ") + unixEnvironment + " wine '" + std::string(exe.begin(), exe.end()) +
                           "' </dev/null",
                       &output);
        return output;
    }
    std::string output;
    DWORD exitCode = 1;
    if (!RunCapturingOutput(ThisExeFolder() + L"\\midi_in_count.exe", L"", ThisExeFolder(), 30000, &output,
                            &exitCode) ||
        exitCode != 0)
        return "<cannot run>";
    return output;
}

struct CountCase {
    const char* unixEnvironment;  // arguments of env for the counter, null: started directly
    int inputs;                   // simulated MIDI IN devices in the session
    int outputs;
    const char* printed;
};

class MidiInCountTest : public ::testing::TestWithParam<CountCase> {
protected:
    void SetUp() override { ASSERT_TRUE(SimStartSession()); }
};

TEST_P(MidiInCountTest, PrintsTheNumberOfMidiInDevices)
{
    const CountCase& c = GetParam();
    std::vector<std::string> inputs, outputs;
    for (int i = 0; i < c.inputs; i++)
        inputs.push_back("Keyboard " + std::to_string(i));
    for (int i = 0; i < c.outputs; i++)
        outputs.push_back("Synth " + std::to_string(i));
    SimSetInputs(SimWinmm, inputs);
    SimSetOutputs(SimWinmm, outputs);
    std::string printed = RunCounter(c.unixEnvironment);
    // The C runtime writes its line feed as CR LF.
    if (printed.size() >= 2 && printed.compare(printed.size() - 2, 2, "\r\n") == 0)
        printed.replace(printed.size() - 2, 2, "\n");
    EXPECT_EQ(c.printed, printed);
}

INSTANTIATE_TEST_SUITE_P(Simulator, MidiInCountTest,
                         ::testing::Values(CountCase{nullptr, 0, 2, "0\n"}, CountCase{nullptr, 1, 1, "1\n"},
                                           CountCase{nullptr, 3, 0, "3\n"}, CountCase{nullptr, 2, 5, "2\n"},
                                           CountCase{"WINEDLLOVERRIDES=winmm=n,b", 3, 2, "3\n"}));

// As tools/run.sh runs it: the simulator lies beside it, but without the
// override Wine's own winmm answers, and Wine lists no MIDI device here.
INSTANTIATE_TEST_SUITE_P(PlainWine, MidiInCountTest, ::testing::Values(CountCase{"-u WINEDLLOVERRIDES", 3, 2, "0\n"}));

}  // namespace
