#include "platform/fork/fork.h"

#include <pthread.h>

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

} // namespace forks
