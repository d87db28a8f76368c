// VARMO_UNDER_ASAN is defined when the test is built with AddressSanitizer,
// VARMO_UNDER_TSAN with ThreadSanitizer. Neither's allocator can run under an
// address-space limit (VARMO_NO_ADDRESS_LIMIT): tests that set one skip
// themselves there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VARMO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARMO_UNDER_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VARMO_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARMO_UNDER_TSAN 1
#endif
#endif

#if defined(VARMO_UNDER_ASAN) || defined(VARMO_UNDER_TSAN)
#define VARMO_NO_ADDRESS_LIMIT 1
#endif
