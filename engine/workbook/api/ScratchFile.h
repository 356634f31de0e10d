// A file of the caller's own (the view's picture file) through the engine's page-cached stream:
// records written and read back at any position, 16 pages of 8192 bytes cached, what the cache
// holds written back when the file is closed. Positions and lengths are 32-bit, as in the
// workbook formats.
// Every operation answers 0 or a negative code: -3 no file open, -34 an argument the stream
// cannot take (an origin other than 0..2, a count or position beyond 32 bits), -35 a read at or
// past the end, -5 the file refused a read or a write, -40 memory ran out.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
namespace wb
{
class FileStream;
}
using FileStream = wb::FileStream;
extern "C" {
#else
typedef struct FileStream FileStream;
#endif

// A new empty file at `path` (UTF-8), open for reading and writing; a file already there is
// emptied. The stream is handed out even when the file cannot be made (then nothing is open);
// null only when memory runs out. The caller gives it back to CloseScratchFile or
// DeleteScratchFile. The file is the process's that made it: a fork's child goes on in a copy of
// its own, with no name, made before the child first reads or writes it.
FileStream *CreateScratchFile(const char *path);
// Writes back what the cache holds, closes the file (it stays where it is) and frees the
// stream. A null stream is passed over.
void CloseScratchFile(FileStream *file);
// Closes the file without writing anything back, frees the stream and removes the file at `path`
// (the one it was made at) when it is this process's: a fork's child leaves its parent's. A null
// stream is passed over.
void DeleteScratchFile(FileStream *file, const char *path);

// 1 while a file is open, else 0 (also for a null stream).
int ScratchFileIsOpen(const FileStream *file);
int32_t ScratchFileLength(const FileStream *file);
int32_t ScratchFilePosition(const FileStream *file);

// Moves to `offset` from the start (origin 0), from the position (1) or back from the end (2).
int SeekScratchFile(FileStream *file, int32_t offset, int origin);
// Reads up to `count` bytes at the position; `got` is how many were read (0 on failure).
int ReadScratchFile(FileStream *file, void *buffer, int count, int *got);
// Writes all `count` bytes at the position, or fails.
int WriteScratchFile(FileStream *file, const void *data, int count);

#ifdef __cplusplus
}

// For a scratch file held by a std::unique_ptr.
struct ScratchFileCloser {
    void operator()(FileStream *file) const { CloseScratchFile(file); }
};
#endif
