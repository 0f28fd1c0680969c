// Start-up in this process: without a settings file, the first MIDI IN device
// opens, thru to the first MIDI OUT device, no error box, the tooltip names
// the device.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/startup.h"
#include "mapping/input_synthesis.h"
#include "mapping/message_table.h"
#include "tests/app/app_fixture.h"
#include "ui/probes.h"
#include "ui/settings_dialog.h"

TEST(Startup, OpensTheFirstDevicesWithTheFactoryMappingAndNoBox)
{
    ASSERT_NE(nullptr, StartApplicationOnce());
    const StartupOutcome& outcome = StartupOutcomeOnce();
    EXPECT_EQ(L"", StartupErrorBoxText());
    EXPECT_EQ(0, outcome.inDeviceIndex);
    EXPECT_EQ(0, outcome.outDeviceIndex);
    EXPECT_EQ(L"Virel v2.2:Fixture IN:OK", outcome.statusText);
    // The input opens and starts before the output, and thru joins them.
    auto position = [&](const char* call) {
        auto found = std::find_if(outcome.portCalls.begin(), outcome.portCalls.end(),
                                  [&](const std::string& text) { return text.rfind(call, 0) == 0; });
        return found - outcome.portCalls.begin();
    };
    std::string calls;
    for (const std::string& text : outcome.portCalls)
        calls += text + "\n";
    ptrdiff_t end = static_cast<ptrdiff_t>(outcome.portCalls.size());
    EXPECT_LT(position("midiInOpen(0)=0"), position("midiInStart(0)=0")) << calls;
    EXPECT_LT(position("midiInStart(0)=0"), position("midiOutOpen(0)=0")) << calls;
    EXPECT_LT(position("midiOutOpen(0)=0"), end) << calls;
    EXPECT_LT(position("midiConnect(0,0)=0"), end) << calls;
    EXPECT_EQ(1, MappingEnabled.load());
    EXPECT_EQ(16, ReadMappingEntry(64).key);
}
