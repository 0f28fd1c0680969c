// Bounded UTF-16 text building; see bounded_text.h.
#include "app/bounded_text.h"

static bool IsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

static bool IsLowSurrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

size_t BoundedLength(const wchar_t* text, size_t capacity)
{
    size_t length = 0;
    while (length < capacity && text[length] != 0)
        length++;
    return length;
}

// Writes source behind position `start`, stopping where the buffer ends and
// never cutting a pair: a high surrogate followed by a low one goes as a
// whole or not at all; a lone surrogate is copied like any other unit.
static void WriteFrom(wchar_t* buffer, size_t capacity, size_t start, const wchar_t* source)
{
    size_t position = start;
    while (source[0] != 0 && position + 1 < capacity) {
        if (IsHighSurrogate(source[0]) && IsLowSurrogate(source[1])) {
            if (position + 2 >= capacity)
                break;
            buffer[position++] = *source++;
        }
        buffer[position++] = *source++;
    }
    buffer[position] = 0;
}

void CopyBounded(wchar_t* buffer, size_t capacity, const wchar_t* source)
{
    if (capacity == 0)
        return;
    WriteFrom(buffer, capacity, 0, source);
}

// Where appended text starts: behind the text in the buffer or, when the
// buffer is full and unterminated, on its last unit, stepping back over the
// first half of a pair so that the pair goes as a whole.
static size_t AppendPosition(const wchar_t* buffer, size_t capacity)
{
    size_t length = BoundedLength(buffer, capacity);
    if (length == capacity) {
        length = capacity - 1;
        if (length > 0 && IsHighSurrogate(buffer[length - 1]) && IsLowSurrogate(buffer[length]))
            length--;
    }
    return length;
}

void AppendBounded(wchar_t* buffer, size_t capacity, const wchar_t* source)
{
    if (capacity == 0)
        return;
    WriteFrom(buffer, capacity, AppendPosition(buffer, capacity), source);
}

void AppendWidenedBytes(wchar_t* buffer, size_t capacity, const char* source)
{
    if (capacity == 0)
        return;
    size_t length = AppendPosition(buffer, capacity);
    while (*source != 0 && length + 1 < capacity)
        buffer[length++] = static_cast<wchar_t>(static_cast<unsigned char>(*source++));
    buffer[length] = 0;
}

void AppendFitted(wchar_t* buffer, size_t capacity, const wchar_t* source, size_t limit)
{
    if (capacity == 0)
        return;
    size_t length = AppendPosition(buffer, capacity);
    size_t room = capacity - 1 - length;
    if (limit > room)
        limit = room;
    size_t sourceLength = 0;
    while (source[sourceLength] != 0 && sourceLength <= limit)
        sourceLength++;
    size_t take = sourceLength;
    bool cut = sourceLength > limit;
    if (cut)
        take = limit > 0 ? limit - 1 : 0;  // one unit for the ellipsis
    if (take > 0 && IsHighSurrogate(source[take - 1]) && (cut || source[take] != 0))
        take--;
    for (size_t i = 0; i < take; i++)
        buffer[length++] = source[i];
    if (cut && limit > 0)
        buffer[length++] = 0x2026;
    buffer[length] = 0;
}

void FormatDecimal(wchar_t* buffer, size_t capacity, int32_t value)
{
    wchar_t digits[12];
    int count = 0;
    // Work in 64 bits so that the most negative value has a magnitude.
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[count++] = L'-';
    wchar_t text[12];
    for (int i = 0; i < count; i++)
        text[i] = digits[count - 1 - i];
    text[count] = 0;
    CopyBounded(buffer, capacity, text);
}
