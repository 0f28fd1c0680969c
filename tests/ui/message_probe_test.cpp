// The message probe of the settings dialog, with a simulated MIDI IN device
// sending what a controller sends: the last Control Change or Note within the
// popup's 1.5 s selects its row and brings it to the top; nothing at all
// brings the second popup; the mapping is off meanwhile and the probe's input
// stays the input in use afterwards. The test holds the popups' timer and
// fires it once the messages are delivered (tests/ui/popup_timers.h).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/main_window.h"
#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "midi/midi_ports.h"
#include "res/resource.h"
#include "tests/bench/input_hook.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/window_watch.h"
#include "tests/ui/popup_timers.h"
#include "tests/ui/ui_fixture.h"
#include "ui/probes.h"
#include "ui/settings_dialog.h"

namespace {

class MessageProbe : public HeldPopupTimers {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartInputHook()); }
};

const wchar_t* const NothingFound = L"メッセージを取得できませんでした。";

struct ProbeView {
    HeldPopup first;
    std::wstring popupText;
    bool largeFont = false;
    int32_t mappingEnabledDuring = -2;
    int32_t probeModeDuring = -2;
    HeldPopup second;
    std::wstring secondText;
    int type = -2, top = -2, selected = -2, mark = -2, visibleRows = 0;
    bool listFocused = false;
    std::wstring header;
};

// Runs the message probe from an open settings dialog; `whileUp` plays the
// MIDI input while popup 107 is up, and its timer fires after that.
ProbeView RunProbe(HWND dialog, const std::function<void(HWND popup)>& whileUp)
{
    ProbeView view;
    PostCommand(dialog, IDC_PROBE_MESSAGE);
    view.first = WatchHeldPopup(dialog, [&](HWND popup) {
        HWND text = GetWindow(popup, GW_CHILD);
        view.popupText = TextOf(text);
        view.largeFont = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)) == LargeFont;
        view.mappingEnabledDuring = MappingEnabled;
        view.probeModeDuring = ProbeMode;
        if (whileUp)
            whileUp(popup);
    });
    if (!view.first.found) {
        // A popup that came too late for the wait must not stay up for good.
        EndHeldPopups();
        return view;
    }
    EXPECT_TRUE(WaitUntil([&] { return ProbeMode == 0 || FindPopup(dialog) != nullptr; }));
    if (ProbeMode != 0)
        view.second =
            WatchHeldPopup(dialog, [&](HWND second) { view.secondText = TextOf(GetWindow(second, GW_CHILD)); });
    EXPECT_TRUE(EndHeldPopups());
    Sync(dialog);
    view.type = ComboSelection(MessageTypeCombo);
    view.top = ListTopRow(MessageList);
    view.visibleRows = ListVisibleRows(MessageList);
    view.selected = ListSelectedRow(MessageList);
    view.mark = ListSelectionMark(MessageList);
    view.listFocused = FocusedWindow() == MessageList;
    view.header = ListHeader(MessageList, 0);
    return view;
}

struct Sent {
    const char* what;
    std::vector<SimBytes> messages;
    int type, row;
};

TEST_F(MessageProbe, TheLastMessageWithinThePopupWins)
{
    const Sent cases[] = {
        {"knob, Control Change 7", {{0xB0, 7, 64}, {0xB0, 7, 65}}, 0, 7},
        {"Control Change, then a note", {{0xB5, 7, 64}, {0x92, 60, 100}}, 1, 60},
        {"key pressed and released", {{0x90, 61, 90}, {0x80, 61, 0}}, 1, 61},
        {"Note On with velocity 0", {{0x9F, 100, 0}}, 1, 100},
        {"pedal on channel 3, held down", {{0xB2, 64, 127}}, 0, 64},
        {"a note near the end", {{0x90, 126, 1}}, 1, 126},
    };
    for (const Sent& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        SelectedMessage = 0;
        ProbeView view;
        ClearRecordedInput();
        ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
            view = RunProbe(dialog, [&](HWND) {
                for (const SimBytes& message : c.messages)
                    EXPECT_TRUE(SimSendMidi(SimInputs()[0], message.data(), message.size()));
                EXPECT_TRUE(SimWaitDelivered());
            });
            PressCloseBox(dialog);
        }));
        ASSERT_TRUE(view.first.found);
        EXPECT_EQ(view.popupText, ProbeRunningText);
        EXPECT_TRUE(view.largeFont);
        EXPECT_EQ(view.probeModeDuring, 3);
        EXPECT_EQ(view.mappingEnabledDuring, 0);
        ExpectItsTime(view.first);
        EXPECT_FALSE(view.second.found);
        EXPECT_EQ(view.type, c.type);
        EXPECT_EQ(view.header, c.type == 0 ? L"MIDI コントロール ナンバー" : L"MIDI ノート ナンバー");
        EXPECT_EQ(view.selected, c.row);
        EXPECT_EQ(view.mark, c.row);
        // The row comes to the top when it can; near the end the list shows
        // its last page, with the row further down.
        ASSERT_GT(view.visibleRows, 0);
        EXPECT_EQ(view.top, std::min(c.row, 128 - view.visibleRows));
        EXPECT_TRUE(view.listFocused);
        EXPECT_EQ(SelectedMessage, c.type * 128 + c.row);
        EXPECT_EQ(MappingEnabled, 1);
        // Nothing played during the probe reaches the keyboard (the pedal drives Shift).
        ASSERT_TRUE(SyncRecordedInput());
        EXPECT_TRUE(RecordedInputs().empty());
    }
}

TEST_F(MessageProbe, ItsInputStaysInUseAndMapsAgainAfterwards)
{
    ProbeView view;
    std::vector<std::string> probeCalls;
    std::wstring statusBefore(StatusText);
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        size_t callsBefore = SimPortCallTexts().size();
        view = RunProbe(dialog, [&](HWND) {
            EXPECT_TRUE(SimSendMidi(SimInputs()[0], {0xB0, 1, 1}));
            EXPECT_TRUE(SimWaitDelivered());
        });
        std::vector<std::string> calls = SimPortCallTexts();
        probeCalls.assign(calls.begin() + static_cast<long>(callsBefore), calls.end());
        ClearRecordedInput();
        // The pedal now drives Shift through the input the probe opened.
        EXPECT_TRUE(SimSendMidi(SimInputs()[0], {0xB0, 64, 127}));
        EXPECT_TRUE(SimSendMidi(SimInputs()[0], {0xB0, 64, 0}));
        EXPECT_TRUE(SimWaitDelivered());
        EXPECT_TRUE(WaitForRecordedInput(2));
        PressCloseBox(dialog);
    }));
    std::vector<RecordedInput> events = RecordedInputs();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].vkCode, static_cast<uint32_t>(VK_SHIFT));
    EXPECT_FALSE(events[0].up);
    EXPECT_TRUE(events[1].up);
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(LearnedMessage, 1);
    // The probe closes the input and opens it again itself: no thru
    // connection, and the tooltip text is left as it was.
    EXPECT_EQ(probeCalls,
              (std::vector<std::string>{"midiInReset(0)=0", "midiInClose(0)=0", "midiInOpen(0)=0", "midiInStart(0)=0"}))
        << SimLogText();
    EXPECT_EQ(std::wstring(StatusText), statusBefore);
}

TEST_F(MessageProbe, NothingSentBringsTheSecondPopupAndLeavesTheList)
{
    SelectedMessage = 200;
    ProbeView view;
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        view = RunProbe(dialog, nullptr);
        PressCloseBox(dialog);
    }));
    ASSERT_TRUE(view.first.found);
    EXPECT_TRUE(view.second.found);
    EXPECT_EQ(view.secondText, NothingFound);
    ExpectItsTime(view.first);
    ExpectItsTime(view.second);
    EXPECT_EQ(view.type, 1);
    EXPECT_EQ(view.selected, 72);
    EXPECT_EQ(view.top, 72);
    EXPECT_EQ(SelectedMessage, 200);
    EXPECT_EQ(MappingEnabled, 1);
}

// Closing requests while the popup is up end neither the popup nor the
// dialog under it, and the pending edits survive.
TEST_F(MessageProbe, ClosingRequestsDuringThePopupDoNothing)
{
    MappingEntry pending = {};
    ProbeView view;
    bool dialogStillOpen = false;
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        HWND keyChange = OpenKeyChangeDialog(dialog);
        ASSERT_NE(keyChange, nullptr);
        SendMessageW(KeyComboOf(keyChange), CB_SETCURSEL, 65, 0);
        PostCommand(keyChange, 1200);
        ASSERT_TRUE(WaitGone(keyChange));
        view = RunProbe(dialog, [&](HWND popup) {
            PostMessageW(popup, WM_CLOSE, 0, 0);
            PostMessageW(popup, WM_SYSCOMMAND, SC_CLOSE, 0);
            PostMessageW(dialog, WM_CLOSE, 0, 0);
            PostMessageW(dialog, WM_COMMAND, IDC_CANCEL_BUTTON, 0);
            PressKey(VK_ESCAPE);
            PressKey(VK_RETURN);
            EXPECT_TRUE(SimSendMidi(SimInputs()[0], {0x90, 62, 1}));
            EXPECT_TRUE(SimWaitDelivered());
        });
        dialogStillOpen = IsWindowVisible(dialog) && SettingsWindow == dialog && InDeviceCombo != nullptr;
        pending = PendingTable[64];
        PostCommand(dialog, 1200);
    }));
    ExpectItsTime(view.first);
    EXPECT_TRUE(dialogStillOpen);
    EXPECT_EQ(pending.key, 65);
    EXPECT_EQ(view.selected, 62);
    EXPECT_EQ(ReadMappingEntry(64).key, 65) << "OK after the probe commits the edit";
}

TEST_F(MessageProbe, AnInputThatCannotOpenShowsTheErrorBoxAndNoPopup)
{
    SimSetOpenError(SimInputs()[0], MMSYSERR_ALLOCATED);
    WindowCapture box;
    bool popup = true;
    ASSERT_TRUE(RunSettingsDialog([&](HWND dialog) {
        PostCommand(dialog, 1000);
        HWND error = WaitForDialog(ProgramCaption, dialog);
        ASSERT_NE(error, nullptr);
        box.text = ReadMessageBoxText(error);
        box.icon = ReadMessageBoxIcon(error);
        PostClose(error);
        ASSERT_TRUE(WaitGone(error));
        Sync(dialog);
        popup = FindPopup(dialog) != nullptr;
        EXPECT_EQ(ProbeMode, 0);
        EXPECT_EQ(MappingEnabled, 1);
        PressCloseBox(dialog);
    }));
    EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(box.text, DeviceErrorText);
    EXPECT_FALSE(popup);
}

// Runs a message probe whose input cannot be opened because a driver or
// the library answers with an error (and, as some do, writes a value that is
// no port), dismisses the error box, and ends the settings dialog with
// Cancel, which reopens the committed input. Returns the port calls from the
// probe on.
std::vector<SimRecord> ProbeWithAFailingOpen(SimDeviceId input, bool* cleared)
{
    SimSetQuirks(SimQuirkFailedOpenWritesJunk);
    SimSetOpenError(input, MMSYSERR_ALLOCATED);
    size_t mark = SimLog().size();
    EXPECT_TRUE(RunSettingsDialog([&](HWND dialog) {
        PostCommand(dialog, 1000);
        HWND error = WaitForDialog(ProgramCaption, dialog);
        ASSERT_NE(error, nullptr);
        PostClose(error);
        ASSERT_TRUE(WaitGone(error));
        Sync(dialog);
        *cleared = MidiInHandle == nullptr && WinRtInPort == nullptr;
        SimSetOpenError(input, 0);
        PostCommand(dialog, 1300);
    }));
    std::vector<SimRecord> log = SimLog();
    return std::vector<SimRecord>(log.begin() + static_cast<std::ptrdiff_t>(std::min(mark, log.size())), log.end());
}

// What the next opening closed must have been a port.
void ExpectOnlyPortsClosed(const std::vector<SimRecord>& calls)
{
    for (const SimRecord& record : calls) {
        if (record.kind == SimRecMidiInReset || record.kind == SimRecMidiInClose ||
            record.kind == SimRecWinRtFreeInPort) {
            EXPECT_EQ(record.result, 0) << SimRecordText(record);
            EXPECT_NE(record.device, 0u) << SimRecordText(record);
        }
    }
}

TEST_F(MessageProbe, AFailedWinmmOpenLeavesNoHandleForTheNextClosing)
{
    bool cleared = false;
    std::vector<SimRecord> calls = ProbeWithAFailingOpen(SimInputs()[0], &cleared);
    EXPECT_TRUE(cleared);
    ExpectOnlyPortsClosed(calls);
    EXPECT_EQ(SimOpenCount(SimInputs()[0]), 1) << "Cancel opened the committed input again";
    EXPECT_NE(MidiInHandle, nullptr);
}

TEST_F(MessageProbe, AFailedLibraryOpenLeavesNoPortForTheNextClosing)
{
    CloseAllPorts();
    ASSERT_TRUE(SimBindWinRtMidi());
    std::vector<SimDeviceId> library = SimSetInputs(SimLibrary, {"Library Keys", "Library Pads"});
    ASSERT_EQ(OpenMidiInput(0), 1);
    bool cleared = false;
    std::vector<SimRecord> calls = ProbeWithAFailingOpen(library[0], &cleared);
    bool reopened = WinRtInPort != nullptr && SimOpenCount(library[0]) == 1;
    CloseAllPorts();
    WinRtInPort = nullptr;
    SimUnbindWinRtMidi();
    EXPECT_TRUE(cleared);
    ExpectOnlyPortsClosed(calls);
    EXPECT_TRUE(reopened) << "Cancel opened the committed input again";
}

}  // namespace
