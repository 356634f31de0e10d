// A print service of a test's own, on a socket in a folder of its own, for a thread's cupsSetServer
// (or CUPS_SERVER): it takes every connection and every question put to it, and answers as the test
// has it answer. Questions it answers it hands to the machine's scheduler and hands back its answer,
// so a print through it prints; questions it does not answer it reads and keeps, the connection held
// open for good, as a scheduler stuck on them would. It may also answer slowly (a byte at a time), or
// take only a few connections at a time, the others waiting in its queue untaken as with a scheduler
// whose clients are full.
//
// Questions are HTTP requests (IPP ones carry their operation in their first body bytes); their ends
// are found from their lengths or their chunks, so several on one connection are told apart.
#pragma once

#include "tests/support/TempFolder.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class PrintServiceStandIn
{
  public:
    enum class Answers {
        nothing,       // takes every question and answers none
        everything,    // answers every question
        onlyDefault,   // answers CUPS-Get-Default alone
        firstQuestion, // answers the first question put to it, whichever connection brings it, and no other
        failing,       // fails every question with an error of its own (HTTP 500)
    };
    struct Behaviour {
        Answers answers = Answers::nothing;
        // The most connections taken at once; the others wait in the socket's queue.
        int mostTaken = 1 << 20;
        // Each byte of an answer this long after the one before (0: as the scheduler gives them).
        std::chrono::milliseconds byteDelay{0};
    };

    explicit PrintServiceStandIn(Behaviour behaviour)
        : behaviour_(behaviour), server_((folder_.path() / "print.sock").string())
    {
        const char *upstream = std::getenv("CUPS_SERVER");
        upstream_ = upstream && upstream[0] == '/' ? upstream : "/run/cups/cups.sock";
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_un address = AddressOf(server_);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 128) != 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("no listener at " + server_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PrintServiceStandIn() { Go(); }
    PrintServiceStandIn(const PrintServiceStandIn &) = delete;
    PrintServiceStandIn &operator=(const PrintServiceStandIn &) = delete;

    // The service's address, as the print layer names it.
    const std::string &Server() const { return server_; }
    // Connections taken and not closed yet, and the most there were at once.
    int Open() const { return open_.load(); }
    int MostOpen() const { return mostOpen_.load(); }
    // Questions begun.
    int Questions() const { return questions_.load(); }
    // Whether a question has come within a minute.
    bool Asked()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (questions_.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return questions_.load() > 0;
    }
    // The service goes: the questions under way fail, and every later one is refused.
    void Go()
    {
        if (!thread_.joinable())
            return;
        stopping_.store(true);
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], "x", 1);
        thread_.join();
        for (Client &c : clients_)
            Close(c);
        for (int *fd : {&listener_, &wake_[0], &wake_[1]})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
        ::unlink(server_.c_str());
    }

  private:
    struct Client {
        int fd = -1, upstream = -1;
        std::string asked;  // what the client sent that is not yet judged
        std::string answer; // what the scheduler answered that is not yet handed on
        std::size_t bodyLeft = 0;
        bool chunked = false, inBody = false, forwarding = false, stuck = false;
        std::chrono::steady_clock::time_point nextByte{};
    };

    static sockaddr_un AddressOf(const std::string &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            throw std::runtime_error("no socket can be named " + path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return address;
    }

    void Close(Client &c)
    {
        for (int *fd : {&c.fd, &c.upstream})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
    }

    bool Answering(int operation)
    {
        switch (behaviour_.answers) {
        case Answers::nothing:
            return false;
        case Answers::everything:
            return true;
        case Answers::onlyDefault:
            return operation == IPP_OP_CUPS_GET_DEFAULT;
        case Answers::firstQuestion:
            return !answeredOne_.exchange(true);
        case Answers::failing:
            return false;
        }
        return false;
    }

    // Judges and passes on what the client sent, a question at a time.
    void Take(Client &c)
    {
        for (;;) {
            if (c.stuck) {
                c.asked.clear();
                return;
            }
            if (!c.inBody) {
                const std::size_t end = c.asked.find("\r\n\r\n");
                if (end == std::string::npos)
                    return;
                std::string header = c.asked.substr(0, end + 4);
                std::string lower = header;
                std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                c.chunked = lower.find("transfer-encoding: chunked") != std::string::npos;
                const std::size_t length = lower.find("content-length:");
                c.bodyLeft = length == std::string::npos ? 0 : std::stoul(lower.substr(length + 15));
                // An IPP request's operation is in its body's third and fourth bytes.
                const bool hasBody = c.chunked || c.bodyLeft > 0;
                std::string body = c.asked.substr(end + 4);
                if (c.chunked) {
                    const std::size_t line = body.find("\r\n");
                    if (line == std::string::npos || body.size() < line + 2 + 4)
                        return;
                    body = body.substr(line + 2);
                }
                if (hasBody && body.size() < 4)
                    return;
                const int operation =
                    hasBody ? (static_cast<unsigned char>(body[2]) << 8) | static_cast<unsigned char>(body[3])
                            : 0;
                questions_.fetch_add(1);
                c.forwarding = Answering(operation);
                c.stuck = !c.forwarding && behaviour_.answers != Answers::failing;
                if (behaviour_.answers == Answers::failing)
                    c.answer += "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
                c.inBody = true;
                Pass(c, header);
                c.asked.erase(0, end + 4);
            }
            // The body: by its length, or chunk by chunk to the empty one.
            if (!PassedBody(c))
                return;
            if (!c.chunked) {
                c.inBody = false;
                continue;
            }
            const std::size_t line = c.asked.find("\r\n");
            if (line == std::string::npos)
                return;
            const std::size_t size = std::stoul(c.asked.substr(0, line), nullptr, 16);
            Pass(c, c.asked.substr(0, line + 2));
            c.asked.erase(0, line + 2);
            c.bodyLeft = size + 2; // the chunk and its line end
            if (size == 0)
                c.inBody = c.chunked = false, c.bodyLeft = 0, Pass(c, TakeLineEnd(c));
        }
    }

    // Passes on what came of the body's part still to come (its length, or the chunk being read):
    // whether all of it came.
    bool PassedBody(Client &c)
    {
        const std::size_t n = std::min(c.bodyLeft, c.asked.size());
        Pass(c, c.asked.substr(0, n));
        c.asked.erase(0, n);
        c.bodyLeft -= n;
        return c.bodyLeft == 0;
    }

    static std::string TakeLineEnd(Client &c)
    {
        const std::size_t n = std::min<std::size_t>(2, c.asked.size());
        std::string end = c.asked.substr(0, n);
        c.asked.erase(0, n);
        return end;
    }

    void Pass(Client &c, const std::string &bytes)
    {
        if (!c.forwarding || bytes.empty())
            return;
        if (c.upstream < 0) {
            c.upstream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = AddressOf(upstream_);
            if (::connect(c.upstream, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                ::close(std::exchange(c.upstream, -1));
                c.stuck = true;
                return;
            }
        }
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(c.upstream, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += std::size_t(n);
        }
    }

    void Serve()
    {
        while (!stopping_.load()) {
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
            const bool taking = int(clients_.size()) < behaviour_.mostTaken;
            if (taking)
                fds.push_back({listener_, POLLIN, 0});
            int timeout = -1;
            const auto now = std::chrono::steady_clock::now();
            for (Client &c : clients_) {
                fds.push_back({c.fd, POLLIN, 0});
                if (c.upstream >= 0 && c.answer.size() < (1 << 20))
                    fds.push_back({c.upstream, POLLIN, 0});
                if (!c.answer.empty()) {
                    const auto wait =
                        std::chrono::duration_cast<std::chrono::milliseconds>(c.nextByte - now).count();
                    timeout = timeout < 0 ? int(std::max<long long>(wait, 0))
                                          : std::min(timeout, int(std::max<long long>(wait, 0)));
                }
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0)
                continue;
            for (const pollfd &p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (p.fd == listener_) {
                    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (fd >= 0) {
                        Client client;
                        client.fd = fd;
                        clients_.push_back(std::move(client));
                        mostOpen_.store(std::max(mostOpen_.load(), open_.fetch_add(1) + 1));
                    }
                    continue;
                }
                for (Client &c : clients_) {
                    char buffer[65536];
                    if (p.fd == c.fd) {
                        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                        if (n <= 0) {
                            Close(c);
                        } else {
                            c.asked.append(buffer, std::size_t(n));
                            Take(c);
                        }
                    } else if (p.fd == c.upstream) {
                        const ssize_t n = ::recv(c.upstream, buffer, sizeof buffer, 0);
                        if (n <= 0)
                            ::close(std::exchange(c.upstream, -1));
                        else
                            c.answer.append(buffer, std::size_t(n));
                    }
                }
            }
            Answer();
            const auto closed =
                std::remove_if(clients_.begin(), clients_.end(), [](const Client &c) { return c.fd < 0; });
            open_.fetch_sub(int(clients_.end() - closed));
            clients_.erase(closed, clients_.end());
        }
    }

    // Hands on what the scheduler answered: all at once, or a byte each byteDelay.
    void Answer()
    {
        const auto now = std::chrono::steady_clock::now();
        for (Client &c : clients_) {
            if (c.fd < 0 || c.answer.empty() || now < c.nextByte)
                continue;
            const std::size_t n = behaviour_.byteDelay.count() > 0 ? 1 : c.answer.size();
            const ssize_t sent = ::send(c.fd, c.answer.data(), n, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0)
                c.answer.erase(0, std::size_t(sent));
            else if (sent < 0 && errno != EAGAIN)
                Close(c);
            c.nextByte = now + behaviour_.byteDelay;
            if (c.answer.empty() && c.upstream < 0)
                Close(c);
        }
    }

    Behaviour behaviour_;
    TempFolder folder_;
    std::string server_, upstream_;
    int listener_ = -1, wake_[2] = {-1, -1};
    std::vector<Client> clients_;
    std::atomic<int> open_{0}, mostOpen_{0}, questions_{0};
    std::atomic<bool> stopping_{false}, answeredOne_{false};
    std::thread thread_;
};
