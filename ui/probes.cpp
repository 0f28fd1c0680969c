// The message probe and the key probe.
#include "ui/probes.h"

int32_t ProbeMode = 0;
