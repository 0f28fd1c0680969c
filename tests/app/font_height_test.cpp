// The large font of the probe popups: 1.3 times the message font, with
// character heights above 14 pixels brought down to 14.
#include <gtest/gtest.h>

#include <climits>

#include "app/font_height.h"

TEST(LargeFontHeight, FollowsTheMessageFontWithTheCharacterHeightLimit)
{
    struct Case {
        int32_t message;
        int32_t large;
    };
    const Case cases[] = {
        {-18, -14},          // -23.4 -> -23, limited
        {-12, -14},          // -15.6 -> -15, limited
        {-11, -14},          // -14.3 -> -14
        {-10, -13},          // -13.0 exactly
        {-9, -11},           // -11.7 truncates toward zero
        {-1, -1},   {0, 0},  // the query failed: the default height
        {16, 20},            // a positive cell height is not limited
        {100, 130}, {INT_MIN, -14}, {INT_MAX, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.large, LargeFontHeight(c.message)) << "message font height " << c.message;
}
