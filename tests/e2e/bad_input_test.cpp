// Virel.exe against hostile surroundings: device names of any length and
// content, long and empty device lists, devices whose every call fails, and
// settings files of any content. Whatever comes, the program starts, shows
// its settings dialog, answers its main window and ends through Exit with 0.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/settings_format.h"
#include "tests/bench/sim_control.h"
#include "tests/e2e/virel_run.h"
#include "tests/factory_mapping.h"

struct Surroundings {
    const char* name;
    std::function<void()> devices;
    std::string settingsFile;  // written as Virel.dat unless empty
    bool withLibrary;
    // What Exit writes: the names of the input and output in use, found by
    // name from the settings file or the first devices without one, and
    // after them the entries.
    std::string deviceLines;
    std::string written;
};

static std::string Repeat(char c, size_t count)
{
    return std::string(count, c);
}

static std::string HighBytes()
{
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; b++)
        bytes += static_cast<char>(b);
    return bytes;
}

// Deterministic noise: a linear congruential generator with a fixed seed.
static std::string Noise(size_t length, uint32_t seed)
{
    std::string bytes;
    for (size_t i = 0; i < length; i++) {
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char>(seed >> 24);
    }
    return bytes;
}

// What Exit writes after a settings file of noise: the input's name, no
// output, and every entry as the settings reader takes it from the file
// (tests/settings holds the reader and the writer to their format).
static int32_t FindNoDevice(void*, int32_t, const char*)
{
    return 0;
}

static std::string Rewritten(const std::string& file, const char* input)
{
    SettingsContent content;
    ReadSettingsText(reinterpret_cast<const unsigned char*>(file.data()), file.size(), FindNoDevice, nullptr, &content);
    std::string text(SettingsTextCapacity, '\0');
    text.resize(WriteSettingsText(input, nullptr, content.table, text.data(), text.size()));
    return text;
}

static std::vector<std::string> ManyNames(size_t count)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < count; i++)
        names.push_back("Device " + std::to_string(i));
    return names;
}

class BadInputTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(SimStartSession()); }
    void TearDown() override
    {
        EndRun(&run);
        if (!folder.empty())
            SimRemoveRunFolder(folder);
    }
    std::wstring folder;
    VirelRun run;
};

static const std::vector<Surroundings>& AllSurroundings()
{
    static const std::string factory = FactoryMappingFileLines();
    static const std::string noise = Noise(65536, 12345);
    static const std::string oddLines = Repeat('n', 10000) + "\r\n" + Repeat('7', 600) +
                                        "\n-2147483648\n99999999999\n-1\n300\n1\n1\n64\n" + "-99999\n2147483647\n" +
                                        std::string("\0\0\n\0", 4) + "\n\n\n";
    static const std::vector<Surroundings> all = {
        {"odd winmm names",
         []() {
             SimSetInputs(SimWinmm, {Repeat('x', 1023), HighBytes(), "%s%n%x%%", ""});
             SimSetOutputs(SimWinmm, {"", "line\nbreak\r", Repeat('y', 1023)});
         },
         "", false, Repeat('x', 31) + "\n", (Repeat('x', 31) + "\n").append(factory)},
        {"odd library names",
         []() {
             SimSetInputs(SimWinmm, {"a", "b", "c"});
             SimSetInputs(SimLibrary, {Repeat('x', 1023), HighBytes(), ""});
             SimSetOutputs(SimLibrary, {Repeat('z', 1023), "\x83\x65\x83\x58\x83\x67"});
         },
         // A name is written cut to 253 bytes: with its line feed it fits the
         // 254 bytes the reader takes at a time, so the lines stay in step.
         "", true, Repeat('x', 253) + "\n" + Repeat('z', 253),
         (Repeat('x', 253) + "\n" + Repeat('z', 253)).append(factory)},
        {"long device lists",
         []() {
             SimSetInputs(SimWinmm, ManyNames(256));
             SimSetOutputs(SimWinmm, ManyNames(256));
         },
         "Device 255\nDevice 200\n64\n0\n16", false, "Device 255\nDevice 200", "Device 255\nDevice 200\n64\n0\n16"},
        {"outputs only", []() { SimSetOutputs(SimWinmm, {"Synth"}); }, "", false, "\nSynth",
         std::string("\nSynth").append(factory)},
        {"devices failing every call",
         []() {
             std::vector<SimDeviceId> in = SimSetInputs(SimWinmm, {"Bad In"});
             std::vector<SimDeviceId> out = SimSetOutputs(SimWinmm, {"Bad Out"});
             SimFailDevice(in[0], MMSYSERR_ERROR);
             SimFailDevice(out[0], MMSYSERR_ERROR);
         },
         "", false, "\n", std::string("\n").append(factory)},
        {"every simulated call failing",
         []() {
             SimSetInputs(SimWinmm, {"In"});
             SimSetOutputs(SimWinmm, {"Out"});
             SimSetInputs(SimLibrary, {"Port In"});
             SimSetOutputs(SimLibrary, {"Port Out"});
             for (uint32_t call = 0; call < SimCallCount; call++)
                 SimFailCall(static_cast<SimCall>(call), MMSYSERR_ERROR);
         },
         "", true, "\n", std::string("\n").append(factory)},
        {"settings file of noise", []() { SimSetInputs(SimWinmm, {"In"}); }, noise, false, "In\n",
         Rewritten(noise, "In")},
        {"settings file of long lines and odd numbers", []() { SimSetInputs(SimWinmm, {"In"}); }, oddLines, false,
         "In\n", Rewritten(oddLines, "In")},
    };
    return all;
}

TEST_P(BadInputTest, StartsShowsTheDialogAndEndsCleanly)
{
    const Surroundings& surroundings = AllSurroundings()[GetParam()];
    SCOPED_TRACE(surroundings.name);
    surroundings.devices();
    folder = SimPrepareRunFolder(surroundings.withLibrary);
    ASSERT_FALSE(folder.empty());
    if (!surroundings.settingsFile.empty()) {
        ASSERT_TRUE(WriteFileBytes(JoinPath(folder, L"Virel.dat"), surroundings.settingsFile));
    }
    ASSERT_TRUE(LaunchVirel(JoinPath(folder, L"Virel.exe"), folder, &run));

    // Error boxes may come first; the settings dialog must follow.
    HWND dialog = nullptr;
    DWORD start = GetTickCount();
    while (dialog == nullptr && GetTickCount() - start < StartTimeoutMs) {
        HWND box = FindTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption));
        if (box != nullptr) {
            EXPECT_EQ(DeviceErrorText, ReadMessageBoxText(box));
            PostClose(box);
            WaitForWindowGone(box);
        }
        dialog = FindTopWindow(RunWindowQuery(run, L"#32770", SettingsCaption));
        Sleep(20);
    }
    ASSERT_NE(nullptr, dialog) << "no settings dialog";
    PostClose(dialog);
    ASSERT_TRUE(WaitForWindowGone(dialog));

    DWORD_PTR result = 1;
    EXPECT_TRUE(SendMessageTimeoutW(run.mainWindow, WM_NULL, 0, 0, SMTO_NORMAL, StepTimeoutMs, &result));
    // A device change among all this must not hurt either; a box it shows is closed.
    WindowCapture box;
    std::thread watcher = CaptureWindowAsync(RunWindowQuery(run, L"#32770", ProgramCaption), &box);
    EXPECT_TRUE(SendMessageTimeoutW(run.mainWindow, WM_DEVICECHANGE, 7, 0, SMTO_NORMAL, StepTimeoutMs, &result));
    box.cancelled = true;
    watcher.join();
    EXPECT_EQ(nullptr, box.window) << "the device change showed: " << Utf8Of(box.text);
    DWORD code = 1;
    ASSERT_TRUE(ChooseTrayExit(run.mainWindow, StepTimeoutMs));
    ASSERT_TRUE(WaitForRunExit(run, &code));
    EXPECT_EQ(0u, code);
    std::string written;
    ASSERT_TRUE(ReadFileBytes(JoinPath(folder, L"Virel.dat"), &written));
    // The device lines, then the entries, each starting with a line feed.
    const std::string& lines = surroundings.deviceLines;
    EXPECT_EQ(lines, written.substr(0, lines.size()));
    EXPECT_TRUE(written.size() == lines.size() || written[lines.size()] == '\n') << written.substr(0, 300);
    EXPECT_EQ(surroundings.written, written);
}

INSTANTIATE_TEST_SUITE_P(Surroundings, BadInputTest, testing::Range(0, static_cast<int>(AllSurroundings().size())));
