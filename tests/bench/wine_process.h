// What a process holds, read from outside: its windows (EnumWindows and
// EnumChildWindows), and, since Wine reads GetGuiResources and
// GetProcessHandleCount as 0, what Linux tells of the Wine process behind it:
// the resident memory (VmRSS of /proc/<pid>/status) and the open file
// descriptors (/proc/<pid>/fd). Linux's /proc is reached through Wine's Z:
// drive. Leak checks compare two of these records, taken before and after.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// The windows of a process: its top-level ones (hidden ones included) by
// class name, and how many descendants they have in all.
struct WindowCensus {
    std::map<std::wstring, int> topLevel;
    int descendants = 0;
};
WindowCensus TakeWindowCensus(DWORD processId);

// The Linux process id of this Wine process, found through a file of a
// unique name mapped into it (/proc/self would name the wineserver, which
// opens files on the process's behalf); 0 when it cannot be found.
int LinuxPidOfThisProcess();

// The Linux process id of a running Wine process of this process's prefix
// whose command line holds `marker` (case-insensitive), e.g. the unique name
// of its run folder; 0 when there is none or more than one.
int LinuxPidOfWineProcess(const std::wstring& marker);

// Reads the record for the Windows process `processId`, which is `linuxPid`
// on the Linux side. False when /proc could not be read.
bool ReadProcessUsage(DWORD processId, int linuxPid, ProcessUsage* usage);

// The resident memory of a process by the kind of its pages, from
// /proc/<pid>/smaps (exact, where the counters of /proc/<pid>/status may lag
// behind by some pages per thread). Mappings that start within one of the
// given address ranges count as the simulators' (their session views and
// arenas, see SimHoldingsOf) whatever their pages.
struct AddressRange {
    uint64_t start;
    uint64_t end;
};
struct MemoryParts {
    long simulatorKiB = -1;  // within the given ranges
    long fileKiB = -1;       // other pages of files as they are: Wine's libraries and data, the exe's image
    long unixSideKiB = -1;   // [heap] and System V shared memory: Wine's Unix side (X11, GDI, window surfaces)
    long anonymousKiB = -1;  // the other private pages: the Windows heaps, stacks, written data of images
};
bool ReadMemoryParts(int linuxPid, const std::vector<AddressRange>& simulator, MemoryParts* parts);
// "simulators 1234 KiB, files 20480 KiB, Unix side 5120 KiB, private 9000 KiB".
std::string DescribeMemoryParts(const MemoryParts& parts);

// One line for the output, e.g. "windows 3 (17 with children), VmRSS 21432 KiB
// (RssAnon 9120 KiB, RssShmem 2048 KiB), fds 41, ...".
std::string DescribeProcessUsage(const ProcessUsage& usage);
