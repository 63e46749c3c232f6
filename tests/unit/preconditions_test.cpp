// The preconditions that the code states with QUARL_ASSERT are checked in the tests' build: a
// caller that breaks one ends the process with the check's message, where the program that
// ships would clamp, loop or read past an end without a word.

#include <gtest/gtest.h>

#include "platform/assertion.h"

namespace quarl {
namespace {

TEST(Preconditions, AreCheckedInTheTestsBuild) {
#ifndef QUARL_ASSERTIONS
  FAIL() << "the tests are built without QUARL_ASSERTIONS";
#endif
  int evaluated = 0;
  QUARL_ASSERT(++evaluated == 1, "the condition is evaluated once");
  EXPECT_EQ(evaluated, 1);
  EXPECT_DEATH(QUARL_ASSERT(evaluated == 2, "a broken rule"),
               "assertion failed: a broken rule \\(evaluated == 2\\)");
}

}  // namespace
}  // namespace quarl
