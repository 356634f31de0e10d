// The deadline of a question to the print service, as a whole, on the connection it is asked on.
//
// libcups reconnects inside a call (after an answer with "Connection: close", a failed request, a
// demand to authenticate), so a question's socket is not always the one it began on, and a number
// noted when it began may name another file by the time its deadline passes. The deadline therefore
// sits on the connection object, libcups's http_t, and is read off it as it fires:
//   - libcups's time-out on the connection calls back at every second a wait for a byte lasts, on
//     the asking thread, the one thread that changes the connection's socket: the call back ends
//     the wait once the deadline has passed, and tells the watch the socket the connection has now;
//   - a watch of this layer's own (one thread, started with the first question of a process) ends a
//     question whose service keeps it busy a byte at a time, which no wait of a second catches: it
//     shuts down the question's socket, through a descriptor of its own for it (a duplicate, which no
//     other file can take while the watch holds it), so the asking thread's wait, read or write fails
//     at once.
// So every wait on every socket a question uses ends by its deadline, and a question is ended as a
// whole whatever its service sends, on the socket it began on or, from its first second-long wait,
// on the one libcups made since. A question's new connection is looked up, connected and encrypted
// within its deadline too (NewConnection.h). What libcups makes on its own inside a question once it
// has begun (another connection after a demand to authenticate, encrypted where the first was) is
// connected and encrypted within libcups's own bounds, which no caller's time reaches: some 30
// seconds to connect and 10 to encrypt.
//
// A fork's child starts no thread (a child of a process with threads should do as little as it
// can, and a thread checker refuses it outright): there only the call backs bound a question, so a
// service that keeps sending a byte at least every second stretches a child's question further.
//
// Asked inside the print service's door; the watch's lock is of rank printConnections, inside the
// doors, so a fork takes it only once no thread asks.
#pragma once

#include <cups/http.h>

#include <chrono>

namespace print::detail
{

// A question, its connection included (the name lookup, the connection and its encryption where it
// is new), waits for its answer this long at most. A working scheduler under load, or one on another
// machine, answers within it (a service that answers every question 5 seconds late works); one that
// never answers costs this long once, and is then let be for a while (SilentServices.h). The wait for
// one of the process's few connections (Connections.h) does not count: those out come back by their
// own deadlines.
inline constexpr std::chrono::milliseconds kQuestionTime{8000};

class QuestionDeadline
{
  public:
    // A question that ends by kQuestionTime from now.
    QuestionDeadline();
    ~QuestionDeadline();
    QuestionDeadline(const QuestionDeadline &) = delete;
    QuestionDeadline &operator=(const QuestionDeadline &) = delete;

    // The question goes on `http` from now until Detach(): its waits end by the deadline, and the watch
    // ends it on whatever socket the connection has.
    void Watch(http_t *http);
    void Detach();

    // The time left, at least a millisecond.
    int MillisecondsLeft() const;

    // The question moves on (a piece of a document was taken): its deadline starts again.
    void Renew();
    // Whether the deadline has passed (the watch, or a call back, ended the question).
    bool Overdue();
    // Whether, when it was ended, the service had not taken what was sent: the request still lay
    // unread on the connection (a scheduler that takes no more clients leaves it in its queue).
    bool Untaken() const;

  private:
    friend class Watch;
    static int OnWait(http_t *http, void *self);
    bool CheckedOnWait();
    void Ended();
    void Follow(int fd);

    http_t *http_ = nullptr;
    int watchedFd_ = -1;  // the watch's own descriptor for the connection's socket
    int followedFd_ = -1; // the connection's descriptor that one was made from
    std::chrono::steady_clock::time_point due_;
    bool watched_ = false; // whether the watch knows of this question
    bool overdue_ = false, untaken_ = false;
    QuestionDeadline *previous_ = nullptr, *next_ = nullptr;
};

} // namespace print::detail
