// What the layer's own files share (internal: nothing outside platform/imaging includes it).
#pragma once

#include "platform/fork/fork.h"

#include <QImage>

#include <cstddef>
#include <memory>
#include <string>

namespace imaging::detail
{

// Every call into Qt's image readers and converters is made inside this: Qt looks a reader up
// under a process-wide lock (and loads its plugin the first time), and every
// conversion looks its thread pool up under another, which a fork's child would find held by the
// thread that was inside as it forked. A fork waits for the threads inside instead (see
// platform/fork/fork.h); the bytes are in memory before, so nothing inside waits for anything
// outside the process, and nothing inside takes a lock of the engine's.
struct QtImageIo : forks::InsideLibrary {
    QtImageIo() noexcept : InsideLibrary(forks::Library::drawing) {}
};

// The picture in Qt's RGB888 form, converted inside the door.
QImage ToRgb888(const QImage &image);

// The bytes of a picture file. Opened without waiting (a named pipe in the file's place would
// hold the open until a writer came), and refused unless it is a regular file of at most
// MaxPictureFileBytes: a device or pipe never ends, and nothing larger is a picture this layer
// draws. A file that grows while it is read is cut off at the limit and refused all the same.
class SourceBytes
{
  public:
    // Reads the whole file at `path` (its bytes as stored); false with `error` naming the cause,
    // and `tooLarge` when that is the file's size.
    bool Read(const std::string &path, std::string &error, bool &tooLarge);
    const unsigned char *data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    // Lets go of the buffer when it has grown past `keep` bytes; the next read starts a buffer of
    // its own size.
    void Trim(std::size_t keep);

  private:
    void Reserve(std::size_t want);

    std::unique_ptr<unsigned char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// Whether the picture in `data` ends before its own structure says it does (a bitmap's rows or
// run-length data, a GIF's blocks before its trailer, a PNG's chunks before its end chunk), and
// why. Forms with no such check, and damage inside the structure, are the readers' to find.
bool CutShort(const unsigned char *data, std::size_t size, std::string &why);

// Whether a reader of Qt's knows the picture in `data` from its header, inside the drawing door.
bool QtReadsIt(const unsigned char *data, std::size_t size);

} // namespace imaging::detail
