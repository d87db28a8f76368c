// VARMO_UNDER_ASAN is defined when the test is built with AddressSanitizer,
// whose allocator cannot run under an address-space limit: tests that set one
// skip themselves there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VARMO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARMO_UNDER_ASAN 1
#endif
#endif
