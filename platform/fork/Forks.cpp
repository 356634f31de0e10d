#include "platform/fork/fork.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>

namespace forks
{

namespace detail
{
namespace
{

// The members of one rank, and the lock of the list. A fork holds the lock of every rank from its
// prepare to its end, so no member comes or goes while it runs. Constant-initialised: a member made
// by another library's static initialisation finds the lists ready, and they outlive every member.
struct Members {
    std::mutex lock;
    Entry *first = nullptr;
};
constinit Members members[kRanks];

void Prepare() noexcept
{
    for (Members &rank : members) {
        Take(rank.lock);
        for (Entry *entry = rank.first; entry; entry = entry->next)
            if (entry->prepare)
                entry->prepare(*entry);
    }
}

// After the fork, on either side: each rank's hooks of that side in the reverse of prepare's order,
// then the rank's list let go.
template <void (*Entry::*side)(Entry &) noexcept> void AfterFork() noexcept
{
    for (unsigned r = kRanks; r-- > 0;) {
        for (Entry *entry = members[r].first; entry; entry = entry->next)
            if (entry->*side)
                (entry->*side)(*entry);
        Give(members[r].lock);
    }
}

// The one registration with the C library, as this library loads: every library with a lock of the
// engine's links this one, so its hooks are in place before any of theirs can be held, and their
// order is Rank's, never the order in which libraries or their files happen to be loaded.
[[maybe_unused]] const int forkHooks =
    ::pthread_atfork(Prepare, AfterFork<&Entry::parent>, AfterFork<&Entry::child>);

} // namespace

void Join(Entry &entry) noexcept
{
    Members &rank = members[unsigned(entry.rank)];
    Take(rank.lock);
    entry.previous = nullptr;
    entry.next = rank.first;
    if (rank.first)
        rank.first->previous = &entry;
    rank.first = &entry;
    Give(rank.lock);
}

void Leave(Entry &entry) noexcept
{
    Members &rank = members[unsigned(entry.rank)];
    Take(rank.lock);
    if (entry.previous)
        entry.previous->next = entry.next;
    else
        rank.first = entry.next;
    if (entry.next)
        entry.next->previous = entry.previous;
    entry.previous = entry.next = nullptr;
    Give(rank.lock);
}

} // namespace detail

Hooks::Hooks(Rank rank, Hook prepare, Hook parent, Hook child) noexcept
    : Entry{rank, &Prepare, &Parent, &Child}, prepare_(prepare), parent_(parent), child_(child)
{
    detail::Join(*this);
}

Hooks::~Hooks()
{
    detail::Leave(*this);
}

void Hooks::Prepare(Entry &self) noexcept
{
    if (const Hook hook = static_cast<Hooks &>(self).prepare_)
        hook();
}

void Hooks::Parent(Entry &self) noexcept
{
    if (const Hook hook = static_cast<Hooks &>(self).parent_)
        hook();
}

void Hooks::Child(Entry &self) noexcept
{
    if (const Hook hook = static_cast<Hooks &>(self).child_)
        hook();
}

namespace
{

// A library's door. The threads inside are counted once each (a thread's nested calls count on the
// thread alone); a fork closes the door and then waits for the count to fall to the forking thread's
// own. A thread that comes in counts itself before it looks at the door, and the fork closes the door
// before it looks at the count, each with a full barrier, so either the fork sees the thread inside
// or the thread sees the door closed and steps out again.
struct Door {
    alignas(64) std::atomic<unsigned> inside{0};
    alignas(64) std::atomic<bool> closed{false};
    // Set by the fork that stopped waiting with a thread still inside; the child keeps it for good.
    bool gaveUp = false;
    std::atomic<bool> takenMidCall{false};
};
constinit Door doors[kLibraries];
thread_local unsigned depth[kLibraries] = {};

// How long a fork waits for the threads inside a door; 0 for as long as they take.
constexpr unsigned kForkWaitMilliseconds[kLibraries] = {0, kPrintServiceWaitMilliseconds};

// Short sleeps, longer each round up to a millisecond: forks are rare, and so is a thread at a
// closed door.
void Pause(unsigned &round) noexcept
{
    const timespec pause{0, std::min(1'000'000L, 20'000L << std::min(round++, 6u))};
    ::nanosleep(&pause, nullptr);
}

long long NowMilliseconds() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

void CloseDoors() noexcept
{
    for (unsigned l = 0; l < kLibraries; ++l) {
        Door &door = doors[l];
        door.closed.store(true, std::memory_order_seq_cst);
        const unsigned own = depth[l] > 0 ? 1 : 0;
        const long long deadline = NowMilliseconds() + kForkWaitMilliseconds[l];
        door.gaveUp = false;
        for (unsigned round = 0; door.inside.load(std::memory_order_seq_cst) > own;) {
            if (kForkWaitMilliseconds[l] && NowMilliseconds() >= deadline) {
                door.gaveUp = true;
                break;
            }
            Pause(round);
        }
    }
}

void OpenDoorsInParent() noexcept
{
    for (Door &door : doors) {
        door.gaveUp = false;
        door.closed.store(false, std::memory_order_release);
    }
}

// The child's one thread is inside a door only where the forking thread was.
void OpenDoorsInChild() noexcept
{
    for (unsigned l = 0; l < kLibraries; ++l) {
        Door &door = doors[l];
        door.inside.store(depth[l] > 0 ? 1 : 0, std::memory_order_relaxed);
        if (door.gaveUp)
            door.takenMidCall.store(true, std::memory_order_relaxed);
        door.gaveUp = false;
        door.closed.store(false, std::memory_order_release);
    }
}

const Hooks libraryDoors(Rank::libraries, CloseDoors, OpenDoorsInParent, OpenDoorsInChild);

} // namespace

InsideLibrary::InsideLibrary(Library library) noexcept : library_(library)
{
    if (depth[unsigned(library)]++ > 0)
        return;
    Door &door = doors[unsigned(library)];
    for (unsigned round = 0;;) {
        door.inside.fetch_add(1, std::memory_order_seq_cst);
        if (!door.closed.load(std::memory_order_seq_cst))
            return;
        door.inside.fetch_sub(1, std::memory_order_seq_cst);
        while (door.closed.load(std::memory_order_acquire))
            Pause(round);
    }
}

InsideLibrary::~InsideLibrary()
{
    if (--depth[unsigned(library_)] == 0)
        doors[unsigned(library_)].inside.fetch_sub(1, std::memory_order_release);
}

bool TakenMidCall(Library library) noexcept
{
    return doors[unsigned(library)].takenMidCall.load(std::memory_order_relaxed);
}

} // namespace forks
