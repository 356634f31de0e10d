// A call into the print service's library (libcups), made inside its door (platform/fork/fork.h): a
// fork waits for it, at most as long as that layer says. In a fork's child forked while a question
// of its parent's was still under way, the library may be mid-change: no call is made there, and the
// caller answers as where there is no print service, saying why.
//
// Every question goes on a connection the call borrows from the process's few (Connections.h) and
// has a deadline as a whole (Deadlines.h): one that passes it is ended, and the service is told
// silent (it took the question and did not answer) or busy (it never took the connection: its
// clients are full, which passes). A silent service is noted for every thread (SilentServices.h)
// and asked nothing for a while; a busy one is asked again by the next call. A question the service
// fails (an HTTP error of its own) is told with its status. After any of these the call asks nothing
// more: its later questions answer at once as unanswered, Why() saying why.
//
// No question goes on libcups's default connection, which a thread would keep for its life and on
// which no wait can be bounded.
//
// Calls nest: a call made inside another on the same thread asks through the outer one.
#pragma once

#include "platform/fork/fork.h"
#include "platform/print/Connections.h"
#include "platform/print/Deadlines.h"

#include <cups/http.h>

#include <optional>
#include <string>
#include <type_traits>

namespace print::detail
{

class ServiceCall
{
  public:
    ServiceCall();
    ~ServiceCall();
    ServiceCall(const ServiceCall &) = delete;
    ServiceCall &operator=(const ServiceCall &) = delete;

    // Whether the library may be called at all: not in a child forked mid-call.
    explicit operator bool() const { return usable_; }

    // The connection the call's questions go on, borrowed for the outermost call's life; null where
    // the service cannot be asked: this process was forked mid-call, the service is silent (now, or
    // found so within the last kSilentRestSeconds), busy, failed a question of this call, cannot be
    // reached, or there is none. Why() says which.
    http_t *Ask();

    // A question asked on the call's connection within its deadline: what `question(http)` answers,
    // or a value-initialised answer, asked of no one, where the service cannot be asked.
    template <class Question> std::invoke_result_t<Question, http_t *> Put(Question &&question)
    {
        using Answer = std::invoke_result_t<Question, http_t *>;
        http_t *http = Ask();
        if (!http)
            return Answer{};
        Asking asking(*this);
        Answer answer = question(http);
        asking.End();
        return answer;
    }

    // A question of several steps on Ask()'s connection (a document sent piece by piece): its
    // deadline runs while this lives, and starts again at each Renew(). End() (or the end of its
    // life) tells the call how the question went.
    class Asking
    {
      public:
        explicit Asking(ServiceCall &call);
        ~Asking() { End(); }
        Asking(const Asking &) = delete;
        Asking &operator=(const Asking &) = delete;
        void Renew();
        void End();

      private:
        ServiceCall &call_;
        std::optional<QuestionDeadline> deadline_;
    };

    // Whether a question of this call went unanswered or failed: nothing more is asked, and Why()
    // says what happened.
    bool Silent() const;
    // Why Ask() gave no connection, or a question went unanswered since (UTF-8, for the user, naming
    // the service by its address); empty while it answers.
    std::string Why() const;
    // Whether Ask() found no print service at all (nothing listens at its address): a state, like
    // "no printer", and not a fault.
    bool Absent() const;
    // The error number of the failure Why() tells: EIO where this process was forked mid-call,
    // ETIMEDOUT for a silent or busy service, the system's number where it cannot be reached, the
    // HTTP status where it failed a question; 0 while it answers.
    int Failure() const;

    static std::string Refusal();

  private:
    enum class Reach { unasked, answers, forked, absent, unreachable, dropped, silent, busy, failed };
    ServiceCall &Outermost() { return outer_ ? *outer_ : *this; }
    const ServiceCall &Outermost() const { return outer_ ? *outer_ : *this; }
    void Unanswered(Reach reach, int error);
    void Asked(const QuestionDeadline &deadline);

    forks::InsideLibrary inside_{forks::Library::printService};
    bool usable_;
    ServiceCall *outer_;
    Reach reach_ = Reach::unasked;
    int error_ = 0;
    std::string address_;
    std::optional<Connection> connection_;
};

} // namespace print::detail
