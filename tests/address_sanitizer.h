#pragma once

#include <gtest/gtest.h>

// Tests under an address-space limit cannot run with AddressSanitizer, which
// reserves far more address space than any such limit.
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ADDRESS_SANITIZER)
#define SKIP_UNDER_ADDRESS_SANITIZER()                                                                       \
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER() static_cast<void>(0)
#endif
