// The deadline of a question to the print service, as a whole, on the connection it is asked on.
//
// A question waits at most kQuestionTime for its service to begin answering, and then goes on while
// every kQuestionTime moves at least kLeastProgress bytes of its answer or of what it sends (a
// document being printed): a large answer over a slow link is read to its end, a service that keeps a
// question going a byte at a time is not, and no question goes on beyond kLongestQuestion in all. So
// the deadline bounds silence and a lowest rate, never a transfer that moves.
//
// The deadline sits on the connection object, libcups's http_t, and is read off it as it fires:
//   - libcups's time-out on the connection calls back at every second a wait for a byte lasts, on
//     the asking thread: the call back ends the wait once the deadline has passed, and tells the
//     watch the socket the connection has now (libcups replaces a connection's socket on its own in
//     calls this layer does not make inside a question, and may in any it makes);
//   - a watch of this layer's own (one thread, started with the first question of a process) ends a
//     question whose service keeps it busy a byte at a time, which no wait of a second catches, and
//     a connection being made whose encryption stalls, where libcups waits without calling back: it
//     shuts down the socket, through a descriptor of its own for it (a duplicate, which no other file
//     can take while the watch holds it), so the waiting thread's wait, read or write fails at once.
// So every wait on every socket a question uses ends by its deadline, whatever its service sends. A
// question's new connection is looked up, connected and encrypted by its deadline too
// (NewConnection.h), and the attempt that makes it ends then, its place among the process's
// connections coming back.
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
#include <cstddef>
#include <vector>

namespace print::detail
{

// A question, its connection included (the name lookup, the connection and its encryption where it
// is new), waits this long for its service to begin answering, and as long again for each
// kLeastProgress bytes more. A working scheduler under load, or one on another machine, answers
// within it (a service that answers every question 5 seconds late works); one that never answers
// costs this long once, and is then let be for a while (SilentServices.h). The wait for one of the
// process's few connections (Connections.h) does not count: those out come back by their own
// deadlines.
inline constexpr std::chrono::milliseconds kQuestionTime{8000};
// What a question moves in each kQuestionTime to go on: a kilobyte a second.
inline constexpr std::size_t kLeastProgress = 8 * 1024;
// No question, however it moves, goes on longer: a document of hundreds of pages of photographs
// takes a few minutes over a slow link.
inline constexpr std::chrono::minutes kLongestQuestion{10};

class QuestionDeadline
{
  public:
    using Clock = std::chrono::steady_clock;

    // A question that ends by kQuestionTime from now, unless it moves.
    QuestionDeadline();
    // A connection being made for a question: it ends by `due`, however it moves.
    explicit QuestionDeadline(Clock::time_point due);
    ~QuestionDeadline();
    QuestionDeadline(const QuestionDeadline &) = delete;
    QuestionDeadline &operator=(const QuestionDeadline &) = delete;

    // The question goes on `http` from now until Detach(): its waits end by the deadline, and the watch
    // ends it on whatever socket the connection has.
    void Watch(http_t *http);
    // `http` is being connected to one of `addresses` and encrypted from its first byte, inside one
    // libcups call: the watch finds its socket as the deadline passes and ends that call there.
    void WatchConnecting(http_t *http, const http_addrlist_t *addresses);
    void Detach();

    // When the deadline passes as it stands, and the time left until then (at least a millisecond).
    Clock::time_point Due() const;
    int MillisecondsLeft() const;

    // `bytes` of the answer came, or of what is sent went: kLeastProgress of them give the question
    // kQuestionTime more, within kLongestQuestion of its start.
    void Moved(std::size_t bytes);
    // Whether the deadline has passed (the watch, or a call back, ended the question).
    bool Overdue();
    // Whether, when it was ended, the service had not taken what was sent: the request still lay
    // unread on the connection (a scheduler that takes no more clients leaves it in its queue), or,
    // for a connection being made and encrypted in one call, the connection itself.
    bool Untaken() const;

  private:
    friend class Watch;
    static int OnWait(http_t *http, void *self);
    bool CheckedOnWait();
    void Ended();
    void Follow(int fd);

    http_t *http_ = nullptr;
    http_t *connecting_ = nullptr;   // being connected and encrypted, its socket not yet known
    std::vector<http_addr_t> peers_; // the addresses it is being connected to
    int watchedFd_ = -1;             // the watch's own descriptor for the connection's socket
    int followedFd_ = -1;            // the connection's descriptor that one was made from
    Clock::time_point start_, due_;
    std::size_t moved_ = 0; // bytes moved since the deadline last moved on
    bool extends_ = true;   // a question's deadline moves on; a connection's does not
    bool watched_ = false;  // whether the watch knows of this question
    bool overdue_ = false, untaken_ = false;
    QuestionDeadline *previous_ = nullptr, *next_ = nullptr;
};

} // namespace print::detail
