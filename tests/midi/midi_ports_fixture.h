// The frame of the tests of OpenMidiInput and OpenMidiOutput, driven in
// process through the device simulators on either back end: a fresh session,
// closed ports, input captured instead of mapped, the port calls made since
// the last look, and the status text with the system's own texts to hold it to.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/bench/sim_control.h"

inline const std::wstring Prefix = L"Virel v2.2:";

// Closes whatever a test left open, in the program's shutdown order; a test
// that took a library export away leaves its port to be forgotten.
void ClosePorts();

// The common frame: a fresh session, closed ports, input captured instead of
// mapped, and the library bound or not.
class PortsFixture : public ::testing::Test {
protected:
    explicit PortsFixture(SimBackend backend) : backend(backend) {}
    void SetUp() override;
    void TearDown() override;
    bool Library() const { return backend == SimLibrary; }
    // Sets the input lists: the winmm count bounds the index on both back ends.
    std::vector<SimDeviceId> Inputs(const std::vector<std::string>& names);
    std::vector<SimDeviceId> Outputs(const std::vector<std::string>& names);
    // Port calls since SetUp or the last call of this.
    std::vector<std::string> Calls();
    // The calls that replace the open input, at position `from` now (-1 when
    // it is gone), by input `to`: each back end's, from a table whose "@" is
    // the old position and "#" the new one.
    std::vector<std::string> InputReplacedCalls(int from, int to) const;
    SimBackend backend;
    size_t mark = 0;
};

// Each test on both back ends (instantiated as BackEnds/…/Winmm and …/Library).
class PortsTest : public PortsFixture, public ::testing::WithParamInterface<SimBackend> {
protected:
    PortsTest() : PortsFixture(GetParam()) {}
};

// Each test on one back end.
template <SimBackend OnlyBackend> class PortsOnOneBackEnd : public PortsFixture {
protected:
    PortsOnOneBackEnd() : PortsFixture(OnlyBackend) {}
};
using WinmmPortsTest = PortsOnOneBackEnd<SimWinmm>;
using LibraryPortsTest = PortsOnOneBackEnd<SimLibrary>;

// winmm's own text for an error code.
std::wstring ErrorText(MMRESULT code);
// The system's text for "the device is not connected" (1167), in the UI
// language or else in English.
std::wstring NoDeviceText();
// The status text, after checking that it and the tooltip are one valid,
// terminated string within their 128 units.
std::wstring Status();
