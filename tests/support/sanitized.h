#pragma once

// GB_TEST_SANITIZED is defined in the builds checked by AddressSanitizer or ThreadSanitizer,
// for the tests that measure what such a build changes: its shadow memory and held-back
// blocks take memory and address space of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GB_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GB_TEST_SANITIZED 1
#endif
#endif

namespace gbtest {

// Whether this is such a build: a measure of what the process holds says nothing there.
#ifdef GB_TEST_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

} // namespace gbtest
