// Circle estimate, deviation samples, least-squares centre correction and radial deviation.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::WPoint;
using ZuvUz::WPoint2;
using Point = ZuvUz::GeometryUtils::Point;

// π to double precision; OnCircle uses it to turn degrees into radians, and the random test uses
// it for a full turn.
const double kPiTest = std::acos(-1.0);

// Returns the point at `degrees`, counted counter-clockwise from +x, on the circle about (cx, cy)
// with radius r. The tolerance w defaults to 0.1. For example, (1, 2, 10, 90) gives (1, 12) up to
// rounding.
WPoint OnCircle(double cx, double cy, double r, double degrees, double w = 0.1) {
    const double a = degrees * kPiTest / 180.0;
    return WPoint{cx + r * std::cos(a), cy + r * std::sin(a), w};
}

// The result keeps the order of `degrees`, so pts[i] is the point at degrees[i]. The tests below
// name points by that index.
std::vector<WPoint> OnCircleAt(double cx, double cy, double r, const std::vector<double>& degrees) {
    std::vector<WPoint> pts;
    for (double d : degrees) pts.push_back(OnCircle(cx, cy, r, d));
    return pts;
}

// Squared distance with no square root, so the oracle ranks pairs on values that sqrt has not
// rounded. That matters because the endpoints found must match bit for bit.
double Dist2(const WPoint& a, const WPoint& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The fixed seed makes all 200 rounds reproducible. Each round puts n = 3 + round % 20 points (3
// to 22) at random angles on a circle with centre within ±100 and radius r = 1 + 50(u + 1) in [1,
// 101). Any three distinct points then lie on that circle.
TEST(GetEstimatedCircle, MatchesBruteForcePairAndBisectorPointOnRandomSets) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * kPiTest);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const double cx = 100.0 * unit(rng), cy = 100.0 * unit(rng), r = 1.0 + 50.0 * (unit(rng) + 1.0);
        const int n = 3 + round % 20;
        std::vector<WPoint> pts;
        for (int i = 0; i < n; ++i) {
            const double a = angle(rng);
            pts.push_back(WPoint{cx + r * std::cos(a), cy + r * std::sin(a), 0.1});
        }
        // Oracle: farthest pair (first in index order on ties), smallest pair distance.
        int bi = 0, bj = 1;
        // far starts at -1, so the first pair always takes it. The strict > keeps the first pair
        // in index order when distances tie, and a and c must equal exactly that pair.
        double far = -1.0, near = 1e300;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                const double d = Dist2(pts[i], pts[j]);
                if (d > far) far = d, bi = i, bj = j;
                // near is the smallest squared distance over all pairs; it is compared with
                // minDistance after sqrt.
                near = std::min(near, d);
            }
        Point a{}, b{}, c{}, centre{};
        double radius = 0.0, minDistance = 0.0;
        // ASSERT ends the round on failure, because every check below reads these outputs.
        ASSERT_TRUE(Private::GetEstimatedCircle(pts, &a, &b, &c, &centre, &radius, &minDistance));
        // EXPECT_EQ, not NEAR: a and c must be the input points themselves, not coordinates
        // computed from them.
        EXPECT_EQ(a.x, pts[bi].x);
        EXPECT_EQ(a.y, pts[bi].y);
        EXPECT_EQ(c.x, pts[bj].x);
        EXPECT_EQ(c.y, pts[bj].y);
        // Every tolerance scales with r, because coordinates and distances grow with the radius.
        EXPECT_NEAR(minDistance, std::sqrt(near), 1e-12 * r);
        // The three points lie on the generating circle, so the estimate is that circle.
        EXPECT_NEAR(centre.x, cx, 1e-6 * r);
        EXPECT_NEAR(centre.y, cy, 1e-6 * r);
        EXPECT_NEAR(radius, r, 1e-6 * r);
        // b is the point nearest the bisector of a and c.
        const double skewB = std::fabs(std::hypot(b.x - a.x, b.y - a.y) - std::hypot(b.x - c.x, b.y - c.y));
        // Every other point must be at least as far from equidistant as b, so b minimises the
        // skew. The slack of 1e-9 r allows for rounding ties. The points bi and bj are skipped
        // because they are a and c.
        for (int k = 0; k < n; ++k) {
            if (k == bi || k == bj) continue;
            const double skew = std::fabs(std::sqrt(Dist2(pts[k], pts[bi])) - std::sqrt(Dist2(pts[k], pts[bj])));
            EXPECT_LE(skewB, skew + 1e-9 * r);
        }
    }
}

// Point sets on which the farthest and the closest pair are easy to get wrong: exact ties
// (regular polygons, grids, repeated points), points in line, long gentle arcs whose hull is
// every point, and clusters.
std::vector<std::vector<WPoint>> PairSearchSets() {
    // Fixed seed, so the random sets below are the same on every run.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::vector<WPoint>> sets;
    // Regular polygons of radius 10. For even n, several diametric pairs have the same distance up
    // to rounding, so only the first-in-index-order rule tells them apart.
    for (int n : {3, 4, 6, 8, 12, 60}) {
        std::vector<WPoint> polygon;
        for (int i = 0; i < n; ++i) polygon.push_back(OnCircle(0, 0, 10, 360.0 * i / n));
        sets.push_back(polygon);
    }
    // A 7 by 5 grid with spacing 1.5 by 2.0. Many pair distances are equal, and the two diagonals
    // of the bounding box tie for the farthest pair.
    std::vector<WPoint> grid;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 5; ++j) grid.push_back(WPoint{1.5 * i, 2.0 * j, 0.1});
    sets.push_back(grid);
    // 40 points on one line. The farthest pair is the two ends, indices 0 and 39, and every
    // neighbour gap is equal.
    std::vector<WPoint> line;
    for (int i = 0; i < 40; ++i) line.push_back(WPoint{3.0 + 0.5 * i, -1.0 + 0.25 * i, 0.1});
    sets.push_back(line);
    // After the push_back and the insert, the order is 160, 0, 40, 80, 120, 160, 120 degrees. That
    // makes two coincident pairs, (0, 5) and (4, 6), so the smallest distance is exactly 0.
    std::vector<WPoint> repeated = OnCircleAt(5, 5, 3, {0, 40, 80, 120, 160});
    repeated.push_back(repeated[3]);
    repeated.insert(repeated.begin(), repeated[4]);
    sets.push_back(repeated);
    // Three equal points: every pair has distance 0, so the farthest pair must be (0, 1), the pair
    // the oracle starts from.
    sets.push_back({WPoint{1, 1, 0.1}, WPoint{1, 1, 0.1}, WPoint{1, 1, 0.1}});
    // 60 random sets. When round % 3 == 0, n runs up to about 1500 points; otherwise up to about
    // 80.
    for (int round = 0; round < 60; ++round) {
        const int n = 3 + static_cast<int>(std::fabs(unit(rng)) * (round % 3 == 0 ? 1500 : 80));
        // Radius between 10 and 10^4; the sweep below lies between 10 and 350 degrees.
        const double r = std::pow(10.0, 1.0 + 3.0 * std::fabs(unit(rng)));
        const double sweep = 10.0 + 340.0 * std::fabs(unit(rng));
        std::vector<WPoint> pts;
        for (int i = 0; i < n; ++i) {
            // Every fourth round is a cluster around (1e5, -3e4), 100 wide in x. Its y offset is a
            // product of two uniforms, so it bunches near zero.
            if (round % 4 == 1) {
                pts.push_back(WPoint{1e5 + 50.0 * unit(rng), -3e4 + 50.0 * unit(rng) * unit(rng), 0.1});
            } else {
                // The other rounds are ordered arcs about (1e3, -2e3), each coordinate jittered by
                // up to 1e-3 r.
                WPoint p = OnCircle(1e3, -2e3, r, sweep * i / n);
                p.x += 1e-3 * r * unit(rng);
                p.y += 1e-3 * r * unit(rng);
                pts.push_back(p);
            }
        }
        sets.push_back(pts);
    }
    return sets;
}

// This oracle measures with Private::GetDist2 and starts far and near from pair (0, 1). Its
// squared values are therefore the library's own, and the exact EXPECT_EQs below can hold.
TEST(GetEstimatedCircle, PairSearchesAgreeWithComparingEveryPair) {
    for (const std::vector<WPoint>& pts : PairSearchSets()) {
        SCOPED_TRACE(pts.size());
        std::size_t bi = 0, bj = 1;
        double far = Private::GetDist2(Point{pts[0].x, pts[0].y}, Point{pts[1].x, pts[1].y});
        double near = far;
        for (std::size_t i = 0; i < pts.size(); ++i)
            for (std::size_t j = i + 1; j < pts.size(); ++j) {
                const double d = Private::GetDist2(Point{pts[i].x, pts[i].y}, Point{pts[j].x, pts[j].y});
                if (d > far) far = d, bi = i, bj = j;
                near = std::min(near, d);
            }
        // Both indices are preset to 99, so the test shows whether GetFarthestPair writes them.
        std::size_t i = 99, j = 99;
        Private::GetFarthestPair(pts, &i, &j);
        EXPECT_EQ(i, bi);
        EXPECT_EQ(j, bj);
        // Exact equality: the smallest squared distance must be the brute-force value, with no
        // rounding slack.
        EXPECT_EQ(Private::GetSmallestDist2(pts), near);
    }
}

TEST(GetEstimatedCircle, RejectsTooFewAndCollinearPoints) {
    Point a{}, b{}, c{}, centre{};
    // Both outputs are preset to -7, so the test can see that a rejected input writes neither of
    // them.
    double radius = -7.0, minDistance = -7.0;
    // Two points are too few to define a circle.
    const std::vector<WPoint> two{{0, 0, 1}, {1, 0, 1}};
    EXPECT_FALSE(Private::GetEstimatedCircle(two, &a, &b, &c, &centre, &radius, &minDistance));
    // All four points lie on y = x, so every triple is collinear.
    const std::vector<WPoint> line{{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {5, 5, 1}};
    EXPECT_FALSE(Private::GetEstimatedCircle(line, &a, &b, &c, &centre, &radius, &minDistance));
    // Both outputs still hold -7 after the two failed calls, so neither failure wrote them.
    EXPECT_EQ(radius, -7.0);
    EXPECT_EQ(minDistance, -7.0);
}

TEST(GetEstimatedMaxDeviationForCircle, IsTheSmallerOfQuarterRadiusAndShorterChordSagitta) {
    double bound = 0.0;
    // Chords of length 4 (a-b) and 2 (b-c) with R = 10: min(2.5, 4/40).
    EXPECT_TRUE(Private::GetEstimatedMaxDeviationForCircle(Point{0, 0}, Point{4, 0}, Point{4, 2}, 10.0, &bound));
    // The chord term comes to 0.1, below the quarter radius 10 / 4 = 2.5, so the chord term is
    // what is returned.
    EXPECT_DOUBLE_EQ(bound, 0.1);
    // Long chords: the quarter radius caps it.
    EXPECT_TRUE(Private::GetEstimatedMaxDeviationForCircle(Point{0, 0}, Point{20, 0}, Point{40, 0}, 10.0, &bound));
    // Both chords are 20 long and the three points are collinear, yet the call succeeds. The
    // quarter radius of 2.5 is the result.
    EXPECT_DOUBLE_EQ(bound, 2.5);
}

// One table row: a name for SCOPED_TRACE, the angles in input order, and the expected outlier
// indices into that input.
struct ThinningCase {
    const char* name;
    std::vector<double> degrees;  // on a circle of radius 10 about the origin
    std::vector<std::int32_t> outliers;
};

TEST(GetEstimatedDeviationForCircle, DropsPointsTooCloseToTheLastKeptOne) {
    const ThinningCase cases[] = {
        // Spacing wide enough for the bound: nothing is dropped.
        {"WellSpaced", {180, 135, 90, 45, 0}, {}},
        // 150 lies within 3 x bound of 180; the last point is too close too, but with a single
        // earlier outlier nothing more changes.
        {"OneDroppedLastTooClose", {180, 150, 90, 30, 0}, {1}},
        // Only the last point is too close: the point before it gives way instead.
        {"LastTooCloseOnly", {180, 120, 60, 10, 0}, {3}},
        // Three isolated drops and a last point too close: at the second gap (from the end) the
        // kept point before it joins the list, as the last point is far enough from it.
        {"SecondGapInserted", {180, 175, 135, 130, 90, 85, 45, 40}, {1, 2, 3, 5}},
    };
    for (const ThinningCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The angles fall from 180 toward 0, so the points run one way round the circle and each
        // gap is an arc between neighbours.
        const std::vector<WPoint> pts = OnCircleAt(0, 0, 10, c.degrees);
        double bound = -1.0, radius = 0.0;
        Point centre{};
        // Preset with 99: the call must replace the vector's contents, not append to them.
        std::vector<std::int32_t> outliers{99};  // stale content must go
        ASSERT_TRUE(Private::GetEstimatedDeviationForCircle(pts, &bound, &outliers, &centre, &radius));
        EXPECT_EQ(outliers, c.outliers);
        // The points are exact, so whichever points are dropped, the centre and radius come back
        // as the generating circle to 1e-9.
        EXPECT_NEAR(centre.x, 0.0, 1e-9);
        EXPECT_NEAR(centre.y, 0.0, 1e-9);
        EXPECT_NEAR(radius, 10.0, 1e-9);
        EXPECT_GT(bound, 0.0);
    }
}

TEST(GetEstimatedDeviationForCircle, FailsOnCoincidentPointsAndLeavesOutputs) {
    // Four points, then a copy of pts[1]. That pair has zero distance, and the call must fail on
    // it.
    std::vector<WPoint> pts = OnCircleAt(0, 0, 10, {180, 90, 0, 270});
    pts.push_back(pts[1]);
    // Outputs are preset to -3 and must still hold -3 after the failure.
    double bound = -3.0, radius = -3.0;
    Point centre{-3.0, -3.0};
    std::vector<std::int32_t> outliers;
    EXPECT_FALSE(Private::GetEstimatedDeviationForCircle(pts, &bound, &outliers, &centre, &radius));
    EXPECT_EQ(bound, -3.0);
    EXPECT_EQ(radius, -3.0);
    EXPECT_EQ(centre.x, -3.0);
}

TEST(CalcDeviationCurve, SamplesOffsetsRadialDeviationAndMeanScaledWeights) {
    std::vector<WPoint> pts = OnCircleAt(1, 2, 10, {0, 60, 120, 180, 240});
    pts[2].x -= 0.5;                               // 120 degrees: moving along -x moves outward
    std::vector<WPoint2> samples{{0, 0, 0, 3.0}};  // existing sample: kept and rescaled
    // The run [1, 4) has tolerances 0.4, 0.2 and 0.4, so its mean is 1/3. pts[0] and pts[4] lie
    // outside the run and do not enter the mean.
    pts[0].w = 0.2;
    pts[1].w = 0.4;
    pts[2].w = 0.2;
    pts[3].w = 0.4;
    pts[4].w = 0.3;
    // Arguments 1 and 3 are the first index and the count. The three new samples are appended
    // after the existing one.
    ASSERT_TRUE(Private::CalcDeviationCurve(pts, 1, 3, Point{1, 2}, 10.0, &samples));
    ASSERT_EQ(samples.size(), 4u);
    // The mean is taken over the run's own tolerances only.
    const double mean = (0.4 + 0.2 + 0.4) / 3.0;
    // The sample that was already there is divided by the run's mean as well: 3.0 / (1/3) = 9.
    EXPECT_DOUBLE_EQ(samples[0].w, 3.0 / mean);
    EXPECT_DOUBLE_EQ(samples[1].w, 0.4 / mean);
    EXPECT_DOUBLE_EQ(samples[2].w, 0.2 / mean);
    // A sample's x and y are the point's offset from the given centre (1, 2).
    EXPECT_DOUBLE_EQ(samples[1].x, pts[1].x - 1.0);
    EXPECT_DOUBLE_EQ(samples[1].y, pts[1].y - 2.0);
    // pts[1] is untouched and lies on the circle, so its deviation is zero.
    EXPECT_NEAR(samples[1].dev, 0.0, 1e-12);
    // The deviation is signed, distance from the centre minus the radius. The point moved outward,
    // so it is positive.
    EXPECT_NEAR(samples[2].dev, std::hypot(pts[2].x - 1.0, pts[2].y - 2.0) - 10.0, 1e-12);
    EXPECT_GT(samples[2].dev, 0.0);
}

// All tolerances are 0.1, so the mean equals each of them and every weight is 1.
TEST(CalcDeviationCurve, EqualTolerancesGiveUnitWeights) {
    const std::vector<WPoint> pts = OnCircleAt(0, 0, 5, {0, 90, 180, 270});
    std::vector<WPoint2> samples;
    ASSERT_TRUE(Private::CalcDeviationCurve(pts, 0, 4, Point{0, 0}, 5.0, &samples));
    for (const WPoint2& s : samples) EXPECT_DOUBLE_EQ(s.w, 1.0);
}

TEST(CalcDeviationCurve, RejectsEmptyRunsAndZeroTolerances) {
    std::vector<WPoint> pts = OnCircleAt(0, 0, 5, {0, 90, 180});
    std::vector<WPoint2> samples;
    // A count of zero fails and appends nothing.
    EXPECT_FALSE(Private::CalcDeviationCurve(pts, 0, 0, Point{0, 0}, 5.0, &samples));
    EXPECT_TRUE(samples.empty());
    EXPECT_FALSE(Private::CalcDeviationCurve(pts, 2, 5, Point{0, 0}, 5.0, &samples));  // past the end
    // With every tolerance zero the mean is zero, and the call fails rather than produce weights.
    for (WPoint& p : pts) p.w = 0.0;
    EXPECT_FALSE(Private::CalcDeviationCurve(pts, 0, 3, Point{0, 0}, 5.0, &samples));
    EXPECT_EQ(samples.size(), 3u);  // the samples stay appended
}

TEST(CalcCorrectionShiftForCircle, FindsTheCentreOffsetOfExactCircles) {
    // The classic case: four points about (1, 2), sampled about (0, 2).
    {
        // The true centre is (1, 2) but the samples are taken about (0, 2). The expected shift is
        // the offset (1, 0), checked with loose slack because the model is linearised.
        const std::vector<WPoint> pts = OnCircleAt(1, 2, 10, {0, 90, 180, 270});
        std::vector<WPoint2> samples;
        ASSERT_TRUE(Private::CalcDeviationCurve(pts, 0, 4, Point{0, 2}, 10.0, &samples));
        Point shift{};
        ASSERT_TRUE(Private::CalcCorrectionShiftForCircle(samples, &shift));
        EXPECT_NEAR(shift.x, 1.0, 0.05);
        EXPECT_NEAR(shift.y, 0.0, 0.05);
    }
    // Points exactly on the sampling circle: no shift.
    {
        // The points lie exactly on the sampling circle, so every deviation is zero and the shift
        // must be zero.
        const std::vector<WPoint> pts = OnCircleAt(-3, 4, 7, {10, 50, 130, 200, 300});
        std::vector<WPoint2> samples;
        ASSERT_TRUE(Private::CalcDeviationCurve(pts, 0, 5, Point{-3, 4}, 7.0, &samples));
        for (const WPoint2& s : samples) EXPECT_NEAR(s.dev, 0.0, 1e-12);
        Point shift{};
        ASSERT_TRUE(Private::CalcCorrectionShiftForCircle(samples, &shift));
        EXPECT_NEAR(shift.x, 0.0, 1e-12);
        EXPECT_NEAR(shift.y, 0.0, 1e-12);
    }
}

TEST(CalcCorrectionShiftForCircle, ShiftRecoversSmallRandomOffsetsToFirstOrder) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        // The radius is in [10, 30), and each coordinate of the offset is at most 1% of it.
        const double r = 20.0 + 10.0 * unit(rng);
        const Point truth{5.0 * unit(rng), 5.0 * unit(rng)};
        const Point offset{0.01 * r * unit(rng), 0.01 * r * unit(rng)};
        std::vector<WPoint> pts;
        const double startDeg = 180.0 * unit(rng);
        // Twelve points 25 degrees apart span 275 degrees. Their tolerances rise from 0.1 to 0.21,
        // so the samples carry unequal weights.
        for (int i = 0; i < 12; ++i) pts.push_back(OnCircle(truth.x, truth.y, r, startDeg + 25.0 * i, 0.1 + 0.01 * i));
        std::vector<WPoint2> samples;
        // Sampling about truth minus offset makes +offset the expected shift.
        const Point sampled{truth.x - offset.x, truth.y - offset.y};
        ASSERT_TRUE(Private::CalcDeviationCurve(pts, 0, 12, sampled, r, &samples));
        Point shift{};
        ASSERT_TRUE(Private::CalcCorrectionShiftForCircle(samples, &shift));
        // Linearised model: error of second order in the offset.
        const double err = std::hypot(offset.x, offset.y);
        // The slack is 4 |offset|² / r. For r = 20 and |offset| = 0.2 it is 4 · 0.04 / 20 = 0.008.
        // The extra 1e-12 lets a zero offset pass.
        EXPECT_NEAR(shift.x, offset.x, 4.0 * err * err / r + 1e-12);
        EXPECT_NEAR(shift.y, offset.y, 4.0 * err * err / r + 1e-12);
    }
}

using Samples = std::vector<WPoint2>;

TEST(CalcCorrectionShiftForCircle, RejectsTooFewCentredAndSingularSamples) {
    // Preset to -9; all three rejections must leave the shift as it was.
    Point shift{-9.0, -9.0};
    // Two samples are too few.
    EXPECT_FALSE(Private::CalcCorrectionShiftForCircle(Samples{{1, 0, 0, 1}, {0, 1, 0, 1}}, &shift));
    // The third sample sits at offset (0, 0), the sampling centre itself, and the call fails.
    EXPECT_FALSE(Private::CalcCorrectionShiftForCircle(Samples{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}}, &shift));
    // All samples in one direction: radius change and shift along it cannot be told apart.
    EXPECT_FALSE(
        Private::CalcCorrectionShiftForCircle(Samples{{1, 0, 0.1, 1}, {2, 0, 0.2, 1}, {3, 0, 0.3, 1}}, &shift));
    EXPECT_EQ(shift.x, -9.0);
    EXPECT_EQ(shift.y, -9.0);
}

TEST(GetMaxObtainedDeviation, ReportsLargestAbsoluteRadialDeviationRelativeToFirst) {
    // Six points 30 degrees apart on the circle of radius 10 about the origin.
    std::vector<WPoint> pts = OnCircleAt(0, 0, 10, {0, 30, 60, 90, 120, 150});
    pts[3] = OnCircle(0, 0, 10.7, 90);  // second point of the run [2, 5) deviates most
    pts[4] = OnCircle(0, 0, 9.5, 120);
    int index = -5;
    // The run is first 2, count 3, so pts 2, 3 and 4. pts[3] is 0.7 outside and pts[4] 0.5 inside,
    // so 0.7 wins. The index is relative to first, so it is 1.
    EXPECT_NEAR(Private::GetMaxObtainedDeviation(pts, 2, 3, Point{0, 0}, 10.0, &index), 0.7, 1e-12);
    EXPECT_EQ(index, 1);
    // Ties keep the first point.
    pts[4] = OnCircle(0, 0, 10.7, 90);
    // In the run [3, 5), both points are 0.7 out. The first is kept, so the index is 0.
    EXPECT_NEAR(Private::GetMaxObtainedDeviation(pts, 3, 2, Point{0, 0}, 10.0, &index), 0.7, 1e-12);
    EXPECT_EQ(index, 0);
    // An empty run returns -1 and sets the index to -1.
    EXPECT_EQ(Private::GetMaxObtainedDeviation(pts, 0, 0, Point{0, 0}, 10.0, &index), -1.0);
    EXPECT_EQ(index, -1);

    double lo = 0.0, hi = 0.0;
    pts[4] = OnCircle(0, 0, 9.5, 120);
    // This overload reports signed extremes instead, each as distance below the radius: pts[3] at
    // 10.7 gives -0.7 and pts[4] at 9.5 gives 0.5.
    EXPECT_TRUE(Private::GetMaxObtainedDeviation(pts, 2, 3, Point{0, 0}, 10.0, &lo, &hi));
    EXPECT_NEAR(lo, -0.7, 1e-12);  // outside the circle: negative
    EXPECT_NEAR(hi, 0.5, 1e-12);
    // An empty run still returns true, with both extremes set to -1.
    EXPECT_TRUE(Private::GetMaxObtainedDeviation(pts, 2, 0, Point{0, 0}, 10.0, &lo, &hi));
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(hi, -1.0);
}

}  // namespace
