#include "platform/print/SilentServices.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace print::detail
{

namespace
{

// A note is the address's 32-bit hash beside the second (of the steady clock, which a fork's child
// shares, counted from 1) it was found silent; 0 is no note. Two addresses of one hash share their
// notes, a chance of one in four billion that costs a question its answer for a while. A process
// asks few services: where all slots are taken the oldest note goes.
constexpr int kSlots = 8;
std::atomic<std::uint64_t> notes[kSlots];

std::uint32_t HashOf(const std::string &address) noexcept
{
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const unsigned char c : address)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

std::uint32_t SecondNow() noexcept
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::uint32_t(std::chrono::duration_cast<std::chrono::seconds>(since).count()) + 1;
}

std::uint32_t HashIn(std::uint64_t note) noexcept
{
    return std::uint32_t(note >> 32);
}

std::uint32_t SecondIn(std::uint64_t note) noexcept
{
    return std::uint32_t(note);
}

} // namespace

bool FoundSilentLately(const std::string &address) noexcept
{
    const std::uint32_t hash = HashOf(address), now = SecondNow();
    for (const std::atomic<std::uint64_t> &slot : notes) {
        const std::uint64_t note = slot.load(std::memory_order_relaxed);
        if (note != 0 && HashIn(note) == hash && now - SecondIn(note) < std::uint32_t(kSilentRestSeconds))
            return true;
    }
    return false;
}

void NoteSilent(const std::string &address) noexcept
{
    const std::uint32_t hash = HashOf(address);
    const std::uint64_t note = std::uint64_t(hash) << 32 | SecondNow();
    std::atomic<std::uint64_t> *oldest = &notes[0];
    for (std::atomic<std::uint64_t> &slot : notes) {
        const std::uint64_t held = slot.load(std::memory_order_relaxed);
        if (held == 0 || HashIn(held) == hash) {
            slot.store(note, std::memory_order_relaxed);
            return;
        }
        if (SecondIn(held) < SecondIn(oldest->load(std::memory_order_relaxed)))
            oldest = &slot;
    }
    oldest->store(note, std::memory_order_relaxed);
}

void NoteAnswered(const std::string &address) noexcept
{
    const std::uint32_t hash = HashOf(address);
    for (std::atomic<std::uint64_t> &slot : notes) {
        std::uint64_t held = slot.load(std::memory_order_relaxed);
        if (held != 0 && HashIn(held) == hash)
            slot.compare_exchange_strong(held, 0, std::memory_order_relaxed);
    }
}

} // namespace print::detail
