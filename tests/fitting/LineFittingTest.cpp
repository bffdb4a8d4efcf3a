// Straight runs: the line fit over tolerance regions (growth, retries with kept points, fixed
// ends, progress), its deviation measures and the reduction of a straight run's region.

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../../src/fitting/RunGrowth.h"
#include "FittingScenarios.h"
#include "RecordingState.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::ExecutionState;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Point = GU::Point;
using Progress = GU::ProgressBase;

constexpr double kInf = std::numeric_limits<double>::infinity();
// The library measures distances by the law of cosines, which loses half the digits for points
// close to the line: both measurements agree to about sqrt(eps) times the coordinates' scale.
constexpr double kScaleTol = 1e-7;

using ZuvUz::testsupport::RecordingState;
using ZuvUz::testsupport::StraightRunOverTolerance;

// Independent checker: distance from the line through a and b by the cross product, over w.
double RelativeDistance(const WPoint& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double distance = std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy);
    if (p.w == 0.0) return distance == 0.0 ? 0.0 : kInf;
    return distance / p.w;
}

// Points along a line from (x0, y0) in direction angle, `spacing` apart, each moved sideways by
// offsets[i] (missing offsets are 0).
std::vector<WPoint> LineRun(
    int n, double x0, double y0, double angle, double spacing, double w, const std::vector<double>& offsets = {}) {
    const double ux = std::cos(angle), uy = std::sin(angle);
    std::vector<WPoint> points;
    for (int i = 0; i < n; ++i) {
        const double side = i < static_cast<int>(offsets.size()) ? offsets[i] : 0.0;
        points.push_back({x0 + ux * spacing * i - uy * side, y0 + uy * spacing * i + ux * side, w});
    }
    return points;
}

struct LineFit {
    ErrorCode code = ErrorCode::Success;
    std::int32_t pointCount = -7;
    Point start{-7.0, -7.0};
    Point end{-7.0, -7.0};
    double deviation = -7.0;
    std::int32_t deviationIndex = -7;
    std::vector<std::int32_t> keepPoints;
    ErrorCode stopReason = ErrorCode::InvalidInput;
};

struct FitOptions {
    bool hasStart = false;
    Point start{0.0, 0.0};
    bool hasEnd = false;
    Point end{0.0, 0.0};
    bool shrinkOnExcess = false;
    std::vector<std::int32_t> keepPoints;
    ExecutionState* state = nullptr;
};

LineFit FitLine(const std::vector<WPoint>& points, std::int32_t first, std::int32_t count, const FitOptions& o = {}) {
    LineFit f;
    f.start = o.start;
    f.end = o.end;
    f.keepPoints = o.keepPoints;
    const Progress progress{o.state, 100, static_cast<std::int32_t>(points.size())};
    f.code = Private::GetFittingLine(points,
                                     first,
                                     count,
                                     o.hasStart,
                                     &f.start,
                                     o.hasEnd,
                                     &f.end,
                                     o.shrinkOnExcess,
                                     &f.pointCount,
                                     &f.deviation,
                                     &f.deviationIndex,
                                     &f.keepPoints,
                                     &f.stopReason,
                                     progress);
    return f;
}

// The reported worst point and value must be what an independent measurement finds.
void ExpectDeviationAsMeasured(const std::vector<WPoint>& points, std::int32_t first, const LineFit& f) {
    double scale = 1.0, smallestW = kInf;
    for (const WPoint& p : points) {
        scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
        smallestW = std::min(smallestW, p.w);
    }
    const double tolerance = kScaleTol * scale / smallestW;
    double worst = -1.0;
    std::int32_t worstAt = -1;
    for (std::int32_t i = first; i < first + f.pointCount; ++i) {
        const double d = RelativeDistance(points[static_cast<std::size_t>(i)], f.start, f.end);
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    EXPECT_NEAR(f.deviation, worst, tolerance);
    if (std::fabs(f.deviation - worst) < tolerance) {
        // Ties within rounding may pick another index; its value must then be the worst too.
        const double atReported = RelativeDistance(points[static_cast<std::size_t>(f.deviationIndex)], f.start, f.end);
        EXPECT_NEAR(atReported, worst, tolerance) << "reported index " << f.deviationIndex << ", worst at " << worstAt;
    }
}

std::int32_t ProgressValue(std::int32_t total, std::int32_t position) {
    const std::int32_t value = position >= total ? 100 : 100 - (total - position) * 100 / total;
    return value == 0 ? 1 : value;
}

// Points 3 apart with tolerance 1 on y = 0.3 x + 5, collinear up to rounding.
std::vector<WPoint> BoundRunPoints(int n) {
    std::vector<WPoint> points;
    for (int i = 0; i < n; ++i) points.push_back({i * 3.0, 0.3 * i * 3.0 + 5, 1.0});
    return points;
}

// ------------------------------------------------------------------ small measures

TEST(IsValidLineOrder, AcceptsOnlyPointsThatAdvanceBeyondTheMiddle) {
    struct Case {
        const char* name;
        Point a, b, c;
        bool expected;
    };
    const Case cases[] = {
        {"StraightAhead", {0, 0}, {1, 0}, {2, 0}, true},
        {"AheadAndAside", {0, 0}, {1, 0}, {2, 0.9}, true},
        {"RightAngleAtMiddle", {0, 0}, {1, 0}, {1, 1}, false},  // bc² + ab² - ac² = 0, not < 0
        {"TurnsBack", {0, 0}, {2, 0}, {1, 0}, false},
        {"SameDistanceAsMiddle", {0, 0}, {1, 0}, {0, 1}, false},
        {"MiddleEqualsFirst", {0, 0}, {0, 0}, {1, 0}, false},  // the angle at b is not obtuse
        {"LastEqualsMiddle", {0, 0}, {1, 0}, {1, 0}, false},
        {"FarButBesideTheMiddle", {0, 0}, {1, 0}, {0.9, 3}, false},
        {"FarAndBeyondTheMiddle", {0, 0}, {1, 0}, {1.5, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Private::IsValidLineOrder(c.a, c.b, c.c), c.expected);
    }
}

TEST(GetMaxDeviationFromLine, MeasuresEachPointAgainstItsOwnTolerance) {
    // Line y = 0 from (0, 0) to (10, 0).
    const std::vector<WPoint> points = {{0, 1, 2}, {5, -3, 1}, {7, 3, 1}, {9, 0.5, 0.25}, {12, 0, 0}};
    std::int32_t index = -9;
    EXPECT_DOUBLE_EQ(Private::GetMaxDeviationFromLine(points, 0, 4, Point{0, 0}, Point{10, 0}, &index), 3.0);
    EXPECT_EQ(index, 1);  // the equal value at index 2 does not replace it
    EXPECT_DOUBLE_EQ(Private::GetMaxDeviationFromLine(points, 2, 2, Point{0, 0}, Point{10, 0}, &index), 3.0);
    EXPECT_EQ(index, 2);
    EXPECT_DOUBLE_EQ(Private::GetMaxDeviationFromLine(points, 3, 1, Point{0, 0}, Point{10, 0}, &index), 2.0);
    EXPECT_EQ(index, 3);
}

TEST(GetMaxDeviationFromLine, ZeroToleranceGivesZeroOnTheLineAndInfinityOff) {
    const std::vector<WPoint> onLine = {{4, 0, 0}, {6, 0, 0}};
    std::int32_t index = -9;
    const double on = Private::GetMaxDeviationFromLine(onLine, 0, 2, Point{0, 0}, Point{10, 0}, &index);
    EXPECT_EQ(on, 0.0);
    EXPECT_EQ(index, 0);

    const std::vector<WPoint> offLine = {{4, 0, 0}, {6, 0.01, 0}, {8, 5, 1}};
    const double off = Private::GetMaxDeviationFromLine(offLine, 0, 3, Point{0, 0}, Point{10, 0}, &index);
    EXPECT_EQ(off, kInf);
    EXPECT_EQ(index, 1);
}

TEST(GetMaxDeviationFromLine, NothingToMeasureGivesZeroAndNoIndex) {
    const std::vector<WPoint> points = {{0, 1, 1}, {1, 1, 1}};
    struct Case {
        const char* name;
        std::int32_t first, count;
        Point a, b;
    };
    const Case cases[] = {
        {"ZeroCount", 0, 0, {0, 0}, {1, 0}},
        {"NegativeFirst", -1, 2, {0, 0}, {1, 0}},
        {"PastTheEnd", 1, 2, {0, 0}, {1, 0}},
        {"CoincidentLinePoints", 0, 2, {3, 3}, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t index = 5;
        EXPECT_EQ(Private::GetMaxDeviationFromLine(points, c.first, c.count, c.a, c.b, &index), 0.0);
        EXPECT_EQ(index, -1);
    }
    const std::vector<WPoint> none;
    std::int32_t index = 5;
    EXPECT_EQ(Private::GetMaxDeviationFromLine(none, 0, 1, Point{0, 0}, Point{1, 0}, &index), 0.0);
    EXPECT_EQ(index, -1);
}

TEST(GetDeviationFromLineParameters, FindsNearestAndFarthestInCoordinateUnits) {
    // Distances from y = 0: 2, 0.5, 3, 0.5, 3 (tolerances must not matter).
    const std::vector<WPoint> points = {{1, 2, 9}, {2, -0.5, 1}, {3, 3, 0.1}, {4, 0.5, 1}, {5, -3, 1}};
    double smallest = -1, largest = -1;
    std::int32_t nearest = -1, farthest = -1;
    ASSERT_TRUE(Private::GetDeviationFromLineParameters(
        Point{0, 0}, Point{10, 0}, points, 0, 5, &smallest, &largest, &nearest, &farthest));
    EXPECT_DOUBLE_EQ(smallest, 0.5);
    EXPECT_DOUBLE_EQ(largest, 3.0);
    EXPECT_EQ(nearest, 1);  // first of the ties wins
    EXPECT_EQ(farthest, 2);

    std::vector<std::int32_t> indices = {42};
    ASSERT_TRUE(Private::GetDeviationFromLineParameters(Point{0, 0}, Point{10, 0}, points, 3, 2, &indices));
    EXPECT_EQ(indices, (std::vector<std::int32_t>{42, 3, 4}));  // appended, ascending

    // Nearest after farthest in the run: still appended ascending.
    const std::vector<WPoint> reversed = {{1, 3, 1}, {2, 1, 1}};
    indices.clear();
    ASSERT_TRUE(Private::GetDeviationFromLineParameters(Point{0, 0}, Point{10, 0}, reversed, 0, 2, &indices));
    EXPECT_EQ(indices, (std::vector<std::int32_t>{0, 1}));

    // One point is both nearest and farthest: one index.
    indices.clear();
    ASSERT_TRUE(Private::GetDeviationFromLineParameters(Point{0, 0}, Point{10, 0}, points, 2, 1, &indices));
    EXPECT_EQ(indices, (std::vector<std::int32_t>{2}));
}

TEST(GetDeviationFromLineParameters, RejectsDegenerateLineAndShortInput) {
    const std::vector<WPoint> points = {{1, 2, 1}, {2, 3, 1}};
    std::vector<std::int32_t> indices = {7};
    EXPECT_FALSE(Private::GetDeviationFromLineParameters(Point{1, 1}, Point{1, 1}, points, 0, 2, &indices));
    EXPECT_FALSE(Private::GetDeviationFromLineParameters(Point{0, 0}, Point{1, 0}, points, 1, 2, &indices));
    EXPECT_FALSE(Private::GetDeviationFromLineParameters(Point{0, 0}, Point{1, 0}, points, -1, 1, &indices));
    EXPECT_EQ(indices, (std::vector<std::int32_t>{7}));
}

// ------------------------------------------------------------------ GetFittingLine: entry

TEST(GetFittingLine, RejectsInvalidRangesAndWritesNothing) {
    const std::vector<WPoint> points = LineRun(5, 0, 0, 0, 10, 1);
    struct Case {
        const char* name;
        std::int32_t first, count;
    };
    const Case cases[] = {{"CountOne", 0, 1},
                          {"CountZero", 0, 0},
                          {"NegativeFirst", -1, 3},
                          {"PastTheEnd", 3, 3},
                          {"HugeCount", 1, std::numeric_limits<std::int32_t>::max()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineFit f = FitLine(points, c.first, c.count, FitOptions{false, {}, false, {}, false, {3}, nullptr});
        EXPECT_EQ(f.code, ErrorCode::InvalidInput);
        EXPECT_EQ(f.pointCount, -7);
        EXPECT_EQ(f.deviation, -7.0);
        EXPECT_EQ(f.stopReason, ErrorCode::InvalidInput);  // untouched
        EXPECT_EQ(f.keepPoints, (std::vector<std::int32_t>{3}));
    }
}

TEST(GetFittingLine, TwoPointsAreJoinedWithoutToleranceCheck) {
    const std::vector<WPoint> points = {{-5, -5, 1}, {0, 0, 1}, {10, 0, 0.5}, {20, 0, 1}};
    RecordingState state;

    const LineFit free = FitLine(points, 1, 2, FitOptions{false, {}, false, {}, false, {4, 5}, &state});
    ASSERT_EQ(free.code, ErrorCode::Success);
    EXPECT_EQ(free.pointCount, 2);
    EXPECT_EQ(free.start.x, 0.0);
    EXPECT_EQ(free.end.x, 10.0);
    EXPECT_EQ(free.deviation, 0.0);
    EXPECT_EQ(free.deviationIndex, 1);
    EXPECT_TRUE(free.keepPoints.empty());
    EXPECT_EQ(free.stopReason, ErrorCode::Success);
    EXPECT_EQ(state.values, (std::vector<std::int32_t>{ProgressValue(4, 3)}));

    // Fixed ends are kept even when the points lie far outside their tolerance.
    const LineFit fixed = FitLine(points, 1, 2, FitOptions{true, {0, 3}, true, {10, 3}, false, {}, nullptr});
    ASSERT_EQ(fixed.code, ErrorCode::Success);
    EXPECT_EQ(fixed.pointCount, 2);
    EXPECT_EQ(fixed.start.y, 3.0);
    EXPECT_EQ(fixed.end.y, 3.0);
    EXPECT_DOUBLE_EQ(fixed.deviation, 6.0);  // (10, 0) with w 0.5 lies 3 away
    EXPECT_EQ(fixed.deviationIndex, 2);
}

// ------------------------------------------------------------------ GetFittingLine: runs

TEST(GetFittingLine, CleanStraightRunIsOneSegmentWithinTolerance) {
    struct Case {
        const char* name;
        double angle;  // direction of the run
        std::int32_t first, count;
    };
    const double kDeg = std::acos(-1.0) / 180.0;
    const Case cases[] = {
        {"Horizontal", 0.0, 0, 12},
        {"Shallow", 17 * kDeg, 0, 12},
        {"Diagonal", 45 * kDeg, 0, 12},
        {"Steep", 80 * kDeg, 0, 12},  // lines steeper than 45° use the transposed plane
        {"Vertical", 90 * kDeg, 0, 12},
        {"RightToLeft", 180 * kDeg, 0, 12},
        {"DownwardsFromAnInnerPoint", -120 * kDeg, 3, 9},
    };
    // Sideways offsets well inside the tolerance, so every point stays within it.
    const std::vector<double> offsets = {0.3, -0.2, 0.1, 0.4, -0.4, 0, 0.2, -0.1, 0.3, -0.3, 0.1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<WPoint> points = LineRun(12, 100, -50, c.angle, 10, 1, offsets);
        RecordingState state;
        const LineFit f = FitLine(points, c.first, c.count, FitOptions{false, {}, false, {}, false, {9}, &state});
        ASSERT_EQ(f.code, ErrorCode::Success);
        EXPECT_EQ(f.pointCount, c.count);
        EXPECT_LE(f.deviation, 1.0);
        EXPECT_TRUE(f.keepPoints.empty());
        EXPECT_EQ(f.stopReason, ErrorCode::Success);
        ExpectDeviationAsMeasured(points, c.first, f);
        // The segment runs between the feet of the run's end points.
        const WPoint& p0 = points[static_cast<std::size_t>(c.first)];
        const WPoint& pn = points[static_cast<std::size_t>(c.first + c.count - 1)];
        EXPECT_LT(std::hypot(f.start.x - p0.x, f.start.y - p0.y), p0.w);
        EXPECT_LT(std::hypot(f.end.x - pn.x, f.end.y - pn.y), pn.w);
        // One report per added point, then the completed run.
        std::vector<std::int32_t> expected;
        for (std::int32_t k = 1; k < c.count; ++k) expected.push_back(ProgressValue(12, c.first + k));
        expected.push_back(ProgressValue(12, c.first + c.count));
        EXPECT_EQ(state.values, expected);
    }
}

TEST(GetFittingLine, FixedStartIsKeptAndTheLinePassesThroughIt) {
    const std::vector<WPoint> points = LineRun(8, 0, 0, 0.3, 10, 1, {0, 0.2, -0.2, 0.1, 0, 0.3, -0.1, 0});
    const Point fixedStart{points[0].x + 0.1, points[0].y - 0.2};
    const LineFit f = FitLine(points, 0, 8, FitOptions{true, fixedStart, false, {}, false, {}, nullptr});
    ASSERT_EQ(f.code, ErrorCode::Success);
    EXPECT_EQ(f.pointCount, 8);
    EXPECT_EQ(f.start.x, fixedStart.x);
    EXPECT_EQ(f.start.y, fixedStart.y);
    EXPECT_LE(f.deviation, 1.0);
    ExpectDeviationAsMeasured(points, 0, f);
}

TEST(GetFittingLine, PointTurningBackEndsTheRunBeforeIt) {
    struct Case {
        const char* name;
        std::vector<WPoint> points;
        std::int32_t expectedCount;
    };
    const Case cases[] = {
        // The third point lies back towards the first: the first two are joined directly.
        {"ThirdPoint", {{0, 0, 1}, {10, 0, 1}, {5, 0.5, 1}, {30, 0, 1}}, 2},
        // Later in the run: the points before it form the run.
        {"SixthPoint", {{0, 0, 1}, {10, 0, 1}, {20, 0, 1}, {30, 0, 1}, {40, 0, 1}, {35, 0.2, 1}, {60, 0, 1}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineFit f = FitLine(c.points, 0, static_cast<std::int32_t>(c.points.size()));
        ASSERT_EQ(f.code, ErrorCode::Success);
        EXPECT_EQ(f.pointCount, c.expectedCount);
        EXPECT_EQ(f.stopReason, ErrorCode::Success);  // no passed-over point before it
        EXPECT_LE(f.deviation, 1.0);
        ExpectDeviationAsMeasured(c.points, 0, f);
    }
}

TEST(GetFittingLine, OverlappingToleranceDiscsCloseTheRunIncludingThatPoint) {
    // (20, 0) and (21, 0) lie closer than the sum of their tolerances: no zone for that pair.
    const std::vector<WPoint> points = {{0, 0, 1}, {10, 0.3, 1}, {20, 0, 1}, {21, 0.1, 1}, {40, 0, 1}};
    const LineFit f = FitLine(points, 0, 5);
    ASSERT_EQ(f.code, ErrorCode::Success);
    EXPECT_EQ(f.pointCount, 4);
    EXPECT_LE(f.deviation, 1.0);
    ExpectDeviationAsMeasured(points, 0, f);

    // Right at the first pair: the two points are joined.
    const LineFit first = FitLine(points, 2, 3);
    ASSERT_EQ(first.code, ErrorCode::Success);
    EXPECT_EQ(first.pointCount, 2);
    EXPECT_EQ(first.start.x, 20.0);
    EXPECT_EQ(first.end.x, 21.0);
}

TEST(GetFittingLine, ZoneOutsideTheRunsParameterPlaneFallsBackToTheOtherPlane) {
    // The first pair is horizontal (untransposed plane); the second pair is almost vertical and
    // cannot be written in that plane. In the transposed plane the first pair fails instead, so
    // the first attempt, the two horizontal points, is the answer.
    const std::vector<WPoint> points = {{0, 0, 1}, {10, 0, 1}, {10.5, 10, 1}, {11, 20, 1}};
    const LineFit f = FitLine(points, 0, 4);
    ASSERT_EQ(f.code, ErrorCode::Success);
    EXPECT_EQ(f.pointCount, 2);
    EXPECT_LE(f.deviation, 1.0);
    EXPECT_TRUE(f.keepPoints.empty());
    EXPECT_EQ(f.stopReason, ErrorCode::Success);
    ExpectDeviationAsMeasured(points, 0, f);
}

TEST(GetFittingLine, RunWithoutASegmentInEitherPlaneFallsBackOnItsChord) {
    // Extrusion moves (w = 0.025) from a fixed start on the previous element's end: the pair
    // (9, 10) of the run from point 3 has no zone in the run's plane, and the region so far gives
    // no segment either. Nothing else having been tried, the fit falls back on the chord from the
    // start to point 8 (the run before the pair, less its last point) and settles on it as it
    // is, over its tolerance or not (shrinkOnExcess or not): shortening a run until its segment
    // holds is the caller's work.
    const std::vector<WPoint> points = StraightRunOverTolerance();
    for (const bool shrink : {false, true}) {
        SCOPED_TRACE(shrink);
        FitOptions o;
        o.hasStart = true;
        o.start = Point{78.657220238539324, 102.62237709728635};
        o.shrinkOnExcess = shrink;
        const LineFit f = FitLine(points, 3, 8, o);
        ASSERT_EQ(f.code, ErrorCode::Success);
        EXPECT_EQ(f.pointCount, 6);
        EXPECT_EQ(f.start.x, o.start.x);
        EXPECT_EQ(f.start.y, o.start.y);
        EXPECT_EQ(f.end.x, points[8].x);  // the chord ends on the run's point 8 itself
        EXPECT_EQ(f.end.y, points[8].y);
        EXPECT_GT(f.deviation, 1.0);
        EXPECT_FALSE(f.keepPoints.empty());
        ExpectDeviationAsMeasured(points, 3, f);
    }
}

// The run's region is the plain intersection of all pair zones, and the segment's line is its
// centroid. The oracle is that intersection computed by Boost.Geometry in long double; the
// segment ends agree to a thousandth of the tolerance (the triangle overlap, which the fit once
// used, lost or doubled pieces of such regions by far more).
TEST(GetFittingLine, SegmentIsChosenAtTheCentroidOfThePlainIntersectionOfAllPairZones) {
    namespace bg = boost::geometry;
    using BPoint = bg::model::d2::point_xy<long double>;
    using BPolygon = bg::model::polygon<BPoint, false>;
    using BRegion = bg::model::multi_polygon<BPolygon>;
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<WPoint>> runs;
    runs.push_back(BoundRunPoints(17));  // collinear up to rounding: many thin pieces
    for (int i = 0; i < 12; ++i) {
        const int n = 6 + static_cast<int>(unit(rng) * 10);
        std::vector<double> offsets;
        for (int j = 0; j < n; ++j) offsets.push_back((unit(rng) - 0.5) * 0.9);
        runs.push_back(LineRun(n, unit(rng) * 50, unit(rng) * 50, unit(rng) * 6.283, 4 + unit(rng) * 8, 1, offsets));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<WPoint>& points = runs[i];
        const auto n = static_cast<std::int32_t>(points.size());
        const LineFit f = FitLine(points, 0, n);
        ASSERT_EQ(f.code, ErrorCode::Success);
        ASSERT_EQ(f.pointCount, n);

        bool axesFixed = false, transposed = false;
        BRegion region;
        for (std::size_t k = 1; k < points.size(); ++k) {
            ZuvUz::Point2D<double> quad[4];
            ASSERT_EQ(GU::GetLinePolygon(points[k - 1], points[k], &axesFixed, &transposed, quad), ErrorCode::Success);
            BPolygon zone;
            for (int v = 0; v <= 4; ++v) bg::append(zone.outer(), BPoint(quad[v % 4].x, quad[v % 4].y));
            bg::correct(zone);
            if (k == 1) {
                region.push_back(zone);
            } else {
                BRegion next;
                bg::intersection(region, zone, next);
                region.swap(next);
            }
        }
        BPoint c(0.0L, 0.0L);
        bg::centroid(region, c);
        const double u = static_cast<double>(c.x()), v = static_cast<double>(c.y());
        // The line u + v * x + y = 0 (x and y exchanged when transposed); the ends are the feet of
        // the first and last points.
        const double a = transposed ? 1.0 : v, b = transposed ? v : 1.0;
        auto foot = [&](const WPoint& q) {
            const double t = (a * q.x + b * q.y + u) / (a * a + b * b);
            return Point{q.x - a * t, q.y - b * t};
        };
        const Point s = foot(points.front()), e = foot(points.back());
        const double margin = 1e-3 * points.front().w;
        EXPECT_NEAR(f.start.x, s.x, margin);
        EXPECT_NEAR(f.start.y, s.y, margin);
        EXPECT_NEAR(f.end.x, e.x, margin);
        EXPECT_NEAR(f.end.y, e.y, margin);
    }
}

// ------------------------------------------------------------------ GetFittingLine: long runs

// Points 3 apart with tolerance 1 on y = 0.3 x + 5, some displaced.
std::vector<WPoint> BoundRun(int n, const std::vector<std::pair<int, double>>& displaced) {
    std::vector<WPoint> points = BoundRunPoints(n);
    for (const auto& [index, dy] : displaced) points[static_cast<std::size_t>(index)].y += dy;
    return points;
}

// Collinear runs once made the triangle regions explode until they were rebuilt from a few
// points; the polygon region stays exact, so kept points change nothing.
TEST(GetFittingLine, LongCollinearRunFitsWithinToleranceAndIgnoresKeptPoints) {
    const std::vector<WPoint> points = BoundRun(30, {});
    const LineFit f = FitLine(points, 0, 30);
    ASSERT_EQ(f.code, ErrorCode::Success);
    EXPECT_EQ(f.pointCount, 30);
    EXPECT_LE(f.deviation, 1.0);
    EXPECT_TRUE(f.keepPoints.empty());
    ExpectDeviationAsMeasured(points, 0, f);

    const LineFit kept = FitLine(points, 0, 30, FitOptions{false, {}, false, {}, false, {12}, nullptr});
    ASSERT_EQ(kept.code, ErrorCode::Success);
    EXPECT_EQ(kept.pointCount, 30);
    EXPECT_TRUE(kept.start.x == f.start.x && kept.start.y == f.start.y && kept.end.x == f.end.x &&
                kept.end.y == f.end.y);
}

TEST(GetFittingLine, CompleteRunWhoseFixedEndAdmitsNoLineIsShortenedWithoutGrowingAgain) {
    // Every line of the region passes far below the caller's end: the complete run has no
    // segment, so it is closed one point shorter, without the fixed end, on the region its
    // growth already had there.
    const std::vector<WPoint> points = BoundRun(22, {{5, 0.95}, {10, -0.9}});
    const Point end{points[21].x, points[21].y + 20.0};
    RecordingState state;
    const LineFit f = FitLine(points, 0, 22, FitOptions{false, {}, true, end, false, {}, &state});
    ASSERT_EQ(f.code, ErrorCode::Success);
    EXPECT_EQ(f.pointCount, 21);
    EXPECT_LE(f.deviation, 1.0);
    EXPECT_TRUE(f.keepPoints.empty());
    EXPECT_EQ(f.stopReason, ErrorCode::Success);
    ExpectDeviationAsMeasured(points, 0, f);

    // One growth over 22 points, each step reported once, then the shortened run closed.
    std::vector<std::int32_t> expected;
    for (std::int32_t k = 1; k < 22; ++k) expected.push_back(ProgressValue(22, k));
    expected.push_back(ProgressValue(22, 21));
    EXPECT_EQ(state.values, expected);

    // The shortened run is the fresh fit of its length.
    const LineFit fresh = FitLine(points, 0, 21);
    EXPECT_TRUE(fresh.start.x == f.start.x && fresh.start.y == f.start.y && fresh.end.x == f.end.x &&
                fresh.end.y == f.end.y);
    EXPECT_EQ(fresh.deviation, f.deviation);
}

TEST(GetFittingLine, RunEndingOnOverlappingDiscsReportsOrShrinksItsExcess) {
    // Point 25 lies within reach of point 24's tolerance disc, so no zone joins them: the run is
    // closed including it, on the segment of the points before, which misses it.
    std::vector<WPoint> points = BoundRun(26, {{5, 0.95}, {10, -0.9}});
    points[25] = WPoint{points[24].x + 0.3, points[24].y + 1.5, 1.0};

    const LineFit reported = FitLine(points, 0, 26);
    ASSERT_EQ(reported.code, ErrorCode::Success);
    EXPECT_EQ(reported.pointCount, 26);
    EXPECT_GT(reported.deviation, 1.0);
    EXPECT_EQ(reported.deviationIndex, 25);
    ExpectDeviationAsMeasured(points, 0, reported);
    ASSERT_EQ(reported.keepPoints.size(), 2u);
    EXPECT_LT(reported.keepPoints[0], reported.keepPoints[1]);
    EXPECT_GT(reported.keepPoints[0], 0);
    EXPECT_LT(reported.keepPoints[1], 25);

    // Asked to shrink, the run is grown again without the point and fits.
    const LineFit shrunk = FitLine(points, 0, 26, FitOptions{false, {}, false, {}, true, {}, nullptr});
    ASSERT_EQ(shrunk.code, ErrorCode::Success);
    EXPECT_EQ(shrunk.pointCount, 25);
    EXPECT_LE(shrunk.deviation, 1.0);
    EXPECT_TRUE(shrunk.keepPoints.empty());
    ExpectDeviationAsMeasured(points, 0, shrunk);
}

// ------------------------------------------------------------------ GetFittingLine: properties

// Random short runs that wander, turn and crowd: whatever the path taken inside, the result must
// be consistent with an independent measurement.
TEST(GetFittingLine, RandomRunsGiveConsistentResults) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int n = 3 + static_cast<int>(unit(rng) * 9);
        const double w = 0.2 + unit(rng);
        const double bend = (unit(rng) - 0.5) * 1.2;  // radians of turn over the run
        double x = unit(rng) * 100, y = unit(rng) * 100, heading = unit(rng) * 6.283;
        std::vector<WPoint> points;
        for (int i = 0; i < n; ++i) {
            const double side = (unit(rng) - 0.5) * 2.4 * w;
            points.push_back({x - std::sin(heading) * side, y + std::cos(heading) * side, w});
            const double step = 2.0 * w + unit(rng) * 12 * w;
            heading += bend / n + (unit(rng) < 0.1 ? 2.5 : 0.0);  // now and then a sharp turn
            x += std::cos(heading) * step;
            y += std::sin(heading) * step;
        }
        const bool shrink = unit(rng) < 0.5;
        RecordingState state;
        const LineFit f = FitLine(points, 0, n, FitOptions{false, {}, false, {}, shrink, {}, &state});
        ASSERT_EQ(f.code, ErrorCode::Success);
        EXPECT_EQ(f.stopReason == ErrorCode::Success || f.stopReason == ErrorCode::SelfIntersection, true);
        if (f.pointCount == 0) continue;  // no pair formed a zone
        ASSERT_GE(f.pointCount, 2);
        ASSERT_LE(f.pointCount, n);
        ExpectDeviationAsMeasured(points, 0, f);
        // Beyond two points, an excess is always handed back as binding points, and only then.
        EXPECT_EQ(f.keepPoints.empty(), !(f.pointCount > 2 && f.deviation > 1.0));
        for (const std::int32_t k : f.keepPoints) {
            EXPECT_GT(k, 0);
            EXPECT_LT(k, f.pointCount - 1);
        }
        // The last report is the covered position.
        ASSERT_FALSE(state.values.empty());
        EXPECT_EQ(state.values.back(), ProgressValue(n, f.pointCount));
    }
}

// Measured data can hold anything: the fit must end, stay in bounds and report only success.
TEST(GetFittingLine, HostileInputEndsWithoutFault) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<WPoint>> inputs = {
        {{0, 0, 1}, {10, 0, 1}, {nan, 0, 1}, {30, 0, 1}, {40, 0, 1}},
        {{0, 0, 1}, {kInf, 0, 1}, {20, 0, 1}, {30, -kInf, 1}},
        {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}},      // zero tolerances
        {{0, 0, 0}, {10, 1e-12, 0}, {20, 0, 0}, {30, 0, 0}},  // zero, slightly off
        {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {10, 0, 1}},        // repeated points
        {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}},         // overlapping discs
        {{1e300, 1e300, 1}, {-1e300, 1e300, 1}, {1e300, -1e300, 1}, {0, 0, 1}},
        {{0, 0, -1}, {10, 0, -1}, {20, 0, -1}},  // negative tolerances
        {{0, 0, nan}, {10, 0, nan}, {20, 0, nan}},
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        for (const bool shrink : {false, true}) {
            RecordingState state;
            const auto n = static_cast<std::int32_t>(inputs[i].size());
            const LineFit f = FitLine(inputs[i], 0, n, FitOptions{false, {}, false, {}, shrink, {1, 2}, &state});
            EXPECT_EQ(f.code, ErrorCode::Success);
            EXPECT_GE(f.pointCount, 0);
            EXPECT_LE(f.pointCount, n);
        }
    }
}

// ------------------------------------------------------------------ straight-line reduction

TEST(ReduceOverlappedTrianglesQuantityForStraightLine, TestsTheBindingPointsAndEmptiesTheRegion) {
    const GU::Triangle marker{{{1, 2}, {3, 4}, {5, 6}}};
    struct Case {
        const char* name;
        std::vector<WPoint> points;
        int first, count;
        bool expected;
        bool regionEmptied;
    };
    const Case cases[] = {
        {"ThreePoints", LineRun(3, 0, 0, 0, 10, 1), 0, 3, false, false},
        {"FourCollinear", LineRun(4, 0, 0, 0.4, 10, 1), 0, 4, true, true},
        {"ManyNoisy", LineRun(9, 5, 5, 1.2, 10, 1, {0, 0.3, -0.4, 0.5, 0, -0.2, 0.1, 0.4, 0}), 0, 9, true, true},
        {"InnerRange", LineRun(9, 5, 5, 2.0, 10, 1, {0, 0.3, -0.4, 0.5, 0, -0.2, 0.1, 0.4, 0}), 2, 5, true, true},
        {"EndsCoincide", {{0, 0, 1}, {5, 1, 1}, {10, 0, 1}, {0, 0, 1}}, 0, 4, false, false},
        {"PastTheEnd", LineRun(4, 0, 0, 0, 10, 1), 1, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GU::Triangle> region = {marker};
        EXPECT_EQ(Private::ReduceOverlappedTrianglesQuantityForStraightLine(c.points, c.first, c.count, 0.0, &region),
                  c.expected);
        EXPECT_EQ(region.empty(), c.regionEmptied);
    }
}

// ------------------------------------------------------------------- kept regions of a run

// Points 4 w apart along a straight line, each moved across it by up to `lateral` (fixed seed):
// straight runs that outgrow the segment that holds them and are shortened many times.
std::vector<WPoint> StraightTrack(int n, double lateral, double x0, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> across(-lateral, lateral);
    std::vector<double> offsets;
    for (int i = 0; i < n; ++i) offsets.push_back(across(rng));
    return LineRun(n, x0, 0.0, 0.4, 0.4, 0.1, offsets);
}

// A run shortened by a restart closes on the region its growth had at that length instead of
// growing it again; shrinking after handed-back points goes on from where the fit stopped, and a
// shorter fit reuses the same growth. Each must give bit for bit what a fresh fit grown from the
// first point gives.
TEST(StraightRun, KeptRegionsGiveTheFitsOfAFreshGrowth) {
    struct Case {
        const char* name;
        std::vector<WPoint> points;
        bool hasStart;
        // Shorter fits are checked at every count down to `denseDown`, and every stride-th below.
        std::int32_t denseDown = 0;
        std::int32_t stride = 1;
    };
    const std::vector<WPoint> noisy = StraightTrack(400, 0.09, 0.0, 3);
    Point fixed{noisy[0].x + 0.05, noisy[0].y - 0.08};
    // Longer than the stretch of steps whose regions are kept as grown: the counts below it
    // replay their steps from the regions kept further apart.
    const auto window = Private::RunGrowth::StraightRun::kKeptSteps;
    const Case cases[] = {
        {"NoisyFreeStart", noisy, false},
        {"NoisyFixedStart", noisy, true},
        {"NoisyFarFromOrigin", StraightTrack(400, 0.09, 1e5, 5), true},
        {"Bent", BoundRun(60, {{20, 0.95}, {40, -0.9}}), true},
        {"BeyondTheKeptSteps", StraightTrack(window + 150, 0.01, 0.0, 7), false, 140, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::int32_t>(c.points.size());
        const Point start = c.hasStart ? fixed : Point{c.points[0].x, c.points[0].y};
        const Point end{c.points.back().x, c.points.back().y};
        const Progress progress{nullptr, 100, n};
        std::vector<std::int32_t> keep;
        Private::RunGrowth::StraightRun run(c.points, 0, n, c.hasStart, start, false, end, false, &keep, progress);
        auto expectFresh = [&](const Private::RunGrowth::StraightRun::Result& r, std::int32_t count, bool shrink) {
            const LineFit fresh =
                FitLine(c.points, 0, count, FitOptions{c.hasStart, start, false, end, shrink, {}, nullptr});
            ASSERT_EQ(r.error, fresh.code);
            EXPECT_EQ(r.count, fresh.pointCount);
            EXPECT_EQ(r.segment.start.x, fresh.start.x);
            EXPECT_EQ(r.segment.start.y, fresh.start.y);
            EXPECT_EQ(r.segment.end.x, fresh.end.x);
            EXPECT_EQ(r.segment.end.y, fresh.end.y);
            EXPECT_EQ(r.deviation, fresh.deviation);
            EXPECT_EQ(r.index, fresh.deviationIndex);
            EXPECT_EQ(r.orderStop, fresh.stopReason == ErrorCode::SelfIntersection);
        };
        const auto first = run.Fit();
        expectFresh(first, n, false);
        if (!keep.empty()) expectFresh(run.ShrinkInstead(), n, true);
        // Shorter fits all the way down, as a caller shortening a segment point by point asks.
        for (std::int32_t count = n - 1; count > 2; count -= count > c.denseDown ? 1 : c.stride) {
            SCOPED_TRACE(count);
            expectFresh(run.FitShorter(count), count, true);
        }
    }
}

// Points 0.4 apart with tolerance 0.1 on a path whose heading starts at `heading` and turns by
// `turn` per point, each moved across by up to 0.09 in turn.
std::vector<WPoint> TurningTrack(int n, double heading, double turn) {
    std::vector<WPoint> points;
    double x = 2.0, y = -1.0;
    for (int i = 0; i < n; ++i) {
        const double side = 0.09 * std::sin(1.7 * i);
        points.push_back({x - std::sin(heading) * side, y + std::cos(heading) * side, 0.1});
        x += 0.4 * std::cos(heading);
        y += 0.4 * std::sin(heading);
        heading += turn;
    }
    return points;
}

// Two straight runs settled alike, to the last bit.
void ExpectSameResult(const Private::RunGrowth::StraightRun::Result& a,
                      const Private::RunGrowth::StraightRun::Result& b) {
    ASSERT_EQ(a.error, b.error);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.segment.start.x, b.segment.start.x);
    EXPECT_EQ(a.segment.start.y, b.segment.start.y);
    EXPECT_EQ(a.segment.end.x, b.segment.end.x);
    EXPECT_EQ(a.segment.end.y, b.segment.end.y);
    EXPECT_EQ(a.deviation, b.deviation);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.writesSegment, b.writesSegment);
}

// The zones of a walk's straight runs, kept across their starts, are the zones each run builds
// for itself: runs from starts that move on through the input, fitted, shrunk and shortened,
// give bit for bit the results of runs that build every zone, in both parameter planes (steep
// tracks take the other one, and switch where a zone cannot be written in the plane chosen
// first) and beyond the stretch of pairs kept ahead of the start.
TEST(StraightRun, ZonesKeptAcrossStartsGiveTheFitsOfZonesBuiltAnew) {
    using StraightRun = Private::RunGrowth::StraightRun;
    struct Case {
        const char* name;
        std::vector<WPoint> points;
        std::int32_t startStride;
    };
    const auto span = Private::RunGrowth::PairZones::kSpan;
    const Case cases[] = {
        {"Noisy", StraightTrack(300, 0.09, 0.0, 11), 7},
        {"Steep", LineRun(40, 3.0, 2.0, 1.55, 0.4, 0.1, {0, 0.05, -0.08, 0.03, 0.09, -0.02}), 1},
        {"TurnsThroughUpright", TurningTrack(80, 1.2, 0.01), 2},
        {"BeyondTheKeptPairs", StraightTrack(span + 200, 0.005, 0.0, 13), span + 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::int32_t>(c.points.size());
        const Progress progress{nullptr, 100, n};
        Private::RunGrowth::PairZones zones(c.points);
        zones.KeepFromNowOn();
        for (std::int32_t first = 0; first + 2 < n; first += c.startStride) {
            SCOPED_TRACE(first);
            const Point start{c.points[static_cast<std::size_t>(first)].x + 0.03,
                              c.points[static_cast<std::size_t>(first)].y - 0.02};
            const Point end{c.points.back().x, c.points.back().y};
            const bool hasStart = first % 2 == 1;
            std::vector<std::int32_t> keepKept, keepBuilt;
            zones.StartAt(first);
            StraightRun kept(
                c.points, first, n - first, hasStart, start, false, end, false, &keepKept, progress, &zones);
            StraightRun built(c.points, first, n - first, hasStart, start, false, end, false, &keepBuilt, progress);
            const StraightRun::Result a = kept.Fit();
            ExpectSameResult(a, built.Fit());
            EXPECT_EQ(keepKept, keepBuilt);
            if (!keepKept.empty()) ExpectSameResult(kept.ShrinkInstead(), built.ShrinkInstead());
            if (a.count > 3) ExpectSameResult(kept.FitShorter(a.count - 1), built.FitShorter(a.count - 1));
        }
    }
}

// The pencil of lines through a fixed point runs empty only where no line through the point
// holds every point added, and not where rounding could still let one through: two points
// mirrored about the x axis are held by the horizontal line, and only by it.
TEST(LinePencil, RunsEmptyOnlyWhereNoLineThroughThePointHoldsThemAll) {
    struct Case {
        const char* name;
        double excess;  // how far the horizontal line misses each point, relative to w
        bool empty;
    };
    const Case cases[] = {
        {"Held", -1e-3, false}, {"JustHeld", 0.0, false}, {"WithinRounding", 1e-12, false}, {"Missed", 1e-3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Private::RunGrowth::LinePencil pencil;
        pencil.Start(Point{0.0, 0.0}, 100.0);
        pencil.Add(WPoint{0.05, 0.02, 0.1});  // too close to bound a direction
        pencil.Add(WPoint{10.0, 0.1 * (1.0 + c.excess), 0.1});
        EXPECT_FALSE(pencil.Empty());
        pencil.Add(WPoint{20.0, -0.1 * (1.0 + c.excess), 0.1});
        EXPECT_EQ(pencil.Empty(), c.empty);
    }
    // Random points about a line through the point: once the pencil is empty, every direction
    // tried leaves some point beyond its tolerance.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int emptied = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const double heading = 3.0 * unit(rng);
        const Point through{50.0 * unit(rng), 50.0 * unit(rng)};
        std::vector<WPoint> points;
        Private::RunGrowth::LinePencil pencil;
        pencil.Start(through, 100.0);
        for (int i = 1; i <= 6 && !pencil.Empty(); ++i) {
            const double along = 0.4 * i, side = 0.12 * unit(rng);
            points.push_back({through.x + along * std::cos(heading) - side * std::sin(heading),
                              through.y + along * std::sin(heading) + side * std::cos(heading),
                              0.1});
            pencil.Add(points.back());
        }
        if (!pencil.Empty()) continue;
        ++emptied;
        for (int k = 0; k < 2000; ++k) {
            const double t = heading + 1.5707963267948966 * (k / 1000.0 - 1.0);
            const Point far{through.x + std::cos(t), through.y + std::sin(t)};
            double worst = 0.0;
            for (const WPoint& p : points) worst = std::max(worst, RelativeDistance(p, through, far));
            ASSERT_GT(worst, 1.0) << "trial " << trial << ", direction " << t;
        }
    }
    EXPECT_GT(emptied, 50);
}

// A kept zone is the zone built anew also where its slot held a pair whose zone was strictly
// convex in the same plane and the new pair has no line zone there: asked twice, it still has none.
TEST(PairZones, SlotTakenOverByAPairWithoutALineZone) {
    const auto span = Private::RunGrowth::PairZones::kSpan;
    std::vector<WPoint> points;
    for (std::int32_t i = 0; i <= span; ++i) points.push_back({0.4 * i, 0.0, 0.1});
    points.push_back({0.4 * span, 0.4, 0.1});  // pair span + 1 is upright: no line zone in y
    Private::RunGrowth::PairZones zones(points);
    zones.KeepFromNowOn();
    for (const std::int32_t index : {1, span + 1, span + 1}) {
        SCOPED_TRACE(index);
        zones.StartAt(index);
        bool keptFixed = true, keptPlane = false, builtFixed = true, builtPlane = false;
        Private::RunGrowth::Zone kept, built;
        ErrorCode keptCode = ErrorCode::Success, builtCode = ErrorCode::Success;
        const auto at = static_cast<std::size_t>(index);
        EXPECT_EQ(
            zones.Build(index, &keptFixed, &keptPlane, &kept, &keptCode),
            Private::RunGrowth::BuildZone(points[at - 1], points[at], &builtFixed, &builtPlane, &built, &builtCode));
        EXPECT_EQ(keptCode, builtCode);
    }
}

// Whether the first pair from an index on without a zone in a plane lacks a line zone: the
// answers of one scanner asked in any order are those of building every zone from there.
TEST(PairZones, TellWhetherTheFirstPairWithoutAZoneLacksALineZone) {
    struct Case {
        const char* name;
        std::vector<WPoint> points;
    };
    const Case cases[] = {
        {"Straight", StraightTrack(60, 0.09, 0.0, 3)},
        {"TurnsThroughUpright", TurningTrack(80, 1.2, 0.01)},
        {"DiscsOverlap", LineRun(12, 0.0, 0.0, 0.3, 0.15, 0.1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::int32_t>(c.points.size());
        for (const bool transposed : {false, true}) {
            SCOPED_TRACE(transposed);
            std::vector<bool> expected(static_cast<std::size_t>(n), false);
            bool noLineZone = false;
            for (std::int32_t i = n - 1; i >= 1; --i) {
                bool fixed = true, plane = transposed;
                Private::RunGrowth::Zone zone;
                ErrorCode code = ErrorCode::Success;
                const auto at = static_cast<std::size_t>(i);
                if (!Private::RunGrowth::BuildZone(c.points[at - 1], c.points[at], &fixed, &plane, &zone, &code)) {
                    noLineZone = code == ErrorCode::NoLineZone;
                }
                expected[at] = noLineZone;
            }
            Private::RunGrowth::PairZones zones(c.points);
            std::vector<std::int32_t> order;
            for (std::int32_t i = 1; i < n; i += 3) order.push_back(i);
            for (std::int32_t i = n - 1; i >= 1; --i) order.push_back(i);
            for (const std::int32_t i : order) {
                EXPECT_EQ(zones.NoLineZoneFirst(i, transposed), expected[static_cast<std::size_t>(i)]) << i;
            }
        }
    }
}

// A run that stops growing once no line through its start holds its points gives, after
// shrinking, the results of the run grown until its region runs empty, and shorter fits alike;
// on noisy tracks it stops far earlier (less than half the steps here).
TEST(StraightRun, StoppingOnceNoLineFitsGivesTheFitsOfTheFullGrowth) {
    using StraightRun = Private::RunGrowth::StraightRun;
    struct Case {
        const char* name;
        std::vector<WPoint> points;
        std::int32_t startStride;
    };
    const Case cases[] = {
        {"Noisy", StraightTrack(240, 0.09, 0.0, 11), 3},
        {"NoisyFarFromOrigin", StraightTrack(240, 0.09, 1e5, 5), 3},
        {"NoiseAtTheTolerance", StraightTrack(200, 0.1, 0.0, 3), 3},
        {"NoiseBeyondTheTolerance", StraightTrack(120, 0.13, 0.0, 4), 2},
        {"Steep", LineRun(40, 3.0, 2.0, 1.55, 0.4, 0.1, {0, 0.05, -0.08, 0.03, 0.09, -0.02}), 1},
        {"TurnsThroughUpright", TurningTrack(80, 1.2, 0.01), 1},
        {"Bends", TurningTrack(160, 0.3, 0.015), 2},
        {"Bent", BoundRun(60, {{20, 0.95}, {40, -0.9}}), 1},
    };
    std::int64_t grownStopping = 0, grownFull = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::int32_t>(c.points.size());
        const Progress progress{nullptr, 100, n};
        Private::RunGrowth::PairZones zonesStopping(c.points), zonesFull(c.points);
        for (std::int32_t first = 0; first + 2 < n; first += c.startStride) {
            SCOPED_TRACE(first);
            const WPoint& p = c.points[static_cast<std::size_t>(first)];
            const Point start{p.x + 0.03, p.y - 0.02};
            const Point end{c.points.back().x, c.points.back().y};
            std::vector<std::int32_t> keepStopping, keepFull;
            zonesStopping.StartAt(first);
            zonesFull.StartAt(first);
            StraightRun stopping(
                c.points, first, n - first, true, start, false, end, false, &keepStopping, progress, &zonesStopping);
            StraightRun full(
                c.points, first, n - first, true, start, false, end, false, &keepFull, progress, &zonesFull);
            stopping.StopOnceNoLineFits();
            auto settled = [](StraightRun* run, const std::vector<std::int32_t>& keep) {
                StraightRun::Result r = run->Fit();
                if (r.error == ErrorCode::Success && !keep.empty()) r = run->ShrinkInstead();
                return r;
            };
            const StraightRun::Result a = settled(&stopping, keepStopping);
            ExpectSameResult(a, settled(&full, keepFull));
            grownStopping += stopping.Grown();
            grownFull += full.Grown();
            if (a.count > 3) ExpectSameResult(stopping.FitShorter(a.count - 1), full.FitShorter(a.count - 1));
        }
    }
    EXPECT_LT(grownStopping * 2, grownFull);
}

}  // namespace
