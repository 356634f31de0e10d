// A call into the print service's library (libcups), made inside its door (platform/fork/fork.h): a
// fork waits for it, at most as long as that layer says. In a fork's child forked while a question
// of its parent's was still under way, the library may be mid-change: no call is made there, and the
// caller answers as where there is no print service, saying why.
//
// A call puts its questions one at a time, each on a connection it borrows from the process's few
// for as long as it asks (Connections.h), with a deadline as a whole (Deadlines.h). A question is one
// HTTP request and its answer, written and read by this layer itself on libcups's connection (its
// post, get, write, update and read), so no libcups call makes a connection, asks again or sleeps
// inside it; each answer is read through a buffer of the layer's own, in large pieces. Where the
// service closes the connection before answering one it had kept, asks for a password this process
// has without asking anyone (its peer credentials on the scheduler's socket, or the scheduler's own
// certificate), or asks for the connection to be encrypted, the question is asked again on a new
// connection in the same place, within the same deadline; a password of anyone's is never asked for,
// so nothing is read from a terminal and no password callback is called.
//
// A question that passes its deadline is ended, and the service is told silent (it took the question
// and did not answer) or busy (it never took the connection, or left the question unread on it). A
// silent service is noted for every thread (SilentServices.h) and asked nothing for a while; a busy
// one is asked nothing more by the rest of the user action (print::KeepAnswers) it was met in, and
// again by the next. A service that answers that it is busy is asked again, after a pause, until the
// question's deadline, and named busy after it. A question the service fails (an HTTP error of its
// own) is told with its status, and one it will not take without a password with its demand. After
// any of these the call asks nothing more: its later questions answer at once as unanswered, Why()
// saying why. So does an answer that is none: one cut off before its end (by a close, within its
// length or its chunks), chunks not HTTP's, a content coding not asked for, a body past
// kLargestAnswer (Exchange.h), or a status other than 200 below the errors, which carries no answer
// (a redirection, a success with no content). A document this side cannot read to its end is its own
// failure, named so: the request is cut off there, and the service is not taken for silent.
//
// No question goes on libcups's default connection, which a thread would keep for its life and on
// which no wait can be bounded. The asking thread's own libcups state (its server, encryption, user
// and password callback) is left as its host set it; the last error libcups notes for the thread
// (cupsLastError) may be left telling of an answer that came malformed or an encryption that failed.
// A broken pipe on the connection (a service gone mid-question, or a question ended by its deadline
// while it was sending) raises no signal in the process, and the process's own SIGPIPE disposition,
// and one sent to it, are the host's (BrokenPipes.h).
//
// Calls nest: a call made inside another on the same thread asks through the outer one.
#pragma once

#include "platform/fork/fork.h"
#include "platform/print/Connections.h"
#include "platform/print/Deadlines.h"

#include <cups/http.h>
#include <cups/ipp.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace print::detail
{

class ServiceCall;
enum class Body; // Exchange.h

// What WhyUnanswered() says from now on, where the service answered with what this side cannot use
// (a queue's description it cannot read).
void TellUnanswered(std::string why);

// One question of a call, on a borrowed connection, within its deadline: made as the connection is
// lent, ended (and the connection given back or up) by End() or its end of life.
class Question
{
  public:
    explicit Question(ServiceCall &call);
    ~Question() { End(); }
    Question(const Question &) = delete;
    Question &operator=(const Question &) = delete;

    // Null where the question cannot be put: the call says why.
    http_t *Http() const { return http_; }
    QuestionDeadline &Deadline() { return *deadline_; }
    // Whether the question is asked again after an answer of `status`, on a new connection in the
    // same place within the same deadline (see the top of this file): Http() is then that
    // connection, or null where none could be had (the call says why).
    bool AskedAgain(http_status_t status);
    // What the next request carries as its authorization ("" for none).
    const std::string &Credentials() const { return credentials_; }
    // The service answered that it is busy: a question that then runs out of time is named busy.
    void AnsweredBusy() { answeredBusy_ = true; }
    // It answered so until too little of the question's time was left to ask again.
    void RanOutBusy() { ranOutBusy_ = true; }
    // Its answer came cut short, the connection failing with `error`.
    void CutShort(int error) { cutShort_ = error != 0 ? error : EIO; }
    // Its answer's body came as `body` says (Exchange.h): anything but whole ends the question so.
    void Read(Body body);
    // The document it carried could not be read to its end (`error`): this side's failure, not the
    // service's.
    void DocumentUnread(int error) { documentUnread_ = error; }
    // How the question went, told to the call; whether the service answered it.
    bool End();

  private:
    bool Put();
    // A new connection in the place of this one, asked with `encryption` where given.
    void Again(std::optional<http_encryption_t> encryption);
    // The service asks for a password: whether this process has one of its own for it, once per
    // question; the requests from now on carry it.
    bool TakeOwnCredentials();

    ServiceCall &call_;
    std::optional<Connection> connection_;
    std::optional<QuestionDeadline> deadline_;
    http_t *http_ = nullptr;
    int socketAtStart_ = -1;
    std::string credentials_; // "scheme data"
    bool credentialsTaken_ = false;
    bool reused_ = false; // the connection was kept from an earlier question
    bool upgraded_ = false, staleMet_ = false, answeredBusy_ = false, ranOutBusy_ = false;
    int cutShort_ = 0, documentUnread_ = 0;
    // Why the answer that came is none (malformed), and the error number that stands for it.
    std::string malformed_;
    int malformedError_ = 0;
};

class ServiceCall
{
  public:
    ServiceCall();
    ~ServiceCall();
    ServiceCall(const ServiceCall &) = delete;
    ServiceCall &operator=(const ServiceCall &) = delete;

    // Whether the library may be called at all: not in a child forked mid-call.
    explicit operator bool() const { return usable_; }

    // An IPP question: the request `make` makes, posted to `resource`, followed by the `size` bytes of
    // the file `document` from its start where one is given (a document printed); asked again after a
    // pause while the service answers that it is busy, within the question's deadline. The answer
    // (the caller deletes it), or null where the service did not answer (Silent()), is not there
    // (Absent()), or answered with an HTTP error of its own (Status() says which).
    ipp_t *Request(const std::function<ipp_t *()> &make, const std::string &resource, int document = -1,
                   off_t size = 0);

    // A file the service hands out (GET `resource`) written to `fd`: the HTTP status, or
    // HTTP_STATUS_ERROR where the service did not answer.
    http_status_t Fetch(const std::string &resource, int fd);

    // Whether every question of this call was answered (whatever the answer), none being refused.
    bool Answered() const;
    // Whether a question of this call went unanswered or failed: nothing more is asked, and Why()
    // says what happened.
    bool Silent() const;
    // Why no question could be put, or one went unanswered (UTF-8, for the user, naming the service by
    // its address); empty while it answers.
    std::string Why() const;
    // Whether there is no print service at all (nothing listens at its address): a state, like
    // "no printer", and not a fault.
    bool Absent() const;
    // The error number of the failure Why() tells: EIO where this process was forked mid-call,
    // ETIMEDOUT for a silent or busy service, the system's number where it cannot be reached, the
    // HTTP status where it failed or refused a question; 0 while it answers.
    int Failure() const;
    // The service's own word on the last question it answered: the answer's IPP status and its words
    // (its status-message, else the status's name), or for an answer of an HTTP error the IPP status
    // that error stands for, with the error's name.
    ipp_status_t Status() const { return Outermost().status_; }
    const std::string &StatusWords() const { return Outermost().statusWords_; }
    // Whether the last document given to Request went to the service whole.
    bool DocumentSent() const { return Outermost().documentSent_; }
    // Whether the call failed on this side (a document it could not read), the service not in question.
    bool FailedHere() const { return Outermost().reach_ == Reach::documentUnread; }

    static std::string Refusal();

  private:
    friend class Question;
    enum class Reach {
        answers,
        forked,
        absent,
        unreachable,
        dropped,
        silent,
        busyConnecting, // took no connection
        busyEncrypting, // took the connection and did not finish its encryption
        busyUnread,     // took the connection and left the question unread
        busyAnswering,  // answered, every time, that it is busy
        failed,         // an HTTP error of its own (5xx)
        refused,        // would not take the question without a password (401, 403)
        malformed,      // answered with what is no answer (a status that carries none, a body too large)
        documentUnread, // this side could not read the document it was sending
    };
    ServiceCall &Outermost() { return outer_ ? *outer_ : *this; }
    const ServiceCall &Outermost() const { return outer_ ? *outer_ : *this; }
    void Unanswered(Reach reach, int error, std::string words = {});
    void Heard(ipp_status_t status, std::string words);

    forks::InsideLibrary inside_{forks::Library::printService};
    bool usable_;
    ServiceCall *outer_;
    Reach reach_ = Reach::answers;
    int error_ = 0;
    std::string words_; // the resolver's or libcups's words, where they say more than error_
    std::optional<ServiceAddress> service_; // asked on, once the call put a question
    ipp_status_t status_ = IPP_STATUS_OK;
    std::string statusWords_;
    bool documentSent_ = false;
};

} // namespace print::detail
