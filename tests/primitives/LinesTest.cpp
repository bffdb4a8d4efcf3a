/*
 * Unit tests for the line primitives of GeometryUtils, reached through its public static functions
 * and through GeometryUtilsTestAccess for the private ones. The tests cover line coefficients from
 * two points, unsigned and signed distance to a line, normals, feet of perpendiculars, line and
 * segment intersections, triangle area sign and three-point orientation. Before each call the
 * outputs are preset to kSentinel, so a failing call can be checked to leave them unwritten.
 * Random sweeps use fixed seeds, so any failing case can be reproduced from its index.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::GeometryUtils;
using ZuvUz::SegmentsRelPosition;
using ZuvUz::WPoint;
using Point = GeometryUtils::Point;
using Triangle = GeometryUtils::Triangle;
using Private = ZuvUz::GeometryUtilsTestAccess;

// Not produced by any of the tested computations, so an output still equal to it shows that the
// call did not write.
constexpr double kSentinel = -12345.678;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The degenerate threshold is the smallest normal double, about 2.2e-308. A pair of points 1e-310
// apart counts as coincident, while a pair 1e-300 apart still yields a line.
TEST(LineParameters, CoefficientsAndDegenerateThreshold) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        bool ok;
        double a, b, c;
    };
    // For (1,2)-(4,6), a = y1 - y2 = -4, b = x2 - x1 = 3, and c = x1*y2 - x2*y1 = 6 - 8 = -2.
    const Case cases[] = {
        {"General", 1, 2, 4, 6, true, -4, 3, -2},
        {"BelowSmallestNormal", 0, 0, 0, 1e-310, false, 0, 0, 0},
        {"JustAboveSmallestNormal", 0, 0, 0, 1e-300, true, -1e-300, 0, 0},
        {"Coincident", 3, 3, 3, 3, false, 0, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        double a = kSentinel, b = kSentinel, c = kSentinel;
        EXPECT_EQ(Private::GetLineParameters(t.x1, t.y1, t.x2, t.y2, &a, &b, &c), t.ok);
        EXPECT_EQ(a, t.ok ? t.a : kSentinel);
        EXPECT_EQ(b, t.ok ? t.b : kSentinel);
        EXPECT_EQ(c, t.ok ? t.c : kSentinel);
    }
}

// With a = -4, b = 3, c = -2, the point (0,10) gives 30 - 2 = 28 and the point (10,0) gives -40 -
// 2 = -42.
TEST(LineParameters, LeftOfDirectionIsPositive) {
    double a = 0, b = 0, c = 0;
    ASSERT_TRUE(Private::GetLineParameters(1, 2, 4, 6, &a, &b, &c));
    EXPECT_GT(a * 0 + b * 10 + c, 0.0);  // left of the direction (3, 4)
    EXPECT_LT(a * 10 + b * 0 + c, 0.0);  // right of it
}

// For 3x + 4y - 5 = 0 at the origin, |c| / hypot(a, b) = 5 / 5 = 1. The second call gives |-9 - 16
// + 5| / 5 = 4. Zero a and b fail and leave dev unwritten.
TEST(Deviation, FromLineCoefficients) {
    double dev = kSentinel;
    ASSERT_TRUE(GeometryUtils::GetDeviation(3, 4, -5, 0, 0, &dev));
    EXPECT_DOUBLE_EQ(dev, 1.0);
    ASSERT_TRUE(GeometryUtils::GetDeviation(-3, -4, 5, 3, 4, &dev));
    EXPECT_DOUBLE_EQ(dev, 4.0);

    dev = kSentinel;
    EXPECT_FALSE(GeometryUtils::GetDeviation(0, 0, 1, 0, 0, &dev));
    EXPECT_EQ(dev, kSentinel);
}

// The sign depends on whether the point lies on the origin's side, not on how the coefficients are
// oriented. For 3x + 4y + 10 = 0 the origin gives -10/5 = -2. For the negated line, (-6,-8) gives
// 40/5 = 8, which is positive because it lies opposite the origin.
TEST(SignedDeviation, SignIsTiedToTheOriginSide) {
    struct Case {
        const char* name;
        double a, b, c, x, y;
        double expected;
    };
    const Case cases[] = {
        {"NegativeConstantFarSide", 0, 1, -1, 0, 2, 1.0},
        {"PositiveConstantFarSide", 0, -1, 1, 0, 2, 1.0},
        {"NegativeConstantOrigin", 0, 1, -1, 0, 0, -1.0},
        {"PositiveConstantOrigin", 0, -1, 1, 0, 0, -1.0},
        {"DiagonalOriginSide", 3, 4, 10, 0, 0, -2.0},
        {"DiagonalOtherSide", -3, -4, -10, -6, -8, 8.0},
        {"OnTheLine", 1, 1, -2, 1, 1, 0.0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        double dev = kSentinel;
        ASSERT_TRUE(GeometryUtils::GetSignedDeviation(t.a, t.b, t.c, t.x, t.y, &dev));
        EXPECT_DOUBLE_EQ(dev, t.expected);
    }
    double dev = kSentinel;
    EXPECT_FALSE(GeometryUtils::GetSignedDeviation(0, 0, 1, 5, 5, &dev));
    EXPECT_EQ(dev, kSentinel);
}

// The law-of-cosines form against the coefficient form on random points: they must agree up to
// the cancellation the cosine law suffers near the line, and never give NaN.
TEST(DeviationFromTwoPoints, AgreesWithCoefficientForm) {
    // Fixed seed: any failure reproduces with the same coordinates.
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> coord(-100.0, 100.0);
    for (int i = 0; i < 5000; ++i) {
        // The first two pairs define the line and the last pair is the point being measured.
        const double c[6] = {coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng)};
        double a = 0, b = 0, cc = 0;
        ASSERT_TRUE(Private::GetLineParameters(c[0], c[1], c[2], c[3], &a, &b, &cc));
        double expected = 0.0;
        ASSERT_TRUE(GeometryUtils::GetDeviation(a, b, cc, c[4], c[5], &expected));
        double dev = kSentinel;
        ASSERT_TRUE(GeometryUtils::GetDeviation(c, &dev));
        // Cancellation in d - q costs about half the digits of |AP|^2.
        EXPECT_NEAR(dev, expected, 1e-6 * (1.0 + std::hypot(c[4] - c[0], c[5] - c[1])));
    }
}

TEST(DeviationFromTwoPoints, PointsOnTheLineGiveZeroNotNan) {
    // d - q comes out as -1.1e-13 here: the square root of the rounding residue would be NaN.
    const double onLine[6] = {-1.010178704225238,
                              3.031859454455258,
                              5.7744670227102635,
                              -8.122808264515303,
                              -13.617832230824067,
                              23.76016148602488};
    double dev = kSentinel;
    ASSERT_TRUE(GeometryUtils::GetDeviation(onLine, &dev));
    EXPECT_EQ(dev, 0.0);

    // Many more such points: every result is a small non-negative number.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(-10.0, 10.0);
    std::uniform_real_distribution<double> along(-2.0, 3.0);
    // The parameter t spans -2 to 3, so points also fall beyond both ends. The square root of a
    // residue near 1e-13 is about 3e-7, well under the 1e-5 bound.
    for (int i = 0; i < 20000; ++i) {
        const double ax = coord(rng), ay = coord(rng), bx = coord(rng), by = coord(rng), t = along(rng);
        const double c[6] = {ax, ay, bx, by, ax + t * (bx - ax), ay + t * (by - ay)};
        ASSERT_TRUE(GeometryUtils::GetDeviation(c, &dev));
        ASSERT_FALSE(std::isnan(dev));
        EXPECT_GE(dev, 0.0);
        EXPECT_LT(dev, 1e-5);
    }
}

TEST(DeviationFromTwoPoints, DegenerateAndExtremeInput) {
    double dev = kSentinel;
    // Coincident defining points give no line, so dev must stay at the sentinel.
    const double coincident[6] = {1, 1, 1, 1, 5, 5};
    EXPECT_FALSE(GeometryUtils::GetDeviation(coincident, &dev));
    EXPECT_EQ(dev, kSentinel);

    // Squares of these differences overflow; the distance itself is finite.
    const double huge[6] = {0, 0, 1e200, 0, 5e199, 3e199};
    ASSERT_TRUE(GeometryUtils::GetDeviation(huge, &dev));
    EXPECT_NEAR(dev, 3e199, 3e199 * 1e-12);
    const double largest = std::numeric_limits<double>::max();
    // The x-difference largest - (-largest) overflows to infinity, so only NaN is ruled out.
    const double extreme[6] = {-largest, 0, largest, 0, 0, largest};
    ASSERT_TRUE(GeometryUtils::GetDeviation(extreme, &dev));
    EXPECT_FALSE(std::isnan(dev));  // the true distance is the largest double; inf is acceptable
    EXPECT_GE(dev, 0.999 * largest);

    // Any finite coordinates, up to the largest double: never NaN.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    // Because the mantissa stays below 1 in magnitude, exponents up to 1023 keep every value
    // finite. A false return, such as for coincident points, is allowed and skipped.
    std::uniform_int_distribution<int> exponent(-20, 1023);
    for (int i = 0; i < 5000; ++i) {
        double c[6];
        for (double& v : c) v = std::ldexp(mantissa(rng), exponent(rng));
        if (GeometryUtils::GetDeviation(c, &dev)) {
            ASSERT_FALSE(std::isnan(dev)) << i;
            ASSERT_GE(dev, 0.0);
        }
    }

    // Non-finite input: any answer, but no fault.
    for (double bad : {kNan, kInf, -kInf}) {
        for (int k = 0; k < 6; ++k) {
            double c[6] = {0, 0, 1, 1, 2, 0};
            c[k] = bad;
            GeometryUtils::GetDeviation(c, &dev);
        }
    }
}

// The normal through (2,-1) of 3x + 4y + 99 = 0 is 4x - 3y - 11 = 0: (a, b) becomes (b, -a), c =
// a*py - b*px, and the original c plays no part.
TEST(Normal, PassesThroughThePointPerpendicularly) {
    double na = 0, nb = 0, nc = 0;
    Private::GetNormal(3, 4, 99, Point{2, -1}, &na, &nb, &nc);
    EXPECT_EQ(na, 4);
    EXPECT_EQ(nb, -3);
    EXPECT_EQ(nc, 3 * -1 - 4 * 2);
    EXPECT_EQ(na * 2 + nb * -1 + nc, 0.0);
    EXPECT_EQ(na * 3 + nb * 4, 0.0);
}

// Residuals are divided by hypot(a, b) to turn them into distances. They are then compared against
// a tolerance that grows with the line's distance from the origin and with the point's magnitude.
TEST(NearestPointOnLine, FootIsOnTheLineAndPerpendicular) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    for (int i = 0; i < 2000; ++i) {
        const double a = coord(rng), b = coord(rng), c = coord(rng);
        const Point p{coord(rng), coord(rng)};
        Point foot{kSentinel, kSentinel};
        ASSERT_TRUE(Private::GetNearestPointOnLine(a, b, c, p, &foot));
        const double n = std::hypot(a, b);
        const double scale = 1.0 + std::fabs(c) / n + std::hypot(p.x, p.y);
        EXPECT_NEAR((a * foot.x + b * foot.y + c) / n, 0.0, 1e-12 * scale);
        // p - foot is parallel to the normal (a, b)
        EXPECT_NEAR(((p.x - foot.x) * b - (p.y - foot.y) * a) / n, 0.0, 1e-12 * scale);
    }
    Point foot{kSentinel, kSentinel};
    // With a = b = 0 there is no line, and the foot is left unwritten.
    EXPECT_FALSE(Private::GetNearestPointOnLine(0, 0, 1, Point{1, 1}, &foot));
    EXPECT_EQ(foot.x, kSentinel);
}

// The distance is squared: 3^2 + 4^2 = 25. The box is written as xmin, ymin, xmax, ymax from the
// arguments x1, y1, x2, y2.
TEST(DistanceAndBox, Basics) {
    EXPECT_EQ(Private::GetDist2(Point{1, 2}, Point{4, 6}), 25.0);
    double box[4];
    Private::GetXyminXymax(3, -1, -2, 5, box);
    EXPECT_EQ(box[0], -2);
    EXPECT_EQ(box[1], -1);
    EXPECT_EQ(box[2], 3);
    EXPECT_EQ(box[3], 5);
}

// The lines x = 0 and 2x - 1 = 0 are both vertical. The lines x = 1 and y = 2 cross at (1,2).
TEST(LinesIntersection, CrossingAndParallel) {
    double x = kSentinel, y = kSentinel;
    EXPECT_EQ(Private::GetLinesIntersection(1, 0, 0, 2, 0, -1, &x, &y), SegmentsRelPosition::Parallel);
    EXPECT_EQ(x, kSentinel);
    EXPECT_EQ(y, kSentinel);
    EXPECT_EQ(Private::GetLinesIntersection(1, 0, -1, 0, 1, -2, &x, &y), SegmentsRelPosition::Crossing);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    // A determinant below the smallest normal double is parallel, however the lines look.
    EXPECT_EQ(Private::GetLinesIntersection(1e-160, 0, 0, 0, 1e-160, 0, &x, &y), SegmentsRelPosition::Parallel);
}

// ZeroLengthSegment reports no hit even though its point (1,1) lies on x = 1. ParallelToSegment
// has x - y + 1 = 0 running alongside y = x.
TEST(LineAndSegmentIntersection, InclusiveEndsAndUnwrittenMisses) {
    struct Case {
        const char* name;
        double a, b, c;
        double x1, y1, x2, y2;
        bool hit;
        double x, y;
    };
    const Case cases[] = {
        {"ThroughInterior", 1, 0, -1, 0, 0, 2, 2, true, 1, 1},
        {"ThroughFirstEnd", 1, -1, 0, 0, 0, 2, 4, true, 0, 0},
        {"ThroughSecondEnd", 1, 0, -2, 0, 0, 2, 2, true, 2, 2},
        {"MissesBeyondEnd", 1, 0, -3, 0, 0, 2, 2, false, 0, 0},
        {"ParallelToSegment", 1, -1, 1, 0, 0, 2, 2, false, 0, 0},
        {"ZeroLengthSegment", 1, 0, -1, 1, 1, 1, 1, false, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        double x = kSentinel, y = kSentinel;
        EXPECT_EQ(Private::GetLineAndSegmentIntersection(t.a, t.b, t.c, t.x1, t.y1, t.x2, t.y2, &x, &y), t.hit);
        EXPECT_EQ(x, t.hit ? t.x : kSentinel);
        EXPECT_EQ(y, t.hit ? t.y : kSentinel);
    }
}

// The standard counter-clockwise order (0,0),(1,0),(0,1) gives a negative area. The last triangle
// has legs 4 and 3, so its area is 6 with the counter-clockwise sign.
TEST(TriangleArea, PositiveForClockwise) {
    EXPECT_EQ(Private::GetArea(Triangle{{{0, 0}, {1, 0}, {0, 1}}}), -0.5);
    EXPECT_EQ(Private::GetArea(Triangle{{{0, 0}, {0, 1}, {1, 0}}}), 0.5);
    EXPECT_EQ(Private::GetArea(Triangle{{{1, 1}, {2, 2}, {3, 3}}}), 0.0);
    EXPECT_EQ(Private::GetArea(Triangle{{{10, 20}, {14, 20}, {10, 23}}}), -6.0);
}

// A Success result writes the flag. The same order that gives a negative area in GetArea reports
// counter-clockwise here.
TEST(Orientation, ThreePoints) {
    bool ccw = false;
    EXPECT_EQ(Private::IsCcw(Point{0, 0}, Point{1, 0}, Point{0, 1}, &ccw), ErrorCode::Success);
    EXPECT_TRUE(ccw);
    EXPECT_EQ(Private::IsCcw(Point{0, 0}, Point{0, 1}, Point{1, 0}, &ccw), ErrorCode::Success);
    EXPECT_FALSE(ccw);

    // Collinear and undecidable input leaves the flag as it was.
    for (const Point& third : {Point{2, 2}, Point{kNan, 0}, Point{kInf, kInf}}) {
        bool untouched = true;
        EXPECT_EQ(Private::IsCcw(Point{0, 0}, Point{1, 1}, third, &untouched), ErrorCode::InvalidInput);
        EXPECT_TRUE(untouched);
    }
}

class RunOrientation : public ::testing::Test {
protected:
    // Clockwise when read as first, middle, last; counter-clockwise for other choices below.
    std::vector<WPoint> points{{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {5, 5, 1}, {9, 0, 1}};
    // Passed for each point argument that a call's flags leave inactive.
    const Point unused{kNan, kNan};
};

TEST_F(RunOrientation, UsesFirstMiddleAndLastOfTheRun) {
    // The flag starts true, so a clockwise answer is visible as a write. The middle index is first
    // + count / 2, so count 3 from 0 gives 1 and count 4 from 0 gives 2.
    bool ccw = true;
    // count 3 from 0: points 0, 1, 2 -> clockwise
    EXPECT_EQ(Private::IsCcw(points, 0, 3, false, unused, false, unused, unused, &ccw), ErrorCode::Success);
    EXPECT_FALSE(ccw);
    // count 3 from 1: points 1, 2, 3 -> (0,1), (1,0), (5,5) counter-clockwise
    EXPECT_EQ(Private::IsCcw(points, 1, 3, false, unused, false, unused, unused, &ccw), ErrorCode::Success);
    EXPECT_TRUE(ccw);
    // count 4 from 0: middle is point 2 -> (0,0), (1,0), (5,5) counter-clockwise
    EXPECT_EQ(Private::IsCcw(points, 0, 4, false, unused, false, unused, unused, &ccw), ErrorCode::Success);
    EXPECT_TRUE(ccw);
}

TEST_F(RunOrientation, GivenEndsReplaceTheRunEnds) {
    bool ccw = true;
    // The start replaces point 0 and the end replaces point 2; the middle stays point 1.
    bool expected = false;
    // The reference answer comes from the three-point overload with the start point substituted.
    ASSERT_EQ(Private::IsCcw(Point{3, 3}, Point{0, 1}, Point{1, 0}, &expected), ErrorCode::Success);
    EXPECT_EQ(Private::IsCcw(points, 0, 3, true, Point{3, 3}, false, unused, unused, &ccw), ErrorCode::Success);
    EXPECT_EQ(ccw, expected);
    ASSERT_EQ(Private::IsCcw(Point{0, 0}, Point{0, 1}, Point{-3, 7}, &expected), ErrorCode::Success);
    EXPECT_EQ(Private::IsCcw(points, 0, 3, false, unused, true, Point{-3, 7}, unused, &ccw), ErrorCode::Success);
    EXPECT_EQ(ccw, expected);
}

TEST_F(RunOrientation, ShortOrOutOfRangeRunsAreRejectedWithoutReading) {
    struct Case {
        const char* name;
        std::int32_t first, count;
        bool hasStart, hasEnd;
    };
    // PastTheEnd needs indices up to 5 in a five-element vector. MiddlePastTheEnd has middle index
    // 4 + 1 = 5, which is out of range even with both ends given. The huge values are the int32
    // maximum, so first plus count or count / 2 overflows 32 bits.
    const Case cases[] = {
        {"TooShort", 0, 2, false, false},
        {"NegativeFirst", -1, 3, false, false},
        {"PastTheEnd", 3, 3, false, false},
        {"MiddlePastTheEnd", 4, 3, true, true},
        {"HugeCount", 0, 2147483647, false, false},
        {"HugeFirst", 2147483647, 3, true, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        bool ccw = true;
        EXPECT_EQ(
            Private::IsCcw(points, t.first, t.count, t.hasStart, Point{0, 0}, t.hasEnd, Point{1, 1}, unused, &ccw),
            ErrorCode::InvalidInput);
        // Rejection must leave the flag as it was.
        EXPECT_TRUE(ccw);
    }
    // With both ends given only the middle is read: a run ending past the vector is fine.
    bool ccw = false;
    // The middle is index 2 + 2 = 4, which is (9,0). Going (0,0), (9,0), (9,-1), the cross product
    // 9 * -1 - 0 * 9 = -9 is negative, so the turn is clockwise.
    EXPECT_EQ(Private::IsCcw(points, 2, 4, true, Point{0, 0}, true, Point{9, -1}, unused, &ccw), ErrorCode::Success);
    EXPECT_FALSE(ccw);
}

}  // namespace
