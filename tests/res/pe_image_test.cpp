// The PE image of Virel.exe: a GUI program that imports Windows system DLLs
// only (the C++ runtime, libgcc and winpthread are linked in) and carries no
// time stamps, neither in its header nor in its resource directory, so that
// the same sources build the same bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "tests/res/virel_exe.h"

namespace {

// The pointers refer into bytes, so bytes must not be resized or replaced after ParsePe, and a
// copy of the struct would still point into the original's buffer.
struct PeImage {
    std::vector<unsigned char> bytes;
    const IMAGE_FILE_HEADER* file = nullptr;
    WORD magic = 0;
    WORD subsystem = 0;
    const IMAGE_DATA_DIRECTORY* directories = nullptr;
    DWORD directoryCount = 0;
    const IMAGE_SECTION_HEADER* sections = nullptr;
};

// Subtracts instead of adding offset and size, which could wrap round for huge values. With 100
// bytes, offset 96 and size 8 fail because 8 > 4; the first comparison keeps the subtraction from
// going below zero.
bool Inside(const PeImage& image, size_t offset, size_t size)
{
    return offset <= image.bytes.size() && size <= image.bytes.size() - offset;
}

// Reads the headers; false when the file is no PE image.
bool ParsePe(PeImage& image)
{
    if (!Inside(image, 0, sizeof(IMAGE_DOS_HEADER)))
        return false;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.bytes.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return false;
    // e_lfanew is signed; a negative value becomes a huge size_t, which Inside refuses.
    size_t nt = static_cast<size_t>(dos->e_lfanew);
    // Covers the 4 signature bytes, the file header and the 2 bytes of the optional header's
    // magic, which is copied out below.
    if (!Inside(image, nt, 4 + sizeof(IMAGE_FILE_HEADER) + 2))
        return false;
    if (std::memcmp(image.bytes.data() + nt, "PE\0\0", 4) != 0)
        return false;
    image.file = reinterpret_cast<const IMAGE_FILE_HEADER*>(image.bytes.data() + nt + 4);
    size_t optional = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    if (!Inside(image, optional, image.file->SizeOfOptionalHeader))
        return false;
    std::memcpy(&image.magic, image.bytes.data() + optional, 2);
    // The 32-bit and 64-bit optional headers place their fields differently, so the magic has to
    // choose the struct before the subsystem or the directories are read. The image's own magic
    // decides, not the bitness of this test.
    if (image.magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        auto header = reinterpret_cast<const IMAGE_OPTIONAL_HEADER32*>(image.bytes.data() + optional);
        image.subsystem = header->Subsystem;
        image.directories = header->DataDirectory;
        image.directoryCount = header->NumberOfRvaAndSizes;
    } else if (image.magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        auto header = reinterpret_cast<const IMAGE_OPTIONAL_HEADER64*>(image.bytes.data() + optional);
        image.subsystem = header->Subsystem;
        image.directories = header->DataDirectory;
        image.directoryCount = header->NumberOfRvaAndSizes;
    } else {
        return false;
    }
    // The section table starts where the file header says that the optional header ends, so its
    // stated size is used and not sizeof.
    size_t sections = optional + image.file->SizeOfOptionalHeader;
    if (!Inside(image, sections, image.file->NumberOfSections * sizeof(IMAGE_SECTION_HEADER)))
        return false;
    image.sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(image.bytes.data() + sections);
    return true;
}

// File offset of a relative virtual address, or 0 when no section holds it.
size_t OffsetOf(const PeImage& image, DWORD rva)
{
    // Example: a section with VirtualAddress 0x2000 and PointerToRawData 0x600 maps 0x2010 to
    // 0x600 + 0x10 = 0x610. The result 0 can mean "none" because the DOS header occupies the start
    // of the file.
    for (WORD i = 0; i < image.file->NumberOfSections; i++) {
        const IMAGE_SECTION_HEADER& s = image.sections[i];
        DWORD size = s.Misc.VirtualSize > s.SizeOfRawData ? s.Misc.VirtualSize : s.SizeOfRawData;
        if (rva >= s.VirtualAddress && rva - s.VirtualAddress < size)
            return s.PointerToRawData + (rva - s.VirtualAddress);
    }
    return 0;
}

// Empty when no section holds the address; a string without a terminator ends at the end of the
// file.
std::string StringAt(const PeImage& image, DWORD rva)
{
    size_t offset = OffsetOf(image, rva);
    std::string text;
    while (offset != 0 && offset < image.bytes.size() && image.bytes[offset] != 0)
        text.push_back(static_cast<char>(image.bytes[offset++]));
    return text;
}

// Import tables spell DLL names in varying case: KERNEL32.dll becomes kernel32.dll and matches the
// list. The cast to unsigned char keeps bytes above 127 from turning negative.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::towlower(static_cast<unsigned char>(c)));
    return text;
}

// The file is read and parsed once for the suite. Image stays in its static place because its
// pointers refer to its own buffer.
class PeImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Image.bytes = ReadWholeFile(VirelExePath());
        Parsed = ParsePe(Image);
    }
    // A failed assertion here keeps the test body from running, where the header pointers could
    // still be null.
    void SetUp() override { ASSERT_TRUE(Parsed) << "no PE image at " << testing::PrintToString(VirelExePath()); }
    static PeImage Image;
    static bool Parsed;
};

PeImage PeImageTest::Image;
bool PeImageTest::Parsed = false;

TEST_F(PeImageTest, IsAGuiProgramWithoutTimeStamp)
{
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, Image.subsystem);
    EXPECT_EQ(0u, Image.file->TimeDateStamp);
#ifdef _WIN64
    EXPECT_EQ(IMAGE_NT_OPTIONAL_HDR64_MAGIC, Image.magic);
#else
    EXPECT_EQ(IMAGE_NT_OPTIONAL_HDR32_MAGIC, Image.magic);
#endif
}

TEST_F(PeImageTest, ImportsWindowsSystemDllsOnly)
{
    // The DLLs a Windows installation brings; MinGW's own runtime DLLs
    // (libstdc++-6, libgcc_s_*, libwinpthread-1) must not appear.
    static const std::set<std::string> systemDlls = {
        "kernel32.dll", "user32.dll", "gdi32.dll",    "comctl32.dll", "shell32.dll", "winmm.dll",
        "uxtheme.dll",  "msvcrt.dll", "advapi32.dll", "ole32.dll",    "ntdll.dll",
    };
    ASSERT_GT(Image.directoryCount, static_cast<DWORD>(IMAGE_DIRECTORY_ENTRY_IMPORT));
    const IMAGE_DATA_DIRECTORY& imports = Image.directories[IMAGE_DIRECTORY_ENTRY_IMPORT];
    size_t offset = OffsetOf(Image, imports.VirtualAddress);
    ASSERT_NE(0u, offset);
    std::set<std::string> seen;
    // The import table carries no count; a descriptor whose Name is 0 ends it. Checking each
    // descriptor against the file size stops the walk if that terminator is missing.
    for (;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        ASSERT_TRUE(Inside(Image, offset, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
        auto descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Image.bytes.data() + offset);
        if (descriptor->Name == 0)
            break;
        std::string name = Lower(StringAt(Image, descriptor->Name));
        EXPECT_EQ(1u, systemDlls.count(name)) << "imports " << name;
        EXPECT_EQ(0u, descriptor->TimeDateStamp) << name << " is bound with a time stamp";
        seen.insert(name);
    }
    // Proves that the walk saw real entries; an empty table would pass the checks in the loop
    // unnoticed.
    EXPECT_EQ(1u, seen.count("kernel32.dll"));
    // Delay-loaded DLLs are listed in a directory of their own, which the loop above does not
    // visit, so that directory has to be empty.
    if (Image.directoryCount > IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT) {
        EXPECT_EQ(0u, Image.directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size);
    }
}

// Walks one level of the resource tree and everything below it.
void ExpectNoResourceTimeStamps(const PeImage& image, size_t base, size_t directory, int depth)
{
    // A resource tree has three directory levels, type, name and language, here depths 0 to 2. The
    // limit also ends the recursion if an offset leads back to an earlier directory.
    ASSERT_LT(depth, 4);
    ASSERT_TRUE(Inside(image, directory, sizeof(IMAGE_RESOURCE_DIRECTORY)));
    auto header = reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY*>(image.bytes.data() + directory);
    EXPECT_EQ(0u, header->TimeDateStamp) << "resource directory at level " << depth;
    // Named and numbered entries lie in one array directly behind the header, so a single loop
    // covers both.
    int entries = header->NumberOfNamedEntries + header->NumberOfIdEntries;
    auto entry = reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY_ENTRY*>(header + 1);
    ASSERT_TRUE(Inside(image, directory + sizeof *header, entries * sizeof *entry));
    for (int i = 0; i < entries; i++) {
        // Offsets count from the start of the resource data and not from the current directory,
        // which is why base is handed down unchanged. Entries without the flag lead to data, not
        // to a further directory.
        if (entry[i].DataIsDirectory)
            ExpectNoResourceTimeStamps(image, base, base + entry[i].OffsetToDirectory, depth + 1);
    }
}

TEST_F(PeImageTest, ResourceDirectoryHasNoTimeStamps)
{
    ASSERT_GT(Image.directoryCount, static_cast<DWORD>(IMAGE_DIRECTORY_ENTRY_RESOURCE));
    size_t base = OffsetOf(Image, Image.directories[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress);
    ASSERT_NE(0u, base);
    ExpectNoResourceTimeStamps(Image, base, base, 0);
}

}  // namespace
