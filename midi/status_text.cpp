// Status text pieces and library names for display; see status_text.h.
#include "midi/status_text.h"

#include <cstring>

#include "app/bounded_text.h"
#include "app/program_title.h"

const size_t LongestWinmmName = 31;

int32_t WinRtOpenErrorCode(int32_t result)
{
    switch (result) {
    case 4:
        return 2;
    case 6:
        return 11;
    case 7:
        return 7;
    default:
        return 1;
    }
}

void BuildStatusText(wchar_t* status, size_t capacity, const wchar_t* name, const wchar_t* outcome)
{
    if (capacity == 0)
        return;
    CopyBounded(status, capacity, ProgramTitle);
    AppendBounded(status, capacity, L":");
    size_t room = capacity - 1 - BoundedLength(status, capacity);
    if (name != nullptr) {
        size_t outcomeLength = BoundedLength(outcome, capacity);
        size_t nameLimit = room > outcomeLength + 1 ? room - outcomeLength - 1 : 0;
        if (nameLimit < LongestWinmmName)
            nameLimit = LongestWinmmName;
        if (nameLimit + 1 > room)
            nameLimit = room > 0 ? room - 1 : 0;  // the ':' after the name still fits
        AppendFitted(status, capacity, name, nameLimit);
        AppendBounded(status, capacity, L":");
        room = capacity - 1 - BoundedLength(status, capacity);
    }
    AppendFitted(status, capacity, outcome, room);
}

void WidenPortName(wchar_t* buffer, size_t capacity, const char* name)
{
    if (capacity == 0)
        return;
    buffer[0] = 0;
    if (name == nullptr)
        return;
    size_t length = strnlen(name, capacity);
    if (length < capacity) {
        AppendWidenedBytes(buffer, capacity, name);
        return;
    }
    size_t kept = capacity >= 2 ? capacity - 2 : 0;
    for (size_t i = 0; i < kept; i++)
        buffer[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    if (capacity >= 2)
        buffer[kept++] = 0x2026;
    buffer[kept] = 0;
}
