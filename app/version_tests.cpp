// The Windows version tests, worked as the SDK's IsWindows8OrGreater and
// IsWindows10OrGreater work. VerifyVersionInfoW answers 10.0 only to a program
// whose manifest declares Windows 10; without it Windows 10 reports 6.2.
#include "app/startup.h"

static_assert(sizeof(OSVERSIONINFOEXW) == 284);

static bool IsWindowsVersionOrLater(DWORD major, DWORD minor)
{
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = major;
    version.dwMinorVersion = minor;
    version.wServicePackMajor = 0;
    DWORDLONG conditions = 0;
    conditions = VerSetConditionMask(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, conditions) != 0;
}

bool IsWindows8OrLater()
{
    return IsWindowsVersionOrLater(6, 2);
}

bool IsWindows10OrLater()
{
    return IsWindowsVersionOrLater(10, 0);
}
