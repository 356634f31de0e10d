// Whether malloc in the child of a fork finishes whatever the other threads were allocating: glibc's
// does, AddressSanitizer's of clang 14 holds a lock another thread may have had at the fork. Tests
// that fork beside busy threads skip under it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kForkSafeAllocator = false;
#elif defined(__has_feature)
inline constexpr bool kForkSafeAllocator = !__has_feature(address_sanitizer);
#else
inline constexpr bool kForkSafeAllocator = true;
#endif
