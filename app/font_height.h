// The height rule of the probe popups' large font, kept apart from Win32 so
// that its cases can be checked directly.
#pragma once

#include <cstdint>

// 1.3 times the message font height, truncated toward zero, with character
// heights (negative values) of more than 14 pixels brought down to 14. A
// positive value is a cell height and is not limited; 0 stays 0 (the default).
int32_t LargeFontHeight(int32_t messageFontHeight);
