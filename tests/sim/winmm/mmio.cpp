// Multimedia file I/O of the simulated winmm.dll. Wine's own comctl32 loads
// winmm on demand for the animation control and reads RIFF files with these
// calls, so they must work once the simulator replaces winmm in a process:
// DOS files and memory files, read, write, seek, and RIFF chunk navigation.
#define _WINMM_
#include <windows.h>
#include <mmsystem.h>

#include <cstring>

// Emulates RIFF-aware file I/O over two backings, a Win32 file handle or a buffer supplied by the
// caller, behind one handle that is a pointer to a heap record. Opening creates the record, the
// read, write and seek calls branch on its backing, and closing deletes it. The chunk calls are
// built only on those three, so they work alike on both. They keep no state of their own: the
// current position and the caller's MMCKINFO carry everything between descending or creating and
// the later ascend.
struct MmioFile {
    HANDLE file;  // DOS file, or INVALID_HANDLE_VALUE for memory
    char* memory;
    LONG memorySize;
    // Used for memory only; for a DOS file the system keeps the position with the file handle.
    LONG position;
};

static MmioFile* FromHandle(HMMIO handle)
{
    return reinterpret_cast<MmioFile*>(handle);
}

// Lets every failing open path store its error code and return null in one step; info is optional.
static HMMIO Fail(LPMMIOINFO info, UINT error)
{
    if (info != nullptr)
        info->wErrorRet = error;
    return nullptr;
}

HMMIO WINAPI mmioOpenW(LPWSTR name, LPMMIOINFO info, DWORD flags)
{
    // Clears an error left from an earlier call, since only failures write this field afterwards.
    if (info != nullptr)
        info->wErrorRet = 0;
    if (info != nullptr && info->fccIOProc == FOURCC_MEM) {
        if (info->pchBuffer == nullptr || info->cchBuffer <= 0)
            return Fail(info, MMIOERR_OUTOFMEMORY);
        // The record borrows the caller's buffer without copying it, so the buffer must outlive
        // the handle; mmioClose does not free it.
        MmioFile* file = new MmioFile{INVALID_HANDLE_VALUE, info->pchBuffer, info->cchBuffer, 0};
        return reinterpret_cast<HMMIO>(file);
    }
    if (name == nullptr)
        return Fail(info, MMIOERR_CANNOTOPEN);
    // Parse, delete and exist requests return a truth value in place of a handle and create no
    // record, so their result must not go to mmioClose.
    if (flags & MMIO_PARSE) {
        WCHAR full[MAX_PATH];
        DWORD length = GetFullPathNameW(name, 128, full, nullptr);
        // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small.
        // A path of 127 characters plus its terminator just fits; the caller's name buffer must
        // have room for all 128, because the result is copied back into it.
        if (length == 0 || length >= 128)
            return Fail(info, MMIOERR_PATHNOTFOUND);
        lstrcpyW(name, full);
        return reinterpret_cast<HMMIO>(static_cast<uintptr_t>(TRUE));
    }
    if (flags & MMIO_DELETE)
        return reinterpret_cast<HMMIO>(static_cast<uintptr_t>(DeleteFileW(name)));
    if (flags & MMIO_EXIST)
        return reinterpret_cast<HMMIO>(static_cast<uintptr_t>(GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES));
    // Reading is the fallback when neither write mode is set, as MMIO_READ is zero and cannot be
    // tested as a bit.
    DWORD mode = flags & MMIO_RWMODE;
    DWORD access = mode == MMIO_WRITE       ? GENERIC_WRITE
                   : mode == MMIO_READWRITE ? GENERIC_READ | GENERIC_WRITE
                                            : GENERIC_READ;
    HANDLE handle = CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                (flags & MMIO_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Fail(info, GetLastError() == ERROR_FILE_NOT_FOUND ? MMIOERR_FILENOTFOUND : MMIOERR_CANNOTOPEN);
    return reinterpret_cast<HMMIO>(new MmioFile{handle, nullptr, 0, 0});
}

HMMIO WINAPI mmioOpenA(LPSTR name, LPMMIOINFO info, DWORD flags)
{
    // A memory file needs no name, so null is passed on and mmioOpenW decides whether that is an
    // error.
    if (name == nullptr)
        return mmioOpenW(nullptr, info, flags);
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH) == 0)
        return Fail(info, MMIOERR_CANNOTOPEN);
    HMMIO result = mmioOpenW(wide, info, flags);
    // mmioOpenW replaced the wide copy with the full path, which has to be carried back into the
    // caller's narrow buffer.
    if (flags & MMIO_PARSE)
        WideCharToMultiByte(CP_ACP, 0, wide, -1, name, 128, nullptr, nullptr);
    return result;
}

MMRESULT WINAPI mmioClose(HMMIO handle, UINT)
{
    MmioFile* file = FromHandle(handle);
    if (file == nullptr)
        return MMSYSERR_INVALHANDLE;
    // The record is deleted even when CloseHandle fails, so the handle is unusable after either
    // result.
    if (file->file != INVALID_HANDLE_VALUE && !CloseHandle(file->file)) {
        delete file;
        return MMIOERR_CANNOTCLOSE;
    }
    delete file;
    return MMSYSERR_NOERROR;
}

LONG WINAPI mmioRead(HMMIO handle, HPSTR buffer, LONG count)
{
    MmioFile* file = FromHandle(handle);
    if (file == nullptr || count < 0)
        return -1;
    if (file->file == INVALID_HANDLE_VALUE) {
        // Reads stop at the end of the buffer: with size 100 and position 96, a request for 10
        // copies 4 and returns 4, and the next one returns 0.
        LONG left = file->memorySize - file->position;
        if (count > left)
            count = left > 0 ? left : 0;
        memcpy(buffer, file->memory + file->position, count);
        file->position += count;
        return count;
    }
    DWORD read = 0;
    if (!ReadFile(file->file, buffer, static_cast<DWORD>(count), &read, nullptr))
        return -1;
    return static_cast<LONG>(read);
}

LONG WINAPI mmioWrite(HMMIO handle, const char* buffer, LONG count)
{
    MmioFile* file = FromHandle(handle);
    if (file == nullptr || count < 0)
        return -1;
    if (file->file == INVALID_HANDLE_VALUE) {
        // The buffer never grows; a write that does not fit is cut short, and callers notice by
        // comparing the returned count.
        LONG left = file->memorySize - file->position;
        if (count > left)
            count = left > 0 ? left : 0;
        memcpy(file->memory + file->position, buffer, count);
        file->position += count;
        return count;
    }
    DWORD written = 0;
    if (!WriteFile(file->file, buffer, static_cast<DWORD>(count), &written, nullptr))
        return -1;
    return static_cast<LONG>(written);
}

LONG WINAPI mmioSeek(HMMIO handle, LONG offset, int origin)
{
    MmioFile* file = FromHandle(handle);
    if (file == nullptr)
        return -1;
    if (file->file == INVALID_HANDLE_VALUE) {
        // An unknown origin also lands on the size here, but the check below rejects it before the
        // position changes. With size 100, SEEK_END and offset -8 give 92; a target equal to the
        // size is allowed and means end of file.
        LONG base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? file->position : file->memorySize;
        LONG target = base + offset;
        if (origin < SEEK_SET || origin > SEEK_END || target < 0 || target > file->memorySize)
            return -1;
        file->position = target;
        return target;
    }
    DWORD method = origin == SEEK_SET ? FILE_BEGIN : origin == SEEK_CUR ? FILE_CURRENT : FILE_END;
    DWORD result = SetFilePointer(file->file, offset, nullptr, method);
    return result == INVALID_SET_FILE_POINTER ? -1 : static_cast<LONG>(result);
}

// A short read and the error value -1 both differ from count, so either one counts as failure.
static bool ReadExactly(HMMIO handle, void* buffer, LONG count)
{
    return mmioRead(handle, static_cast<HPSTR>(buffer), count) == count;
}

// Walks sibling chunks from the current position until one matches. On success the position is
// just past the header, or past the type of a RIFF or LIST chunk, ready for its first child. A
// failed search can leave another chunk's header in chunk.
MMRESULT WINAPI mmioDescend(HMMIO handle, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags)
{
    if (FromHandle(handle) == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    // The caller's search keys sit in the same fields that each header read overwrites, so they
    // are saved first.
    FOURCC wantedId = chunk->ckid;
    FOURCC wantedType = chunk->fccType;
    // The parent's size counts from its data offset, which includes the four type bytes. A RIFF
    // chunk at 0 with size 36 has data offset 8 and ends at 44, so the last child header can start
    // at 36.
    DWORD end = parent != nullptr ? parent->dwDataOffset + parent->cksize : 0xFFFFFFFF;
    for (;;) {
        LONG start = mmioSeek(handle, 0, SEEK_CUR);
        if (start < 0 || static_cast<DWORD>(start) + 8 > end)
            return MMIOERR_CHUNKNOTFOUND;
        DWORD header[2];
        if (!ReadExactly(handle, header, sizeof header))
            return MMIOERR_CHUNKNOTFOUND;
        chunk->ckid = header[0];
        chunk->cksize = header[1];
        chunk->dwDataOffset = static_cast<DWORD>(start) + 8;
        chunk->fccType = 0;
        chunk->dwFlags = 0;
        bool container = header[0] == FOURCC_RIFF || header[0] == FOURCC_LIST;
        if (container && !ReadExactly(handle, &chunk->fccType, 4))
            return MMIOERR_CHUNKNOTFOUND;
        // Without a find flag the first chunk read is accepted.
        bool match = true;
        if (flags & MMIO_FINDCHUNK)
            match = chunk->ckid == wantedId;
        else if (flags & MMIO_FINDRIFF)
            match = chunk->ckid == FOURCC_RIFF && chunk->fccType == wantedType;
        else if (flags & MMIO_FINDLIST)
            match = chunk->ckid == FOURCC_LIST && chunk->fccType == wantedType;
        if (match)
            return MMSYSERR_NOERROR;
        // Chunks start on even offsets, so an odd size is followed by a pad byte it does not
        // count: data at 20 with size 5 leads to 26.
        DWORD next = chunk->dwDataOffset + chunk->cksize + (chunk->cksize & 1);
        if (mmioSeek(handle, static_cast<LONG>(next), SEEK_SET) < 0)
            return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT WINAPI mmioCreateChunk(HMMIO handle, LPMMCKINFO chunk, UINT flags)
{
    if (FromHandle(handle) == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    LONG start = mmioSeek(handle, 0, SEEK_CUR);
    if (start < 0)
        return MMIOERR_CANNOTSEEK;
    if (flags & MMIO_CREATERIFF)
        chunk->ckid = FOURCC_RIFF;
    else if (flags & MMIO_CREATELIST)
        chunk->ckid = FOURCC_LIST;
    bool container = chunk->ckid == FOURCC_RIFF || chunk->ckid == FOURCC_LIST;
    chunk->dwDataOffset = static_cast<DWORD>(start) + 8;
    // The size is the caller's estimate, which mmioAscend corrects. The type comes last so that a
    // plain chunk can write just the first 8 bytes.
    DWORD header[3] = {chunk->ckid, chunk->cksize, chunk->fccType};
    LONG size = container ? 12 : 8;
    if (mmioWrite(handle, reinterpret_cast<const char*>(header), size) != size)
        return MMIOERR_CANNOTWRITE;
    // Tells mmioAscend that this chunk is being written, not read.
    chunk->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioAscend(HMMIO handle, LPMMCKINFO chunk, UINT)
{
    if (FromHandle(handle) == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    if (chunk->dwFlags & MMIO_DIRTY) {
        // A chunk being written: its size is known only now.
        LONG end = mmioSeek(handle, 0, SEEK_CUR);
        if (end < 0)
            return MMIOERR_CANNOTSEEK;
        // With data offset 20 and the position at 25, the size is 5. The size field lies four
        // bytes before the data, at 16, and is rewritten only if the estimate was wrong.
        DWORD size = static_cast<DWORD>(end) - chunk->dwDataOffset;
        if (size != chunk->cksize) {
            chunk->cksize = size;
            mmioSeek(handle, static_cast<LONG>(chunk->dwDataOffset - 4), SEEK_SET);
            if (mmioWrite(handle, reinterpret_cast<const char*>(&size), 4) != 4)
                return MMIOERR_CANNOTWRITE;
            // Returns to the end of the data, where the pad byte and the next chunk belong.
            mmioSeek(handle, end, SEEK_SET);
        }
        if (size & 1) {
            char pad = 0;
            mmioWrite(handle, &pad, 1);
        }
        // A further ascend on this chunk then merely seeks past it.
        chunk->dwFlags &= ~MMIO_DIRTY;
        return MMSYSERR_NOERROR;
    }
    DWORD next = chunk->dwDataOffset + chunk->cksize + (chunk->cksize & 1);
    return mmioSeek(handle, static_cast<LONG>(next), SEEK_SET) < 0 ? MMIOERR_CANNOTSEEK : MMSYSERR_NOERROR;
}

// Short text is padded with spaces, so "fmt" becomes "fmt "; null gives four spaces.
FOURCC WINAPI mmioStringToFOURCCA(LPCSTR text, UINT flags)
{
    char characters[5] = {' ', ' ', ' ', ' ', 0};
    for (int i = 0; i < 4 && text != nullptr && text[i] != 0; i++)
        characters[i] = text[i];
    if (flags & MMIO_TOUPPER)
        CharUpperBuffA(characters, 4);
    return mmioFOURCC(characters[0], characters[1], characters[2], characters[3]);
}

FOURCC WINAPI mmioStringToFOURCCW(LPCWSTR text, UINT flags)
{
    WCHAR first[5] = {};
    for (int i = 0; i < 4 && text != nullptr && text[i] != 0; i++)
        first[i] = text[i];
    char narrow[16] = {};
    WideCharToMultiByte(CP_ACP, 0, first, -1, narrow, sizeof narrow, nullptr, nullptr);
    // Four wide characters can convert to more than four bytes, and only the first four bytes are
    // used.
    narrow[4] = 0;
    return mmioStringToFOURCCA(narrow, flags);
}
