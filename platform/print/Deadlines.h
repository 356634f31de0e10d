// The deadline of a question to the print service, as a whole. libcups bounds only each wait for a
// byte, and only on a connection given a time-out, where it also polls before every read; a service
// that sends its answer a byte a second keeps such a question for minutes. So the connection is
// asked on without libcups's time-out, and a watch of this layer's own ends a question that passes
// its deadline: it shuts the connection down, and the library's wait, read or write fails at once.
//
// The watch is one thread of this layer's, started with the first question of a process, that
// sleeps until the earliest deadline of the questions under way. A question registers its
// connection's descriptor for its life; the watch shuts a descriptor down only while it is
// registered, under the watch's lock, so a descriptor closed after its question ended and taken by
// another file is never touched.
//
// A fork's child starts no thread (a child of a process with threads should do as little as it
// can, and a thread checker refuses it outright): there a question is watched by the asking thread
// itself, through libcups's time-out, which calls back at every second a wait for a byte lasts. That
// bounds every wait and, at each of them, the question as a whole; only a service that keeps
// sending a byte at least every second stretches a child's question further.
//
// Asked inside the print service's door; the watch's lock is of rank printConnections, inside the
// doors, so a fork takes it only once no thread asks.
#pragma once

#include <chrono>

namespace print::detail
{

// A question waits for its answer this long at most, its connection included; the wait for a
// connection of the process's few (Connections.h) counts too.
inline constexpr std::chrono::milliseconds kQuestionTime{3000};

class QuestionDeadline
{
  public:
    // The question on the connection `fd` ends by kQuestionTime from now.
    explicit QuestionDeadline(int fd);
    ~QuestionDeadline();
    QuestionDeadline(const QuestionDeadline &) = delete;
    QuestionDeadline &operator=(const QuestionDeadline &) = delete;

    // Whether the watch ends the question; where not (a fork's child), the asking thread asks Due()
    // as it waits.
    bool Watched() const { return watched_; }
    // For the asking thread of a question no watch ends: whether its deadline has passed, which
    // ends it as the watch would (Overdue(), Untaken()).
    bool Due();
    // The question moves on (a piece of a document was taken): its deadline starts again.
    void Renew();
    // Whether the watch ended the question.
    bool Overdue() const;
    // Whether, when the watch ended it, the service had not taken what was sent: the connection
    // was never accepted (a scheduler that takes no more clients), or is still in its queue.
    bool Untaken() const;

  private:
    friend class Watch;
    void Ended();
    int fd_;
    std::chrono::steady_clock::time_point due_;
    bool watched_ = false;
    bool overdue_ = false, untaken_ = false;
    QuestionDeadline *previous_ = nullptr, *next_ = nullptr;
};

} // namespace print::detail
