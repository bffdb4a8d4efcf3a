/*
 * Checks that GetOutsideMax rounds up and GetOutsideMin rounds down to an int, and that both
 * return the lowest int as a marker when no int holds the result.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "MathUtils.h"

using ZuvUz::MathUtils;

TEST(OutsideRounding, RoundsOutwardToWholeNumbers) {
    EXPECT_EQ(MathUtils::GetOutsideMax(2.1), 3);
    EXPECT_EQ(MathUtils::GetOutsideMax(-2.1), -2);
    EXPECT_EQ(MathUtils::GetOutsideMin(-2.1), -3);
    EXPECT_EQ(MathUtils::GetOutsideMax(2.0), 2);
    // The largest int is still representable, so it maps to itself.
    EXPECT_EQ(MathUtils::GetOutsideMin(2147483647.0), 2147483647);
}

TEST(OutsideRounding, NoIntegerGivesMarker) {
    const double inf = std::numeric_limits<double>::infinity();
    // 2147483648.0 and -2147483649.0 lie one past each int bound.
    for (double v : {std::nan(""), inf, -inf, 2147483648.0, -2147483649.0, 1e300}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(MathUtils::GetOutsideMax(v), -2147483647 - 1);
        EXPECT_EQ(MathUtils::GetOutsideMin(v), -2147483647 - 1);
    }
}
