// The message probe and the key probe, with their timed popups.
#pragma once

#include <windows.h>

#include <cstdint>

// 0 none, 1 key probe running, 2 key not found, 3 message probe running, 4 message not found.
extern int32_t ProbeMode;
