// Circular runs fitted over centre regions: one run, a growing run and a shrinking run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../../src/fitting/RunGrowth.h"
#include "FittingScenarios.h"
#include "GeometryUtils.h"
#include "RecordingState.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Point = GU::Point;
using IndexedPoint = GU::IndexedPoint;
using Triangle = GU::Triangle;

// Sentinel that no fit produces, so the tests can tell an output that was left unwritten.
const double kUnset = -12345.0;

// Angle in radians, unlike the degree helper in the estimation tests.
WPoint OnCircle(const Point& c, double r, double angle, double w) {
    return WPoint{c.x + r * std::cos(angle), c.y + r * std::sin(angle), w};
}

// Points at the given angles (radians) on one circle.
std::vector<WPoint> Arc(const Point& c, double r, double w, double a0, double step, int count) {
    // count points from a0 in equal steps; a negative step runs clockwise.
    std::vector<WPoint> pts;
    for (int i = 0; i < count; ++i) pts.push_back(OnCircle(c, r, a0 + step * i, w));
    return pts;
}

using ZuvUz::testsupport::RecordingState;

// All outputs of one fit, preset to values no fit produces.
struct Fit {
    ErrorCode code = ErrorCode::Success;
    Point start{kUnset, kUnset};
    Point end{kUnset, kUnset};
    // -7 rather than -1, because failing fits write -1 to maxDeviationIndex, and the two must be
    // told apart.
    int count = -7;
    Point center{kUnset, kUnset};
    double radius = kUnset;
    bool ccw = false;
    double maxDeviation = kUnset;
    int maxDeviationIndex = -7;
};

// Independent check: the largest |distance - r| / w over the run, with the first point that
// reaches it, from the test's own arithmetic.
struct Cover {
    // Worst deviation in units of each point's tolerance.
    double worst;
    // Absolute index into pts, not relative to the run's first point.
    int index;
};
// Returns the largest |distance - r| / w over the run. The strict > keeps the first point on ties.
// Starting from -1 means an empty run returns {-1, -1}.
Cover Measure(const std::vector<WPoint>& pts, int first, int count, const Point& c, double r) {
    Cover out{-1.0, -1};
    for (int i = first; i < first + count; ++i) {
        const double dev = std::fabs(std::hypot(pts[i].x - c.x, pts[i].y - c.y) - r) / pts[i].w;
        if (dev > out.worst) out = Cover{dev, i};
    }
    return out;
}

// The fit covers its run within tolerance and reports its own largest deviation truthfully.
void ExpectTruthfulCover(const std::vector<WPoint>& pts, int first, const Fit& f) {
    const Cover cover = Measure(pts, first, f.count, f.center, f.radius);
    // Scaled by tolerance, every point must be within 1, with 1e-9 slack for rounding.
    EXPECT_LE(cover.worst, 1.0 + 1e-9);
    EXPECT_NEAR(f.maxDeviation, cover.worst, 1e-7);
    // ASSERTs, because the next line indexes pts with this value.
    ASSERT_GE(f.maxDeviationIndex, first);
    ASSERT_LT(f.maxDeviationIndex, first + f.count);
    const WPoint& p = pts[f.maxDeviationIndex];
    // Checks that the reported point attains the worst deviation, rather than that its index
    // equals Measure's. Near-ties within 1e-7 may pick another point.
    EXPECT_NEAR(std::fabs(std::hypot(p.x - f.center.x, p.y - f.center.y) - f.radius) / p.w, cover.worst, 1e-7);
}

double DistanceToCentre(const Point& p, const Fit& f) {
    return std::hypot(p.x - f.center.x, p.y - f.center.y);
}

// A free end is the point of the circle on the ray from the centre through the input point.
void ExpectProjection(const WPoint& input, const Point& projected, const Fit& f) {
    // The projected end lies on the fitted circle.
    EXPECT_NEAR(DistanceToCentre(projected, f), f.radius, 1e-9 * f.radius);
    // A zero cross product puts the centre, the input and the projection on one line.
    const double cross =
        (projected.x - f.center.x) * (input.y - f.center.y) - (projected.y - f.center.y) * (input.x - f.center.x);
    EXPECT_NEAR(cross, 0.0, 1e-9 * f.radius * f.radius);
    // A positive dot product puts the projection on the same side of the centre as the input, not
    // on the opposite point.
    EXPECT_GT((projected.x - f.center.x) * (input.x - f.center.x) + (projected.y - f.center.y) * (input.y - f.center.y),
              0.0);
}

// Wraps GetFittingCircleO. Fixed ends are written into f.start and f.end before the call. set and
// region belong to the caller, so successive calls can extend the same working set and region.
Fit RunO(const std::vector<WPoint>& pts,
         int first,
         int count,
         bool hasStart,
         Point start,
         bool hasEnd,
         Point end,
         std::vector<IndexedPoint>* set,
         std::vector<Triangle>* region) {
    Fit f;
    if (hasStart) f.start = start;
    if (hasEnd) f.end = end;
    f.code = Private::GetFittingCircleO(pts,
                                        first,
                                        count,
                                        hasStart,
                                        &f.start,
                                        hasEnd,
                                        &f.end,
                                        set,
                                        region,
                                        &f.count,
                                        &f.center,
                                        &f.radius,
                                        &f.ccw,
                                        &f.maxDeviation,
                                        &f.maxDeviationIndex);
    return f;
}

// Wraps GetFittingCircle2 with the end never fixed. Progress goes to the recorder, if any, and the
// tests below read its values on a scale up to 100.
Fit RunGrowing(const std::vector<WPoint>& pts,
               int first,
               int maxCount,
               int startCount,
               std::vector<Triangle>* region,
               RecordingState* recorder = nullptr,
               bool hasStart = false,
               Point start = {}) {
    Fit f;
    if (hasStart) f.start = start;
    const GU::ProgressBase progress{recorder, 100, static_cast<std::int32_t>(pts.size())};
    f.code = Private::GetFittingCircle2(pts,
                                        first,
                                        maxCount,
                                        startCount,
                                        hasStart,
                                        &f.start,
                                        false,
                                        &f.end,
                                        region,
                                        &f.count,
                                        &f.center,
                                        &f.radius,
                                        &f.ccw,
                                        &f.maxDeviation,
                                        &f.maxDeviationIndex,
                                        progress);
    return f;
}

// Exact equality, for results that two code paths must produce bit for bit.
bool SameBits(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

// The centroid of a region's polygon and the centre of its triangles agree up to rounding.
void ExpectSameUpToRounding(const Point& a, const Point& b) {
    // The slack is relative to |a| plus 1, so values near zero still get an absolute slack of
    // 1e-9.
    EXPECT_NEAR(a.x, b.x, 1e-9 * (1.0 + std::fabs(a.x)));
    EXPECT_NEAR(a.y, b.y, 1e-9 * (1.0 + std::fabs(a.y)));
}

// Sums the absolute triangle areas, so orientation does not matter. Overlapping triangles count
// more than once.
double RegionArea(const std::vector<Triangle>& region) {
    double area = 0.0;
    for (const Triangle& t : region) area += std::fabs(Private::GetArea(t));
    return area;
}

// ------------------------------------------------------------------ GetFittingCircleO

TEST(GetFittingCircleO, FailsEarlyOnRunsWithoutACircle) {
    // Six points 0.3 rad apart on radius 10.
    const std::vector<WPoint> arc = Arc(Point{0, 0}, 10, 0.1, 0.0, 0.3, 6);
    // Three points on y = 2x, so first, middle and last are collinear.
    const std::vector<WPoint> line{WPoint{0, 0, 0.1}, WPoint{1, 2, 0.1}, WPoint{2, 4, 0.1}};
    struct Case {
        const char* name;
        const std::vector<WPoint>* pts;
        int first, count;
    };
    // Every case must be rejected before any output is touched: a run of 2 + 5 points over 6
    // inputs, or a negative first.
    const Case cases[] = {
        {"collinear first, middle and last", &line, 0, 3},
        {"two points", &arc, 0, 2},
        {"run past the input", &arc, 2, 5},
        {"negative first", &arc, -1, 4},
    };
    for (const Case& tc : cases) {
        // set and region start non-empty, so the test can see they are left alone on failure.
        std::vector<IndexedPoint> set{IndexedPoint{1, 2, 3, 4}};
        std::vector<Triangle> region{Triangle{{{0, 0}, {1, 0}, {0, 1}}}};
        const Fit f = RunO(*tc.pts, tc.first, tc.count, false, {}, false, {}, &set, &region);
        EXPECT_EQ(f.code, ErrorCode::InvalidInput) << tc.name;
        // Even when rejected, the call writes -1 here while leaving the other outputs unset.
        EXPECT_EQ(f.maxDeviationIndex, -1) << tc.name;
        EXPECT_EQ(f.count, -7) << tc.name;
        EXPECT_EQ(f.start.x, kUnset) << tc.name;
        EXPECT_EQ(set.size(), 1u) << tc.name;
        EXPECT_EQ(region.size(), 1u) << tc.name;
    }
}

TEST(GetFittingCircleO, PointsOnACircleFitWithFreeEndsProjected) {
    // Both turning directions; ccw must follow the sign of the step.
    for (const double step : {0.12, -0.12}) {
        // Eleven points 0.12 rad apart on radius 60 about (-40, 25).
        const std::vector<WPoint> pts = Arc(Point{-40, 25}, 60, 0.2, 2.0, step, 11);
        std::vector<IndexedPoint> set;
        std::vector<Triangle> region;
        const Fit f = RunO(pts, 0, 11, false, {}, false, {}, &set, &region);
        ASSERT_EQ(f.code, ErrorCode::Success) << step;
        EXPECT_EQ(f.count, 11);
        EXPECT_EQ(f.ccw, step > 0);
        ExpectTruthfulCover(pts, 0, f);
        ExpectProjection(pts.front(), f.start, f);
        ExpectProjection(pts.back(), f.end, f);
        // The centre is the region's centroid, and the working set spans the run.
        Point c{};
        ASSERT_TRUE(Private::GetCenter(&region, &c));
        ExpectSameUpToRounding(c, f.center);
        // The working set built from nothing runs from index 0 to index 10.
        ASSERT_FALSE(set.empty());
        EXPECT_EQ(set.front().index, 0);
        EXPECT_EQ(set.back().index, 10);
    }
}

TEST(GetFittingCircleO, NoisyPointsWithinHalfTheTolerance) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int fitted = 0;
    for (int round = 0; round < 30; ++round) {
        const Point c{unit(rng) * 100, unit(rng) * 100};
        // Radius 6 to 14, tolerance up to 0.1.
        const double r = 10 + 4 * unit(rng);
        const double w = 0.05 + 0.05 * unit(rng);
        std::vector<WPoint> pts;
        const int first = round % 3;
        // first is 0 to 2, and the filler points sit far away. A fit that read outside [first,
        // first + count) would show up.
        for (int i = 0; i < first; ++i) pts.push_back(WPoint{1e9, 1e9, 1});  // before the run
        const int count = 8 + round % 9;
        for (int i = 0; i < count; ++i) {
            // The radius noise is at most half the tolerance. The angle step is 0.1 rad,
            // alternating in sign, from a start angle of `round` radians.
            WPoint p = OnCircle(c, r + 0.5 * w * unit(rng), 0.1 * i * (round % 2 ? 1 : -1) + round, w);
            pts.push_back(p);
        }
        std::vector<IndexedPoint> set;
        std::vector<Triangle> region;
        const Fit f = RunO(pts, first, count, false, {}, false, {}, &set, &region);
        if (f.code != ErrorCode::Success) {
            // Dense points leave triples without a turning direction; nothing else may fail.
            EXPECT_TRUE(f.code == ErrorCode::InconsistentDirection || f.code == ErrorCode::NoCircleFits) << int(f.code);
            EXPECT_EQ(f.maxDeviationIndex, -1);
            continue;
        }
        ++fitted;
        ExpectTruthfulCover(pts, first, f);
    }
    // At least 25 of the 30 rounds must fit.
    EXPECT_GE(fitted, 25);
}

TEST(GetFittingCircleO, FixedEndsLieOnTheCircle) {
    const Point c{10, 10};
    // Nine points 0.1 rad apart on radius 40 with tolerance 0.3.
    const std::vector<WPoint> pts = Arc(c, 40, 0.3, 0.4, 0.1, 9);
    // The fixed ends are near, not at, the first and last points.
    const Point start{pts[0].x + 0.1, pts[0].y - 0.05};
    const Point end{pts[8].x - 0.05, pts[8].y + 0.1};
    struct Case {
        const char* name;
        bool hasStart, hasEnd;
    };
    // Start only, end only, and both fixed.
    for (const Case& tc : {Case{"start", true, false}, Case{"end", false, true}, Case{"both", true, true}}) {
        std::vector<IndexedPoint> set;
        std::vector<Triangle> region;
        const Fit f = RunO(pts, 0, 9, tc.hasStart, start, tc.hasEnd, end, &set, &region);
        ASSERT_EQ(f.code, ErrorCode::Success) << tc.name;
        ExpectTruthfulCover(pts, 0, f);
        if (tc.hasStart) {
            EXPECT_TRUE(SameBits(f.start, start)) << tc.name;  // a fixed end is never rewritten
            // A fixed start must lie on the circle to 1e-12; the fixed end below is held to 1e-9.
            EXPECT_NEAR(DistanceToCentre(start, f), f.radius, 1e-12 * f.radius) << tc.name;
        } else {
            ExpectProjection(pts.front(), f.start, f);
        }
        if (tc.hasEnd) {
            EXPECT_TRUE(SameBits(f.end, end)) << tc.name;
            EXPECT_NEAR(DistanceToCentre(end, f), f.radius, 1e-9 * f.radius) << tc.name;
        } else {
            ExpectProjection(pts.back(), f.end, f);
        }
        if (tc.hasStart && tc.hasEnd) {
            // The centre sits on the bisector of the two fixed points.
            EXPECT_NEAR(DistanceToCentre(start, f), DistanceToCentre(end, f), 1e-9 * f.radius);
        }
    }
}

TEST(GetFittingCircleO, ExtendingByOnePointReusesSetAndRegion) {
    // Twelve points 0.15 rad apart on radius 25.
    const std::vector<WPoint> pts = Arc(Point{0, 0}, 25, 0.15, 0.0, 0.15, 12);
    std::vector<IndexedPoint> set;
    std::vector<Triangle> region;
    // Fit the first 11 points, then all 12 with the same set and region, so the second call
    // extends the first.
    const Fit shorter = RunO(pts, 0, 11, false, {}, false, {}, &set, &region);
    ASSERT_EQ(shorter.code, ErrorCode::Success);
    const std::size_t setBefore = set.size();
    const Fit longer = RunO(pts, 0, 12, false, {}, false, {}, &set, &region);
    ASSERT_EQ(longer.code, ErrorCode::Success);
    EXPECT_EQ(longer.count, 12);
    // The set gains exactly one entry, and that entry is the new last point, index 11.
    EXPECT_EQ(set.size(), setBefore + 1);
    EXPECT_EQ(set.back().index, 11);
    ExpectTruthfulCover(pts, 0, longer);
}

// Extending a run intersects its region with the zone of the triple spanning it; the region must
// be that plain intersection, as the triangle overlap computes it, in area and centroid.
TEST(GetFittingCircleO, ExtendedRegionIsThePlainIntersectionWithTheSpanningTriple) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int steps = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const Point c{unit(rng) * 50, unit(rng) * 50};
        const double r = 10 + 4 * unit(rng);
        const double w = 0.15;
        // The step alternates in sign, at 0.35 ± 0.05 rad, over 14 points.
        const double step = (round % 2 == 0 ? 1 : -1) * (0.35 + 0.05 * unit(rng));
        std::vector<WPoint> pts = Arc(c, r, w, unit(rng) * 3, step, 14);
        // Interior points move in x by up to 0.4 of the tolerance; the two ends stay on the
        // circle.
        for (std::size_t i = 1; i + 1 < pts.size(); ++i) pts[i].x += 0.4 * w * unit(rng);

        std::vector<IndexedPoint> set;
        std::vector<Triangle> region;
        // Seed the region with the three-point fit; each later length extends it.
        ASSERT_EQ(RunO(pts, 0, 3, false, {}, false, {}, &set, &region).code, ErrorCode::Success);
        for (int count = 4; count <= static_cast<int>(pts.size()); ++count) {
            // A copy of the region before this extension, from which the expected intersection is
            // rebuilt.
            const std::vector<Triangle> before = region;
            const Fit f = RunO(pts, 0, count, false, {}, false, {}, &set, &region);
            // Stop at the first failure, since every later length would extend that region.
            if (f.code != ErrorCode::Success) break;
            const int n = count;  // the working set holds every point
            std::vector<Triangle> triple, expected;
            // The spanning triple is first, middle (index (n - 1) / 2, e.g. 3 for n = 7) and last,
            // with no fixed ends.
            ASSERT_EQ(Private::GetCircleTriangles(
                          pts[0], pts[static_cast<std::size_t>((n - 1) / 2)], pts[n - 1], false, false, 0, &triple),
                      ErrorCode::Success);
            // The expected region is every overlap of a triple triangle with a previous region
            // triangle.
            for (const Triangle& t : triple) {
                for (const Triangle& q : before) Private::GetOverlapping(t, q, &expected);
            }
            const double area = RegionArea(expected);
            // Areas must agree to 1e-9 relative to the expected area.
            EXPECT_NEAR(RegionArea(region), area, 1e-9 * area) << count;
            Point got{}, want{};
            ASSERT_TRUE(Private::GetCenter(&region, &got));
            ASSERT_TRUE(Private::GetCenter(&expected, &want));
            ExpectSameUpToRounding(got, want);
            ++steps;
        }
    }
    // There can be at most 11 extensions in each of 6 rounds; at least 30 must happen.
    EXPECT_GE(steps, 30);
}

// Regions are exact whatever their size: a caller's region is intersected as it is, and the
// working set only gains the run's new last point. A region whose pieces the overlap multiplies
// (thousands of copies of one triangle, which never tile a convex polygon) ends the run instead
// of growing without bound.
TEST(GetFittingCircleO, CallersRegionIsIntersectedWithoutReduction) {
    const Point c{5, -5};
    // Sixteen points 0.1 rad apart on radius 30.
    const std::vector<WPoint> pts = Arc(c, 30, 0.2, 0.0, 0.1, 16);
    // A triangle with legs of 9 around the centre, used as every piece of the caller's region.
    const Triangle around{{{c.x - 3, c.y - 3}, {c.x + 6, c.y - 3}, {c.x - 3, c.y + 6}}};
    std::vector<IndexedPoint> set;
    // The working set already holds points 0 to 14, so the call has to add only point 15.
    for (int i = 0; i < 15; ++i) set.push_back(IndexedPoint{pts[i].x, pts[i].y, pts[i].w, i});
    {
        const std::size_t size = 300;
        std::vector<IndexedPoint> extended = set;
        // 300 copies of one triangle.
        std::vector<Triangle> region(size, around);
        const Fit f = RunO(pts, 0, 16, false, {}, false, {}, &extended, &region);
        ASSERT_EQ(f.code, ErrorCode::Success);
        ExpectTruthfulCover(pts, 0, f);
        EXPECT_EQ(extended.size(), 16u);
        EXPECT_GE(region.size(), size);  // every copy met the triple
        EXPECT_EQ(extended.front().index, 0);
        EXPECT_EQ(extended.back().index, 15);
    }
    {
        const std::size_t size = 19532;  // once the limit of the triangle regions
        std::vector<IndexedPoint> extended = set;
        std::vector<Triangle> region(size, around);
        const Fit f = RunO(pts, 0, 16, false, {}, false, {}, &extended, &region);
        // Success is not required for the very large region. If it succeeds, the cover must still
        // be truthful.
        if (f.code == ErrorCode::Success) ExpectTruthfulCover(pts, 0, f);
        // However the overlap multiplies the pieces, the region must not grow past four times its
        // input.
        EXPECT_LE(region.size(), 4 * size);
    }
}

// A caller's thinned-out working set is extended as given, never reduced further.
TEST(GetFittingCircleO, CallersWorkingSetIsExtendedAsGiven) {
    const Point c{0, 0};
    const std::vector<WPoint> pts = Arc(c, 30, 0.2, 0.0, 0.1, 9);
    const Triangle around{{{-3, -3}, {6, -3}, {-3, 6}}};
    // Two thinned sets, each running from index 0 to 7, which the call must extend to index 8.
    const std::vector<int> previousSets[] = {{0, 1, 2, 7}, {0, 3, 7}};
    for (const std::vector<int>& previous : previousSets) {
        std::vector<IndexedPoint> set;
        for (int i : previous) set.push_back(IndexedPoint{pts[i].x, pts[i].y, pts[i].w, i});
        std::vector<Triangle> region{around};
        const Fit f = RunO(pts, 0, 9, false, {}, false, {}, &set, &region);
        ASSERT_EQ(f.code, ErrorCode::Success) << previous.size();
        ExpectTruthfulCover(pts, 0, f);
        ASSERT_EQ(set.size(), previous.size() + 1);
        // The caller's entries come back in order, none removed.
        for (std::size_t i = 0; i < previous.size(); ++i) EXPECT_EQ(set[i].index, previous[i]);
        EXPECT_EQ(set.back().index, 8);
    }
}

TEST(GetFittingCircleO, ZeroToleranceGivesNoNaN) {
    // Integer points on the circle of radius 25; the middle one has no tolerance at all.
    std::vector<WPoint> pts{
        {25, 0, 0.3}, {24, 7, 0.3}, {20, 15, 0.3}, {15, 20, 0.0}, {7, 24, 0.3}, {0, 25, 0.3}, {-7, 24, 0.3}};
    std::vector<IndexedPoint> set;
    std::vector<Triangle> region;
    const Fit f = RunO(pts, 0, 7, false, {}, false, {}, &set, &region);
    // Either outcome is allowed. On success, the zero tolerance must not turn into NaN.
    if (f.code == ErrorCode::Success) {
        EXPECT_FALSE(std::isnan(f.maxDeviation));
        const double d = std::fabs(std::hypot(15 - f.center.x, 20 - f.center.y) - f.radius);
        // If point 3 lies exactly on the circle, its 0 / 0 case must not dominate. Otherwise its
        // deviation over zero is infinite and point 3 is reported.
        if (d == 0.0) {
            EXPECT_LE(f.maxDeviation, 1.0);
        } else {
            EXPECT_EQ(f.maxDeviation, std::numeric_limits<double>::infinity());
            EXPECT_EQ(f.maxDeviationIndex, 3);
        }
    } else {
        EXPECT_EQ(f.maxDeviationIndex, -1);
    }
}

// ------------------------------------------------------------------ GetFittingCircle2

// The growth loop written out with GetFittingCircleO for a run that keeps its order.
struct Emulated {
    Fit fit;
    std::vector<Triangle> region;
    std::size_t smallestSetAfterGrowth = 0;
    bool reduced = false;
};
// Tries lengths 3 to maxCount with RunO on a shared set and region. InconsistentDirection clears
// the region and moves to the next length. Any other failure ends the loop. The last successful
// fit and its region are kept.
Emulated EmulateGrowth(const std::vector<WPoint>& pts, int first, int maxCount) {
    Emulated out;
    std::vector<IndexedPoint> set;
    std::vector<Triangle> region;
    Point end{};
    for (int length = 3; length <= maxCount; ++length) {
        // The set's size before the call, so a shrunken working set can be detected.
        const std::size_t setBefore = set.size();
        Fit f = RunO(pts, first, length, false, {}, false, end, &set, &region);
        if (f.code == ErrorCode::InconsistentDirection) {
            region.clear();
            continue;
        }
        if (f.code != ErrorCode::Success) break;
        // Flags a working set that got smaller after an extension that succeeded.
        if (setBefore > 0 && set.size() < setBefore) out.reduced = true;
        out.fit = f;
        out.region = region;
    }
    return out;
}

TEST(GetFittingCircle2, CleanArcGrowsToTheMaximumAsTheLoopOfSingleFits) {
    // Twenty-five points 0.08 rad apart, counter-clockwise, on radius 45.
    const std::vector<WPoint> pts = Arc(Point{12, -7}, 45, 0.2, -1.0, 0.08, 25);
    std::vector<Triangle> region{Triangle{}};  // cleared on entry
    RecordingState recorder;
    const Fit f = RunGrowing(pts, 0, 25, 3, &region, &recorder);
    ASSERT_EQ(f.code, ErrorCode::Success);
    EXPECT_EQ(f.count, 25);
    EXPECT_TRUE(f.ccw);
    ExpectTruthfulCover(pts, 0, f);
    ExpectProjection(pts.front(), f.start, f);
    ExpectProjection(pts.back(), f.end, f);
    ASSERT_FALSE(recorder.values.empty());
    // The whole input is covered, so the last progress value is 100.
    EXPECT_EQ(recorder.values.back(), 100);
    for (std::int32_t v : recorder.values) {
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 100);
    }

    // Growth must match the loop of single fits bit for bit, including each region triangle in
    // order.
    const Emulated e = EmulateGrowth(pts, 0, 25);
    ASSERT_EQ(e.fit.count, 25);
    EXPECT_TRUE(SameBits(f.center, e.fit.center));
    EXPECT_EQ(f.radius, e.fit.radius);
    EXPECT_EQ(f.maxDeviationIndex, e.fit.maxDeviationIndex);
    ASSERT_EQ(region.size(), e.region.size());
    for (std::size_t i = 0; i < region.size(); ++i) {
        for (int v = 0; v < 3; ++v) ASSERT_TRUE(SameBits(region[i].pt[v], e.region[i].pt[v]));
    }
}

TEST(GetFittingCircle2, PointTurningBackReturnsTheEarlierFitWithItsRegion) {
    // Six points in order, then one that steps back along the same circle.
    std::vector<WPoint> pts = Arc(Point{0, 0}, 20, 0.1, 0.0, 0.2, 6);
    // The seventh point at 0.7 rad lies between the points at 0.6 and 0.8, behind the sixth at
    // 1.0. The eighth continues to 1.6.
    pts.push_back(OnCircle(Point{0, 0}, 20, 0.7, 0.1));
    pts.push_back(OnCircle(Point{0, 0}, 20, 1.6, 0.1));

    // The seven-point run does fit a circle; it is its order that fails.
    const Emulated six = EmulateGrowth(pts, 0, 6);
    ASSERT_EQ(six.fit.count, 6);
    // The emulation, which does not check order, does fit seven points.
    ASSERT_EQ(EmulateGrowth(pts, 0, 7).fit.count, 7);

    std::vector<Triangle> region;
    RecordingState recorder;
    const Fit f = RunGrowing(pts, 0, 8, 3, &region, &recorder);
    ASSERT_EQ(f.code, ErrorCode::Success);
    // Growth stops at the six points before the step back.
    EXPECT_EQ(f.count, 6);
    ExpectTruthfulCover(pts, 0, f);
    ExpectProjection(pts[5], f.end, f);
    EXPECT_TRUE(SameBits(f.center, six.fit.center));
    // The region that comes back is the one of the returned fit: its centroid is the centre.
    ASSERT_FALSE(region.empty());
    Point c{};
    ASSERT_TRUE(Private::GetCenter(&region, &c));
    ExpectSameUpToRounding(c, f.center);
    // The region returned has as many triangles as the emulated six-point region.
    EXPECT_EQ(region.size(), six.region.size());
    // Progress ends at the returned fit: 6 of 8 points covered.
    EXPECT_EQ(recorder.values.back(), 100 - (2 * 100) / 8);
}

TEST(GetFittingCircle2, ReverseCurveStopsWhereTheDirectionTurns) {
    // Counter-clockwise about one centre, then clockwise about a centre on the far side.
    std::vector<WPoint> pts = Arc(Point{0, 0}, 20, 0.1, -1.2, 0.12, 10);  // ends near angle -0.12
    // The last point of the counter-clockwise arc, where the second arc starts.
    const WPoint joint = pts.back();
    // Reflecting the origin through the joint puts the second centre 20 from the joint and 40 from
    // the origin, so the two circles touch at the joint.
    const Point other{joint.x + (joint.x - 0.0), joint.y + (joint.y - 0.0)};
    const double a = std::atan2(joint.y - other.y, joint.x - other.x);
    // Decreasing angles about the second centre give ten clockwise points.
    for (int i = 1; i <= 10; ++i) pts.push_back(OnCircle(other, 20, a - 0.12 * i, 0.1));
    std::vector<Triangle> region;
    const Fit f = RunGrowing(pts, 0, 20, 3, &region);
    ASSERT_EQ(f.code, ErrorCode::Success);
    EXPECT_TRUE(f.ccw);
    // The ten points of the first arc, with slack because points near the joint may fit either
    // circle.
    EXPECT_GE(f.count, 9);
    EXPECT_LE(f.count, 12);
    ExpectTruthfulCover(pts, 0, f);
}

TEST(GetFittingCircle2, SingleAttemptPassesItsErrorOn) {
    struct Case {
        const char* name;
        std::vector<WPoint> pts;
        int maxCount, startCount;
        ErrorCode expected;
    };
    const Case cases[] = {
        {"start above maximum", Arc(Point{0, 0}, 10, 0.1, 0, 0.3, 5), 3, 4, ErrorCode::InvalidInput},
        {"collinear", {{0, 0, 0.1}, {1, 1, 0.1}, {2, 2, 0.1}}, 3, 3, ErrorCode::InvalidInput},
        // Nearly straight with a wide tolerance: the triple's circles turn both ways.
        {"no turning direction", {{0, 0, 0.3}, {1, 0.01, 0.3}, {2, 0, 0.3}}, 3, 3, ErrorCode::InconsistentDirection},
        // The same, but the last point steps back between the others.
        {"no turning direction and turning back",
         {{0, 0, 0.3}, {2, 0.01, 0.3}, {1, 0, 0.3}},
         3,
         3,
         ErrorCode::SelfIntersection},
    };
    for (const Case& tc : cases) {
        // The region starts with one triangle. When the start count is above the maximum, the call
        // must empty it.
        std::vector<Triangle> region{Triangle{}};
        const Fit f = RunGrowing(tc.pts, 0, tc.maxCount, tc.startCount, &region);
        EXPECT_EQ(f.code, tc.expected) << tc.name;
        // No failure may write the count.
        EXPECT_EQ(f.count, -7) << tc.name;
        if (tc.startCount > tc.maxCount) {
            EXPECT_TRUE(region.empty());
        }
    }
}

TEST(GetFittingCircle2, FixedStartStaysOnTheCircle) {
    // Twenty clockwise points, from a negative step, on radius 35.
    const std::vector<WPoint> pts = Arc(Point{3, 3}, 35, 0.2, 1.0, -0.08, 20);
    // The fixed start lies 0.1 from the first point in x, inside the tolerance of 0.2.
    const Point start{pts[0].x + 0.1, pts[0].y};
    std::vector<Triangle> region;
    const Fit f = RunGrowing(pts, 0, 20, 3, &region, nullptr, true, start);
    ASSERT_EQ(f.code, ErrorCode::Success);
    EXPECT_FALSE(f.ccw);
    EXPECT_TRUE(SameBits(f.start, start));
    EXPECT_NEAR(DistanceToCentre(start, f), f.radius, 1e-12 * f.radius);
    ExpectTruthfulCover(pts, 0, f);
}

// A long noisy arc: regions stay exact polygons, so the working set is never thinned out, and
// every point of the returned run stays within its tolerance.
TEST(GetFittingCircle2, LongNoisyArcCoversEveryPoint) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double w = 0.1;
    std::vector<WPoint> pts;
    // 45 points 0.01 rad apart on radius about 1000, with radial noise up to half the tolerance.
    for (int i = 0; i < 45; ++i) {
        const double a = 0.01 * i;
        const double r = 1000 + 0.5 * w * unit(rng);
        pts.push_back(WPoint{r * std::cos(a), r * std::sin(a), w});
    }
    std::vector<Triangle> region;
    const Fit f = RunGrowing(pts, 0, 45, 3, &region);
    ASSERT_EQ(f.code, ErrorCode::Success);
    EXPECT_EQ(f.count, 45);
    ExpectTruthfulCover(pts, 0, f);

    // The emulated loop must never shrink its set, and its centre must equal the growth's centre
    // bit for bit.
    const Emulated e = EmulateGrowth(pts, 0, f.count);
    EXPECT_FALSE(e.reduced);
    EXPECT_TRUE(SameBits(f.center, e.fit.center));
}

TEST(GetFittingCircle2, HostileInputsEndWithoutHanging) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // NaN, both infinities, zero, a huge value and a tiny negative, put into x or w at random.
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               0.0,
                               1e300,
                               -1e-300};
    for (int round = 0; round < 200; ++round) {
        const int n = 3 + static_cast<int>(unit(rng) * 20);
        std::vector<WPoint> pts;
        for (int i = 0; i < n; ++i) {
            WPoint p = OnCircle(Point{0, 0}, 10, 0.2 * i, 0.05);
            // Each point has a 20% chance of a special x and a 20% chance of a special w. After
            // the first point there is a 10% chance it copies its predecessor.
            if (unit(rng) < 0.2) p.x = specials[static_cast<int>(unit(rng) * 6)];
            if (unit(rng) < 0.2) p.w = specials[static_cast<int>(unit(rng) * 6)];
            if (unit(rng) < 0.1 && i > 0) p = pts[i - 1];  // duplicate
            pts.push_back(p);
        }
        std::vector<Triangle> region;
        const Fit f = RunGrowing(pts, 0, n, 3, &region);
        // Only counts from successful fits are checked; the test passes if every call returns.
        if (f.code == ErrorCode::Success) {
            EXPECT_GE(f.count, 3);
            EXPECT_LE(f.count, n);
        }
    }
}

// The line-or-arc walk grows its circular runs with a give-up through long stretches of points
// that look straight. From every start, growing from the length of the straight run there as the
// walk does, it must hand back what the full search hands back, on inputs that look straight for
// long stretches and then may bend. (From three points, a run that bends only after a long
// straight stretch can be given up too early: the walk never starts there.)
Fit RunGrowCircle(const std::vector<WPoint>& pts, int first, int startCount, bool hasStart, bool giveUp) {
    // Grows a circle over the rest of the input from first, with no region. When hasStart is set,
    // the start is fixed at pts[first]. giveUp selects the bounded search.
    Fit f;
    f.start = hasStart ? Point{pts[first].x, pts[first].y} : Point{kUnset, kUnset};
    const GU::ProgressBase progress{nullptr, 100, static_cast<std::int32_t>(pts.size())};
    f.code = Private::RunGrowth::GrowCircle(pts,
                                            first,
                                            static_cast<int>(pts.size()) - first,
                                            startCount,
                                            hasStart,
                                            &f.start,
                                            false,
                                            &f.end,
                                            nullptr,
                                            &f.count,
                                            &f.center,
                                            &f.radius,
                                            &f.ccw,
                                            &f.maxDeviation,
                                            &f.maxDeviationIndex,
                                            progress,
                                            giveUp);
    return f;
}

// The number of points the straight run from `first` covers (0 when it fails), as the walk fits it.
int StraightRunLength(const std::vector<WPoint>& pts, int first, bool hasStart) {
    // The start is fixed at pts[first] only when hasStart is set. The end point is given but not
    // fixed.
    Point start{pts[first].x, pts[first].y};
    Point end{pts.back().x, pts.back().y};
    std::int32_t count = 0;
    double dev = 0.0;
    std::int32_t index = -1;
    std::vector<std::int32_t> keep;
    ErrorCode stop = ErrorCode::Success;
    const GU::ProgressBase progress{nullptr, 100, static_cast<std::int32_t>(pts.size())};
    const ErrorCode code = Private::GetFittingLine(pts,
                                                   first,
                                                   static_cast<std::int32_t>(pts.size()) - first,
                                                   hasStart,
                                                   &start,
                                                   false,
                                                   &end,
                                                   false,
                                                   &count,
                                                   &dev,
                                                   &index,
                                                   &keep,
                                                   &stop,
                                                   progress);
    return code == ErrorCode::Success ? count : 0;
}

// n points 0.4 apart along a line at 0.4 rad, each pushed sideways by a uniform amount within
// ±amplitude.
std::vector<WPoint> AcrossNoisyTrack(int n, double amplitude, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> across(-amplitude, amplitude);
    std::vector<WPoint> pts;
    for (int i = 0; i < n; ++i) {
        const double along = 0.4 * i;
        const double side = across(rng);
        // Rotates (along, side) by 0.4 rad into x and y.
        pts.push_back(
            WPoint{along * std::cos(0.4) - side * std::sin(0.4), along * std::sin(0.4) + side * std::cos(0.4), 0.1});
    }
    return pts;
}

TEST(GrowCircle, GivingUpOnStraightStretchesHandsBackWhatTheFullSearchDoes) {
    using ZuvUz::testsupport::PathBuilder;
    struct Case {
        const char* name;
        std::vector<WPoint> pts;
    };
    const Case cases[] = {
        {"noisy straight track, 0.9 w across", AcrossNoisyTrack(220, 0.09, 42)},
        {"noisy straight track, 0.5 w across", AcrossNoisyTrack(220, 0.05, 7)},
        {"collinear", PathBuilder(0, 0, 0.4, 0.4, 0.1).Straight(200).Points()},
        {"straight into a gentle arc",
         PathBuilder(0, 0, 0.4, 0.4, 0.1).Straight(60).Arc(300.0, 160).Noise(0.04, 3).Points()},
        {"straight into a tighter arc",
         PathBuilder(0, 0, 0.4, 0.4, 0.1).Straight(80).Arc(40.0, 120).Noise(0.03, 5).Points()},
        {"long gentle noisy arc", PathBuilder(0, 0, 0.4, 1.0, 0.1).Arc(400.0, 200).Noise(0.05, 42).Points()},
        {"arc, straight, arc",
         PathBuilder(0, 0, 0.1, 0.5, 0.1).Arc(60.0, 50).Straight(90).Arc(-80.0, 70).Noise(0.06, 9).Points()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.pts.size());
        // Every third index is a start.
        for (int first = 0; first + 3 <= n; first += 3) {
            for (const bool hasStart : {false, true}) {
                // At least 3 points; otherwise the length of the straight run found there.
                const int startCount = std::max(3, StraightRunLength(c.pts, first, hasStart));
                // Skips starts whose first run would overrun the input.
                if (first + startCount > n) continue;
                const Fit full = RunGrowCircle(c.pts, first, startCount, hasStart, false);
                const Fit bounded = RunGrowCircle(c.pts, first, startCount, hasStart, true);
                SCOPED_TRACE(::testing::Message()
                             << "first " << first << " startCount " << startCount << " hasStart " << hasStart);
                // Both searches succeed or both fail. On success, every output must agree bit for
                // bit.
                ASSERT_EQ(bounded.code == ErrorCode::Success, full.code == ErrorCode::Success);
                if (full.code != ErrorCode::Success) continue;
                EXPECT_EQ(bounded.count, full.count);
                EXPECT_TRUE(SameBits(bounded.center, full.center));
                EXPECT_EQ(bounded.radius, full.radius);
                EXPECT_EQ(bounded.ccw, full.ccw);
                EXPECT_TRUE(SameBits(bounded.start, full.start));
                EXPECT_TRUE(SameBits(bounded.end, full.end));
                EXPECT_EQ(bounded.maxDeviation, full.maxDeviation);
                EXPECT_EQ(bounded.maxDeviationIndex, full.maxDeviationIndex);
            }
        }
    }
}

// ------------------------------------------------------------------ GetFittingCircle1

TEST(GetFittingCircle1, ShrinksUntilTheRunFits) {
    // Ten points on radius 30, then two far off it: radius 36 at 1.0 rad and radius 24 at 1.1 rad,
    // against a tolerance of 0.2.
    std::vector<WPoint> pts = Arc(Point{0, 0}, 30, 0.2, 0.0, 0.1, 10);
    pts.push_back(OnCircle(Point{0, 0}, 36, 1.0, 0.2));
    pts.push_back(OnCircle(Point{0, 0}, 24, 1.1, 0.2));
    struct Case {
        const char* name;
        int initial, minimum;
        bool hasEnd;
        ErrorCode expected;
        int count;
    };
    const Case cases[] = {
        {"shrinks to the arc", 12, 3, false, ErrorCode::Success, 10},
        {"initial beyond the input", 1000, 3, true, ErrorCode::Success, 10},
        {"minimum above what fits", 12, 11, false, ErrorCode::NoCircleFits, -7},
        {"initial below the minimum", 4, 5, false, ErrorCode::NoCircleFits, -7},
    };
    for (const Case& tc : cases) {
        Fit f;
        // The end is fixed at pts[11], which lies off the arc.
        Point end{pts[11].x, pts[11].y};
        f.code = Private::GetFittingCircle1(pts,
                                            0,
                                            tc.initial,
                                            tc.minimum,
                                            false,
                                            &f.start,
                                            tc.hasEnd,
                                            &end,
                                            &f.count,
                                            &f.center,
                                            &f.radius,
                                            &f.ccw,
                                            &f.maxDeviation,
                                            &f.maxDeviationIndex);
        EXPECT_EQ(f.code, tc.expected) << tc.name;
        EXPECT_EQ(f.count, tc.count) << tc.name;
        if (f.code == ErrorCode::Success) {
            // Copies back the end the call wrote, so the checks below see the returned end.
            f.end = end;
            ExpectTruthfulCover(pts, 0, f);
            ExpectProjection(pts[9], f.end, f);  // the fixed end was dropped with the first failure
        } else if (tc.initial < tc.minimum) {
            EXPECT_EQ(f.maxDeviationIndex, -7);  // no attempt was made
        } else {
            EXPECT_EQ(f.maxDeviationIndex, -1);
        }
    }
}

}  // namespace
