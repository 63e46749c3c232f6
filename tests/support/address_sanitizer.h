#pragma once

// QUARL_UNDER_ASAN is defined where this build runs under AddressSanitizer (g++ and clang say so
// differently): its shadow memory does not fit under a limit on the address space, and the tests
// that set one are left out there.
#if defined(__SANITIZE_ADDRESS__)
#define QUARL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARL_UNDER_ASAN 1
#endif
#endif
