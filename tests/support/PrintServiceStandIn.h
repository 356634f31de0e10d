// A print service of a test's own, on a socket in a folder of its own (or on the loopback interface,
// reached by name), for a thread's cupsSetServer (or CUPS_SERVER): it takes every connection and
// every question put to it, and answers as the test has it answer. Questions it answers it hands to
// the machine's scheduler and hands back its answer, so a print through it prints; questions it does
// not answer it reads and keeps, the connection held open for good, as a scheduler stuck on them
// would. It may also answer slowly (a byte at a time, each answer seconds late, or in pieces some time
// apart, each connection on its own clock), take only a few connections at a time, the others waiting
// in its queue untaken as with a scheduler whose clients are full, answer some questions with words of
// its own (an HTTP status, an IPP status, a file of the test's, an answer the test made whole) as a
// scheduler that refuses, is busy, or wants a password would, or as one that breaks HTTP's rules,
// stop reading a connection, or take an encryption it never finishes.
//
// Questions are HTTP requests (IPP ones carry their operation in their first body bytes); their ends
// are found from their lengths or their chunks, so several on one connection are told apart.
#pragma once

#include "tests/support/PrintServiceAnswers.h"
#include "tests/support/TempFolder.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class PrintServiceStandIn
{
  public:
    enum class Answers {
        nothing,       // takes every question and answers none
        everything,    // answers every question
        onlyDefault,   // answers CUPS-Get-Default alone
        firstQuestion, // answers the first question put to it, whichever connection brings it, and no other
        failing,       // fails every question with an error of its own (HTTP 500)
    };
    // How an answer is handed on: `silence` after its question came whole, then in pieces of `bytes`
    // (0: as they come) `every` so long apart. (Here, in Rule and in Behaviour every field has an
    // initializer, so a test names only the fields it needs.)
    struct Pace {
        std::chrono::milliseconds silence{0};
        std::size_t bytes = 0;
        std::chrono::milliseconds every{0};
        bool Said() const { return silence.count() > 0 || bytes > 0; }
    };
    // A kind of question the stand-in decides apart, before `answers` is asked.
    struct Rule {
        // Which questions: each field left empty (or 0) matches any.
        std::string method{};   // "GET", "POST"
        std::string pathEnds{}; // the request line's path ends so, as ".ppd"
        int operation = 0;      // the IPP operation, as IPP_OP_GET_PRINTER_ATTRIBUTES
        // The body holds these bytes, as "media-col-database". The rule is judged once the body came
        // whole, the question kept until then: libcups sends a chunked body's last chunk only after a
        // second's wait for the scheduler's 100 Continue. Naming the operation too spares the others.
        std::string bodyHolds{};
        enum class Reply {
            forwarded,  // handed to the scheduler
            unanswered, // read and kept unanswered, the connection held open for good, as `nothing` does
            // Kept unanswered, and nothing more is read of the connection: what the client sends
            // stays in the sockets until their buffers are full, as with a service that stopped
            // taking a document.
            unread,
            http, // HTTP `status` with no body (a 401 asks for a password as `authenticate` offers)
            ipp,  // HTTP 200 with an IPP answer of the stand-in's own, its status-code `status`
            body, // HTTP 200 with `body` of the Content-Type `type`, as a file the service hands out
            raw,  // `body` as it stands, its status line and fields included: an answer of the test's making
        } reply = Reply::forwarded;
        int status = 0; // the HTTP status (404, 401, 426, 500...), or the IPP status-code (0x0507 busy)
        // What a 401 offers (its WWW-Authenticate), Basic where it says nothing.
        std::string authenticate{};
        std::string body{}, type{};
        // The answer says "Connection: close", and the stand-in closes the connection after it.
        bool closes = false;
        // How the answer, forwarded or the stand-in's own, is handed on; as the behaviour's byteDelay
        // and answerDelay say where it says nothing.
        Pace pace{};
        int times = -1; // how many matching questions the rule decides (-1: every one)
    };
    struct Behaviour {
        Answers answers = Answers::nothing;
        // The most connections taken at once; the others wait in the socket's queue.
        int mostTaken = 1 << 20;
        // Each byte of an answer this long after the one before (0: as the scheduler gives them).
        std::chrono::milliseconds byteDelay{0};
        // Each answer of the scheduler handed on this long after its question came whole, so a
        // service under load that still works can be met; the stand-in's own answers are not held.
        std::chrono::milliseconds answerDelay{0};
        // Listens on 127.0.0.1 and is named "localhost:<port>", as a service reached by name; the
        // scheduler behind it is still asked on its domain socket.
        bool overTcp = false;
        // Consulted in order before `answers`: the first that matches a question decides it.
        std::vector<Rule> rules{};
        // Takes an encryption and never finishes it: an OPTIONS asking to upgrade is answered 101
        // Switching Protocols, and once the client's TLS hello has come (then, or as the first bytes
        // of a connection), the head of a handshake record follows and then one byte of it every 2 s,
        // so that the client waits for the rest of the record for hours.
        bool stallsEncryption = false;
    };

    explicit PrintServiceStandIn(Behaviour behaviour)
        : behaviour_(std::move(behaviour)), decided_(behaviour_.rules.size())
    {
        const char *upstream = std::getenv("CUPS_SERVER");
        upstream_ = upstream && upstream[0] == '/' ? upstream : "/run/cups/cups.sock";
        for (const Rule &rule : behaviour_.rules)
            left_.push_back(rule.times);
        Listen();
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("no wake-up pipe for the print service at " + server_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PrintServiceStandIn() { Go(); }
    PrintServiceStandIn(const PrintServiceStandIn &) = delete;
    PrintServiceStandIn &operator=(const PrintServiceStandIn &) = delete;

    // What a thread hands to cupsSetServer: the socket's path, or "localhost:<port>".
    const std::string &Server() const { return server_; }
    // The service's address as the print layer names it (the path, or the host and the port that
    // libcups took from Server()): the same words.
    const std::string &Address() const { return server_; }
    // Connections taken and not closed yet, and the most there were at once.
    int Open() const { return open_.load(); }
    int MostOpen() const { return mostOpen_.load(); }
    // Questions begun (counted when they are decided).
    int Questions() const { return questions_.load(); }
    // The questions behaviour.rules[rule] decided.
    int Decided(std::size_t rule) const { return decided_.at(rule).load(); }
    // Whether a question has come within a minute.
    bool Asked()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (questions_.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return questions_.load() > 0;
    }
    // The service goes: the questions under way fail, and every later one is refused.
    void Go()
    {
        if (!thread_.joinable())
            return;
        stopping_.store(true);
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], "x", 1);
        thread_.join();
        for (Client &c : clients_)
            Close(c);
        for (int *fd : {&listener_, &wake_[0], &wake_[1]})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

  private:
    using Clock = std::chrono::steady_clock;
    using Reply = Rule::Reply;

    // Where the reading of a connection's current question stands.
    enum class Part { header, length, chunkSize, chunkData, chunkEnd, trailer };
    enum class Fate { undecided, forwarded, unanswered, own };
    struct Question {
        std::string method, path;
        // Until it is decided, all of it that came (to be passed on whole if it goes to the
        // scheduler), and its body with the chunks undone (for the rules to look into).
        std::string kept, body;
        Fate fate = Fate::undecided;
        std::string answer; // the stand-in's own answer, handed on once the question came whole
        Pace pace;
        // upgrades: answered 101, what the client sends after it is TLS.
        bool closes = false, upgrades = false;
    };
    // Answer bytes, not handed on before `at`, in pieces as `pace` says; with `closes` the connection
    // ends after them.
    struct Piece {
        std::string bytes;
        Clock::time_point at;
        bool closes = false;
        Pace pace;
    };
    struct Client {
        int fd = -1, upstream = -1;
        std::string asked;        // what the client sent that is not yet read as a question
        std::string toUpstream;   // what goes to the scheduler and it has not taken yet
        std::deque<Piece> answer; // what goes to the client, in the order of its questions
        Question question;
        Part part = Part::header;
        std::size_t left = 0; // bytes left of the body's length, or of the chunk's part being read
        // stuck: a question is kept unanswered, so what the client sends after it is dropped;
        // unread: nothing more is read of the connection at all;
        // closing: the stand-in said all it says and waits for the client to close;
        // encrypting: what the client sends from now on is TLS, its hello first.
        bool stuck = false, unread = false, upstreamGone = false, closing = false, encrypting = false;
        // What the scheduler says from now on is handed on no sooner than heldUntil, and as `pace` says.
        Clock::time_point heldUntil{}, nextByte{}, closeBy{}, connectAt{};
        Pace pace;
        std::size_t burst = 0; // bytes left of the piece of a paced answer being handed on
    };
    static constexpr int kByAnswers = -1, kNotYet = -2;

    static sockaddr_un AddressOf(const std::string &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            throw std::runtime_error("no socket can be named " + path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return address;
    }

    void Listen()
    {
        listener_ =
            ::socket(behaviour_.overTcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener_ < 0)
            throw std::runtime_error("no socket for a print service");
        if (behaviour_.overTcp) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof address;
            if (::bind(listener_, reinterpret_cast<const sockaddr *>(&address), size) != 0 ||
                ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
                throw std::runtime_error("no port on 127.0.0.1 for a print service");
            // A name, so that libcups looks it up as it does a service on another machine.
            server_ = "localhost:" + std::to_string(ntohs(address.sin_port));
        } else {
            path_ = server_ = (folder_.path() / "print.sock").string();
            const sockaddr_un address = AddressOf(path_);
            if (::bind(listener_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                throw std::runtime_error("no listener at " + path_);
        }
        // Hundreds of threads may knock at once: none is turned away before it is taken.
        if (::listen(listener_, SOMAXCONN) != 0)
            throw std::runtime_error("no listener at " + server_);
    }

    void Close(Client &c)
    {
        for (int *fd : {&c.fd, &c.upstream})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
    }

    // Ends a connection after the stand-in's last words: its side shut, what the client still sends
    // read and dropped for a while, so that a TCP peer is not reset before it read those words.
    void Linger(Client &c, Clock::time_point now)
    {
        ::shutdown(c.fd, SHUT_WR);
        if (c.upstream >= 0)
            ::close(std::exchange(c.upstream, -1));
        c.closing = true;
        c.closeBy = now + std::chrono::seconds(1);
        c.toUpstream.clear();
        c.answer.clear();
        c.asked.clear();
    }

    bool Answering(int operation)
    {
        switch (behaviour_.answers) {
        case Answers::nothing:
            return false;
        case Answers::everything:
            return true;
        case Answers::onlyDefault:
            return operation == IPP_OP_CUPS_GET_DEFAULT;
        case Answers::firstQuestion:
            return !answeredOne_.exchange(true);
        case Answers::failing:
            return false;
        }
        return false;
    }

    // Reads what the client sent, a question at a time, each decided as soon as what came of it tells.
    void Take(Client &c)
    {
        while (!c.stuck && !c.closing) {
            if (c.part == Part::header && HelloCame(c)) {
                StallHandshake(c);
                break;
            }
            if (c.part == Part::header && !BeginQuestion(c))
                return;
            const bool whole = ReadBody(c);
            if (c.question.fate == Fate::undecided)
                Decide(c, whole);
            if (!whole || c.stuck)
                break;
            EndQuestion(c);
        }
        if (c.stuck || c.closing)
            c.asked.clear();
    }

    bool BeginQuestion(Client &c)
    {
        const std::size_t end = c.asked.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        Question question;
        question.kept = c.asked.substr(0, end + 4);
        const std::size_t path = question.kept.find(' ') + 1;
        question.method = question.kept.substr(0, path - 1);
        question.path = question.kept.substr(path, question.kept.find_first_of(" \r", path) - path);
        std::string lower = question.kept;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const bool chunked = lower.find("\r\ntransfer-encoding: chunked") != std::string::npos;
        const std::size_t length = lower.find("\r\ncontent-length:");
        c.part = chunked ? Part::chunkSize : Part::length;
        c.left = chunked || length == std::string::npos
                     ? 0
                     : std::strtoul(lower.c_str() + length + 17, nullptr, 10);
        c.asked.erase(0, end + 4);
        c.question = std::move(question);
        return true;
    }

    // Reads what came of the body, by its length, or chunk by chunk to the empty one and the end of
    // the trailer after it: whether all of it came.
    bool ReadBody(Client &c)
    {
        for (;;) {
            switch (c.part) {
            case Part::header:
            case Part::length:
            case Part::chunkData:
            case Part::chunkEnd: {
                const std::size_t n = std::min(c.left, c.asked.size());
                Keep(c, n, c.part != Part::chunkEnd);
                c.left -= n;
                if (c.left > 0)
                    return false;
                if (c.part == Part::chunkData)
                    c.part = Part::chunkEnd, c.left = 2;
                else if (c.part == Part::chunkEnd)
                    c.part = Part::chunkSize;
                else
                    return true;
                break;
            }
            case Part::chunkSize:
            case Part::trailer: {
                const std::size_t line = c.asked.find("\r\n");
                if (line == std::string::npos)
                    return false;
                const bool last = c.part == Part::trailer && line == 0;
                const std::size_t size =
                    c.part == Part::trailer ? 0 : std::strtoul(c.asked.c_str(), nullptr, 16);
                Keep(c, line + 2, false);
                if (last)
                    return true;
                c.part = size > 0 ? Part::chunkData : Part::trailer;
                c.left = size;
                break;
            }
            }
        }
    }

    // Moves the next n bytes the client sent on: kept while their question is undecided, passed to
    // the scheduler if it goes there, dropped otherwise.
    void Keep(Client &c, std::size_t n, bool ofBody)
    {
        Question &q = c.question;
        if (q.fate == Fate::undecided) {
            q.kept.append(c.asked, 0, n);
            if (ofBody)
                q.body.append(c.asked, 0, n);
        } else if (q.fate == Fate::forwarded) {
            Pass(c, std::string_view(c.asked).substr(0, n));
        }
        c.asked.erase(0, n);
    }

    // Decides the question as soon as what came of it tells: by the first rule that matches, else
    // by `answers`.
    void Decide(Client &c, bool whole)
    {
        Question &q = c.question;
        // An IPP question's operation is in its body's third and fourth bytes, its request-id in
        // the next four.
        if (!whole && q.body.size() < 8)
            return;
        const int operation = q.body.size() >= 4 ? (static_cast<unsigned char>(q.body[2]) << 8) |
                                                       static_cast<unsigned char>(q.body[3])
                                                 : 0;
        const int rule = RuleFor(q, operation, whole);
        if (rule == kNotYet)
            return;
        questions_.fetch_add(1);
        if (AsksToEncrypt(q)) {
            q.answer = serviceanswers::SwitchingToTls();
            q.fate = Fate::own;
            q.upgrades = true;
        } else if (rule != kByAnswers) {
            decided_[std::size_t(rule)].fetch_add(1);
            if (left_[std::size_t(rule)] > 0)
                --left_[std::size_t(rule)];
            const Rule &r = behaviour_.rules[std::size_t(rule)];
            Apply(c, r.reply, &r);
        } else if (behaviour_.answers == Answers::failing) {
            // At once, before the body: and the connection ends with it, unannounced.
            Queue(c, serviceanswers::HttpAnswer(500, false), Clock::now(), true, BehavioursPace(false));
            q.fate = Fate::own;
        } else {
            Apply(c, Answering(operation) ? Reply::forwarded : Reply::unanswered, nullptr);
        }
        q.kept.clear();
        q.body.clear();
    }

    // An OPTIONS asking to upgrade the connection to TLS, to a stand-in that takes an encryption.
    bool AsksToEncrypt(const Question &q) const
    {
        if (!behaviour_.stallsEncryption || q.method != "OPTIONS")
            return false;
        std::string lower = q.kept;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        return lower.find("\r\nupgrade: tls") != std::string::npos;
    }

    // Whether what the client sends now is its TLS hello (a handshake record, type 22): after a 101,
    // or as its first bytes to a stand-in that takes an encryption.
    bool HelloCame(const Client &c) const
    {
        return !c.asked.empty() && (c.encrypting || (behaviour_.stallsEncryption && c.asked[0] == '\x16'));
    }

    // The head of the server's first handshake record at once, then its body a byte every 2 s.
    void StallHandshake(Client &c)
    {
        using std::chrono::seconds;
        const auto now = Clock::now();
        Queue(c, serviceanswers::HandshakeRecordHead(), now, false, {});
        Queue(c, std::string(serviceanswers::kHandshakeRecordLength, '\0'), now + seconds(2), false,
              {.bytes = 1, .every = seconds(2)});
        c.stuck = true;
    }

    // The pace of an answer the rules say nothing of: a byte each byteDelay, and a scheduler's answer
    // answerDelay late.
    Pace BehavioursPace(bool forwarded) const
    {
        return {.silence = forwarded ? behaviour_.answerDelay : std::chrono::milliseconds(0),
                .bytes = behaviour_.byteDelay.count() > 0 ? 1u : 0u,
                .every = behaviour_.byteDelay};
    }

    // The rule that decides the question, kByAnswers for none, or kNotYet while a rule before the
    // one that matches needs the body that has not come whole yet.
    int RuleFor(const Question &q, int operation, bool whole) const
    {
        for (std::size_t i = 0; i < behaviour_.rules.size(); ++i) {
            const Rule &r = behaviour_.rules[i];
            if (left_[i] == 0 || (!r.method.empty() && r.method != q.method) ||
                !q.path.ends_with(r.pathEnds) || (r.operation != 0 && r.operation != operation))
                continue;
            if (!r.bodyHolds.empty()) {
                if (!whole)
                    return kNotYet;
                if (q.body.find(r.bodyHolds) == std::string::npos)
                    continue;
            }
            return int(i);
        }
        return kByAnswers;
    }

    // The stand-in's own answer waits for the question's end: a client that finds an answer early
    // stops writing the question (libcups does), and the stand-in would read its next question as
    // the rest of this one.
    // `rule` is null where `answers` decided.
    void Apply(Client &c, Reply reply, const Rule *rule)
    {
        Question &q = c.question;
        const bool forwarded = reply == Reply::forwarded;
        q.pace = rule && rule->pace.Said() ? rule->pace : BehavioursPace(forwarded);
        q.closes = rule && rule->closes;
        const int status = rule ? rule->status : 0;
        switch (reply) {
        case Reply::forwarded:
            q.fate = Fate::forwarded;
            // What the scheduler says before the question came whole (a 100 Continue) is not held.
            c.heldUntil = Clock::now();
            c.pace = BehavioursPace(false);
            Pass(c, q.kept);
            return;
        case Reply::unread:
            c.unread = true;
            [[fallthrough]];
        case Reply::unanswered:
            q.fate = Fate::unanswered;
            c.stuck = true;
            return;
        case Reply::http:
            q.answer = serviceanswers::HttpAnswer(status, q.closes, {}, 0, rule->authenticate);
            break;
        case Reply::ipp:
            q.answer = serviceanswers::IppAnswer(
                status, q.body.substr(std::min<std::size_t>(4, q.body.size()), 4), q.closes);
            break;
        case Reply::body:
            q.answer = serviceanswers::HttpAnswer(status != 0 ? status : 200, q.closes, rule->type,
                                                  rule->body.size()) +
                       rule->body;
            break;
        case Reply::raw:
            q.answer = rule->body;
            break;
        }
        q.fate = Fate::own;
    }

    void EndQuestion(Client &c)
    {
        const auto now = Clock::now();
        Question &q = c.question;
        if (q.fate == Fate::forwarded) {
            c.heldUntil = now + q.pace.silence;
            c.pace = q.pace;
        }
        if (!q.answer.empty())
            Queue(c, std::move(q.answer), now + q.pace.silence, q.closes, q.pace);
        c.encrypting = q.upgrades;
        c.question = Question{};
        c.part = Part::header;
    }

    static void Queue(Client &c, std::string bytes, Clock::time_point at, bool closes, const Pace &pace)
    {
        const Piece *last = c.answer.empty() ? nullptr : &c.answer.back();
        if (last && !last->closes && last->at == at && last->pace.bytes == pace.bytes &&
            last->pace.every == pace.every)
            c.answer.back().bytes += bytes;
        else
            c.answer.push_back({std::move(bytes), at, closes, pace});
    }

    void Pass(Client &c, std::string_view bytes)
    {
        if (bytes.empty() || c.upstreamGone)
            return;
        c.toUpstream += bytes;
        if (c.upstream < 0)
            Connect(c);
        else
            ToScheduler(c);
    }

    // Connects to the scheduler without waiting on it: one whose clients are full leaves the others
    // in its socket's short queue, and a full queue is tried again shortly. Waiting there would hold
    // every other connection's answers, and with them the clients whose leaving would free the
    // scheduler.
    void Connect(Client &c)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_un address = AddressOf(upstream_);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            c.upstream = fd;
            ToScheduler(c);
            return;
        }
        const bool full = errno == EAGAIN;
        if (fd >= 0)
            ::close(fd);
        if (full) {
            c.connectAt = Clock::now() + std::chrono::milliseconds(10);
        } else {
            // No scheduler there: the question is kept unanswered.
            c.toUpstream.clear();
            c.stuck = true;
        }
    }

    // Hands the scheduler what it takes now; the rest waits for it, other connections going on.
    void ToScheduler(Client &c)
    {
        while (!c.toUpstream.empty()) {
            const ssize_t n =
                ::send(c.upstream, c.toUpstream.data(), c.toUpstream.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                SchedulerGone(c);
                return;
            }
            c.toUpstream.erase(0, std::size_t(n));
        }
    }

    void FromScheduler(Client &c)
    {
        char buffer[65536];
        const ssize_t n = ::recv(c.upstream, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            Queue(c, std::string(buffer, std::size_t(n)), c.heldUntil, false, c.pace);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            SchedulerGone(c);
    }

    // The scheduler closed its end: so does the stand-in, once what it said is handed on.
    static void SchedulerGone(Client &c)
    {
        ::close(std::exchange(c.upstream, -1));
        c.upstreamGone = true;
        c.toUpstream.clear();
    }

    void FromClient(Client &c)
    {
        char buffer[65536];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            Close(c);
        } else if (n > 0 && !c.closing) {
            c.asked.append(buffer, std::size_t(n));
            Take(c);
        }
    }

    static std::size_t Held(const Client &c)
    {
        std::size_t size = 0;
        for (const Piece &p : c.answer)
            size += p.bytes.size();
        return size;
    }

    // One loop for every connection: each answer waits on its own time, none on another's.
    void Serve()
    {
        std::vector<pollfd> fds;
        while (!stopping_.load()) {
            const auto now = Clock::now();
            auto wake = Clock::time_point::max();
            const bool taking = int(clients_.size()) < behaviour_.mostTaken;
            fds.assign({{wake_[0], POLLIN, 0}, {taking ? listener_ : -1, POLLIN, 0}});
            // Client i's descriptors are fds[2 + 2i] and, towards the scheduler, fds[3 + 2i].
            for (const Client &c : clients_) {
                short events = c.unread ? 0 : POLLIN;
                if (c.closing) {
                    wake = std::min(wake, c.closeBy);
                } else if (!c.answer.empty()) {
                    const auto due = std::max(c.answer.front().at, c.nextByte);
                    if (due > now)
                        wake = std::min(wake, due);
                    else
                        events |= POLLOUT;
                }
                if (c.upstream < 0 && !c.toUpstream.empty())
                    wake = std::min(wake, c.connectAt);
                fds.push_back({c.fd, events, 0});
                fds.push_back(
                    {c.upstream,
                     short((Held(c) < (1 << 20) ? POLLIN : 0) | (c.toUpstream.empty() ? 0 : POLLOUT)), 0});
            }
            const int timeout =
                wake == Clock::time_point::max()
                    ? -1
                    : int(std::max<long long>(
                          std::chrono::ceil<std::chrono::milliseconds>(wake - now).count(), 0));
            if (::poll(fds.data(), fds.size(), timeout) < 0)
                continue;
            const std::size_t taken = clients_.size();
            for (std::size_t i = 0; i < taken; ++i) {
                Client &c = clients_[i];
                const short own = fds[2 + 2 * i].revents, scheduler = fds[3 + 2 * i].revents;
                if (c.upstream < 0 && !c.toUpstream.empty() && !c.upstreamGone && Clock::now() >= c.connectAt)
                    Connect(c);
                if (c.upstream >= 0 && (scheduler & POLLOUT))
                    ToScheduler(c);
                if (c.upstream >= 0 && (scheduler & (POLLIN | POLLHUP | POLLERR)))
                    FromScheduler(c);
                if (c.fd >= 0 && c.unread && (own & (POLLHUP | POLLERR)))
                    Close(c);
                else if (c.fd >= 0 && (own & (POLLIN | POLLHUP | POLLERR)))
                    FromClient(c);
            }
            Answer();
            const auto closed =
                std::remove_if(clients_.begin(), clients_.end(), [](const Client &c) { return c.fd < 0; });
            open_.fetch_sub(int(clients_.end() - closed));
            clients_.erase(closed, clients_.end());
            if (fds[1].revents & POLLIN)
                Accept();
        }
    }

    void Accept()
    {
        while (int(clients_.size()) < behaviour_.mostTaken) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                return;
            Client client;
            client.fd = fd;
            clients_.push_back(std::move(client));
            mostOpen_.store(std::max(mostOpen_.load(), open_.fetch_add(1) + 1));
        }
    }

    // Hands on each connection's answers in order, each piece from its time on: as the socket takes
    // it, or as its pace says, so many bytes so long apart.
    void Answer()
    {
        const auto now = Clock::now();
        for (Client &c : clients_) {
            while (c.fd >= 0 && !c.closing && !c.answer.empty()) {
                Piece &p = c.answer.front();
                if (now < p.at || now < c.nextByte)
                    break;
                const bool paced = p.pace.bytes > 0;
                if (paced && c.burst == 0)
                    c.burst = p.pace.bytes;
                const std::size_t n = paced ? std::min(c.burst, p.bytes.size()) : p.bytes.size();
                const ssize_t sent = ::send(c.fd, p.bytes.data(), n, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK)
                        Close(c);
                    break;
                }
                p.bytes.erase(0, std::size_t(sent));
                if (paced && (c.burst -= std::size_t(sent)) == 0)
                    c.nextByte = now + p.pace.every;
                // Paced, the rest waits for its time; else the socket takes no more for now.
                if (!p.bytes.empty())
                    break;
                const bool closes = p.closes;
                c.answer.pop_front();
                if (closes)
                    Linger(c, now);
            }
            if (c.fd >= 0 && !c.closing && c.upstreamGone && c.answer.empty())
                Linger(c, now);
            if (c.closing && now >= c.closeBy)
                Close(c);
        }
    }

    Behaviour behaviour_;
    std::vector<std::atomic<int>> decided_;
    std::vector<int> left_; // how many more questions each rule decides (-1: every one)
    TempFolder folder_;
    std::string server_, path_, upstream_;
    int listener_ = -1, wake_[2] = {-1, -1};
    std::vector<Client> clients_;
    std::atomic<int> open_{0}, mostOpen_{0}, questions_{0};
    std::atomic<bool> stopping_{false}, answeredOne_{false};
    std::thread thread_;
};
