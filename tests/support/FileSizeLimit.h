// A limit on the size of the files this process writes, for tests of a write that fails part-way
// as on a full disk, without filling one.
#pragma once

#include <sys/resource.h>

#include <csignal>

// Files this process writes stop growing at `bytes` (a write beyond fails with EFBIG, as on a
// full disk with ENOSPC) while the object lives.
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes) : oldSignal_(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        const rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit old_{};
    void (*oldSignal_)(int);
};
