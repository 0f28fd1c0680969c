/*
 * Formats 255 into four characters: three digits and the terminator.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include "app/bounded_text.h"
TEST(Skeleton, Runs) { wchar_t b[4] = {}; FormatDecimal(b, 4, 255); EXPECT_STREQ(L"255", b); }
