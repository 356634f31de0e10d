// The print services this process found silent lately, by address: a service that took a question
// and did not answer it (or took a connection and did not finish its encryption) is not asked again
// for kSilentRestSeconds, so that every question after the first (the rest of a print, the next
// control's default printer, any thread's) answers at once instead of waiting in turn. Asked from
// inside the print service's door (the address is the library's to tell), so the notes take no lock:
// each is one word, whole whatever a fork copies, and a fork's child keeps them, its service being
// its parent's.
#pragma once

#include <string>

namespace print::detail
{

inline constexpr int kSilentRestSeconds = 30;

// Whether the service at `address` was found silent within the last kSilentRestSeconds.
bool FoundSilentLately(const std::string &address) noexcept;
void NoteSilent(const std::string &address) noexcept;
// It answered: it is asked again from now on.
void NoteAnswered(const std::string &address) noexcept;

} // namespace print::detail
