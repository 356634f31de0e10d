// Nodes that are no regular file (a named pipe, a socket's node) made where a test aims a save,
// and what stands at a path, to tell that the save left it as it was.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <ostream>
#include <thread>

// What stands at a path itself, a link not followed: its device, inode and kind (S_IFMT bits);
// all 0 where nothing does.
struct NodeAt {
    explicit NodeAt(const std::filesystem::path &p)
    {
        struct stat info {
        };
        if (::lstat(p.c_str(), &info) == 0) {
            device = info.st_dev;
            inode = info.st_ino;
            kind = info.st_mode & S_IFMT;
        }
    }
    dev_t device = 0;
    ino_t inode = 0;
    mode_t kind = 0;
    friend bool operator==(const NodeAt &, const NodeAt &) = default;
    friend std::ostream &operator<<(std::ostream &out, const NodeAt &n)
    {
        return out << "kind " << std::oct << n.kind << std::dec << " inode " << n.inode;
    }
};

inline bool MakePipe(const std::filesystem::path &p)
{
    return ::mkfifo(p.c_str(), 0600) == 0;
}

// The node a unix socket bound to `p` leaves there once the socket is closed.
inline bool MakeSocketNode(const std::filesystem::path &p)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (p.native().size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, p.c_str());
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = s >= 0 && ::bind(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (s >= 0)
        ::close(s);
    return bound;
}

// A call aimed at a pipe nobody reads would wait for good once it opened the pipe to write: this
// reader comes after `wait`, so that such a call goes on and the test fails saying so instead of
// hanging.
class LateReader
{
  public:
    LateReader(std::filesystem::path pipe, std::chrono::seconds wait)
        : thread_([this, pipe = std::move(pipe), wait, ended = ended_.get_future()] {
              if (ended.wait_for(wait) == std::future_status::timeout) {
                  came_ = true;
                  fd_ = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
              }
          })
    {
    }
    ~LateReader()
    {
        Came();
        if (fd_ >= 0)
            ::close(fd_);
    }
    LateReader(const LateReader &) = delete;
    LateReader &operator=(const LateReader &) = delete;

    // Ends the wait: true when the reader had to come (the call waited on the pipe).
    bool Came()
    {
        if (thread_.joinable()) {
            ended_.set_value();
            thread_.join();
        }
        return came_;
    }

  private:
    std::promise<void> ended_;
    std::atomic<bool> came_{false};
    int fd_ = -1;
    std::thread thread_;
};
