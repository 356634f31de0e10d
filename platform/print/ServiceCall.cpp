#include "platform/print/ServiceCall.h"
#include "platform/print/SilentServices.h"
#include "platform/print/print.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace print
{

namespace
{

// Why the last question asked on this thread went unanswered (see print.h).
thread_local std::string unanswered;

} // namespace

std::string WhyUnanswered()
{
    return unanswered;
}

namespace detail
{

namespace
{

// This thread's own connection to the print service, kept between calls as libcups keeps its
// default one: a question on a connection the service has answered before costs a fraction of one
// on a new connection. Let go of as the thread ends (not in a child forked mid-call, whose library
// may be mid-change).
struct OwnConnection {
    http_t *http = nullptr;
    std::string address;

    void Close()
    {
        if (http)
            httpClose(std::exchange(http, nullptr));
    }
    // Still there and idle: the service has not closed it (as it does after a while) and has sent
    // nothing unasked.
    bool Idle() const
    {
        char c;
        const ssize_t n = ::recv(httpGetFd(http), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    ~OwnConnection()
    {
        if (!http)
            return;
        const forks::InsideLibrary inside{forks::Library::printService};
        if (!forks::TakenMidCall(forks::Library::printService))
            Close();
    }
};
thread_local OwnConnection own;

// The print service's connections of the thread that forked, libcups's default one and its own,
// are its parent's too: two processes reading answers from one connection take each other's (a
// child that laid out its pages while its parent did left the parent waiting out the connection's
// time-out). The child lets go of its copies at its first call, inside the door, leaving the server
// as it was named; its next request connects anew. The hook itself calls nothing of the library's.
// The thread whose connections are its parent's: the child's one thread, as the fork left it.
std::atomic<pthread_t> parentsConnection{0};

void NoteParentsConnection() noexcept
{
    parentsConnection.store(::pthread_self(), std::memory_order_relaxed);
}

const forks::Hooks connectionForkHooks(forks::Rank::afterLocks, nullptr, nullptr, NoteParentsConnection);

// The outermost call on this thread, which asks for the calls made inside it.
thread_local ServiceCall *outermost = nullptr;

// libcups looks for printers on the network through Avahi, which talks over libdbus. libdbus makes
// its global locks at its first use and then reads whether it has without a lock, so a thread that
// has not passed through its initialisation itself (which takes libdbus's one static lock) may use
// locks another thread is still making. Each thread passes through it before its first question,
// where libcups has loaded libdbus (it may be built without Avahi).
void PrepareNetworkLookups()
{
    thread_local bool prepared = false;
    if (std::exchange(prepared, true))
        return;
    using Init = unsigned (*)();
    static const Init init = [] {
        void *dbus = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NOLOAD);
        return dbus ? reinterpret_cast<Init>(::dlsym(dbus, "dbus_threads_init_default")) : nullptr;
    }();
    if (init)
        init();
}

} // namespace

ServiceCall::ServiceCall() : usable_(!forks::TakenMidCall(forks::Library::printService)), outer_(outermost)
{
    if (outer_)
        return;
    outermost = this;
    unanswered.clear();
    if (usable_)
        PrepareNetworkLookups();
    pthread_t self = ::pthread_self();
    if (usable_ && parentsConnection.load(std::memory_order_relaxed) == self &&
        parentsConnection.compare_exchange_strong(self, 0, std::memory_order_relaxed)) {
        // Copied first: the name the library keeps is the one being set.
        char server[256];
        std::snprintf(server, sizeof server, "%s", cupsServer());
        cupsSetServer(server);
        own.Close();
    }
}

ServiceCall::~ServiceCall()
{
    if (outer_)
        return;
    outermost = nullptr;
    // A connection whose wait ran out, or that failed, is not asked on again.
    if (http_ && reach_ != Reach::answers)
        own.Close();
    else if (http_)
        httpSetTimeout(http_, kSilenceSeconds, &RanOut, nullptr);
}

http_t *ServiceCall::Ask()
{
    if (outer_)
        return outer_->Ask();
    if (reach_ != Reach::unasked)
        return reach_ == Reach::answers ? http_ : nullptr;
    if (!usable_) {
        Unanswered(Reach::forked, EIO);
        return nullptr;
    }
    const char *server = cupsServer();
    const int port = ippPort();
    address_ = server[0] == '/' ? std::string(server) : std::string(server) + ":" + std::to_string(port);
    if (FoundSilentLately(address_)) {
        Unanswered(Reach::silent, ETIMEDOUT);
        return nullptr;
    }
    if (own.http && (own.address != address_ || !own.Idle()))
        own.Close();
    if (!own.http) {
        // Made unconnected, so that its waits are set before the first one.
        http_t *http = httpConnect2(server, port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 0, nullptr);
        if (!http) {
            Unanswered(Reach::unreachable, EHOSTUNREACH);
            return nullptr;
        }
        httpSetTimeout(http, kSilenceSeconds, &RanOut, this);
        if (httpReconnect2(http, kSilenceSeconds * 1000, nullptr) != 0) {
            // libcups tells a socket nobody listens at (or that is not there) by EHOSTDOWN alone.
            const int error = httpError(http);
            httpClose(http);
            if (error == ETIMEDOUT)
                NoteSilent(address_);
            Unanswered(error == ETIMEDOUT   ? Reach::silent
                       : error == EHOSTDOWN ? Reach::absent
                                            : Reach::unreachable,
                       error);
            return nullptr;
        }
        own.http = http;
        own.address = address_;
    }
    http_ = own.http;
    httpSetTimeout(http_, kSilenceSeconds, &RanOut, this);
    // The smallest question the scheduler answers whatever its queues: what its default is.
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ipp_t *response = cupsDoRequest(http_, request, "/");
    const bool answered = response || httpGetStatus(http_) != HTTP_STATUS_ERROR;
    ippDelete(response);
    if (reach_ == Reach::silent)
        return nullptr;
    if (!answered) {
        const int error = httpError(http_);
        Unanswered(Reach::unreachable, error != 0 ? error : EIO);
        return nullptr;
    }
    reach_ = Reach::answers;
    NoteAnswered(address_);
    return http_;
}

// A wait ran out: the service is silent, and the call that waited fails at once.
int ServiceCall::RanOut(http_t *, void *call)
{
    if (!call)
        return 0;
    auto &self = *static_cast<ServiceCall *>(call);
    if (self.reach_ != Reach::silent) {
        NoteSilent(self.address_);
        self.Unanswered(Reach::silent, ETIMEDOUT);
    }
    return 0;
}

void ServiceCall::Unanswered(Reach reach, int error)
{
    reach_ = reach;
    error_ = error;
    unanswered = reach == Reach::absent ? std::string() : Why();
}

bool ServiceCall::Silent() const
{
    return outer_ ? outer_->Silent() : reach_ == Reach::silent;
}

bool ServiceCall::Absent() const
{
    return outer_ ? outer_->Absent() : reach_ == Reach::absent;
}

int ServiceCall::Failure() const
{
    return outer_ ? outer_->Failure() : error_;
}

std::string ServiceCall::Why() const
{
    if (outer_)
        return outer_->Why();
    const std::string service = "印刷サービス「" + address_ + "」";
    switch (reach_) {
    case Reach::unasked:
    case Reach::answers:
        return {};
    case Reach::forked:
        return Refusal();
    case Reach::absent:
        return service + "がありません";
    case Reach::unreachable:
        return service + "に接続できません: " + std::strerror(error_);
    case Reach::silent:
        return service + "が応答しません: 問い合わせに " + std::to_string(kQuestionSeconds) +
               " 秒待っても答えがありませんでした";
    }
    return {};
}

std::string ServiceCall::Refusal()
{
    return "印刷サービスを使えません: "
           "このプロセスは、別のスレッドが印刷サービスに問い合わせている間に複製されたため、"
           "印刷サービスの状態が途中のままです";
}

} // namespace detail

} // namespace print
