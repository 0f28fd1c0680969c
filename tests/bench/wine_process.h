// What a process holds, read from outside: its windows (EnumWindows and
// EnumChildWindows), and, since Wine reads GetGuiResources and
// GetProcessHandleCount as 0, what Linux tells of the Wine process behind it:
// the resident memory (VmRSS of /proc/<pid>/status) and the open file
// descriptors (/proc/<pid>/fd). Linux's /proc is reached through Wine's Z:
// drive. Leak checks compare two of these records, taken before and after.
#pragma once

#include <windows.h>

#include <string>

struct ProcessUsage {
    int topWindows = -1;       // top-level windows of the process, hidden ones included
    int allWindows = -1;       // those and all their descendants
    long residentKiB = -1;     // VmRSS
    long anonymousKiB = -1;    // RssAnon: VmRSS less mapped files and shared memory
    long sharedKiB = -1;       // RssShmem: shared memory (the device simulators' session among it)
    int fileDescriptors = -1;  // entries of /proc/<pid>/fd
    DWORD gdiObjects = 0;      // GetGuiResources (GR_GDIOBJECTS)
    DWORD userObjects = 0;     // GetGuiResources (GR_USEROBJECTS)
    DWORD handles = 0;         // GetProcessHandleCount
};

// The Linux process id of a running Wine process of this process's prefix
// whose command line holds `marker` (case-insensitive), e.g. the unique name
// of its run folder; 0 when there is none or more than one.
int LinuxPidOfWineProcess(const std::wstring& marker);

// Reads the record for the Windows process `processId`, which is `linuxPid`
// on the Linux side. False when /proc could not be read.
bool ReadProcessUsage(DWORD processId, int linuxPid, ProcessUsage* usage);

// One line for the output, e.g. "windows 3 (17 with children), VmRSS 21432 KiB
// (RssAnon 9120 KiB, RssShmem 2048 KiB), fds 41, ...".
std::string DescribeProcessUsage(const ProcessUsage& usage);
