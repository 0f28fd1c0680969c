// What a process holds, read from outside; see wine_process.h.
#include "tests/bench/wine_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/bench/window_watch.h"

// A small file of /proc, read whole. Its size shows as 0, so it is read to the end.
static bool ReadProcFile(const std::wstring& path, std::string* content)
{
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    content->clear();
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content->append(buffer, got);
    CloseHandle(file);
    return true;
}

static std::wstring ProcPath(int linuxPid, const wchar_t* leaf)
{
    return L"Z:\\proc\\" + std::to_wstring(linuxPid) + L"\\" + leaf;
}

static std::wstring Lowered(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The WINEPREFIX entry of a Linux process's environment ("self" for this one),
// empty when it has none.
static std::string WinePrefixOf(const std::wstring& pid)
{
    std::string environment;
    if (!ReadProcFile(L"Z:\\proc\\" + pid + L"\\environ", &environment))
        return "";
    for (size_t start = 0; start < environment.size();) {
        size_t end = environment.find('\0', start);
        if (end == std::string::npos)
            end = environment.size();
        if (environment.compare(start, 11, "WINEPREFIX=") == 0)
            return environment.substr(start, end - start);
        start = end + 1;
    }
    return "";
}

int LinuxPidOfWineProcess(const std::wstring& marker)
{
    std::wstring wanted = Lowered(marker);
    // The lanes run side by side, each with a prefix and a wineserver of its
    // own that numbers its processes and lays out its temporary folder as
    // the others do: the same command line can run in two lanes at once.
    // Only a process of this lane's prefix counts.
    std::string prefix = WinePrefixOf(L"self");
    int found = 0;
    int matches = 0;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        int pid = _wtoi(entry.cFileName);
        if (pid <= 0)
            continue;
        std::string bytes;
        if (!ReadProcFile(ProcPath(pid, L"cmdline"), &bytes) || bytes.empty())
            continue;
        // The arguments are separated by NULs; Wine puts the Windows path of
        // the exe there, in the Unix code page (UTF-8).
        for (char& c : bytes) {
            if (c == 0)
                c = ' ';
        }
        int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        std::wstring line(length, L'\0');
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &line[0], length);
        if (Lowered(line).find(wanted) != std::wstring::npos && WinePrefixOf(std::to_wstring(pid)) == prefix) {
            found = pid;
            matches++;
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return matches == 1 ? found : 0;
}

static BOOL CALLBACK CountDescendant(HWND, LPARAM parameter)
{
    ++*reinterpret_cast<int*>(parameter);
    return TRUE;
}

WindowCensus TakeWindowCensus(DWORD processId)
{
    WindowCensus census;
    WindowQuery query = ProcessWindowQuery(processId, nullptr, nullptr);
    query.visibleOnly = false;
    for (HWND window : FindTopWindows(query)) {
        census.topLevel[ReadClassName(window)]++;
        // EnumChildWindows walks every descendant, not only the direct children.
        EnumChildWindows(window, CountDescendant, reinterpret_cast<LPARAM>(&census.descendants));
    }
    return census;
}

int LinuxPidOfThisProcess()
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    wchar_t name[96];
    wsprintfW(name, L"virel-pid-probe-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    std::wstring path = std::wstring(folder) + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    WriteFile(file, "x", 1, &written, nullptr);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    std::string wanted(name, name + wcslen(name));
    int found = 0;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            int pid = _wtoi(entry.cFileName);
            std::string maps;
            if (pid > 0 && ReadProcFile(ProcPath(pid, L"maps"), &maps) && maps.find(wanted) != std::string::npos)
                found = pid;
        } while (found == 0 && FindNextFileW(search, &entry));
        FindClose(search);
    }
    if (view != nullptr)
        UnmapViewOfFile(view);
    if (mapping != nullptr)
        CloseHandle(mapping);
    CloseHandle(file);
    return found;
}

static long StatusValueKiB(const std::string& status, const char* name)
{
    const char* line = strstr(status.c_str(), name);
    if (line == nullptr)
        return -1;
    return strtol(line + strlen(name), nullptr, 10);
}

bool ReadProcessUsage(DWORD processId, int linuxPid, ProcessUsage* usage)
{
    *usage = ProcessUsage();
    WindowCensus census = TakeWindowCensus(processId);
    usage->topWindows = 0;
    for (const auto& [className, count] : census.topLevel)
        usage->topWindows += count;
    usage->allWindows = usage->topWindows + census.descendants;

    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (process != nullptr) {
        usage->gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
        usage->userObjects = GetGuiResources(process, GR_USEROBJECTS);
        GetProcessHandleCount(process, &usage->handles);
        CloseHandle(process);
    }

    std::string status;
    if (linuxPid <= 0 || !ReadProcFile(ProcPath(linuxPid, L"status"), &status))
        return false;
    usage->residentKiB = StatusValueKiB(status, "VmRSS:");
    usage->anonymousKiB = StatusValueKiB(status, "RssAnon:");
    usage->sharedKiB = StatusValueKiB(status, "RssShmem:");
    int descriptors = 0;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(ProcPath(linuxPid, L"fd\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    do {
        if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0)
            descriptors++;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    usage->fileDescriptors = descriptors;
    return usage->residentKiB >= 0;
}

bool ReadMemoryParts(int linuxPid, const std::vector<AddressRange>& simulator, MemoryParts* parts)
{
    *parts = MemoryParts();
    std::string smaps;
    if (linuxPid <= 0 || !ReadProcFile(ProcPath(linuxPid, L"smaps"), &smaps) || smaps.empty())
        return false;
    MemoryParts sum;
    sum.simulatorKiB = sum.fileKiB = sum.unixSideKiB = sum.anonymousKiB = 0;
    // Each mapping: a header "start-end perms offset dev inode [path]", then
    // "Key: value kB" lines, Rss and Anonymous among them. A mapping is
    // counted at the next header, once both are read.
    bool mapping = false, inSimulator = false, unixSide = false, file = false;
    long rss = 0, anonymous = 0;
    auto account = [&]() {
        if (!mapping)
            return;
        if (inSimulator)
            sum.simulatorKiB += rss;
        else if (unixSide)
            sum.unixSideKiB += rss;
        else if (file)
            sum.fileKiB += rss - anonymous;
        if (!inSimulator && !unixSide)
            sum.anonymousKiB += file ? anonymous : rss;
    };
    size_t position = 0;
    while (position < smaps.size()) {
        size_t end = smaps.find('\n', position);
        if (end == std::string::npos)
            end = smaps.size();
        std::string line = smaps.substr(position, end - position);
        position = end + 1;
        unsigned long long start = 0, stop = 0, offset = 0, inode = 0;
        char perms[8] = {}, device[32] = {}, path[512] = {};
        int fields = sscanf(line.c_str(), "%llx-%llx %7s %llx %31s %llu %511[^\n]", &start, &stop, perms, &offset,
                            device, &inode, path);
        if (fields >= 6) {
            account();
            mapping = true;
            rss = anonymous = 0;
            inSimulator = false;
            for (const AddressRange& range : simulator) {
                if (start >= range.start && start < range.end)
                    inSimulator = true;
            }
            // The X11 driver draws windows in System V shared memory, or
            // in its heap when that cannot be had.
            unixSide = fields == 7 && (strcmp(path, "[heap]") == 0 || strncmp(path, "/SYSV", 5) == 0);
            file = fields == 7 && path[0] != '[';
        } else if (line.compare(0, 4, "Rss:") == 0) {
            rss = strtol(line.c_str() + 4, nullptr, 10);
        } else if (line.compare(0, 10, "Anonymous:") == 0) {
            anonymous = strtol(line.c_str() + 10, nullptr, 10);
        }
    }
    account();
    *parts = sum;
    return true;
}

std::string DescribeMemoryParts(const MemoryParts& parts)
{
    char text[160];
    snprintf(text, sizeof text, "simulators %ld KiB, files %ld KiB, Unix side %ld KiB, private %ld KiB",
             parts.simulatorKiB, parts.fileKiB, parts.unixSideKiB, parts.anonymousKiB);
    return text;
}

std::string DescribeProcessUsage(const ProcessUsage& usage)
{
    char text[256];
    snprintf(text, sizeof text,
             "windows %d (%d with children), VmRSS %ld KiB (RssAnon %ld KiB, RssShmem %ld KiB), fds %d, "
             "GetGuiResources GDI %lu USER %lu, GetProcessHandleCount %lu",
             usage.topWindows, usage.allWindows, usage.residentKiB, usage.anonymousKiB, usage.sharedKiB,
             usage.fileDescriptors, static_cast<unsigned long>(usage.gdiObjects),
             static_cast<unsigned long>(usage.userObjects), static_cast<unsigned long>(usage.handles));
    return text;
}
