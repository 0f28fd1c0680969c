// The large font's height rule; see font_height.h.
#include "app/font_height.h"

#include <cstdint>

int32_t LargeFontHeight(int32_t messageFontHeight)
{
    double scaled = messageFontHeight * 1.3;
    // Limit in double precision, so that no height converts out of range.
    if (scaled <= -15.0)
        return -14;
    if (scaled >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(scaled);
}
