#include "platform/print/ServiceCall.h"
#include "platform/print/SilentServices.h"
#include "platform/print/print.h"

#include <cups/cups.h>

#include <cerrno>
#include <chrono>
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

// The outermost call on this thread, which asks for the calls made inside it.
thread_local ServiceCall *outermost = nullptr;

} // namespace

ServiceCall::ServiceCall() : usable_(!forks::TakenMidCall(forks::Library::printService)), outer_(outermost)
{
    if (outer_)
        return;
    outermost = this;
    unanswered.clear();
}

ServiceCall::~ServiceCall()
{
    if (!outer_)
        outermost = nullptr;
}

http_t *ServiceCall::Ask()
{
    if (outer_)
        return outer_->Ask();
    if (reach_ != Reach::unasked)
        return reach_ == Reach::answers ? connection_->Http() : nullptr;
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
    connection_.emplace(server, port, address_, std::chrono::steady_clock::now() + kQuestionTime);
    switch (connection_->WhyUnlent()) {
    case Unlent::none:
        reach_ = Reach::answers;
        return connection_->Http();
    case Unlent::absent:
        Unanswered(Reach::absent, connection_->Error());
        break;
    case Unlent::unreachable:
        Unanswered(Reach::unreachable, connection_->Error());
        break;
    case Unlent::busy:
        Unanswered(Reach::busy, ETIMEDOUT);
        break;
    }
    return nullptr;
}

namespace
{

// libcups's time-out on a question no watch ends: each wait for a byte lasts a second at most, and
// goes on while the question's deadline has not passed (a wait inside an answer's body that lasts a
// second fails the question outright: libcups asks nobody there).
constexpr double kWaitSliceSeconds = 1;
int WaitOn(http_t *, void *deadline)
{
    return static_cast<QuestionDeadline *>(deadline)->Due() ? 0 : 1;
}

} // namespace

ServiceCall::Asking::Asking(ServiceCall &call) : call_(call.Outermost())
{
    if (call_.reach_ != Reach::answers)
        return;
    http_t *http = call_.connection_->Http();
    deadline_.emplace(httpGetFd(http));
    if (!deadline_->Watched())
        httpSetTimeout(http, kWaitSliceSeconds, &WaitOn, &*deadline_);
}

void ServiceCall::Asking::Renew()
{
    if (deadline_)
        deadline_->Renew();
}

void ServiceCall::Asking::End()
{
    if (!deadline_)
        return;
    // Waits without a time-out again: libcups polls before every read on a connection that has one.
    if (!deadline_->Watched())
        httpSetTimeout(call_.connection_->Http(), 0, nullptr, nullptr);
    call_.Asked(*deadline_);
    deadline_.reset();
}

// How a question went. Unanswered within its time: silent where the service took it (or answered
// on the connection before, so had accepted it), busy where the connection still holds it untaken.
// A transport failure or an HTTP error of the service's own ends the call's questions too; any other
// answer (a refusal, a queue not there) is the service answering.
void ServiceCall::Asked(const QuestionDeadline &deadline)
{
    Connection &connection = *connection_;
    http_t *http = connection.Http();
    const http_status_t status = httpGetStatus(http);
    if (deadline.Overdue()) {
        connection.Spoil();
        if (deadline.Untaken() && !connection.AnsweredBefore()) {
            Unanswered(Reach::busy, ETIMEDOUT);
        } else {
            NoteSilent(address_);
            Unanswered(Reach::silent, ETIMEDOUT);
        }
    } else if (status == HTTP_STATUS_ERROR) {
        connection.Spoil();
        const int error = httpError(http);
        Unanswered(Reach::dropped, error != 0 ? error : EIO);
    } else if (status >= HTTP_STATUS_SERVER_ERROR) {
        connection.Spoil();
        Unanswered(Reach::failed, int(status));
    } else {
        connection.NoteAnswered();
        NoteAnswered(address_);
    }
}

void ServiceCall::Unanswered(Reach reach, int error)
{
    reach_ = reach;
    error_ = error;
    unanswered = Why();
}

bool ServiceCall::Silent() const
{
    const Reach reach = Outermost().reach_;
    return reach == Reach::silent || reach == Reach::busy || reach == Reach::failed ||
           reach == Reach::dropped;
}

bool ServiceCall::Absent() const
{
    return Outermost().reach_ == Reach::absent;
}

int ServiceCall::Failure() const
{
    return Outermost().error_;
}

std::string ServiceCall::Why() const
{
    const ServiceCall &call = Outermost();
    const std::string service = "印刷サービス「" + call.address_ + "」";
    const std::string seconds = std::to_string(kQuestionTime.count() / 1000);
    switch (call.reach_) {
    case Reach::unasked:
    case Reach::answers:
        return {};
    case Reach::forked:
        return Refusal();
    case Reach::absent:
        return service + "がありません";
    case Reach::unreachable:
        return service + "に接続できません: " + std::strerror(call.error_);
    case Reach::dropped:
        return service + "との接続が問い合わせの途中で切れました: " + std::strerror(call.error_);
    case Reach::silent:
        return service + "が応答しません: 問い合わせに " + seconds + " 秒待っても答えがありませんでした";
    case Reach::busy:
        return service + "が混み合っています: " + seconds + " 秒待っても接続を受け付けませんでした";
    case Reach::failed:
        return service + "が問い合わせに失敗しました: HTTP " + std::to_string(call.error_) + " " +
               httpStatus(http_status_t(call.error_));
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
