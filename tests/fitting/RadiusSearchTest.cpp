// Radius intervals about a centre, the radius strategies and the direct circle fit.

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Point = GU::Point;
using Strategy = GU::CircleRadiusFindingStrategy;

const double kTestPi = std::acos(-1.0);
// Sentinel preset into every output before a call: an output still equal to it afterwards proves
// the call left it untouched.
const double kUnset = -12345.0;

// Point at `angle` radians around `c` at distance `r`, carrying tolerance `w`; for example
// OnCircle({2, -3}, 10, 0, 1) gives {12, -3, 1}.
WPoint OnCircle(const Point& c, double r, double angle, double w) {
    return WPoint{c.x + r * std::cos(angle), c.y + r * std::sin(angle), w};
}

// ------------------------------------------------------------------ GetRadiusRange

TEST(GetRadiusRange, IntervalOfPointsAroundACentre) {
    const Point c{2, -3};
    std::vector<WPoint> pts{OnCircle(c, 10, 0.0, 1), OnCircle(c, 10, 1.0, 1), OnCircle(c, 10, 2.0, 1)};
    double rmin = kUnset;
    double rmax = kUnset;
    // A negative deviation makes each point use its own tolerance: distance 10 with tolerance 1
    // admits [9, 11] for all three points, so their intersection is [9, 11].
    ASSERT_TRUE(Private::GetRadiusRange(pts, 0, 3, c.x, c.y, -1.0, &rmin, &rmax));
    EXPECT_NEAR(rmin, 9.0, 1e-12);
    EXPECT_NEAR(rmax, 11.0, 1e-12);

    // A point at distance 12 with tolerance 0.5 admits only [11.5, 12.5]: no common radius.
    pts.push_back(OnCircle(c, 12, 3.0, 0.5));
    rmin = kUnset;
    rmax = kUnset;
    // [9, 11] and [11.5, 12.5] do not meet, so the call fails, and both outputs must keep the
    // sentinel.
    EXPECT_FALSE(Private::GetRadiusRange(pts, 0, 4, c.x, c.y, -1.0, &rmin, &rmax));
    EXPECT_EQ(rmin, kUnset);
    EXPECT_EQ(rmax, kUnset);

    // A common deviation replaces every point's own tolerance.
    ASSERT_TRUE(Private::GetRadiusRange(pts, 0, 4, c.x, c.y, 2.0, &rmin, &rmax));
    EXPECT_NEAR(rmin, 10.0, 1e-12);
    EXPECT_NEAR(rmax, 12.0, 1e-12);
}

TEST(GetRadiusRange, AgreesWithBruteForceOnRandomRuns) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int nonEmpty = 0;
    for (int round = 0; round < 2000; ++round) {
        const Point c{unit(rng) * 20 - 10, unit(rng) * 20 - 10};
        // Between 1 and 12 points on the circle, after 0 to 2 padding points at the origin with
        // zero tolerance; a padding point read by mistake would empty the interval.
        const int count = 1 + static_cast<int>(unit(rng) * 12);
        const int first = static_cast<int>(unit(rng) * 3);
        std::vector<WPoint> pts(first, WPoint{0, 0, 0});
        for (int i = 0; i < count; ++i) {
            pts.push_back(OnCircle(c, 5 + unit(rng) * 0.6, unit(rng) * 6.28, 0.1 + unit(rng) * 0.4));
        }
        // Every third round uses a common deviation of 0.3; the others use each point's own
        // tolerance.
        const double deviation = (round % 3 == 0) ? 0.3 : -1.0;
        // Reference interval: the intersection of [d - t, d + t] over the run, in extended
        // precision, starting from the whole real line.
        long double lo = -std::numeric_limits<long double>::infinity();
        long double hi = std::numeric_limits<long double>::infinity();
        for (int i = first; i < first + count; ++i) {
            const long double d =
                std::hypot(static_cast<long double>(pts[i].x) - c.x, static_cast<long double>(pts[i].y) - c.y);
            const long double t = deviation < 0 ? pts[i].w : deviation;
            lo = std::max(lo, d - t);
            hi = std::min(hi, d + t);
        }
        double rmin = kUnset;
        double rmax = kUnset;
        const bool ok = Private::GetRadiusRange(pts, first, count, c.x, c.y, deviation, &rmin, &rmax);
        // Skip rounds whose interval is nearly a single point, since double rounding may make it
        // empty or not.
        if (std::fabs(static_cast<double>(hi - lo)) < 1e-9) continue;  // rounding decides
        // The call must succeed exactly when the reference interval is non-empty.
        ASSERT_EQ(ok, lo <= hi) << round;
        if (ok) {
            ++nonEmpty;
            EXPECT_NEAR(rmin, static_cast<double>(lo), 1e-12);
            EXPECT_NEAR(rmax, static_cast<double>(hi), 1e-12);
        } else {
            EXPECT_EQ(rmin, kUnset);
        }
    }
    // Guards against the value checks passing only because almost every interval was empty.
    EXPECT_GT(nonEmpty, 300);
}

TEST(GetRadiusRange, SinglePointInsideItsToleranceIsAcceptedOnlyByTheShortForm) {
    const std::vector<WPoint> pts{WPoint{3, 4, 6}};  // distance 5 from the origin, tolerance 6
    double rmin = kUnset;
    double rmax = kUnset;
    // The short form returns the raw intersection, here 5 - 6 = -1 to 5 + 6 = 11, a negative lower
    // bound included.
    ASSERT_TRUE(Private::GetRadiusRange(pts, 0, 1, 0.0, 0.0, -1.0, &rmin, &rmax));
    EXPECT_EQ(rmin, -1.0);
    EXPECT_EQ(rmax, 11.0);
    int position = -7;
    const Point none{0, 0};
    // The centre lies inside the point's tolerance circle (distance 5 < tolerance 6), which the
    // long form rejects, reporting that point's index 0.
    EXPECT_FALSE(
        Private::GetRadiusRange(pts, 0, 1, 0.0, 0.0, -1.0, false, &none, false, &none, &position, &rmin, &rmax));
    EXPECT_EQ(position, 0);
}

TEST(GetRadiusRange, EmptyOrOutsideRunsAreRejectedWithoutReading) {
    const std::vector<WPoint> pts{WPoint{1, 0, 0.1}, WPoint{0, 1, 0.1}};
    double rmin = kUnset;
    double rmax = kUnset;
    int position = -7;
    const Point none{0, 0};
    // Runs as {first, count}: empty, negative count, negative first, ending past the two points,
    // starting past them.
    const int runs[][2] = {{0, 0}, {0, -1}, {-1, 2}, {1, 2}, {2, 1}};
    for (const auto& run : runs) {
        EXPECT_FALSE(Private::GetRadiusRange(pts, run[0], run[1], 0.0, 0.0, -1.0, &rmin, &rmax));
        EXPECT_FALSE(Private::GetRadiusRange(
            pts, run[0], run[1], 0.0, 0.0, -1.0, false, &none, false, &none, &position, &rmin, &rmax));
    }
    EXPECT_EQ(rmin, kUnset);
    EXPECT_EQ(rmax, kUnset);
    // None of the rejected runs may write the failure position either.
    EXPECT_EQ(position, -7);
}

// Points at distance 10 from the origin with tolerance 1, so the free interval is [9, 11].
TEST(GetRadiusRange, FixedEndsSetTheRadiusAndReportWhereTheyFail) {
    const Point o{0, 0};
    const std::vector<WPoint> pts{OnCircle(o, 10, 0.0, 1), OnCircle(o, 10, 0.5, 1), OnCircle(o, 10, 1.0, 1)};
    struct Case {
        const char* name;
        bool hasStart;
        Point start;
        bool hasEnd;
        Point end;
        bool ok;
        int position;
        double radius;  // both outputs on success
    };
    // On success the position equals the count, 3; a fixed end at distance 10.5 or 9.5, inside [9,
    // 11], becomes the radius.
    const Case cases[] = {
        {"free", false, {}, false, {}, true, 3, 0.0},
        {"start inside the interval", true, {10.5, 0}, false, {}, true, 3, 10.5},
        {"end inside the interval", false, {}, true, {0, 9.5}, true, 3, 9.5},
        {"end wins over start", true, {10.5, 0}, true, {0, 9.5}, true, 3, 9.5},
        {"fixed start outside the interval", true, {11.5, 0}, false, {}, false, 2, 0.0},
        // The end replaces the last point before its tolerance is applied: 20 - 1 > 11 fails there.
        {"end far out", false, {}, true, {20, 0}, false, 2, 0.0},
    };
    for (const Case& tc : cases) {
        int position = -1;
        double rmin = kUnset;
        double rmax = kUnset;
        const bool ok = Private::GetRadiusRange(
            pts, 0, 3, 0.0, 0.0, -1.0, tc.hasStart, &tc.start, tc.hasEnd, &tc.end, &position, &rmin, &rmax);
        EXPECT_EQ(ok, tc.ok) << tc.name;
        EXPECT_EQ(position, tc.position) << tc.name;
        // With a fixed end both outputs hold that single radius; with none they hold the free
        // interval.
        if (ok && (tc.hasStart || tc.hasEnd)) {
            EXPECT_NEAR(rmin, tc.radius, 1e-12) << tc.name;
            EXPECT_EQ(rmin, rmax) << tc.name;
        } else if (ok) {
            EXPECT_NEAR(rmin, 9.0, 1e-12);
            EXPECT_NEAR(rmax, 11.0, 1e-12);
        }
    }

    // A centre inside a later point's tolerance circle fails at that point.
    std::vector<WPoint> close = pts;
    // At distance 0.5 with tolerance 1, the centre is inside this point's tolerance circle, so the
    // call fails at index 3.
    close.push_back(WPoint{0.5, 0.0, 1.0});
    int position = -1;
    double rmin = kUnset;
    double rmax = kUnset;
    const Point none{0, 0};
    EXPECT_FALSE(
        Private::GetRadiusRange(close, 0, 4, 0.0, 0.0, -1.0, false, &none, false, &none, &position, &rmin, &rmax));
    EXPECT_EQ(position, 3);
}

// ------------------------------------------------------------------ CalcOptimalRadius

TEST(CalcOptimalRadius, StrategiesPickTheirRadius) {
    // Intervals meet only at 11, so the middle of the range is 11; weighting distances 10 and 14
    // by tolerances 1 and 3 gives (10 + 42) / 4 = 13.
    const std::vector<WPoint> pts{WPoint{10, 0, 1}, WPoint{0, 14, 3}};  // intervals [9, 11] and [11, 17]
    struct Case {
        const char* name;
        Strategy strategy;
        double deviation;
        int count;
        bool ok;
        double radius;
    };
    // A common deviation of 3 widens the intervals to [7, 13] and [11, 17]: the plain mean (10 +
    // 14) / 2 and the middle of [11, 13] are both 12. Deviation 0.5 gives [9.5, 10.5] and [13.5,
    // 14.5], which are disjoint.
    const Case cases[] = {
        {"middle of the interval", Strategy::MiddleOfRange, -1.0, 2, true, 11.0},
        {"mean weighted by tolerance", Strategy::MeanDistance, -1.0, 2, true, 13.0},
        {"plain mean with a common deviation", Strategy::MeanDistance, 3.0, 2, true, 12.0},
        {"middle with a common deviation", Strategy::MiddleOfRange, 3.0, 2, true, 12.0},
        {"unknown strategy", static_cast<Strategy>(7), -1.0, 2, false, 0.0},
        {"no points", Strategy::MiddleOfRange, -1.0, 0, false, 0.0},
        {"empty interval", Strategy::MeanDistance, 0.5, 2, false, 0.0},
    };
    for (const Case& tc : cases) {
        double radius = kUnset;
        EXPECT_EQ(Private::CalcOptimalRadius(pts, 0, tc.count, 0.0, 0.0, tc.deviation, tc.strategy, &radius), tc.ok)
            << tc.name;
        // A failed call must leave the radius at the sentinel.
        EXPECT_EQ(radius, tc.ok ? tc.radius : kUnset) << tc.name;
    }
}

TEST(CalcOptimalRadius, ZeroToleranceSumHasNoWeightedMean) {
    // All at distance exactly 5, so the interval [5, 5] is not empty, but no weight is left.
    const std::vector<WPoint> pts{WPoint{5, 0, 0}, WPoint{0, 5, 0}, WPoint{-3, 4, 0}};
    double radius = kUnset;
    // The tolerances sum to zero, so there is no weight to divide by: the weighted mean fails
    // while the middle of [5, 5] succeeds.
    EXPECT_FALSE(Private::CalcOptimalRadius(pts, 0, 3, 0.0, 0.0, -1.0, Strategy::MeanDistance, &radius));
    EXPECT_EQ(radius, kUnset);
    EXPECT_TRUE(Private::CalcOptimalRadius(pts, 0, 3, 0.0, 0.0, -1.0, Strategy::MiddleOfRange, &radius));
    EXPECT_EQ(radius, 5.0);
}

// ------------------------------------------------------------------ GetFittingCircle

struct DirectFit {
    // Collects every output of one direct circle fit; start and end are also its inputs.
    ErrorCode code;
    Point start, end, center;
    int count;
    double radius;
    bool ccw;
};

// Runs one fit with count preset to -1, so a failure that writes no count stays visible. It
// requires that the last output is never written in these calls.
DirectFit RunDirectFit(
    const std::vector<WPoint>& pts, int first, int count, bool hasStart, Point start, bool hasEnd, Point end) {
    DirectFit f{};
    f.start = start;
    f.end = end;
    f.count = -1;
    double unused = kUnset;
    f.code = Private::GetFittingCircle(
        pts, first, count, hasStart, &f.start, hasEnd, &f.end, &f.count, &f.center, &f.radius, &f.ccw, &unused);
    EXPECT_EQ(unused, kUnset);
    return f;
}

// Every point of the run within its tolerance of the circle (own arithmetic, not the library's).
void ExpectCovers(const std::vector<WPoint>& pts, int first, int count, const Point& c, double r) {
    for (int i = first; i < first + count; ++i) {
        const double d = std::hypot(pts[i].x - c.x, pts[i].y - c.y);
        EXPECT_LE(std::fabs(d - r), pts[i].w * (1 + 1e-9)) << "point " << i;
    }
}

TEST(GetFittingCircle, PointsOnACircleFitWhole) {
    const Point c{30, -20};
    for (const bool ccw : {true, false}) {
        std::vector<WPoint> pts;
        // Angle steps of +0.1 or -0.1 from 1 rad flip the traversal direction while the circle
        // stays the same, 12 points over 1.1 rad.
        for (int i = 0; i < 12; ++i) pts.push_back(OnCircle(c, 50, (ccw ? 0.1 : -0.1) * i + 1.0, 0.2));
        const DirectFit f = RunDirectFit(pts, 0, 12, false, {}, false, {});
        ASSERT_EQ(f.code, ErrorCode::Success);
        EXPECT_EQ(f.count, 12);
        EXPECT_EQ(f.ccw, ccw);
        EXPECT_NEAR(f.center.x, c.x, 1e-6);
        EXPECT_NEAR(f.center.y, c.y, 1e-6);
        EXPECT_NEAR(f.radius, 50, 1e-6);
        ExpectCovers(pts, 0, 12, f.center, f.radius);
        // Free ends are the projections of the run's end points.
        EXPECT_NEAR(f.start.x, pts[0].x, 1e-6);
        EXPECT_NEAR(f.end.y, pts[11].y, 1e-6);
    }
}

TEST(GetFittingCircle, StopsBeforeAPointFarOffTheCircle) {
    const Point c{0, 0};
    std::vector<WPoint> pts{OnCircle(c, 10, 0.0, 0.1), OnCircle(c, 10, 0.3, 0.1), OnCircle(c, 10, 0.6, 0.1)};
    // Index 3 lies 4 off a radius-10 circle, far beyond its 0.1 tolerance; the fit must end at 3
    // points even though index 4 is back on the circle.
    pts.push_back(OnCircle(c, 14, 0.9, 0.1));
    pts.push_back(OnCircle(c, 10, 1.2, 0.1));
    const DirectFit f = RunDirectFit(pts, 0, 5, false, {}, false, {});
    ASSERT_EQ(f.code, ErrorCode::Success);
    EXPECT_EQ(f.count, 3);
    ExpectCovers(pts, 0, 3, f.center, f.radius);
}

TEST(GetFittingCircle, FixedEndsLieOnTheCircle) {
    const Point c{5, 5};
    std::vector<WPoint> pts;
    // Eight points over 1.05 rad of a radius-20 circle, each with tolerance 0.3.
    for (int i = 0; i < 8; ++i) pts.push_back(OnCircle(c, 20, 0.15 * i, 0.3));
    // Ends fixed at the first and last measured points.
    const Point start{pts[0].x, pts[0].y};
    const Point end{pts[7].x, pts[7].y};
    struct Case {
        const char* name;
        bool hasStart, hasEnd;
    };
    for (const Case& tc : {Case{"start", true, false}, Case{"end", false, true}, Case{"both", true, true}}) {
        // Fixed ends must be returned unchanged, and all eight points must still be covered.
        const DirectFit f = RunDirectFit(pts, 0, 8, tc.hasStart, start, tc.hasEnd, end);
        ASSERT_EQ(f.code, ErrorCode::Success) << tc.name;
        EXPECT_EQ(f.count, 8) << tc.name;
        if (tc.hasStart) {
            EXPECT_EQ(f.start.x, start.x) << tc.name;
            EXPECT_EQ(f.start.y, start.y) << tc.name;
        }
        if (tc.hasEnd) {
            EXPECT_EQ(f.end.x, end.x) << tc.name;
            EXPECT_EQ(f.end.y, end.y) << tc.name;
        }
        // Whatever is fixed, both arc ends lie on the circle.
        EXPECT_NEAR(std::hypot(f.start.x - f.center.x, f.start.y - f.center.y), f.radius, 1e-9) << tc.name;
        EXPECT_NEAR(std::hypot(f.end.x - f.center.x, f.end.y - f.center.y), f.radius, 1e-9) << tc.name;
        ExpectCovers(pts, 0, 8, f.center, f.radius);
    }
}

TEST(GetFittingCircle, FailuresOfTheFirstPass) {
    // Four collinear points have no circle through them.
    const std::vector<WPoint> line{WPoint{0, 0, 0.1}, WPoint{1, 1, 0.1}, WPoint{2, 2, 0.1}, WPoint{3, 3, 0.1}};
    std::vector<WPoint> arc;
    for (int i = 0; i < 5; ++i) arc.push_back(OnCircle(Point{0, 0}, 10, 0.2 * i, 0.1));
    struct Case {
        const char* name;
        const std::vector<WPoint>* pts;
        int first, count;
    };
    // Two points are too few; first 3 with count 3 reaches index 5 of five points; a negative
    // first starts before the input.
    const Case cases[] = {
        {"collinear", &line, 0, 4},
        {"too short", &arc, 0, 2},
        {"past the input", &arc, 3, 3},
        {"negative first", &arc, -1, 3},
    };
    for (const Case& tc : cases) {
        const DirectFit f = RunDirectFit(*tc.pts, tc.first, tc.count, false, {}, false, {});
        EXPECT_EQ(f.code, ErrorCode::InvalidInput) << tc.name;
        // No failure may write a count.
        EXPECT_EQ(f.count, -1) << tc.name;
    }
}

}  // namespace
