// The frame of the end-to-end tests of the device choice, and of the ports
// against missing exports, huge device counts and bad data bytes: Virel.exe
// started from a simulator folder with a settings file of the test's, the
// settings dialog's combo boxes worked as a user works them, device changes,
// MIDI played on a device and the settings file that Exit writes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/messages.h"
#include "res/resource.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "tests/e2e/virel_run.h"

// Note 60 (entry 188) is mapped to 'C' (67), by the factory mapping and by
// every settings file these tests write.
const uint32_t ChoiceKeyForNote60 = 'C';

// Line `number` of a text, counted from 0; empty past its end.
inline std::string Line(const std::string& text, int number)
{
    size_t start = 0;
    for (int i = 0; i < number; i++) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return "";
        start++;
    }
    return text.substr(start, text.find('\n', start) - start);
}

class DeviceChoiceTest : public RunFolderTest {
protected:
    void WriteSettings(const std::string& text) { ASSERT_TRUE(WriteFileBytes(JoinPath(folder, L"Virel.dat"), text)); }
    HWND Launch(DWORD timeoutMs = StepTimeoutMs)
    {
        if (!LaunchVirel(JoinPath(folder, L"Virel.exe"), folder, &run))
            return nullptr;
        return WaitForTopWindow(RunWindowQuery(run, L"#32770", SettingsCaption), timeoutMs);
    }
    HWND OpenSettings()
    {
        PostMessageW(run.mainWindow, TrayCallbackMessage, 0, WM_LBUTTONDOWN);
        return WaitForTopWindow(RunWindowQuery(run, L"#32770", SettingsCaption), StepTimeoutMs);
    }
    // The IN, OUT and message type combo boxes, in creation order.
    std::vector<HWND> Combos(HWND dialog) { return ChildrenOfClass(dialog, L"ComboBoxEx32"); }
    // A user's choice of an entry: the selection, then the notification.
    void Choose(HWND dialog, HWND combo, int position)
    {
        ASSERT_TRUE(SelectComboPosition(combo, position));
        ASSERT_TRUE(SendComboSelectionChange(dialog, combo));
    }
    void DeviceChange()
    {
        DWORD_PTR result = 1;
        ASSERT_TRUE(SendMessageTimeoutW(run.mainWindow, WM_DEVICECHANGE, 7, 0, SMTO_NORMAL, StepTimeoutMs, &result));
    }
    // A device change that shows the MIDI IN error box exactly when
    // `boxExpected` (the box is closed); the program answers afterwards.
    void DeviceChangeWithBox(bool boxExpected)
    {
        WindowCapture box;
        std::thread watcher = CaptureWindowAsync(RunWindowQuery(run, L"#32770", ProgramCaption), &box, DismissByClose,
                                                 IDOK, boxExpected ? StepTimeoutMs : 1000);
        DeviceChange();
        watcher.join();
        EXPECT_EQ(boxExpected, box.window != nullptr) << "the MIDI IN error box";
        if (box.window != nullptr) {
            EXPECT_EQ(DeviceErrorText, box.text);
        }
    }
    // The dialog hides itself before it reopens the output: the program's
    // thread answers again only once the button's work is done.
    void Press(HWND dialog, int button)
    {
        ASSERT_TRUE(PostButtonCommand(dialog, button));
        ASSERT_TRUE(WaitForWindowGone(dialog, StepTimeoutMs));
        ASSERT_TRUE(WindowAnswers(run.mainWindow, StepTimeoutMs));
    }
    // The key events that `messages` on `input` give, once all have arrived.
    std::vector<RecordedInput> KeysFrom(SimDeviceId input, const std::vector<SimBytes>& messages, size_t expected)
    {
        return InputFromMidi(input, messages, expected);
    }
    void ExpectNote60PressAndRelease(SimDeviceId input)
    {
        std::vector<RecordedInput> events = KeysFrom(input, {{0x90, 60, 100}, {0x80, 60, 0}}, 2);
        ASSERT_EQ(2u, events.size()) << DescribeRecordedInputs(events);
        EXPECT_EQ(ChoiceKeyForNote60, events[0].vkCode);
        EXPECT_FALSE(events[0].up);
        EXPECT_EQ(ChoiceKeyForNote60, events[1].vkCode);
        EXPECT_TRUE(events[1].up);
    }
    void ExitAndReadSettings(std::string* bytes)
    {
        ASSERT_TRUE(ChooseTrayExit(run.mainWindow, StepTimeoutMs));
        DWORD code = 1;
        ASSERT_TRUE(WaitForRunExit(run, &code));
        EXPECT_EQ(0u, code);
        ASSERT_TRUE(ReadFileBytes(JoinPath(folder, L"Virel.dat"), bytes));
    }
    // Exit saves these devices' names on the first two lines.
    void ExpectSaved(const std::string& input, const std::string& output)
    {
        std::string bytes;
        ExitAndReadSettings(&bytes);
        EXPECT_EQ(input, Line(bytes, 0)) << bytes;
        EXPECT_EQ(output, Line(bytes, 1)) << bytes;
    }
};

// Lists that the back end in use serves; on the library back end winmm lists
// the same, so that nothing depends on which list the program counts.
class ChosenDeviceTest : public DeviceChoiceTest, public testing::WithParamInterface<bool> {
protected:
    bool Library() const { return GetParam(); }
    std::vector<SimBackend> Lists() const
    {
        return Library() ? std::vector<SimBackend>{SimWinmm, SimLibrary} : std::vector<SimBackend>{SimWinmm};
    }
    SimBackend InUse() const { return Library() ? SimLibrary : SimWinmm; }
    std::vector<SimDeviceId> SetInputs(const std::vector<std::string>& names)
    {
        std::vector<SimDeviceId> ids;
        for (SimBackend list : Lists())
            ids = SimSetInputs(list, names);
        return ids;
    }
    std::vector<SimDeviceId> SetOutputs(const std::vector<std::string>& names)
    {
        std::vector<SimDeviceId> ids;
        for (SimBackend list : Lists())
            ids = SimSetOutputs(list, names);
        return ids;
    }
    // Plugs in a device on every list; returns the one of the back end in use.
    SimDeviceId Plug(SimDirection direction, const std::string& name, int32_t position)
    {
        SimDeviceId id = 0;
        for (SimBackend list : Lists())
            id = SimPlug(list, direction, name, position);
        return id;
    }
    // Unplugs the device at `position` from every list.
    void Unplug(SimDirection direction, int32_t position)
    {
        for (SimBackend list : Lists())
            ASSERT_TRUE(SimUnplug(SimDeviceAt(list, direction, position)));
    }
    // MIDI from `input` gives the key, and reaches `output` by thru.
    void ExpectKeysAndThru(SimDeviceId input, SimDeviceId output)
    {
        SimBytes before = SimOutputBytes(output);
        ExpectNote60PressAndRelease(input);
        SimBytes after = SimOutputBytes(output);
        SimBytes sent = {0x90, 60, 100, 0x80, 60, 0};
        ASSERT_EQ(before.size() + sent.size(), after.size()) << "no thru to the chosen output\n" << SimLogText();
        EXPECT_EQ(sent, SimBytes(after.end() - 6, after.end()));
    }
    // Starts, the MIDI IN error box closed first when one is expected.
    HWND LaunchPastErrorBox(bool box)
    {
        if (!box)
            return Launch();
        if (!LaunchVirel(JoinPath(folder, L"Virel.exe"), folder, &run))
            return nullptr;
        HWND error = WaitForTopWindow(RunWindowQuery(run, L"#32770", ProgramCaption), StepTimeoutMs);
        EXPECT_NE(nullptr, error) << "no MIDI IN error box";
        if (error == nullptr)
            return nullptr;
        EXPECT_EQ(DeviceErrorText, ReadMessageBoxText(error));
        PostClose(error);
        EXPECT_TRUE(WaitForWindowGone(error, StepTimeoutMs));
        return WaitForTopWindow(RunWindowQuery(run, L"#32770", SettingsCaption), StepTimeoutMs);
    }
    // The devices listed, a settings file and a start: the settings dialog
    // that opens at it, with the devices' ids.
    struct Started {
        std::vector<SimDeviceId> in, out;
        HWND dialog;
    };
    Started StartWith(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                      const std::string& settings)
    {
        Started started = {SetInputs(inputs), SetOutputs(outputs), nullptr};
        Prepare(Library());
        WriteSettings(settings);
        started.dialog = Launch();
        EXPECT_NE(nullptr, started.dialog);
        return started;
    }
};

inline std::string BackEndName(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "Library" : "Winmm";
}
