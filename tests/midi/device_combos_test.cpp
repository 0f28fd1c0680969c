// FillInDeviceCombo and FillOutDeviceCombo on real ComboBoxEx controls in a
// hidden window, on both back ends: entries, selection, enabled state and
// results for empty, long and failing device lists and names of any content.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "midi/device_combos.h"
#include "midi/midi_ports.h"
#include "midi/winrt_midi.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"

namespace {

// A hidden window with one ComboBoxEx, over a fresh session.
class CombosFixture : public ::testing::Test {
protected:
    explicit CombosFixture(SimBackend backend) : backend(backend) {}
    // A failed ASSERT here skips the test body but still runs TearDown, so the window handles
    // start out null and the cleanup has to cope with a setup that stopped halfway.
    void SetUp() override
    {
        ASSERT_TRUE(SimStartSession());
        // Unbinding comes first so that the winmm case cannot run on a binding left over from
        // before; only the library case binds again.
        SimUnbindWinRtMidi();
        if (backend == SimLibrary) {
            ASSERT_TRUE(SimBindWinRtMidi());
        }
        // ComboBoxEx is a common control: its class must be registered through ICC_USEREX_CLASSES,
        // or creating the combo below fails.
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&init));
        window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window);
        // For a drop-down list the height of 200 includes the opened list, not just the closed
        // field.
        combo = CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 250, 200,
                                window, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, combo);
    }
    void TearDown() override
    {
        // Destroying the parent also destroys the combo, its child, so the combo needs no call of
        // its own.
        DestroyWindow(window);
        // Cleared here rather than at the end of a test, so that a test left early by an ASSERT
        // does not pass its forced failures on.
        SimClearFailures();
        SimUnbindWinRtMidi();
    }
    bool Library() const { return backend == SimLibrary; }
    std::vector<SimDeviceId> Inputs(const std::vector<std::string>& names) { return SimSetInputs(backend, names); }
    std::vector<SimDeviceId> Outputs(const std::vector<std::string>& names) { return SimSetOutputs(backend, names); }
    std::vector<std::wstring> Entries() { return ComboItems(combo); }
    // CB_GETCURSEL gives -1 when nothing is selected, so an expected 0 proves that the first entry
    // really is selected.
    LRESULT Selected() { return SendMessageW(combo, CB_GETCURSEL, 0, 0); }
    bool Enabled() { return IsWindowEnabled(combo) != FALSE; }
    SimBackend backend;
    HWND window = nullptr;
    HWND combo = nullptr;
};

class CombosTest : public CombosFixture, public ::testing::WithParamInterface<SimBackend> {
protected:
    // GetParam() is static and its value is set before the test object is built, so it can be
    // passed on to the first base here.
    CombosTest() : CombosFixture(GetParam()) {}
};

class LibraryCombosTest : public CombosFixture {
protected:
    LibraryCombosTest() : CombosFixture(SimLibrary) {}
};

INSTANTIATE_TEST_SUITE_P(BackEnds, CombosTest, ::testing::Values(SimWinmm, SimLibrary),
                         [](const ::testing::TestParamInfo<SimBackend>& info) {
                             return info.param == SimWinmm ? "Winmm" : "Library";
                         });

TEST_P(CombosTest, NullCombosAreRefused)
{
    EXPECT_EQ(-1, FillInDeviceCombo(nullptr, 0));
    EXPECT_EQ(-1, FillOutDeviceCombo(nullptr, 0));
}

TEST_P(CombosTest, InputsAreListedAtTheirIndexes)
{
    Inputs({"Keys", "Pedal", "Pads"});
    EXPECT_EQ(3, FillInDeviceCombo(combo, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"Keys", L"Pedal", L"Pads"}), Entries());
    EXPECT_EQ(1, Selected());
    EXPECT_TRUE(Enabled());
    // 3 is the first index past the three entries, 100 lies far beyond and -1 below; each falls
    // back to entry 0 instead of leaving nothing selected.
    for (int32_t index : {3, 100, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(3, FillInDeviceCombo(combo, index));
        EXPECT_EQ(3u, Entries().size()) << "refilling replaces the entries";
        EXPECT_EQ(0, Selected());
    }
}

TEST_P(CombosTest, NoInputLeavesNoneAloneAndDisabled)
{
    Inputs({});
    EnableWindow(combo, TRUE);
    // The result counts devices, not entries: 0 is returned although the combo shows one line.
    EXPECT_EQ(0, FillInDeviceCombo(combo, 0));
    EXPECT_EQ(std::vector<std::wstring>{L"(なし)"}, Entries());
    EXPECT_EQ(0, Selected());
    EXPECT_FALSE(Enabled());
    Inputs({"Back"});
    EXPECT_EQ(1, FillInDeviceCombo(combo, 0));
    EXPECT_TRUE(Enabled()) << "enabled again once a device is listed";
}

TEST_P(CombosTest, OutputsFollowNone)
{
    Outputs({"Synth", "Sampler"});
    // Here the result counts entries, two devices plus the leading none. Device i therefore sits
    // at entry i + 1: -1 selects entry 0, and device 1 below selects entry 2.
    EXPECT_EQ(3, FillOutDeviceCombo(combo, -1));
    EXPECT_EQ((std::vector<std::wstring>{L"(なし)", L"Synth", L"Sampler"}), Entries());
    EXPECT_EQ(0, Selected());
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(3, FillOutDeviceCombo(combo, 1));
    EXPECT_EQ(2, Selected());
    for (int32_t index : {2, 50, -2}) {
        EXPECT_EQ(3, FillOutDeviceCombo(combo, index));
        EXPECT_EQ(0, Selected()) << index;
    }
    Outputs({});
    // Disabled beforehand, so that the enabled state checked below can only come from the fill.
    EnableWindow(combo, FALSE);
    EXPECT_EQ(1, FillOutDeviceCombo(combo, 0));
    EXPECT_EQ(std::vector<std::wstring>{L"(なし)"}, Entries());
    EXPECT_TRUE(Enabled()) << "no output device: none alone, enabled";
}

TEST_F(LibraryCombosTest, WithoutTheLibrarysListsTheCombosAreDisabled)
{
    Inputs({"Keys"});
    Outputs({"Synth"});
    // Devices are set, but neither watcher can be had. For outputs this differs from an empty
    // list, which gives 1 and an enabled combo.
    SimFailCall(SimWinRtGetPortWatcherIn, 1);
    SimFailCall(SimWinRtGetPortWatcherOut, 1);
    EXPECT_EQ(0, FillInDeviceCombo(combo, 0));
    EXPECT_EQ(std::vector<std::wstring>{L"(なし)"}, Entries());
    EXPECT_FALSE(Enabled());
    // The input fill has just disabled the combo; without this the output check would pass on that
    // leftover state.
    EnableWindow(combo, TRUE);
    EXPECT_EQ(0, FillOutDeviceCombo(combo, 0));
    EXPECT_EQ(std::vector<std::wstring>{L"(なし)"}, Entries());
    EXPECT_EQ(0, Selected());
    EXPECT_FALSE(Enabled());
}

TEST_P(CombosTest, NamesOfAnyContent)
{
    std::string high = "\x82\xA0\xFF\x80";
    Inputs({"", std::string(31, 'a'), std::string(300, 'c'), high, "\x83\x65\x83\x58"});
    EXPECT_EQ(5, FillInDeviceCombo(combo, 0));
    std::vector<std::wstring> entries = Entries();
    ASSERT_EQ(5u, entries.size());
    EXPECT_EQ(L"", entries[0]);
    EXPECT_EQ(std::wstring(31, L'a'), entries[1]);
    if (Library()) {
        // Of the 300 characters 30 stay, and the ellipsis makes the 31st.
        EXPECT_EQ(std::wstring(30, L'c') + L"\u2026", entries[2]) << "cut to 31 with an ellipsis";
        EXPECT_EQ(std::wstring(L"\x82\xA0\xFF\x80"), entries[3]) << "widened byte by byte";
        // Four bytes become four characters here, while winmm decodes the same bytes as two
        // double-byte characters.
        EXPECT_EQ(std::wstring(L"\x83\x65\x83\x58"), entries[4]);
    } else {
        EXPECT_EQ(std::wstring(31, L'c'), entries[2]) << "as winmm gives it";
        EXPECT_EQ(L"\u30C6\u30B9", entries[4]) << "winmm reads the ANSI code page";
    }
}

TEST_P(CombosTest, LongListsAndDevicesThatFailEveryCall)
{
    std::vector<std::string> names;
    for (int i = 0; i < 200; i++)
        names.push_back("Port " + std::to_string(i));
    std::vector<SimDeviceId> in = Inputs(names);
    std::vector<SimDeviceId> out = Outputs(names);
    // The failing devices sit inside the lists, at 7 and 9, to show that they keep their places:
    // dropping one would shift later entries away from their device indexes.
    SimFailDevice(in[7], MMSYSERR_NODRIVER);
    SimFailDevice(out[9], MMSYSERR_NODRIVER);
    EXPECT_EQ(200, FillInDeviceCombo(combo, 199));
    std::vector<std::wstring> entries = Entries();
    ASSERT_EQ(200u, entries.size());
    EXPECT_EQ(L"Port 199", entries[199]);
    EXPECT_EQ(199, Selected());
    EXPECT_EQ(L"", entries[7]) << "a failed query gives an empty entry";
    EXPECT_EQ(L"Port 8", entries[8]);
    EXPECT_EQ(201, FillOutDeviceCombo(combo, 199));
    entries = Entries();
    ASSERT_EQ(201u, entries.size());
    EXPECT_EQ(L"Port 199", entries[200]);
    EXPECT_EQ(200, Selected());
    // Output device 9 is at entry 10, after the none entry.
    EXPECT_EQ(L"", entries[10]);
}

}  // namespace
