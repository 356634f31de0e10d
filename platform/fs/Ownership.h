// Work that two processes must never take for each other's: an exclusive lock on a file, held
// until its owner lets go or dies, and the identity of a process as it is written into the names
// of its hidden working folders, so that a recovery can tell a dead process's leftovers from a
// live process's work.
#pragma once

#include "platform/fs/fs.h"

#include <memory>
#include <string>
#include <string_view>

namespace files
{

class FileLock
{
  public:
    // Takes the exclusive lock of the file at `path` (made when missing) without waiting. Empty
    // when it is held elsewhere: by another process, or by another FileLock of this one. The
    // kernel lets go of it when the process ends, however it ends. Throws the run-time error of
    // a file that cannot be opened.
    static std::unique_ptr<FileLock> tryTake(const Path &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

// This process as its working folders name it: its id and its start time ("4711-982311"), so
// that a later process given the same id is told apart.
std::string processTag();

// True when `tag` (as processTag() gives it) names a process that is still running and is not
// this one. A malformed tag names nothing.
bool isLiveOtherProcess(std::string_view tag);

} // namespace files
