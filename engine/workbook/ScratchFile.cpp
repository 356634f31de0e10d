// Scratch files: the entry points over FileStream, its answers turned into engine codes.
#include "engine/workbook/api/ScratchFile.h"

#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/FileStream.h"

#include <memory>
#include <unistd.h>

using namespace wb;

namespace
{

// Any result not listed here, such as NotFound, FormatError or IoError, comes back as errWrite,
// even from a read or seek.
int CodeOf(Result r)
{
    switch (r) {
    case Result::Ok:
        return 0;
    case Result::NotOpen:
        return EngineCode::errNotOpen;
    case Result::BadArgument:
    case Result::TooLarge:
        return EngineCode::errParam;
    case Result::Truncated:
        return EngineCode::errNoData;
    case Result::OutOfMemory:
        return EngineCode::errMemory1;
    default:
        return EngineCode::errWrite;
    }
}

} // namespace

FileStream *CreateScratchFile(const char *path)
{
    return GuardEntry(
        [&]() -> FileStream * {
            auto file = std::make_unique<wb::FileStream>();
            (void)file->Open(path ? path : "", CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE);
            file->KeepPerProcess(path ? path : "");
            // The caller owns the object from here and ends it with CloseScratchFile or
            // DeleteScratchFile.
            return file.release();
        },
        nullptr);
}

void CloseScratchFile(FileStream *file)
{
    delete file;
}

void DeleteScratchFile(FileStream *file, const char *path)
{
    if (!file)
        return;
    // Asked before Abandon and delete, since the object is gone afterwards; only a file this
    // object opened, with a non-empty path, is unlinked.
    const bool own = file->OpenedHere();
    file->Abandon();
    delete file;
    if (own && path && *path)
        ::unlink(path);
}

int ScratchFileIsOpen(const FileStream *file)
{
    return file != nullptr && file->IsOpen() ? 1 : 0;
}

int32_t ScratchFileLength(const FileStream *file)
{
    // A null file reads as length 0, the same as an empty file.
    return file ? file->Length() : 0;
}

int32_t ScratchFilePosition(const FileStream *file)
{
    return file ? file->Position() : 0;
}

int SeekScratchFile(FileStream *file, int32_t offset, int origin)
{
    if (!file)
        return EngineCode::errNotOpen;
    return CodeOf(file->Seek(offset, origin));
}

int ReadScratchFile(FileStream *file, void *buffer, int count, int *got)
{
    int read = 0;
    const int code =
        !file ? EngineCode::errNotOpen : GuardEntry([&] { return CodeOf(file->Read(buffer, count, read)); });
    // Filled even when the file is null or the read fails: then with 0 or whatever Read had set.
    if (got)
        *got = read;
    return code;
}

int WriteScratchFile(FileStream *file, const void *data, int count)
{
    if (!file)
        return EngineCode::errNotOpen;
    return GuardEntry([&] { return CodeOf(file->Write(data, count)); });
}
