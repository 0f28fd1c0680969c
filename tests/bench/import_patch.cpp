// Import address table patching of the test executable; see import_patch.h.
#include "tests/bench/import_patch.h"

#include <cstring>

// Walks the headers of the running executable to its import directory and swaps one slot of the
// import address table. The positions stored in the headers are relative to the load address,
// hence the base added to each. To undo the swap, a caller passes the returned pointer back as the
// replacement; null means that nothing was changed.
void* ReplaceImport(const char* dll, const char* function, void* replacement)
{
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); entry->Name != 0;
         entry++) {
        // A descriptor of the right DLL without the function does not end the search: a later one
        // may name the same DLL again.
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0)
            continue;
        // The names come from the lookup table; the bound addresses sit in
        // the address table at the same positions.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk));
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; names++, addresses++) {
            // An import by ordinal carries a number in place of a name, so there is nothing to
            // compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0)
                continue;
            DWORD protection = 0;
            // The table may lie in read-only memory, where the write below would fault.
            if (!VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE, &protection))
                return nullptr;
            void* previous = reinterpret_cast<void*>(addresses->u1.Function);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            // VirtualProtect fails without a place for the old protection, so the variable serves
            // for both.
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, protection, &protection);
            FlushInstructionCache(GetCurrentProcess(), &addresses->u1.Function, sizeof addresses->u1.Function);
            return previous;
        }
    }
    return nullptr;
}
