// The handles SheltraCreate gave out. A handle names a slot of the table and the slot's
// generation, which a release moves on: a released handle, even one whose slot (or whose
// control's address) a later control took, is answered as a null handle, as is any value never
// given out. Calling through either would drive a control the host does not hold.
//
// Every plain call looks its handle up, on as many threads as there are controls: a lookup takes
// no lock and writes nothing shared. The slots never move once made, and a slot's control and
// thread are read between two looks at the handle it holds, so a slot let go of or given out
// again meanwhile is seen as such. The slot keeps the control's thread, so a call from another
// thread is told apart without touching the control, which another thread may be letting go of.
// Only the making and the release of a handle take the table's lock.
#pragma once

#include "engine/control/object/SheltraControl.h"
#include "platform/fork/fork.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sheltra
{

std::uint64_t NewThreadNumber() noexcept;

// The calling thread's number: given at its first call, and never to another thread, also after
// the thread has ended (unlike its pointer, which a later thread may be given). A forked child's
// thread keeps the number of the thread that forked.
inline std::uint64_t CallingThreadNumber() noexcept
{
    static constinit thread_local std::uint64_t number = 0;
    if (number == 0) [[unlikely]]
        number = NewThreadNumber();
    return number;
}

class LiveHandles
{
  public:
    // A live handle as the calling thread finds it.
    struct Found {
        // The control, when it is the calling thread's: null for any other value.
        SheltraControl *control = nullptr;
        // A live handle of a control of another thread's.
        bool otherThread = false;
        // With `control`: the description of its last failure (CP932), which only the control's
        // thread writes and reads.
        std::string *failure = nullptr;
    };

    // The process's table, never destroyed: hosts may call at exit.
    static LiveHandles &Of();

    // A new handle for a control made on the calling thread, which takes over the host's
    // reference; null when no slot is left. A control of another thread's gets a handle that
    // only its release can use.
    void *Add(ISheltra *control);
    // The control of a live handle, which is then no longer live; null for any other.
    ISheltra *Remove(void *handle);

    Found Find(void *handle) const noexcept
    {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        const Slot *slot = SlotOf(value & kNumberMask);
        if (!slot || slot->handle.load(std::memory_order_acquire) != value)
            return {};
        const std::uint64_t thread = slot->thread.load(std::memory_order_relaxed);
        SheltraControl *control = slot->control.load(std::memory_order_relaxed);
        // What was read belongs to this handle if the slot still holds it: a slot given to another
        // control was let go of first (Remove, then Add, which publishes its stores).
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot->handle.load(std::memory_order_relaxed) != value)
            return {};
        // On its own thread the control is asked too: a thread whose books have gone (it is
        // ending) calls none of its controls.
        if (thread != CallingThreadNumber() || !control->OnItsThread())
            return {nullptr, true, nullptr};
        return {control, false, &slot->failure};
    }

  private:
    // One cache line each: what a slot's calls write is nobody else's line.
    struct alignas(64) Slot {
        std::atomic<std::uintptr_t> handle{0}; // the live handle naming the slot, 0 when none
        std::atomic<std::uint64_t> thread{0};  // the control's thread (CallingThreadNumber), or 0
        std::atomic<SheltraControl *> control{nullptr};
        std::uintptr_t generation = 0; // the next handle's (with the lock held)
        mutable std::string failure;   // the control's thread's alone
    };
    // A handle is the slot's number in its low half (from kFirst, so no handle is null) and the
    // slot's generation in its high half. The slots come in chunks that double: number n lies in
    // chunk bit_width(n) - 1 - kFirstBits, at n without its top bit.
    static constexpr unsigned kNumberBits = sizeof(std::uintptr_t) * 4;
    static constexpr std::uintptr_t kNumberMask = (std::uintptr_t{1} << kNumberBits) - 1;
    static constexpr unsigned kFirstBits = 6;
    static constexpr std::uintptr_t kFirst = std::uintptr_t{1} << kFirstBits;
    static constexpr unsigned kChunks = kNumberBits - kFirstBits;

    LiveHandles() = default;
    Slot *SlotOf(std::uintptr_t number) const noexcept
    {
        if (number < kFirst)
            return nullptr;
        const int top = std::bit_width(number) - 1;
        Slot *chunk = chunks_[top - kFirstBits].load(std::memory_order_acquire);
        return chunk ? chunk + (number ^ (std::uintptr_t{1} << top)) : nullptr;
    }

    std::atomic<Slot *> chunks_[kChunks] = {};
    std::mutex lock_; // Add and Remove
    // Held across a fork: a thread making or releasing a handle as another forks leaves the child
    // a whole table.
    forks::HeldAcrossForks<std::mutex> lockAcrossForks_{lock_, forks::Rank::handleTable};
    std::uintptr_t next_ = kFirst; // the first number never given out
    std::vector<std::uintptr_t> free_;
};

} // namespace sheltra
