// Fuzz target for the bounded UTF-16 text building of app/bounded_text.cpp
// and the texts built with it: the display names (ui/display_name_text.cpp)
// and the pieces of the tray tooltip's status text (midi/status_text.cpp).
// Every buffer is a heap block of exactly the size the function is told, so
// AddressSanitizer sees a single code unit written or read past its end. After
// each call the text must be terminated inside the buffer, hold the old text
// and as much of the new text as fits, in order, and never end in the first
// half of a surrogate pair whose second half was cut off.
//
// Input: byte 0 picks the function, byte 1 is the capacity in code units,
// byte 2 the length of the text already in the buffer (a value at or above
// the capacity fills the buffer without a terminator), then that many code
// units of old text, then the source: code units (two bytes each,
// little-endian) up to the first 0, or for the 8-bit functions single bytes.
// The display-name functions read their own values after the three bytes.
#include <cstring>
#include <string>

#include "app/bounded_text.h"
#include "midi/status_text.h"
#include "ui/display_names.h"
#include "tests/fuzz/fuzz_input.h"

// An exact-size, terminated copy of the source, so reading past its
// terminator is caught as well.
static wchar_t* TakeWideSource(FuzzInput* input, size_t* length)
{
    size_t count = 0;
    wchar_t* units = new wchar_t[RemainingBytes(input) / 2 + 1];
    while (RemainingBytes(input) >= 2) {
        wchar_t unit = TakeCodeUnit(input);
        if (unit == 0)
            break;
        units[count++] = unit;
    }
    wchar_t* source = new wchar_t[count + 1];
    std::memcpy(source, units, count * sizeof(wchar_t));
    source[count] = 0;
    delete[] units;
    *length = count;
    return source;
}

static char* TakeByteSource(FuzzInput* input, size_t* length)
{
    size_t count = 0;
    char* bytes = new char[RemainingBytes(input) + 1];
    while (RemainingBytes(input) > 0) {
        uint8_t byte = TakeByte(input);
        if (byte == 0)
            break;
        bytes[count++] = static_cast<char>(byte);
    }
    char* source = new char[count + 1];
    std::memcpy(source, bytes, count);
    source[count] = 0;
    delete[] bytes;
    *length = count;
    return source;
}

// The buffer as the caller hands it over: `filled` code units of old text (no
// zeros among them), then the terminator when there is room, then garbage
// that a correct function never mistakes for text.
struct TextBuffer {
    wchar_t* units;  // exactly `capacity` code units
    wchar_t* old;    // copy of the buffer before the call
    size_t capacity;
    size_t filled;  // == capacity when unterminated
};

static TextBuffer TakeBuffer(FuzzInput* input, size_t capacity, size_t filled)
{
    TextBuffer buffer{new wchar_t[capacity], new wchar_t[capacity + 1], capacity,
                      filled < capacity ? filled : capacity};
    for (size_t i = 0; i < capacity; i++)
        buffer.units[i] = 0xFFFE;
    for (size_t i = 0; i < buffer.filled; i++) {
        wchar_t unit = TakeCodeUnit(input);
        buffer.units[i] = unit == 0 ? L'x' : unit;
    }
    if (buffer.filled < capacity)
        buffer.units[buffer.filled] = 0;
    std::memcpy(buffer.old, buffer.units, capacity * sizeof(wchar_t));
    buffer.old[capacity] = 0;
    return buffer;
}

static void FreeBuffer(TextBuffer* buffer)
{
    delete[] buffer->units;
    delete[] buffer->old;
}

static size_t TerminatedLength(const TextBuffer* buffer)
{
    size_t length = 0;
    while (length < buffer->capacity && buffer->units[length] != 0)
        length++;
    FUZZ_CHECK(length < buffer->capacity);  // terminated inside the buffer
    return length;
}

// Does the buffer hold the first `kept` units of the old text followed by as
// much of `source` as fits, with no surrogate pair of the source cut in two?
static bool HoldsOldThenSource(const TextBuffer* buffer, size_t length, size_t kept, const wchar_t* source,
                               size_t sourceLength)
{
    if (kept > length)
        return false;
    size_t added = length - kept;
    if (added > sourceLength)
        return false;
    if (std::memcmp(buffer->units, buffer->old, kept * sizeof(wchar_t)) != 0)
        return false;
    if (std::memcmp(buffer->units + kept, source, added * sizeof(wchar_t)) != 0)
        return false;
    if (added == sourceLength)
        return true;
    // Cut short: only because the next unit did not fit, or because it opens
    // a pair that needs two units where only one was left.
    size_t room = buffer->capacity - 1;
    bool full = length == room;
    bool pairLeftOut = length + 1 == room && IsHighSurrogate(source[added]) && IsLowSurrogate(source[added + 1]);
    if (!full && !pairLeftOut)
        return false;
    return added == 0 || !(IsHighSurrogate(source[added - 1]) && IsLowSurrogate(source[added]));
}

// How much of the old text an append may keep: all of it when it was
// terminated; of a full, unterminated buffer everything but the last unit,
// or one unit less when that would split a pair.
static bool AppendResultIsSound(const TextBuffer* buffer, const wchar_t* source, size_t sourceLength)
{
    size_t length = TerminatedLength(buffer);
    size_t capacity = buffer->capacity;
    if (buffer->filled < capacity)
        return HoldsOldThenSource(buffer, length, buffer->filled, source, sourceLength);
    const wchar_t* old = buffer->old;
    bool pairAtEnd = capacity >= 2 && IsHighSurrogate(old[capacity - 2]) && IsLowSurrogate(old[capacity - 1]);
    if (!pairAtEnd)
        return HoldsOldThenSource(buffer, length, capacity - 1, source, sourceLength);
    return HoldsOldThenSource(buffer, length, capacity - 2, source, sourceLength);
}

static void FuzzBoundedLength(FuzzInput* input, size_t capacity)
{
    // The text block ends right after its first terminator, or after
    // `capacity` units when there is none within them.
    wchar_t* units = new wchar_t[capacity];
    size_t length = capacity;
    size_t size = capacity;
    for (size_t i = 0; i < capacity; i++) {
        units[i] = TakeCodeUnit(input);
        if (units[i] == 0) {
            length = i;
            size = i + 1;
            break;
        }
    }
    wchar_t* text = new wchar_t[size];
    std::memcpy(text, units, size * sizeof(wchar_t));
    delete[] units;
    FUZZ_CHECK(BoundedLength(text, capacity) == length);
    delete[] text;
}

static void FuzzCopyBounded(FuzzInput* input, size_t capacity)
{
    TextBuffer buffer = TakeBuffer(input, capacity, capacity);
    size_t sourceLength = 0;
    wchar_t* source = TakeWideSource(input, &sourceLength);
    CopyBounded(buffer.units, capacity, source);
    if (capacity > 0)
        FUZZ_CHECK(HoldsOldThenSource(&buffer, TerminatedLength(&buffer), 0, source, sourceLength));
    delete[] source;
    FreeBuffer(&buffer);
}

static void FuzzAppendBounded(FuzzInput* input, size_t capacity, size_t filled)
{
    TextBuffer buffer = TakeBuffer(input, capacity, filled);
    size_t sourceLength = 0;
    wchar_t* source = TakeWideSource(input, &sourceLength);
    AppendBounded(buffer.units, capacity, source);
    if (capacity > 0)
        FUZZ_CHECK(AppendResultIsSound(&buffer, source, sourceLength));
    delete[] source;
    FreeBuffer(&buffer);
}

static void FuzzAppendWidenedBytes(FuzzInput* input, size_t capacity, size_t filled)
{
    TextBuffer buffer = TakeBuffer(input, capacity, filled);
    size_t sourceLength = 0;
    char* bytes = TakeByteSource(input, &sourceLength);
    wchar_t* widened = new wchar_t[sourceLength + 1];
    for (size_t i = 0; i <= sourceLength; i++)
        widened[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    AppendWidenedBytes(buffer.units, capacity, bytes);
    if (capacity > 0)
        FUZZ_CHECK(AppendResultIsSound(&buffer, widened, sourceLength));
    delete[] widened;
    delete[] bytes;
    FreeBuffer(&buffer);
}

static void FuzzFormatDecimal(FuzzInput* input, size_t capacity)
{
    int32_t value = static_cast<int32_t>(TakeUint32(input));
    wchar_t* buffer = new wchar_t[capacity];
    FormatDecimal(buffer, capacity, value);
    if (capacity > 0) {
        std::string digits = std::to_string(value).substr(0, capacity - 1);
        for (size_t i = 0; i < digits.size(); i++)
            FUZZ_CHECK(buffer[i] == static_cast<wchar_t>(digits[i]));
        FUZZ_CHECK(buffer[digits.size()] == 0);
    }
    delete[] buffer;
}

const wchar_t Ellipsis = 0x2026;

// Is `part` what appending `source` cut to a limit gives: the whole source,
// nothing, or a prefix that splits no pair followed by an ellipsis?
static bool IsFittedFrom(const wchar_t* part, size_t partLength, const wchar_t* source, size_t sourceLength)
{
    if (partLength == sourceLength && std::wmemcmp(part, source, partLength) == 0)
        return true;
    if (partLength == 0)
        return true;
    size_t kept = partLength - 1;
    if (part[kept] != Ellipsis || kept >= sourceLength || std::wmemcmp(part, source, kept) != 0)
        return false;
    return kept == 0 || !(IsHighSurrogate(source[kept - 1]) && IsLowSurrogate(source[kept]));
}

static void FuzzAppendFitted(FuzzInput* input, size_t capacity, size_t filled)
{
    size_t limit = TakeByte(input);
    if (limit == 255)
        limit = SIZE_MAX;
    TextBuffer buffer = TakeBuffer(input, capacity, filled);
    size_t sourceLength = 0;
    wchar_t* source = TakeWideSource(input, &sourceLength);
    AppendFitted(buffer.units, capacity, source, limit);
    if (capacity > 0) {
        size_t length = TerminatedLength(&buffer);
        const wchar_t* old = buffer.old;
        // Where the appended text starts, as for AppendBounded.
        size_t kept = buffer.filled;
        if (kept == capacity) {
            bool pairAtEnd = capacity >= 2 && IsHighSurrogate(old[capacity - 2]) && IsLowSurrogate(old[capacity - 1]);
            kept = pairAtEnd ? capacity - 2 : capacity - 1;
        }
        FUZZ_CHECK(length >= kept && std::wmemcmp(buffer.units, old, kept) == 0);
        size_t room = capacity - 1 - kept;
        size_t allowed = limit < room ? limit : room;
        size_t added = length - kept;
        FUZZ_CHECK(added <= allowed);
        FUZZ_CHECK(IsFittedFrom(buffer.units + kept, added, source, sourceLength));
        // Cut only for want of room, and then as little as a whole pair allows.
        if (sourceLength <= allowed)
            FUZZ_CHECK(added == sourceLength);
        else if (allowed > 0)
            FUZZ_CHECK(buffer.units[length - 1] == Ellipsis && added + 1 >= allowed);
    }
    delete[] source;
    FreeBuffer(&buffer);
}

// A wide source without ':', so that the status text splits unambiguously.
static wchar_t* TakeNameSource(FuzzInput* input, size_t* length)
{
    wchar_t* name = TakeWideSource(input, length);
    for (size_t i = 0; i < *length; i++) {
        if (name[i] == L':')
            name[i] = L';';
    }
    return name;
}

static void FuzzBuildStatusText(FuzzInput* input, size_t capacity)
{
    static const wchar_t Prefix[] = L"Virel v2.2:";
    const size_t prefixLength = 11;
    bool withName = TakeByte(input) & 1;
    size_t nameUnits = TakeByte(input);
    // The name ends after nameUnits units; the rest is the outcome.
    FuzzInput nameInput = MakeFuzzInput(input->data + input->position,
                                        nameUnits * 2 < RemainingBytes(input) ? nameUnits * 2 : RemainingBytes(input));
    input->position += nameInput.size;
    size_t nameLength = 0, outcomeLength = 0;
    wchar_t* name = TakeNameSource(&nameInput, &nameLength);
    wchar_t* outcome = TakeWideSource(input, &outcomeLength);
    wchar_t* status = new wchar_t[capacity];
    BuildStatusText(status, capacity, withName ? name : nullptr, outcome);
    if (capacity > 0) {
        TextBuffer view{status, status, capacity, 0};
        size_t length = TerminatedLength(&view);
        if (capacity - 1 <= prefixLength) {
            FUZZ_CHECK(length == capacity - 1 && std::wmemcmp(status, Prefix, length) == 0);
        } else {
            FUZZ_CHECK(std::wmemcmp(status, Prefix, prefixLength) == 0);
            const wchar_t* rest = status + prefixLength;
            size_t restLength = length - prefixLength;
            const wchar_t* outcomePart = rest;
            size_t outcomePartLength = restLength;
            if (withName) {
                const wchar_t* colon = std::wmemchr(rest, L':', restLength);
                FUZZ_CHECK(colon != nullptr);  // the ':' behind the name always has room
                size_t namePartLength = static_cast<size_t>(colon - rest);
                FUZZ_CHECK(IsFittedFrom(rest, namePartLength, name, nameLength));
                outcomePart = colon + 1;
                outcomePartLength = restLength - namePartLength - 1;
                // The name gives way first, down to the 31 units of a winmm name.
                size_t shortName = nameLength < 31 ? nameLength : 31;
                if (prefixLength + shortName + 1 + outcomeLength <= capacity - 1)
                    FUZZ_CHECK(outcomePartLength == outcomeLength);
                if (prefixLength + nameLength + 1 + outcomeLength <= capacity - 1)
                    FUZZ_CHECK(namePartLength == nameLength);
            } else if (prefixLength + outcomeLength <= capacity - 1) {
                FUZZ_CHECK(outcomePartLength == outcomeLength);
            }
            FUZZ_CHECK(IsFittedFrom(outcomePart, outcomePartLength, outcome, outcomeLength));
        }
    }
    delete[] status;
    delete[] name;
    delete[] outcome;
}

static void FuzzWidenPortName(FuzzInput* input, size_t capacity)
{
    bool null = TakeByte(input) == 0xFF;
    size_t nameLength = 0;
    char* name = TakeByteSource(input, &nameLength);
    wchar_t* buffer = new wchar_t[capacity];
    WidenPortName(buffer, capacity, null ? nullptr : name);
    if (capacity > 0) {
        TextBuffer view{buffer, buffer, capacity, 0};
        size_t length = TerminatedLength(&view);
        if (null) {
            FUZZ_CHECK(length == 0);
        } else if (nameLength < capacity) {
            FUZZ_CHECK(length == nameLength);
        } else {
            FUZZ_CHECK(length == (capacity >= 2 ? capacity - 1 : 0));
            if (length > 0)
                FUZZ_CHECK(buffer[length - 1] == Ellipsis);
            length = length > 0 ? length - 1 : 0;
        }
        for (size_t i = 0; i < length; i++)
            FUZZ_CHECK(buffer[i] == static_cast<wchar_t>(static_cast<unsigned char>(name[i])));
    }
    // The library's results as winmm codes: three told apart, the rest an error.
    int32_t result = static_cast<int32_t>(TakeUint32(input));
    int32_t code = WinRtOpenErrorCode(result);
    FUZZ_CHECK(code == (result == 4 ? 2 : result == 6 ? 11 : result == 7 ? 7 : 1));
    delete[] buffer;
    delete[] name;
}

// The wide text of a decimal number, as the program's texts begin.
static std::wstring DecimalText(int64_t value)
{
    std::string digits = std::to_string(value);
    return std::wstring(digits.begin(), digits.end());
}

static bool StartsWith(const wchar_t* text, const std::wstring& prefix)
{
    return std::wcsncmp(text, prefix.c_str(), prefix.size()) == 0;
}

static void FuzzFormatNoteName(FuzzInput* input)
{
    static const wchar_t* const pitches[12] = {L"C",  L"C#", L"D",  L"D#", L"E",  L"F",
                                               L"F#", L"G",  L"G#", L"A",  L"A#", L"B"};
    int32_t note = static_cast<int32_t>(TakeUint32(input));
    if (TakeByte(input) & 1)
        note &= 0x7F;  // mostly the notes the program names
    wchar_t* buffer = new wchar_t[NoteNameSize];
    FormatNoteName(note, buffer);
    TextBuffer view{buffer, buffer, NoteNameSize, 0};
    size_t length = TerminatedLength(&view);
    if (note >= 0 && note <= 127) {
        std::wstring expected = DecimalText(note) + L". " + pitches[note % 12] + DecimalText(note / 12 - 2);
        FUZZ_CHECK(expected.size() <= 8 && std::wstring(buffer, length) == expected);
    } else {
        FUZZ_CHECK(StartsWith(buffer, DecimalText(note).substr(0, NoteNameSize - 1)));
    }
    delete[] buffer;
}

static void FuzzFormatKeyEntry(FuzzInput* input)
{
    int32_t code = static_cast<int32_t>(TakeUint32(input));
    if (TakeByte(input) & 1)
        code = 146 + static_cast<int32_t>(static_cast<uint32_t>(code) % 110);
    size_t nameLength = 0;
    wchar_t* name = TakeWideSource(input, &nameLength);
    TextBuffer entry = TakeBuffer(input, DisplayNameSize, DisplayNameSize);
    FormatKeyEntry(code, name, entry.units);
    std::wstring number = DecimalText(code).substr(0, 3);
    if (code < -99 || code > 999) {
        // Only the three units the number has room for, then ". " and the name.
        FUZZ_CHECK(StartsWith(entry.units, number));
    } else {
        std::wstring prefix = number + L". ";
        std::memcpy(entry.old, prefix.c_str(), prefix.size() * sizeof(wchar_t));
        FUZZ_CHECK(HoldsOldThenSource(&entry, TerminatedLength(&entry), prefix.size(), name, nameLength));
    }
    delete[] name;
    FreeBuffer(&entry);
}

// The layout's names of the eleven punctuation keys, as the fuzzer gives them:
// each a length byte and that many code units, which may fill the whole buffer.
static std::wstring LayoutNames[256];

static void FuzzedLayoutName(int32_t code, wchar_t* name, size_t capacity)
{
    FUZZ_CHECK(IsLayoutDependentKey(code));
    for (size_t i = 0; i < capacity; i++)
        FUZZ_CHECK(name[i] == 0);
    size_t count = LayoutNames[code].size() < capacity ? LayoutNames[code].size() : capacity;
    std::memcpy(name, LayoutNames[code].data(), count * sizeof(wchar_t));
}

static void FuzzFillKeyNames(FuzzInput* input)
{
    for (int32_t code = 0; code < 256; code++) {
        LayoutNames[code].clear();
        if (!IsLayoutDependentKey(code))
            continue;
        size_t length = TakeByte(input) % 40;
        for (size_t i = 0; i < length; i++)
            LayoutNames[code].push_back(TakeCodeUnit(input));
    }
    auto* keyNames = new wchar_t[256][DisplayNameSize];
    auto* polarityNames = new wchar_t[2][DisplayNameSize];
    FillKeyNames(keyNames, polarityNames, FuzzedLayoutName);

    // Every text begins with its own number and ". ", which also makes the
    // 256 texts pairwise distinct. (Checked without allocating: this runs
    // 256 times per input.)
    wchar_t old[DisplayNameSize + 1] = {};
    for (int32_t code = 0; code < 256; code++) {
        wchar_t* text = keyNames[code];
        TextBuffer view{text, old, DisplayNameSize, 0};
        size_t length = TerminatedLength(&view);
        wchar_t prefix[8] = {};
        size_t prefixLength = 0;
        if (code >= 100)
            prefix[prefixLength++] = static_cast<wchar_t>(L'0' + code / 100);
        if (code >= 10)
            prefix[prefixLength++] = static_cast<wchar_t>(L'0' + code / 10 % 10);
        prefix[prefixLength++] = static_cast<wchar_t>(L'0' + code % 10);
        prefix[prefixLength++] = L'.';
        prefix[prefixLength++] = L' ';
        FUZZ_CHECK(std::wcsncmp(text, prefix, prefixLength) == 0);
        if (code >= FixedKeyNameCount && !IsLayoutDependentKey(code)) {
            // "146. ( Key 146 )": the number again between "( Key " and " )".
            FUZZ_CHECK(length == 2 * prefixLength + 6);
            FUZZ_CHECK(std::wcsncmp(text + prefixLength, L"( Key ", 6) == 0);
            FUZZ_CHECK(std::wcsncmp(text + prefixLength + 6, prefix, prefixLength - 2) == 0);
            FUZZ_CHECK(std::wcscmp(text + 2 * prefixLength + 4, L" )") == 0);
        } else if (IsLayoutDependentKey(code)) {
            // The name as the source left it: up to its first 0, at most 20 units.
            const std::wstring& given = LayoutNames[code];
            wchar_t name[DisplayNameSize] = {};
            size_t nameLength = 0;
            while (nameLength < given.size() && nameLength < DisplayNameSize - 1 && given[nameLength] != 0) {
                name[nameLength] = given[nameLength];
                nameLength++;
            }
            std::memcpy(old, prefix, prefixLength * sizeof(wchar_t));
            FUZZ_CHECK(HoldsOldThenSource(&view, length, prefixLength, name, nameLength));
        }
    }
    FUZZ_CHECK(std::wcscmp(polarityNames[0], L"＋") == 0);
    FUZZ_CHECK(std::wcscmp(polarityNames[1], L"－") == 0);
    delete[] keyNames;
    delete[] polarityNames;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input = MakeFuzzInput(data, size);
    uint8_t function = TakeByte(&input);
    size_t capacity = TakeByte(&input);
    size_t filled = TakeByte(&input);
    switch (function % 11) {
    case 0:
        FuzzBoundedLength(&input, capacity);
        break;
    case 1:
        FuzzCopyBounded(&input, capacity);
        break;
    case 2:
        FuzzAppendBounded(&input, capacity, filled);
        break;
    case 3:
        FuzzAppendWidenedBytes(&input, capacity, filled);
        break;
    case 4:
        FuzzFormatDecimal(&input, capacity);
        break;
    case 5:
        FuzzFormatNoteName(&input);
        break;
    case 6:
        FuzzFormatKeyEntry(&input);
        break;
    case 7:
        FuzzFillKeyNames(&input);
        break;
    case 8:
        FuzzAppendFitted(&input, capacity, filled);
        break;
    case 9:
        FuzzBuildStatusText(&input, capacity);
        break;
    case 10:
        FuzzWidenPortName(&input, capacity);
        break;
    }
    return 0;
}
