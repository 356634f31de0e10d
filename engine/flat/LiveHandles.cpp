/*
 * Keeps the process's table of handles given out to the plain functions. Add reuses a released
 * number or takes a new one, making its chunk on first use, then stores the control and thread and
 * publishes the handle last, so a lock-free Find sees a complete slot. Remove, under the same
 * lock, clears the handle and moves the generation on, so the old value never matches again.
 */
#include "engine/flat/LiveHandles.h"

namespace sheltra
{

std::uint64_t NewThreadNumber() noexcept
{
    static constinit std::atomic<std::uint64_t> last{0};
    // Numbers start at 1, so 0 in a slot's thread matches no calling thread.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

LiveHandles &LiveHandles::Of()
{
    static LiveHandles *handles = new LiveHandles;
    return *handles;
}

void *LiveHandles::Add(ISheltra *control)
{
    auto *own = static_cast<SheltraControl *>(control);
    // A control not on its thread gets thread 0, which Find never matches, so only Remove can use
    // that handle.
    const std::uint64_t thread = own->OnItsThread() ? CallingThreadNumber() : 0;
    const std::lock_guard hold(lock_);
    std::uintptr_t number = 0;
    if (!free_.empty()) {
        number = free_.back();
        free_.pop_back();
    } else {
        if (next_ > kNumberMask)
            return nullptr;
        // Every number given out has room on the list of free ones, so a release never fails.
        if (const std::size_t given = next_ - kFirst + 1; free_.capacity() < given)
            free_.reserve(2 * given);
        number = next_++;
        // Number 130: bit_width 8, top 7, chunk 1, slot 130 ^ 128 = 2.
        const int top = std::bit_width(number) - 1;
        std::atomic<Slot *> &chunk = chunks_[top - kFirstBits];
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new Slot[std::size_t{1} << top], std::memory_order_release);
    }
    Slot &slot = *SlotOf(number);
    slot.failure.clear();
    // A lookup that reads these stores sees that the slot's earlier handle has gone.
    std::atomic_thread_fence(std::memory_order_release);
    slot.control.store(own, std::memory_order_relaxed);
    slot.thread.store(thread, std::memory_order_relaxed);
    const std::uintptr_t handle = (slot.generation << kNumberBits) | number;
    slot.handle.store(handle, std::memory_order_release);
    return reinterpret_cast<void *>(handle);
}

ISheltra *LiveHandles::Remove(void *handle)
{
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const std::lock_guard hold(lock_);
    Slot *slot = SlotOf(value & kNumberMask);
    if (!slot || slot->handle.load(std::memory_order_relaxed) != value)
        return nullptr;
    slot->handle.store(0, std::memory_order_relaxed);
    // Masked so that shifting by kNumberBits keeps the generation within the handle's high half.
    slot->generation = (slot->generation + 1) & kNumberMask;
    free_.push_back(value & kNumberMask);
    return slot->control.load(std::memory_order_relaxed);
}

} // namespace sheltra
