/*
 * Puts questions to the print service (IPP requests and plain fetches) and decides, for each,
 * whether the service answered and, if not, why. ServiceCall objects nest on a thread; only the
 * outermost one keeps the outcome (reach, error, the service's status and words), and inner calls
 * defer to it. A Question takes a connection for the outermost call, puts the question again after
 * a demand for credentials, a demand for encryption or a stale kept connection, and its End sorts
 * the outcome, noting the service busy, silent or answering. Request also waits and asks again
 * while the service answers that it is busy. Why turns the outcome into the user's message, which
 * is kept per thread for WhyUnanswered.
 */
#include "platform/print/ServiceCall.h"
#include "platform/print/BrokenPipes.h"
#include "platform/print/Exchange.h"
#include "platform/print/KeptAnswers.h"
#include "platform/print/OwnCredentials.h"
#include "platform/print/SilentServices.h"
#include "platform/print/print.h"

#include <cups/cups.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace print
{

namespace
{

// Why the last question asked on this thread went unanswered (see print.h).
thread_local std::string unanswered;

} // namespace

// Cleared when each outermost call starts, so this tells of the latest outermost call on this
// thread, or is empty where it was answered.
std::string WhyUnanswered()
{
    return unanswered;
}

namespace detail
{

void TellUnanswered(std::string why)
{
    unanswered = std::move(why);
}

namespace
{

// The outermost call on this thread, which asks for the calls made inside it.
thread_local ServiceCall *outermost = nullptr;

// The pauses between the questions put again to a service that answers that it is busy.
constexpr int kShortestBusyPauseMs = 50, kFirstBusyPauseMs = 100, kLongestBusyPauseMs = 1000;

// Splits milliseconds into seconds and nanoseconds: 1500 gives {1, 500'000'000}.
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

// usable_ is false where the process was copied while another thread was mid-call (see Refusal). A
// nested call returns at once and uses the outermost call's state. The outermost call starts
// answered, unless this action already found this same service busy: then it starts with that
// reach, so that its questions put nothing.
ServiceCall::ServiceCall() : usable_(!forks::TakenMidCall(forks::Library::printService)), outer_(outermost)
{
    ReadyLibcups();
    if (outer_)
        return;
    outermost = this;
    unanswered.clear();
    // A service that stayed busy for a question of this action is asked nothing more in it.
    if (const Answers *answers = KeptAnswers(); usable_ && answers && answers->busy) {
        ServiceAddress service = ThisThreadsService();
        if (service.name == answers->busy->service) {
            service_ = std::move(service);
            reach_ = Reach(answers->busy->reach);
            error_ = answers->busy->error;
            unanswered = Why();
        }
    }
}

// Frees the outermost slot only where this call took it, so calls must end in the reverse of the
// order in which they began.
ServiceCall::~ServiceCall()
{
    if (!outer_)
        outermost = nullptr;
}

// A call already unanswered gets no connection, and Http() stays null. The service is fixed once
// per call, at its first question, and the deadline starts only once a connection is lent.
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
        reused_ = http_ && connection_->AnsweredBefore();
    }
    if (!Put())
        End();
}

// Whether the question has its connection; where it has none, the call is told why.
bool Question::Put()
{
    if (http_) {
        // Kept so that End can tell whether libcups reconnected on another socket during the
        // question; only the first socket is kept for later questions.
        socketAtStart_ = httpGetFd(http_);
        return true;
    }
    using Reach = ServiceCall::Reach;
    switch (connection_->WhyUnlent()) {
    case Unlent::none:
        break;
    case Unlent::silent:
        call_.Unanswered(Reach::silent, ETIMEDOUT);
        break;
    case Unlent::busy:
        call_.Unanswered(Reach::busyConnecting, ETIMEDOUT);
        break;
    case Unlent::busyEncrypting:
        call_.Unanswered(Reach::busyEncrypting, ETIMEDOUT);
        break;
    case Unlent::absent:
        call_.Unanswered(Reach::absent, connection_->Error());
        break;
    case Unlent::unreachable:
        call_.Unanswered(Reach::unreachable, connection_->Error(), connection_->Words());
        break;
    }
    return false;
}

// Renews the connection within the same deadline; reused_ becomes false, so a second error on it
// is not taken for a stale connection.
void Question::Again(std::optional<http_encryption_t> encryption)
{
    http_ = connection_->Renew(*deadline_, encryption);
    reused_ = false;
    if (!Put())
        End();
}

// The service asked for a password this process has of its own, or for encryption, or closed a
// connection kept from an earlier question before answering (as it may after a while): each once.
bool Question::AskedAgain(http_status_t status)
{
    // Nothing is asked again once the question's time is spent.
    if (!http_ || deadline_->Overdue())
        return false;
    std::optional<http_encryption_t> encryption;
    // Credentials are looked up at most once per question; an empty result leaves the 401 to End,
    // as refused.
    if (status == HTTP_STATUS_UNAUTHORIZED && TakeOwnCredentials()) {
        // The same connection's place, now with the credentials.
    } else if (status == HTTP_STATUS_UPGRADE_REQUIRED && !upgraded_ &&
               call_.service_->encryption != HTTP_ENCRYPTION_ALWAYS) {
        // Encryption is asked for once, and never where the service is already always encrypted.
        upgraded_ = true;
        encryption = HTTP_ENCRYPTION_REQUIRED;
    } else if (status == HTTP_STATUS_ERROR && reused_ && !staleMet_) {
        // Only a connection kept from an earlier question counts as stale, and only once.
        staleMet_ = true;
    } else {
        return false;
    }
    Again(encryption);
    return true;
}

bool Question::TakeOwnCredentials()
{
    if (credentialsTaken_)
        return false;
    credentialsTaken_ = true;
    credentials_ = OwnCredentials(*call_.service_, http_);
    return !credentials_.empty();
}

// A cut body becomes a dropped connection with libcups's error, else EPIPE. A broken, oversized or
// encoded body is noted as malformed for End. kLargestAnswer >> 20 gives megabytes, so 16 MiB
// reads as 16.
void Question::Read(Body body)
{
    switch (body) {
    case Body::whole:
    case Body::taken:
        break;
    case Body::cut:
        CutShort(httpError(http_) != 0 ? httpError(http_) : EPIPE);
        break;
    case Body::broken:
        malformedError_ = EBADMSG;
        malformed_ = "答えのチャンク (Transfer-Encoding: chunked) の区切りが読めません";
        break;
    case Body::tooLarge:
        malformedError_ = EFBIG;
        malformed_ = "答えが " + std::to_string(kLargestAnswer >> 20) + " MB を超えます";
        break;
    case Body::coded:
        malformedError_ = EBADMSG;
        malformed_ = std::string("答えが頼んでいない形に符号化されています (Content-Encoding: ") +
                     httpGetField(http_, HTTP_FIELD_CONTENT_ENCODING) + ")";
        break;
    }
}

// Unanswered within its time: busy where the service answered that it is, or left the question
// unread on a connection it had never answered on; silent where it took it (or answered on the
// connection before, so had accepted it). A transport failure, an answer cut short, an HTTP error of
// the service's own or a demand for a password ends the call's questions too; any other answer (a
// refusal, a queue not there) is the service answering. The connection goes back only whole.
bool Question::End()
{
    // The order of the checks decides the outcome: a document that could not be read back, then
    // running out of time, then a malformed body, a transport failure, a refusal, a server
    // failure, an answer that is no answer, and last a real answer. Only the last returns true.
    if (!connection_)
        return false;
    using Reach = ServiceCall::Reach;
    bool answered = false;
    if (http_) {
        const ServiceAddress &service = *call_.service_;
        const http_status_t status = httpGetStatus(http_);
        if (documentUnread_ != 0) {
            call_.Unanswered(Reach::documentUnread, documentUnread_);
        } else if (ranOutBusy_ || deadline_->Overdue()) {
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
        } else if (!malformed_.empty()) {
            NoteAnswered(service.name);
            call_.Unanswered(Reach::malformed, malformedError_, malformed_);
        } else if (cutShort_ != 0 || status == HTTP_STATUS_ERROR || status == HTTP_STATUS_NONE) {
            const int error = cutShort_ != 0 ? cutShort_ : httpError(http_);
            call_.Unanswered(Reach::dropped, error != 0 ? error : EIO);
        } else if (status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_FORBIDDEN) {
            NoteAnswered(service.name);
            call_.Unanswered(Reach::refused, int(status));
        } else if (status >= HTTP_STATUS_SERVER_ERROR || status == HTTP_STATUS_UPGRADE_REQUIRED) {
            NoteAnswered(service.name);
            call_.Unanswered(Reach::failed, int(status));
        } else if (status != HTTP_STATUS_OK && status < HTTP_STATUS_BAD_REQUEST) {
            // A redirection, or a success with no content, carries no answer to the question: a
            // document it followed would be taken for printed.
            NoteAnswered(service.name);
            call_.Unanswered(Reach::malformed, int(status),
                             "HTTP " + std::to_string(int(status)) + " " + httpStatus(status) +
                                 " は問い合わせの答えになりません");
        } else {
            answered = true;
            NoteAnswered(service.name);
            const char *credentials = httpGetAuthString(http_);
            // The connection is kept only after a status below 400, with no "Connection: close",
            // its state waiting (the answer fully read), the same socket, and no authorization
            // string that a later question would reuse.
            if (status < HTTP_STATUS_BAD_REQUEST && !SaysClose(http_) &&
                httpGetState(http_) == HTTP_STATE_WAITING && httpGetFd(http_) == socketAtStart_ &&
                !(credentials && *credentials))
                connection_->Keep();
        }
        deadline_->Detach();
    }
    deadline_.reset();
    connection_.reset();
    http_ = nullptr;
    return answered;
}

// make runs once; the same serialized request is sent on every attempt. While the service answers
// busy, the pauses double from 100 ms up to 1000 ms, each cut to what is left less 25 ms: with 300
// ms left and a pause of 400, it sleeps 275.
ipp_t *ServiceCall::Request(const std::function<ipp_t *()> &make, const std::string &resource, int document,
                            off_t size)
{
    const NoBrokenPipeSignal noSignal;
    Question question(*this);
    if (!question.Http())
        return nullptr;
    const std::string request = Serialized(make());
    for (int pause = kFirstBusyPauseMs;;) {
        const Exchange exchange = Ask(question, true, resource, request, document, size);
        // Recorded on the outermost call after each attempt, so it tells of the last one.
        Outermost().documentSent_ = exchange.sentAll;
        if (exchange.documentUnread != 0) {
            question.DocumentUnread(exchange.documentUnread);
            question.End();
            return nullptr;
        }
        // Where the connection could not be made again, Question has already told the call why.
        if (question.AskedAgain(exchange.status)) {
            if (!question.Http())
                return nullptr;
            continue;
        }
        ipp_t *answer = nullptr;
        if (exchange.status == HTTP_STATUS_OK) {
            std::string body;
            const Body came = ReadBody(question, [&](const char *bytes, std::size_t n) {
                body.append(bytes, n);
                return true;
            });
            // A full body that IPP cannot parse counts as a connection cut short (EBADMSG).
            answer = came == Body::whole ? Parsed(body) : nullptr;
            if (came != Body::whole)
                question.Read(came);
            else if (!answer)
                question.CutShort(EBADMSG);
        }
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
            // End then reports the service as busy answering.
            question.RanOutBusy();
        }
        if (answer) {
            ipp_attribute_t *words = ippFindAttribute(answer, "status-message", IPP_TAG_TEXT);
            const char *text = words ? ippGetString(words, 0, nullptr) : nullptr;
            // Where the answer has no status-message, libcups's name for the status code stands
            // in.
            Heard(ippGetStatusCode(answer), text ? text : ippErrorString(ippGetStatusCode(answer)));
        } else if (exchange.status >= HTTP_STATUS_BAD_REQUEST) {
            Heard(StatusOfHttp(exchange.status), httpStatus(exchange.status));
        }
        // Even a parsed answer is dropped where End finds the question unanswered.
        if (!question.End()) {
            ippDelete(answer);
            return nullptr;
        }
        return answer;
    }
}

// Writes the body to fd, retrying after EINTR and after partial writes; a write of 0 bytes counts
// as EIO. A 404 comes back as 404, because End takes any 4xx other than 401 and 403 as the
// service's answer.
http_status_t ServiceCall::Fetch(const std::string &resource, int fd)
{
    const NoBrokenPipeSignal noSignal;
    Question question(*this);
    if (!question.Http())
        return HTTP_STATUS_ERROR;
    for (;;) {
        const Exchange exchange = Ask(question, false, resource, {}, -1, 0);
        if (question.AskedAgain(exchange.status)) {
            if (!question.Http())
                return HTTP_STATUS_ERROR;
            continue;
        }
        if (exchange.status == HTTP_STATUS_OK) {
            int failed = 0;
            const Body came = ReadBody(question, [&](const char *bytes, std::size_t n) {
                while (n > 0) {
                    const ssize_t written = ::write(fd, bytes, n);
                    if (written < 0 && errno == EINTR)
                        continue;
                    if (written <= 0) {
                        failed = written < 0 ? errno : EIO;
                        return false;
                    }
                    bytes += written;
                    n -= std::size_t(written);
                }
                return true;
            });
            // Body::taken means the writer stopped, so the local write error ends the call as
            // dropped.
            if (came == Body::taken)
                question.CutShort(failed);
            else
                question.Read(came);
        } else if (exchange.status >= HTTP_STATUS_BAD_REQUEST) {
            Heard(StatusOfHttp(exchange.status), httpStatus(exchange.status));
        }
        return question.End() ? exchange.status : HTTP_STATUS_ERROR;
    }
}

// Any busy reach is kept for the action, so that later outermost calls in it start unanswered
// rather than waiting on the same service again.
void ServiceCall::Unanswered(Reach reach, int error, std::string words)
{
    reach_ = reach;
    error_ = error;
    words_ = std::move(words);
    unanswered = Why();
    if (reach == Reach::busyConnecting || reach == Reach::busyEncrypting || reach == Reach::busyUnread ||
        reach == Reach::busyAnswering)
        if (Answers *answers = KeptAnswers(); answers && service_)
            answers->busy = Answers::Busy{service_->name, int(reach), error};
}

// Set on the outermost call, so the status reported is that of the last answer heard in it.
void ServiceCall::Heard(ipp_status_t status, std::string words)
{
    Outermost().status_ = status;
    Outermost().statusWords_ = std::move(words);
}

// True where the service was reached or tried but gave no usable answer. False where it answered,
// is absent, cannot be reached, or the process is unusable after the copy.
bool ServiceCall::Silent() const
{
    switch (Outermost().reach_) {
    case Reach::dropped:
    case Reach::silent:
    case Reach::busyConnecting:
    case Reach::busyEncrypting:
    case Reach::busyUnread:
    case Reach::busyAnswering:
    case Reach::failed:
    case Reach::refused:
    case Reach::malformed:
    case Reach::documentUnread:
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

// seconds is kQuestionTime in whole seconds: 5000 ms gives "5". status() reads error_ as an HTTP
// code, which it is only for failed and refused.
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
        return service +
               "に接続できません: " + (call.words_.empty() ? std::strerror(call.error_) : call.words_);
    case Reach::dropped:
        return service + "との接続が問い合わせの途中で切れました: " + std::strerror(call.error_);
    case Reach::silent:
        return service + "が応答しません: 問い合わせに " + seconds + " 秒待っても答えがありませんでした";
    case Reach::busyConnecting:
        return service + "が混み合っています: " + seconds + " 秒待っても接続を受け付けませんでした";
    case Reach::busyEncrypting:
        return service + "が混み合っています: 接続は受け付けましたが、" + seconds +
               " 秒待っても暗号化の取り決めを終えませんでした";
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
    case Reach::malformed:
        return service + "の答えを受け取れません: " + call.words_;
    case Reach::documentUnread:
        return "印刷するページを最後まで読み戻せませんでした: " + std::string(std::strerror(call.error_));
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
