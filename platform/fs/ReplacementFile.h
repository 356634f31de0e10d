// A new file written beside the file it replaces and renamed over it only once complete: flushed
// to disk first (a late write error is reported, not lost) and given the replaced file's mode
// (a new file gets 0666 less the umask). A replacement that is not committed leaves no trace.
// Paths are native (UTF-8) paths; nothing here throws.
#pragma once

#include <string>

namespace files
{

class ReplacementFile
{
  public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Makes the new file (".NAME.NNNN.tmp" in the target's folder); false with errno set.
    bool Open(const std::string &target);
    // The new file's descriptor (write only, close on exec); -1 before Open.
    int Descriptor() const { return fd_; }
    // Writes all of the bytes; false with errno set.
    bool Write(const void *data, size_t size);
    // Flushes, gives the kept mode, closes and renames over the target; false with errno set
    // (the new file removed and the target as it was). `Flush::No` leaves the flush to the
    // system, for a file whose loss in a crash costs nothing (a placeholder written again
    // before anything reads it).
    enum class Flush { Yes, No };
    bool Commit(Flush flush = Flush::Yes);
    // Removes the new file.
    void Abandon();

  private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

} // namespace files
