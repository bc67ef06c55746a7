/*
 * Checks that TRY unwraps a value and hands a failure to the caller: quarter(6) halves to 3, which
 * half refuses.
 */
#include <gtest/gtest.h>

#include "base/result.h"

namespace {

base::Result<int> half(int n) {
    if (n % 2) return base::fail("odd");
    return n / 2;
}

base::Result<int> quarter(int n) {
    int h = TRY(half(n));
    return TRY(half(h));
}

TEST(Result, PassesFailuresUpThroughTry) {
    EXPECT_EQ(*quarter(8), 2);
    auto r = quarter(6);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "odd");
}

}  // namespace
