// Approximate angles stand in for atan2 only where the comparisons they serve are clear of their
// error: the error bound itself, and the decisions against atan2's, the old formulas kept here.

#include "../../src/fitting/ApproximateAngle.h"

#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace {

using ZuvUz::detail::ApproximateAngle;

const double kFullTurn = 6.283185307179586;

// The turn of the drawn geometry as it was written, with fmod on every call: the reference.
double ReferenceTurn(double from, double to, bool ccw) {
    double a = std::fmod(ccw ? to - from : from - to, kFullTurn);
    if (a < 0.0) a += kFullTurn;
    return a;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ApproximateAngle, StaysWithinItsErrorOfAtan2) {
    std::mt19937 rng(47);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    double worst = 0.0;
    for (int trial = 0; trial < 400000; ++trial) {
        const double scale = std::pow(10.0, 300.0 * unit(rng));
        double y = scale * unit(rng);
        double x = scale * unit(rng);
        if (trial % 11 == 0) x = trial % 2 == 0 ? 0.0 : -0.0;    // on the y axis
        if (trial % 13 == 0) y = trial % 3 == 0 ? 0.0 : -0.0;    // on the x axis, the cut included
        if (trial % 17 == 0) y = x * (1.0 + 1e-12 * unit(rng));  // on a diagonal
        if (!ZuvUz::detail::HasApproximateAngle(y, x)) continue;
        const double exact = std::atan2(y, x);
        const double approximate = ApproximateAngle(y, x);
        worst = std::fmax(worst, std::fabs(approximate - exact));
        // Directions on the cut keep atan2's side of it.
        if (std::fabs(exact) > 3.0) {
            EXPECT_EQ(std::signbit(exact), std::signbit(approximate)) << y << " " << x;
        }
    }
    EXPECT_LE(worst, ZuvUz::detail::kApproximateAngleError);
}

// The turn below a full turn needs no fmod: fmod returns such a value itself, to the bit.
TEST(ApproximateAngle, FmodKeepsEveryValueBelowAFullTurn) {
    std::mt19937 rng(53);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double edges[] = {
        0.0, -0.0, 1e-300, -1e-300, std::nextafter(kFullTurn, 0.0), -std::nextafter(kFullTurn, 0.0)};
    for (const double a : edges) EXPECT_TRUE(SameBits(std::fmod(a, kFullTurn), a)) << a;
    for (int trial = 0; trial < 100000; ++trial) {
        const double a = kFullTurn * unit(rng);
        ASSERT_TRUE(SameBits(std::fmod(a, kFullTurn), a)) << a;
    }
}

// Whether a direction lies on a sweep, and the turn to it: atan2's answer on spread directions and
// on those at the sweep's start, at its end, across the cut, at the centre and non-finite.
TEST(ApproximateAngle, TurnWithinSweepDecidesAsAtan2) {
    std::mt19937 rng(59);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double pi = std::acos(-1.0);
    int within = 0;
    for (int trial = 0; trial < 300000; ++trial) {
        const double start = std::atan2(unit(rng), unit(rng));
        const bool ccw = trial % 2 == 0;
        double sweep = trial % 23 == 0 ? kFullTurn : kFullTurn * std::fabs(unit(rng));
        double angle = pi * unit(rng);
        switch (trial % 6) {
            case 0:
                angle = start + 1e-7 * unit(rng);
                break;  // at the start
            case 1:
                angle = start + (ccw ? 1.0 : -1.0) * sweep * (1.0 + 1e-7 * unit(rng));
                break;  // at the end
            case 2:
                angle = pi * (1.0 - 1e-9 * std::fabs(unit(rng))) * (unit(rng) < 0.0 ? -1.0 : 1.0);
                break;
            default:
                break;
        }
        const double r = std::pow(10.0, 5.0 * unit(rng));
        double y = r * std::sin(angle);
        double x = r * std::cos(angle);
        if (trial % 29 == 0) x = y = 0.0;
        if (trial % 31 == 0) x = std::nan("");
        if (trial % 37 == 0) sweep = std::nan("");
        const double exactTurn = ReferenceTurn(start, std::atan2(y, x), ccw);
        const bool want = exactTurn <= sweep;
        ASSERT_EQ(ZuvUz::detail::IsTurnWithin(y, x, start, sweep, ccw, ReferenceTurn), want) << trial;
        // Where an approximate turn is given, it is the exact one up to the angle's error.
        double turned = 0.0;
        if (ZuvUz::detail::ApproximateTurn(y, x, start, sweep, ccw, ReferenceTurn, &turned)) {
            ASSERT_LE(std::fabs(turned - exactTurn), 2.0 * ZuvUz::detail::kApproximateAngleError) << trial;
        }
        within += want ? 1 : 0;
    }
    EXPECT_GT(within, 30000);  // both answers are well represented
    EXPECT_LT(within, 270000);
}

}  // namespace
