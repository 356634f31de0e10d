// A call into the print service's library (libcups), made inside its door (platform/fork/fork.h): a
// fork waits for it, at most as long as that layer says. In a fork's child forked while a question
// of its parent's was still under way, the library may be mid-change: no call is made there, and the
// caller answers as where there is no print service, saying why.
//
// A call puts its questions one at a time, each on a connection it borrows from the process's few
// for as long as it asks (Connections.h), with a deadline as a whole (Deadlines.h). A question that
// passes its deadline is ended, and the service is told silent (it took the question and did not
// answer) or busy (it never took the connection, or left the question unread on it). A silent
// service is noted for every thread (SilentServices.h) and asked nothing for a while; a busy one is
// asked again by the next call. A service that answers that it is busy is asked again, after a
// pause, until the question's deadline, and named busy after it. A question the service fails (an
// HTTP error of its own) is told with its status, and one it will not take without a password
// (which this layer never asks anyone for, so no terminal is read) with its demand. After any of
// these the call asks nothing more: its later questions answer at once as unanswered, Why() saying
// why.
//
// No question goes on libcups's default connection, which a thread would keep for its life and on
// which no wait can be bounded, and no libcups call that sleeps or asks again on its own is made.
//
// Calls nest: a call made inside another on the same thread asks through the outer one.
#pragma once

#include "platform/fork/fork.h"
#include "platform/print/Connections.h"
#include "platform/print/Deadlines.h"

#include <cups/http.h>
#include <cups/ipp.h>

#include <functional>
#include <optional>
#include <string>

namespace print::detail
{

class ServiceCall;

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
    // The service answered that it is busy: a question that then runs out of time is named busy.
    void AnsweredBusy() { answeredBusy_ = true; }
    // It answered so until too little of the question's time was left to ask again.
    void RanOutBusy() { ranOutBusy_ = true; }
    // How the question went, told to the call; whether the service answered it.
    bool End();

  private:
    ServiceCall &call_;
    std::optional<Connection> connection_;
    std::optional<QuestionDeadline> deadline_;
    http_t *http_ = nullptr;
    int socketAtStart_ = -1;
    bool answeredBusy_ = false, ranOutBusy_ = false;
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

    // An IPP question: the request `make` makes, posted to `resource`; made and asked again after a
    // pause while the service answers that it is busy, within the question's deadline. The answer
    // (the caller deletes it), or null where the service did not answer (Silent()), is not there
    // (Absent()), or answered with an HTTP error of its own.
    ipp_t *Request(const std::function<ipp_t *()> &make, const std::string &resource);

    // A file the service hands out (GET `resource`) written to `fd`: the HTTP status, or
    // HTTP_STATUS_ERROR where the service did not answer.
    http_status_t Fetch(const std::string &resource, int fd);

    // An IPP request followed by a document sent piece by piece: one question, whose deadline starts
    // again at each piece the service takes, so a service that stops reading ends the sending
    // within the question's time.
    class Sending
    {
      public:
        // `request` stays the caller's.
        Sending(ServiceCall &call, ipp_t *request, const std::string &resource);
        // Whether the service took the request and waits for the document.
        bool Started() const { return started_; }
        bool Write(const char *data, std::size_t size);
        // The service's answer once the whole document is sent (the caller deletes it); null where it
        // did not answer.
        ipp_t *Finish();

      private:
        Question question_;
        std::string resource_;
        bool started_ = false;
    };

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
        busyUnread,     // took the connection and left the question unread
        busyAnswering,  // answered, every time, that it is busy
        failed,         // an HTTP error of its own (5xx)
        refused,        // would not take the question without a password (401, 403)
    };
    ServiceCall &Outermost() { return outer_ ? *outer_ : *this; }
    const ServiceCall &Outermost() const { return outer_ ? *outer_ : *this; }
    void Unanswered(Reach reach, int error);

    forks::InsideLibrary inside_{forks::Library::printService};
    bool usable_;
    ServiceCall *outer_;
    Reach reach_ = Reach::answers;
    int error_ = 0;
    std::optional<ServiceAddress> service_; // asked on, once the call put a question
};

} // namespace print::detail
