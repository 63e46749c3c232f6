#pragma once

// Preconditions stated in code: where a function relies on its caller (room in a buffer, a run
// of lines that ends in LF), QUARL_ASSERT(condition, "what the caller broke") says so.
//
// The checks are compiled in where QUARL_ASSERTIONS is defined: the library the tests link, and
// every build with the sanitizers or the fuzzers. A broken one writes where it stands, the
// condition and the message on standard error and aborts, so that a test, a fuzz target or a
// sanitizer run stops right there. The program that ships is built without them: there the
// condition is not evaluated at all (it is still compiled, so that a check cannot rot), and a
// caller's fault goes on as the code after the check would take it.

namespace quarl {

[[noreturn]] void assertion_failed(const char* condition, const char* message, const char* file,
                                   int line);

}  // namespace quarl

#ifdef QUARL_ASSERTIONS
#define QUARL_ASSERT(condition, message) \
  ((condition) ? static_cast<void>(0)    \
               : ::quarl::assertion_failed(#condition, message, __FILE__, __LINE__))
#else
#define QUARL_ASSERT(condition, message) static_cast<void>(sizeof(!(condition)))
#endif
