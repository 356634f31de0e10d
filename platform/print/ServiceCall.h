// A call into the print service's libraries (libcups and Qt's print support), made inside their door
// (platform/fork/fork.h): a fork waits for it, at most as long as that layer says. In a fork's child
// forked while a question of its parent's was still under way, those libraries may be mid-change: no
// call is made there, and the caller answers as where there is no print service, saying why.
//
// A question goes to the service once Ask() has found it answering: on the thread's own connection
// to its print service (kept between calls, as libcups keeps its default one), on which no wait for a
// byte lasts more than kSilenceSeconds, a first question the service has to answer. A service found
// silent is noted (SilentServices.h) and not asked again for a while. A job's steps (its creation,
// its document, its cancelling) then go on that connection: a write into a service that stopped
// reading ends there too. Lookups go on libcups's default connection, as Qt's questions do: libcups
// reads an answer some two to three times slower on a connection with a time-out (measured: it moves
// its buffer at every small read), and a print reads several. What stays unbounded is a service that
// stops answering between the first question and a lookup: libcups's waits on its default connection
// last 60 seconds a request and cannot be set.
//
// Calls nest: a call made inside another on the same thread asks through the outer one.
#pragma once

#include "platform/fork/fork.h"

#include <cups/http.h>

#include <string>

namespace print::detail
{

// libcups waits up to a second for a request's go-ahead before it sends the request whatever; then a
// question waits kSilenceSeconds for its first byte, and a question in all at most kQuestionSeconds.
inline constexpr int kSilenceSeconds = 2;
inline constexpr int kQuestionSeconds = 1 + kSilenceSeconds;

class ServiceCall
{
  public:
    ServiceCall();
    ~ServiceCall();
    ServiceCall(const ServiceCall &) = delete;
    ServiceCall &operator=(const ServiceCall &) = delete;

    // Whether the libraries may be called at all: not in a child forked mid-call.
    explicit operator bool() const { return usable_; }

    // The connection a job's steps go on once the service has answered a first question (lookups
    // go on CUPS_HTTP_DEFAULT then), for as long as the call lives; null where it cannot be asked:
    // this process was forked mid-call, the service is silent (now, or found so within the last
    // kSilentRestSeconds), it cannot be reached, or there is none. Why() says which.
    http_t *Ask();
    // Whether a wait on Ask()'s connection ran out since it answered: nothing more is asked on it,
    // and what failed says Why().
    bool Silent() const;
    // Why Ask() gave no connection or the service fell silent since (UTF-8, for the user, naming the
    // service by its address); empty while it answers.
    std::string Why() const;
    // Whether Ask() found no print service at all (nothing listens at its address): a state, like
    // "no printer", and not a fault.
    bool Absent() const;
    // The error number of the failure Why() tells: EIO where this process was forked mid-call,
    // ETIMEDOUT for a silent service, the system's number where it cannot be reached; 0 while it
    // answers.
    int Failure() const;

    static std::string Refusal();

  private:
    enum class Reach { unasked, answers, forked, absent, unreachable, silent };
    static int RanOut(http_t *http, void *call);
    void Unanswered(Reach reach, int error = 0);

    forks::InsideLibrary inside_{forks::Library::printService};
    bool usable_;
    ServiceCall *outer_;
    Reach reach_ = Reach::unasked;
    int error_ = 0;
    std::string address_;
    http_t *http_ = nullptr;
};

} // namespace print::detail
