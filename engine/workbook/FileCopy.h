// The workbook engine's file copies (a template copied to the output, a file written whole)
// and the empty operation run before a book is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wb
{

// Copies source to target in chunks of 65536 bytes and answers 1, or 0 when the source cannot
// be read or the target cannot be written. The copy goes to a new file beside the target that
// is renamed over it only when complete, so a failed copy leaves the target as it was. The
// copy is an ordinary file (read and write for its owner, as the umask allows). Paths are
// file-system paths (UTF-8).
int CopyFileChunked(const std::string &source, const std::string &target);
// Writes `size` bytes as the file `target` the way CopyFileChunked writes its copy: 1 or 0.
int WriteFileCopy(const std::string &target, const uint8_t *data, size_t size);

// Called first when a book is created, read or opened for writing; it does nothing.
void EngineNop();

} // namespace wb
