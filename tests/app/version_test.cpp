// The Windows version tests. The test prefix runs as Windows 10, but a program
// without a manifest that declares Windows 10 is told 6.2 (Windows 8), as the
// real system does; Virel.exe declares it, and its end-to-end tests see the
// library back end that depends on it.
#include <gtest/gtest.h>

#include "app/startup.h"

TEST(VersionTests, AnswerAsTheSystemReportsToAProgramWithoutManifest)
{
    EXPECT_TRUE(IsWindows8OrLater());
    EXPECT_FALSE(IsWindows10OrLater());
}

TEST(VersionTests, AgreeWithTheVersionTheSystemReports)
{
    // GetVersionExW is subject to the same manifest rule as VerifyVersionInfoW.
    OSVERSIONINFOEXW reported = {};
    reported.dwOSVersionInfoSize = sizeof reported;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&reported)));
    DWORD version = reported.dwMajorVersion * 100 + reported.dwMinorVersion;
    EXPECT_EQ(version >= 602, IsWindows8OrLater());
    EXPECT_EQ(version >= 1000, IsWindows10OrLater());
}
