// A question's deadline on the socket its connection has now: libcups makes a new socket for a
// connection under the number of the one it closed, and the watch must end a question on the new one
// even where the service keeps it going a byte at a time.
#include <gtest/gtest.h>

#include "platform/print/Deadlines.h"

#include <arpa/inet.h>
#include <cups/http.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace KESMAR_UNITY_ID
{
namespace
{

using namespace std::chrono_literals;

// Takes two connections on 127.0.0.1: the first it holds and never answers; on the second it is
// silent for a second and a half, then sends a byte every 0.4 s, no line ever ending.
class Trickler
{
  public:
    Trickler()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Trickler()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    int Port() const { return port_; }

  private:
    void Serve()
    {
        const int held = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int trickled = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        for (auto next = std::chrono::steady_clock::now() + 1500ms; !stop_ && trickled >= 0; next += 400ms) {
            while (!stop_ && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(20ms);
            if (stop_ || ::send(trickled, "x", 1, MSG_NOSIGNAL) != 1)
                break;
        }
        for (const int fd : {held, trickled})
            if (fd >= 0)
                ::close(fd);
    }

    int listener_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(QuestionDeadline, EndsAQuestionOnTheSocketLibcupsMadeAnewUnderTheOldNumber)
{
    Trickler service;
    ASSERT_NE(service.Port(), 0);
    http_t *http =
        httpConnect2("127.0.0.1", service.Port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    ASSERT_NE(http, nullptr);
    const int first = httpGetFd(http);
    double seconds = 0;
    {
        print::detail::QuestionDeadline deadline;
        deadline.Watch(http);
        // As libcups does after an answer with "Connection: close": the socket closed, another made.
        ASSERT_EQ(httpReconnect2(http, 5000, nullptr), 0);
        EXPECT_EQ(httpGetFd(http), first) << "the new socket took another number: the case is not met";
        const auto start = std::chrono::steady_clock::now();
        char line[64];
        EXPECT_EQ(httpGets(line, sizeof line, http), nullptr);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(deadline.Overdue());
    }
    // The question's 8 seconds and what the machine takes besides; 64 bytes a 0.4 s apart take 25.
    EXPECT_LT(seconds, 10.0);
    httpClose(http);
}

} // namespace
} // namespace KESMAR_UNITY_ID
