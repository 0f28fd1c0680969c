// AppendFitted: appending at most a given number of units, with an ellipsis
// where the source is cut, never past the buffer nor inside a surrogate pair.
#include <gtest/gtest.h>

#include <string>

#include "app/bounded_text.h"

namespace {

std::wstring Fit(const std::wstring& start, const wchar_t* source, size_t limit, size_t capacity)
{
    std::wstring buffer(capacity + 2, L'#');
    buffer.replace(0, start.size() + 1, start.c_str(), start.size() + 1);
    AppendFitted(&buffer[0], capacity, source, limit);
    EXPECT_EQ(L'#', buffer[capacity]);
    return buffer.substr(0, buffer.find(L'\0'));
}

TEST(AppendFitted, AppendsWholeSourcesThatFitTheLimit)
{
    EXPECT_EQ(L"ab:cdef", Fit(L"ab:", L"cdef", 4, 32));
    EXPECT_EQ(L"ab:cdef", Fit(L"ab:", L"cdef", 100, 32));
    EXPECT_EQ(L"ab:", Fit(L"ab:", L"", 0, 32));
}

TEST(AppendFitted, CutsToTheLimitWithAnEllipsis)
{
    EXPECT_EQ(L"ab:cd\u2026", Fit(L"ab:", L"cdefgh", 3, 32));
    EXPECT_EQ(L"ab:\u2026", Fit(L"ab:", L"cdefgh", 1, 32));
    EXPECT_EQ(L"ab:", Fit(L"ab:", L"cdefgh", 0, 32));
    EXPECT_EQ(L"ab:cd\u2026", Fit(L"ab:", L"cdefgh", 50, 7)) << "the buffer bounds the limit";
}

TEST(AppendFitted, KeepsSurrogatePairsWhole)
{
    const wchar_t* pairs = L"\U0001F3B9\U0001F3B9\U0001F3B9";  // six units
    EXPECT_EQ(L"\U0001F3B9\u2026", Fit(L"", pairs, 4, 32)) << "the second pair would be split";
    EXPECT_EQ(L"\U0001F3B9\u2026", Fit(L"", pairs, 3, 32));
    EXPECT_EQ(L"\u2026", Fit(L"", pairs, 2, 32));
    EXPECT_EQ(std::wstring(pairs), Fit(L"", pairs, 6, 32));
}

}  // namespace
