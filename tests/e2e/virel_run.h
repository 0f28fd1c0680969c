// The end-to-end tests' runs of the real Virel.exe (tests/bench/virel_run.h)
// and their frame: a folder of the simulators to run it from.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/bench/input_hook.h"
#include "tests/bench/program_texts.h"
#include "tests/bench/remote_controls.h"
#include "tests/bench/sim_control.h"
#include "tests/bench/virel_process.h"
#include "tests/bench/virel_run.h"
#include "tests/bench/window_watch.h"

// Time bounds of the end-to-end steps.
const DWORD StartTimeoutMs = VirelStartTimeoutMs;
const DWORD StepTimeoutMs = VirelStepTimeoutMs;

// The frame of the tests that run Virel.exe from a folder of the simulators
// (SimPrepareRunFolder): a fresh simulator session and input hook, and the
// run and its folder ended and removed afterwards.
class RunFolderTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The folder, with WinRTMidi.dll when withLibrary (lacking missingExport when given).
    void Prepare(bool withLibrary, const wchar_t* missingExport = nullptr);
    std::wstring folder;
    VirelRun run;
};

// The key and mouse events that `messages` sent from `input` give, once the
// program has taken them all and (when `expected` is not 0) that many events
// have arrived.
std::vector<RecordedInput> InputFromMidi(SimDeviceId input, const std::vector<SimBytes>& messages, size_t expected);
