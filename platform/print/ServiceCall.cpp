#include "platform/print/ServiceCall.h"
#include "platform/print/SilentServices.h"
#include "platform/print/print.h"

#include <cups/cups.h>
#include <strings.h>
#include <time.h>

#include <algorithm>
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

// A question that meets a demand for a password answers none: libcups's own answer would read the
// process's terminal, which a report engine's host may not have, or may be using.
const char *AnswerNoPassword(const char *, http_t *, const char *, const char *, void *)
{
    return nullptr;
}

// The pauses between the questions put again to a service that answers that it is busy.
constexpr int kShortestBusyPauseMs = 50, kFirstBusyPauseMs = 100, kLongestBusyPauseMs = 1000;

void Pause(int milliseconds)
{
    const timespec pause{milliseconds / 1000, long(milliseconds % 1000) * 1'000'000};
    ::nanosleep(&pause, nullptr);
}

bool SaysClose(http_t *http)
{
    return strcasecmp(httpGetField(http, HTTP_FIELD_CONNECTION), "close") == 0;
}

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

Question::Question(ServiceCall &call) : call_(call.Outermost())
{
    if (call_.reach_ != ServiceCall::Reach::answers)
        return;
    if (!call_.usable_) {
        call_.Unanswered(ServiceCall::Reach::forked, EIO);
        return;
    }
    if (!call_.service_)
        call_.service_ = ThisThreadsService();
    connection_.emplace(*call_.service_);
    if (connection_->WhyUnlent() == Unlent::none) {
        deadline_.emplace();
        http_ = connection_->Open(*deadline_);
    }
    if (http_) {
        socketAtStart_ = httpGetFd(http_);
        cupsSetPasswordCB2(&AnswerNoPassword, nullptr);
        return;
    }
    switch (connection_->WhyUnlent()) {
    case Unlent::none:
        break;
    case Unlent::silent:
        call_.Unanswered(ServiceCall::Reach::silent, ETIMEDOUT);
        break;
    case Unlent::busy:
        call_.Unanswered(ServiceCall::Reach::busyConnecting, ETIMEDOUT);
        break;
    case Unlent::absent:
        call_.Unanswered(ServiceCall::Reach::absent, connection_->Error());
        break;
    case Unlent::unreachable:
        call_.Unanswered(ServiceCall::Reach::unreachable, connection_->Error());
        break;
    }
    End();
}

// Unanswered within its time: busy where the service answered that it is, or left the question
// unread on a connection it had never answered on; silent where it took it (or answered on the
// connection before, so had accepted it). A transport failure, an HTTP error of the service's own or
// a demand for a password ends the call's questions too; any other answer (a refusal, a queue not
// there) is the service answering. The connection goes back only whole.
bool Question::End()
{
    if (!connection_)
        return false;
    using Reach = ServiceCall::Reach;
    bool answered = false;
    if (http_) {
        const ServiceAddress &service = *call_.service_;
        const http_status_t status = httpGetStatus(http_);
        if (ranOutBusy_ || deadline_->Overdue()) {
            if (answeredBusy_) {
                NoteBusy(service);
                call_.Unanswered(Reach::busyAnswering, ETIMEDOUT);
            } else if (deadline_->Untaken() && !connection_->AnsweredBefore()) {
                NoteBusy(service);
                call_.Unanswered(Reach::busyUnread, ETIMEDOUT);
            } else {
                NoteSilent(service.name);
                NoteSilentToWaiters();
                call_.Unanswered(Reach::silent, ETIMEDOUT);
            }
        } else if (status == HTTP_STATUS_ERROR) {
            const int error = httpError(http_);
            call_.Unanswered(Reach::dropped, error != 0 ? error : EIO);
        } else if (status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_FORBIDDEN ||
                   status == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED) {
            NoteAnswered(service.name);
            call_.Unanswered(Reach::refused,
                             status == HTTP_STATUS_FORBIDDEN ? int(status) : int(HTTP_STATUS_UNAUTHORIZED));
        } else if (status >= HTTP_STATUS_SERVER_ERROR) {
            NoteAnswered(service.name);
            call_.Unanswered(Reach::failed, int(status));
        } else {
            answered = true;
            NoteAnswered(service.name);
            const char *credentials = httpGetAuthString(http_);
            if (status < HTTP_STATUS_BAD_REQUEST && !SaysClose(http_) &&
                httpGetState(http_) == HTTP_STATE_WAITING && httpGetFd(http_) == socketAtStart_ &&
                !(credentials && *credentials))
                connection_->Keep();
        }
        deadline_->Detach();
        cupsSetPasswordCB2(nullptr, nullptr);
    }
    deadline_.reset();
    connection_.reset();
    http_ = nullptr;
    return answered;
}

ipp_t *ServiceCall::Request(const std::function<ipp_t *()> &make, const std::string &resource)
{
    Question question(*this);
    if (!question.Http())
        return nullptr;
    for (int pause = kFirstBusyPauseMs;;) {
        ipp_t *answer = cupsDoRequest(question.Http(), make(), resource.c_str());
        if (answer && ippGetStatusCode(answer) == IPP_STATUS_ERROR_BUSY) {
            ippDelete(answer);
            answer = nullptr;
            question.AnsweredBusy();
            const int left = question.Deadline().MillisecondsLeft();
            if (left > kShortestBusyPauseMs && !question.Deadline().Overdue()) {
                Pause(std::min(pause, left - kShortestBusyPauseMs / 2));
                pause = std::min(pause * 2, kLongestBusyPauseMs);
                continue;
            }
            question.RanOutBusy();
        }
        if (!question.End()) {
            ippDelete(answer);
            return nullptr;
        }
        return answer;
    }
}

http_status_t ServiceCall::Fetch(const std::string &resource, int fd)
{
    Question question(*this);
    if (!question.Http())
        return HTTP_STATUS_ERROR;
    const http_status_t status = cupsGetFd(question.Http(), resource.c_str(), fd);
    return question.End() ? status : HTTP_STATUS_ERROR;
}

ServiceCall::Sending::Sending(ServiceCall &call, ipp_t *request, const std::string &resource)
    : question_(call), resource_(resource)
{
    if (question_.Http())
        started_ = cupsSendRequest(question_.Http(), request, resource_.c_str(), CUPS_LENGTH_VARIABLE) ==
                   HTTP_STATUS_CONTINUE;
}

bool ServiceCall::Sending::Write(const char *data, std::size_t size)
{
    if (!started_)
        return false;
    const bool taken = cupsWriteRequestData(question_.Http(), data, size) == HTTP_STATUS_CONTINUE;
    question_.Deadline().Renew();
    return taken;
}

ipp_t *ServiceCall::Sending::Finish()
{
    ipp_t *answer = nullptr;
    if (http_t *http = question_.Http()) {
        // The request is finished whatever happened, so the connection is left clean.
        answer = cupsGetResponse(http, resource_.c_str());
        if (httpGetState(http) != HTTP_STATE_WAITING)
            httpFlush(http);
    }
    if (!question_.End()) {
        ippDelete(answer);
        return nullptr;
    }
    return answer;
}

void ServiceCall::Unanswered(Reach reach, int error)
{
    reach_ = reach;
    error_ = error;
    unanswered = Why();
}

bool ServiceCall::Silent() const
{
    switch (Outermost().reach_) {
    case Reach::dropped:
    case Reach::silent:
    case Reach::busyConnecting:
    case Reach::busyUnread:
    case Reach::busyAnswering:
    case Reach::failed:
    case Reach::refused:
        return true;
    default:
        return false;
    }
}

bool ServiceCall::Answered() const
{
    return Outermost().reach_ == Reach::answers;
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
    const std::string service =
        "印刷サービス「" + (call.service_ ? call.service_->name : ThisThreadsService().name) + "」";
    const std::string seconds = std::to_string(kQuestionTime.count() / 1000);
    const auto status = [&] {
        return "HTTP " + std::to_string(call.error_) + " " + httpStatus(http_status_t(call.error_));
    };
    switch (call.reach_) {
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
    case Reach::busyConnecting:
        return service + "が混み合っています: " + seconds + " 秒待っても接続を受け付けませんでした";
    case Reach::busyUnread:
        return service + "が混み合っています: 接続は受け付けましたが、" + seconds +
               " 秒待っても問い合わせを読み取らず、答えませんでした";
    case Reach::busyAnswering:
        return service + "が混み合っています: " + seconds +
               " 秒のあいだ、問い合わせに「混み合っている」と答え続けました";
    case Reach::failed:
        return service + "が問い合わせに失敗しました: " + status();
    case Reach::refused:
        return service + "がパスワードなしでは問い合わせに答えません: " + status();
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
