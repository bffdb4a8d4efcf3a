// Triple coordinates, arc order about a centre, centre adjustment and working-set reduction.

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Point = GU::Point;
using IndexedPoint = GU::IndexedPoint;
using Triangle = GU::Triangle;

const double kTestPi = std::acos(-1.0);
const double kQuarter = 1.570796326794895;  // the library's quarter turn, just below pi / 2

Point AtAngle(const Point& c, double angle, double r = 1.0) {
    return Point{c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}

// ------------------------------------------------------------------ TriPointsCoordsToArray

TEST(TriPointsCoordsToArray, SubstitutesFixedEndsOnlyAtTheEndsOfTheWorkingSet) {
    const std::vector<IndexedPoint> set{{0, 0, 1, 10}, {1, 1, 1, 11}, {2, 2, 1, 12}, {3, 3, 1, 13}, {4, 4, 1, 14}};
    const Point start{-1, -2};
    const Point end{9, 8};
    struct Case {
        int a, b, c;
        bool hasStart, hasEnd;
        bool startUsed, endUsed;
        double coords[6];
    };
    const Case cases[] = {
        {0, 2, 4, false, false, false, false, {0, 0, 2, 2, 4, 4}},
        {0, 2, 4, true, false, true, false, {-1, -2, 2, 2, 4, 4}},
        {0, 2, 4, false, true, false, true, {0, 0, 2, 2, 9, 8}},
        {0, 2, 4, true, true, true, true, {-1, -2, 2, 2, 9, 8}},
        {1, 2, 4, true, true, false, true, {1, 1, 2, 2, 9, 8}},    // a is not the first position
        {0, 1, 3, true, true, true, false, {-1, -2, 1, 1, 3, 3}},  // c is not the last position
        {1, 2, 3, true, true, false, false, {1, 1, 2, 2, 3, 3}},
    };
    for (const Case& tc : cases) {
        bool startUsed = !tc.startUsed;  // both flags must be written in every case
        bool endUsed = !tc.endUsed;
        double coords[6] = {};
        Private::TriPointsCoordsToArray(
            &set, tc.a, tc.b, tc.c, tc.hasStart, start, tc.hasEnd, end, &startUsed, &endUsed, coords);
        SCOPED_TRACE(testing::Message() << "triple " << tc.a << tc.b << tc.c << " flags " << tc.hasStart << tc.hasEnd);
        EXPECT_EQ(startUsed, tc.startUsed);
        EXPECT_EQ(endUsed, tc.endUsed);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(coords[i], tc.coords[i]) << i;
    }
}

// ------------------------------------------------------------------ IsValidArcOrder

// Counter-clockwise distance from angle a to angle b, in [0, 2 pi).
double CcwDistance(double a, double b) {
    double d = std::fmod(b - a, 2.0 * kTestPi);
    if (d < 0.0) d += 2.0 * kTestPi;
    return d;
}

TEST(IsValidArcOrder, BetweenTestAgreesWithWrappedDistancesOnRandomPoints) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> angle(-kTestPi, kTestPi);
    std::uniform_real_distribution<double> radius(0.5, 3.0);
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    int checked = 0;
    for (int round = 0; round < 4000; ++round) {
        const Point c{coord(rng), coord(rng)};
        const double a[3] = {angle(rng), angle(rng), angle(rng)};
        const bool ccw = (round % 2) == 0;
        const Point p0 = AtAngle(c, a[0], radius(rng));
        const Point p1 = AtAngle(c, a[1], radius(rng));
        const Point p2 = AtAngle(c, a[2], radius(rng));
        // Measured from the points as the library sees them; skip near-ties, which rounding decides.
        double m[3];
        for (int i = 0; i < 3; ++i) {
            const Point& p = i == 0 ? p0 : (i == 1 ? p1 : p2);
            m[i] = std::atan2(p.y - c.y, p.x - c.x);
        }
        double toMiddle = CcwDistance(m[0], m[1]);
        double toEnd = CcwDistance(m[0], m[2]);
        if (!ccw) {
            toMiddle = CcwDistance(m[1], m[0]);
            toEnd = CcwDistance(m[2], m[0]);
        }
        if (std::fabs(toMiddle - toEnd) < 1e-9 || toMiddle < 1e-9 || toEnd < 1e-9) continue;
        ++checked;
        EXPECT_EQ(Private::IsValidArcOrder(c, ccw, p0, p1, p2), toMiddle <= toEnd)
            << "angles " << m[0] << " " << m[1] << " " << m[2] << " ccw " << ccw;
    }
    EXPECT_GT(checked, 3500);
}

TEST(IsValidArcOrder, OrderAndQuarterTurnStepsAgreeWithWrappedDistancesOnRandomPoints) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> angle(-kTestPi, kTestPi);
    std::uniform_real_distribution<double> step(0.0, 2.2);
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    int accepted = 0;
    int checked = 0;
    for (int round = 0; round < 6000; ++round) {
        const Point c{coord(rng), coord(rng)};
        const bool ccw = (round % 2) == 0;
        const bool skip = (round % 3) == 0;
        const double sign = ccw ? 1.0 : -1.0;
        // Mostly forward steps (some beyond a quarter turn), sometimes an arbitrary point.
        const double a0 = angle(rng);
        const double a1 = (round % 5 == 0) ? angle(rng) : a0 + sign * step(rng);
        const double a2 = (round % 7 == 0) ? angle(rng) : a1 + sign * step(rng);
        const Point p0 = AtAngle(c, a0, 2.0);
        const Point p1 = AtAngle(c, a1, 2.0);
        const Point p2 = AtAngle(c, a2, 2.0);
        const double m0 = std::atan2(p0.y - c.y, p0.x - c.x);
        const double m1 = std::atan2(p1.y - c.y, p1.x - c.x);
        const double m2 = std::atan2(p2.y - c.y, p2.x - c.x);
        const double d01 = ccw ? CcwDistance(m0, m1) : CcwDistance(m1, m0);
        const double d12 = ccw ? CcwDistance(m1, m2) : CcwDistance(m2, m1);
        const double d02 = ccw ? CcwDistance(m0, m2) : CcwDistance(m2, m0);
        const double nearBoundary[] = {d01, d12, d02, d01 - kQuarter, d12 - kQuarter, d01 - d02};
        bool tie = false;
        for (double v : nearBoundary) tie = tie || std::fabs(v) < 1e-9;
        if (tie) continue;
        ++checked;
        // In order along the arc, and each examined step shorter than a quarter turn.
        const bool expected = d01 <= d02 && (skip || d01 < kQuarter) && d12 < kQuarter;
        accepted += expected ? 1 : 0;
        EXPECT_EQ(Private::IsValidArcOrder(c, ccw, p0, p1, p2, skip), expected)
            << "angles " << m0 << " " << m1 << " " << m2 << " ccw " << ccw << " skip " << skip;
    }
    EXPECT_GT(checked, 5000);
    EXPECT_GT(accepted, 500);  // both outcomes well represented
    EXPECT_LT(accepted, checked - 500);
}

// Exact angles: the centre at the origin and points on the axes give atan2 results 0, pi/2,
// pi and -pi/2 exactly, so the rules at the boundaries can be pinned down.
TEST(IsValidArcOrder, BoundaryRulesAtQuarterTurnAndAcrossTheCut) {
    const Point o{0, 0};
    const Point east{1, 0};
    const Point north{0, 1};
    const Point west{-1, 0};             // atan2 gives +pi
    const Point south{0, -1};            // -pi/2
    const Point westBelow{-1, -1e-300};  // just past the cut: about -pi
    struct Case {
        const char* name;
        bool ccw;
        Point p0, p1, p2;
        bool skip;
        bool expected;
    };
    // atan2 gives pi/2 = 1.5707963267948966, above the library's quarter turn. A step of
    // exactly that size is accepted only when travelling counter-clockwise without crossing.
    const Case cases[] = {
        {"ccw plain quarter step", true, east, north, west, false, false},
        {"ccw plain, first step skipped", true, east, north, west, true, false},
        {"ccw plain small steps", true, east, AtAngle(o, 0.5), AtAngle(o, 1.0), false, true},
        {"ccw out of order", true, east, AtAngle(o, 1.0), AtAngle(o, 0.5), false, false},
        {"ccw across the cut, small steps", true, AtAngle(o, 2.8), AtAngle(o, 3.1), AtAngle(o, -2.9), false, true},
        {"ccw across the cut, landing on +pi", true, AtAngle(o, 2.8), west, AtAngle(o, -3.0), false, true},
        {"ccw across the cut, long second step",
         true,
         AtAngle(o, 2.8),
         AtAngle(o, 3.1),
         AtAngle(o, -1.4),
         false,
         false},
        {"cw plain, small steps", false, AtAngle(o, 1.0), AtAngle(o, 0.5), east, false, true},
        {"cw plain quarter step", false, north, east, south, false, false},
        {"cw plain, out of order", false, AtAngle(o, 1.0), AtAngle(o, 1.2), east, false, false},
        {"cw across the cut, small steps", false, AtAngle(o, -2.8), AtAngle(o, -3.1), AtAngle(o, 2.9), false, true},
        {"cw across the cut from -pi", false, AtAngle(o, -2.8), westBelow, AtAngle(o, 3.0), false, true},
        {"cw across the cut, long first step",
         false,
         AtAngle(o, -1.4),
         AtAngle(o, -3.1),
         AtAngle(o, 3.0),
         false,
         false},
        {"cw across the cut, long first step skipped",
         false,
         AtAngle(o, -1.4),
         AtAngle(o, -3.1),
         AtAngle(o, 3.0),
         true,
         true},
        {"cw across the cut, middle not between",
         false,
         AtAngle(o, -2.8),
         AtAngle(o, 0.0),
         AtAngle(o, 2.9),
         true,
         false},
    };
    for (const Case& tc : cases) {
        EXPECT_EQ(Private::IsValidArcOrder(o, tc.ccw, tc.p0, tc.p1, tc.p2, tc.skip), tc.expected) << tc.name;
    }

    // The counter-clockwise quarter step is accepted when it is exactly the library's quarter turn.
    const Point q0{1, 0};
    const Point q1 = AtAngle(o, kQuarter);
    ASSERT_EQ(std::atan2(q1.y, q1.x), kQuarter);
    const Point q2 = AtAngle(o, kQuarter + 0.1);
    EXPECT_TRUE(Private::IsValidArcOrder(o, true, q0, q1, q2, false));
    // Clockwise, the same step size is rejected.
    EXPECT_FALSE(Private::IsValidArcOrder(o, false, q1, q0, AtAngle(o, -0.1), false));
}

TEST(IsValidArcOrder, BetweenTestAcceptsTheMiddleAtEitherEnd) {
    const Point o{0, 0};
    const Point a = AtAngle(o, 0.3);
    const Point b = AtAngle(o, 1.2);
    EXPECT_TRUE(Private::IsValidArcOrder(o, true, a, a, b));
    EXPECT_TRUE(Private::IsValidArcOrder(o, true, a, b, b));
    EXPECT_TRUE(Private::IsValidArcOrder(o, false, b, b, a));
    EXPECT_TRUE(Private::IsValidArcOrder(o, false, b, a, a));
    // Across the cut, an angle of exactly +pi belongs to the counter-clockwise arc 3 -> -3.
    EXPECT_TRUE(Private::IsValidArcOrder(o, true, AtAngle(o, 3.0), Point{-1, 0}, AtAngle(o, -3.0)));
    EXPECT_FALSE(Private::IsValidArcOrder(o, false, AtAngle(o, 3.0), Point{-1, 0}, AtAngle(o, -3.0)));
}

// The arc order test as it was written with three atan2 calls: the reference of the test below.
bool ReferenceArcOrder(const Point& c, bool ccw, const Point& p0, const Point& p1, const Point& p2, bool skip) {
    const double a0 = std::atan2(p0.y - c.y, p0.x - c.x);
    const double a1 = std::atan2(p1.y - c.y, p1.x - c.x);
    const double a2 = std::atan2(p2.y - c.y, p2.x - c.x);
    const double steps[2] = {a1 - a0, a2 - a1};
    const int firstStep = skip ? 1 : 0;
    const double twoPi = 6.28318530717958;
    if (ccw) {
        if (a2 > a0) {
            if (a0 > a1 || a1 > a2) return false;
            for (int i = firstStep; i < 2; ++i) {
                if (steps[i] > kQuarter) return false;
            }
            return true;
        }
        if (a0 > a1 && a1 > a2) return false;
        for (int i = firstStep; i < 2; ++i) {
            double s = steps[i];
            if (s < 0.0) s += twoPi;
            if (s >= kQuarter) return false;
        }
        return true;
    }
    if (a2 <= a0) {
        if (a1 > a0 || a2 > a1) return false;
        for (int i = firstStep; i < 2; ++i) {
            const double s = steps[i];
            if (s < 0.0 ? s <= -kQuarter : s >= kQuarter) return false;
        }
        return true;
    }
    if (a0 < a1 && a1 < a2) return false;
    for (int i = firstStep; i < 2; ++i) {
        const double s = steps[i];
        if (s < 0.0 ? -s >= kQuarter : twoPi - s >= kQuarter) return false;
    }
    return true;
}

// Most triples are decided from approximate angles, the close ones from atan2: the answers must
// be atan2's everywhere, on spread and on close angles, steps at a quarter turn, points on the
// cut at +-pi (signed zeros included), at the centre, far from the origin and non-finite.
TEST(IsValidArcOrder, DecidesAsTheAnglesOfAtan2) {
    std::mt19937 rng(43);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 9);
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const double special[] = {0.0, -0.0, 1.0, -1.0, 1e-300, 1e300, inf, -inf, nan};
    int decided = 0;
    for (int trial = 0; trial < 300000; ++trial) {
        const double scale = std::pow(10.0, 6.0 * unit(rng));
        const Point c{1e5 * unit(rng), 1e5 * unit(rng)};
        double angles[3];
        for (double& a : angles) a = kTestPi * unit(rng);
        Point p[3];
        for (int i = 0; i < 3; ++i) {
            const int k = kind(rng);
            double a = angles[i];
            if (k == 0 && i > 0) a = angles[i - 1] + 1e-7 * unit(rng);                     // nearly the same angle
            if (k == 1 && i > 0) a = angles[i - 1] + kQuarter * (1.0 + 1e-7 * unit(rng));  // quarter step
            if (k == 2) a = kTestPi * (1.0 - 1e-7 * std::fabs(unit(rng))) * (unit(rng) < 0 ? -1.0 : 1.0);  // cut
            p[i] = AtAngle(c, a, scale);
            if (k == 3) p[i] = Point{c.x - scale, c.y};  // on the cut exactly
            if (k == 4) p[i] = Point{special[rng() % 9], special[rng() % 9]};
            if (k == 5 && trial % 7 == 0) p[i] = c;
        }
        const bool ccw = trial % 2 == 0;
        const bool skip = trial % 3 == 0;
        const Point origin = trial % 5 == 0 ? Point{0.0, 0.0} : c;
        if (trial % 5 == 0) {  // centre at the origin: zero components exactly on the axes
            for (Point& q : p) q = Point{q.x - c.x, q.y - c.y};
        }
        const bool want = ReferenceArcOrder(origin, ccw, p[0], p[1], p[2], skip);
        ASSERT_EQ(Private::IsValidArcOrder(origin, ccw, p[0], p[1], p[2], skip), want) << trial;
        decided += want ? 1 : 0;
    }
    EXPECT_GT(decided, 10000);  // both answers are well represented
}

// ------------------------------------------------------------------ AdjustCenter

TEST(AdjustCenter, MovesTheCentreOntoTheBisectorAlongTheChord) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-100.0, 100.0);
    for (int round = 0; round < 1000; ++round) {
        const Point a{coord(rng), coord(rng)};
        const Point b{coord(rng), coord(rng)};
        const Point c{coord(rng), coord(rng)};
        Point moved{};
        ASSERT_TRUE(Private::AdjustCenter(a, b, c, &moved));
        const double da = std::hypot(moved.x - a.x, moved.y - a.y);
        const double db = std::hypot(moved.x - b.x, moved.y - b.y);
        EXPECT_NEAR(da, db, 1e-9 * (da + 1.0));
        // The move is along the chord direction: perpendicular to the bisector.
        const double chordX = b.x - a.x;
        const double chordY = b.y - a.y;
        const double cross = (moved.x - c.x) * chordY - (moved.y - c.y) * chordX;
        EXPECT_NEAR(cross, 0.0, 1e-9 * (std::hypot(chordX, chordY) * 300.0));
    }
    Point untouched{7, 7};
    EXPECT_FALSE(Private::AdjustCenter(Point{1, 2}, Point{1, 2}, Point{0, 0}, &untouched));
    EXPECT_EQ(untouched.x, 7);
    EXPECT_EQ(untouched.y, 7);
}

// ------------------------------------------------------------------ ReduceCircleArcPoints

// A region whose centre is exactly `c`: one triangle of zero area at c.
std::vector<Triangle> RegionAt(const Point& c) {
    return {Triangle{{c, c, c}}};
}

std::vector<IndexedPoint> WholeRun(const std::vector<WPoint>& pts, int first, int count) {
    std::vector<IndexedPoint> set;
    for (int i = first; i < first + count; ++i) set.push_back(IndexedPoint{pts[i].x, pts[i].y, pts[i].w, i});
    return set;
}

std::vector<int> IndicesOf(const std::vector<IndexedPoint>& set) {
    std::vector<int> out;
    for (const IndexedPoint& p : set) out.push_back(p.index);
    return out;
}

// Ten points on an arc about the origin. With k = 1 the triples are (1, 5, 9) and (0, 4, 8),
// so positions 2, 3, 6 and 7 are unused and kept; of the used interior points 1, 4, 5 and 8
// the radii below make 4 the nearest and 8 the farthest; 1 and 5 are dropped. The angles put
// point 5 nearest to the middle of the arc, so it comes back in its own place.
struct ReductionCase {
    const char* name;
    double radii[10];
    bool ccw;
    std::vector<int> expected;
};

TEST(ReduceCircleArcPoints, KeepsEndsUnusedNearestFarthestAndTheMiddlePoint) {
    const double angles[10] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.62, 0.8, 0.9, 1.0, 1.1};
    const ReductionCase cases[] = {
        {"ccw", {10, 10, 10, 10, 9.5, 10, 10, 10, 10.5, 10}, true, {0, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Nearest 1 and farthest 5: the middle point is a kept entry and is not added twice.
        {"middle kept", {10, 9.5, 10, 10, 10, 10.5, 10, 10, 10, 10}, true, {0, 1, 2, 3, 5, 6, 7, 9}},
    };
    for (const ReductionCase& tc : cases) {
        std::vector<WPoint> pts;
        for (int i = 0; i < 10; ++i) {
            const Point p = AtAngle(Point{0, 0}, angles[i], tc.radii[i]);
            pts.push_back(WPoint{p.x, p.y, 0.5});
        }
        std::vector<IndexedPoint> set = WholeRun(pts, 0, 10);
        std::vector<Triangle> region = RegionAt(Point{0, 0});
        Point start{};
        Point end{};
        ASSERT_EQ(Private::ReduceCircleArcPoints(&set, &region, 1, false, &start, false, &end, pts, 0, 10, tc.ccw),
                  ErrorCode::Success)
            << tc.name;
        EXPECT_EQ(IndicesOf(set), tc.expected) << tc.name;
        EXPECT_TRUE(region.empty());
    }
}

TEST(ReduceCircleArcPoints, EqualDistancesChooseNearestAndFarthestByPosition) {
    // Integer points on the circle of radius 25: every squared distance from the origin is 625.
    const int xy[10][2] = {
        {25, 0}, {24, 7}, {20, 15}, {15, 20}, {7, 24}, {0, 25}, {-7, 24}, {-15, 20}, {-20, 15}, {-25, 0}};
    std::vector<WPoint> pts;
    for (const auto& p : xy) pts.push_back(WPoint{double(p[0]), double(p[1]), 0.5});
    std::vector<IndexedPoint> set = WholeRun(pts, 0, 10);
    std::vector<Triangle> region = RegionAt(Point{0, 0});
    Point unusedPoint{};
    ASSERT_EQ(
        Private::ReduceCircleArcPoints(&set, &region, 1, false, &unusedPoint, false, &unusedPoint, pts, 0, 10, true),
        ErrorCode::Success);
    // Used positions 0, 1, 4, 5, 8, 9: with s = 5 / 3 = 1 the first and second used interior
    // positions (1 and 4) stay; 5 is the middle of the arc and returns; 8 goes.
    EXPECT_EQ(IndicesOf(set), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
}

TEST(ReduceCircleArcPoints, InsertsTheMiddlePointInIndexOrderWhenTheSetLacksIt) {
    // A run of 21 points whose working set holds only even points, and not the middle one.
    std::vector<WPoint> pts;
    for (int i = 0; i < 21; ++i) {
        const Point p = AtAngle(Point{3, -2}, 0.05 * i, 40.0 + 0.01 * ((i * 7) % 5));
        pts.push_back(WPoint{p.x, p.y, 0.3});
    }
    std::vector<IndexedPoint> set;
    for (int i = 0; i < 21; i += 2) {
        if (i != 10) set.push_back(IndexedPoint{pts[i].x, pts[i].y, pts[i].w, i});
    }
    const std::vector<IndexedPoint> before = set;
    std::vector<Triangle> region = RegionAt(Point{3, -2});
    Point unusedPoint{};
    ASSERT_EQ(
        Private::ReduceCircleArcPoints(&set, &region, 4, false, &unusedPoint, false, &unusedPoint, pts, 0, 21, true),
        ErrorCode::Success);
    ASSERT_GE(set.size(), 4u);
    EXPECT_LT(set.size(), before.size());
    EXPECT_EQ(set.front().index, 0);
    EXPECT_EQ(set.back().index, 20);
    for (std::size_t i = 1; i < set.size(); ++i) EXPECT_LT(set[i - 1].index, set[i].index);
    // The middle of the arc from 0 to 1.0 rad is at 0.5 rad: point 10, taken from the input.
    bool hasMiddle = false;
    for (const IndexedPoint& p : set) hasMiddle = hasMiddle || p.index == 10;
    EXPECT_TRUE(hasMiddle);
}

TEST(ReduceCircleArcPoints, RandomSetsKeepTheirInvariants) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int reduced = 0;
    for (int round = 0; round < 300; ++round) {
        const int count = 8 + static_cast<int>(unit(rng) * 60);
        const double sweep = 0.3 + unit(rng) * 2.5;
        const bool ccw = unit(rng) < 0.5;
        const Point c{unit(rng) * 100 - 50, unit(rng) * 100 - 50};
        const double r = 5 + unit(rng) * 100;
        const int first = static_cast<int>(unit(rng) * 4);
        std::vector<WPoint> pts(first);
        for (int i = 0; i < first; ++i) pts[i] = WPoint{1e6, 1e6, 1};  // never read
        const double a0 = unit(rng) * 6.28;
        for (int i = 0; i < count; ++i) {
            const double a = a0 + (ccw ? 1 : -1) * sweep * i / (count - 1);
            const Point p = AtAngle(c, a, r * (1 + 0.001 * (unit(rng) - 0.5)));
            pts.push_back(WPoint{p.x, p.y, 0.01 * r});
        }
        std::vector<IndexedPoint> set;
        for (int i = 0; i < count; ++i) {
            if (i == 0 || i == count - 1 || unit(rng) < 0.7) {
                set.push_back(IndexedPoint{pts[first + i].x, pts[first + i].y, pts[first + i].w, first + i});
            }
        }
        const std::vector<IndexedPoint> before = set;
        const int n = static_cast<int>(set.size());
        const int k = 1 + static_cast<int>(unit(rng) * ((n - 1) / 2));
        std::vector<Triangle> region = RegionAt(c);
        const std::vector<Triangle> regionBefore = region;
        Point unusedPoint{};
        const ErrorCode code = Private::ReduceCircleArcPoints(
            &set, &region, k, false, &unusedPoint, false, &unusedPoint, pts, first, count, ccw);
        if (code != ErrorCode::Success) {
            EXPECT_EQ(code, ErrorCode::InvalidInput);
            EXPECT_EQ(IndicesOf(set), IndicesOf(before));
            EXPECT_EQ(region.size(), regionBefore.size());
            continue;
        }
        ++reduced;
        EXPECT_TRUE(region.empty());
        ASSERT_GE(set.size(), 4u);
        EXPECT_EQ(set.front().index, first);
        EXPECT_EQ(set.back().index, first + count - 1);
        std::set<int> original;
        for (const IndexedPoint& p : before) original.insert(p.index);
        int added = 0;
        for (std::size_t i = 0; i < set.size(); ++i) {
            if (i > 0) {
                EXPECT_LT(set[i - 1].index, set[i].index);
            }
            if (original.count(set[i].index) == 0) {
                ++added;
                const WPoint& in = pts[set[i].index];  // an added point is the input point itself
                EXPECT_EQ(set[i].x, in.x);
                EXPECT_EQ(set[i].y, in.y);
                EXPECT_EQ(set[i].w, in.w);
            }
        }
        EXPECT_LE(added, 1);
    }
    EXPECT_GT(reduced, 200);
}

TEST(ReduceCircleArcPoints, RejectsWhatItCannotReduceAndLeavesItUnchanged) {
    std::vector<WPoint> pts;
    for (int i = 0; i < 10; ++i) {
        const Point p = AtAngle(Point{0, 0}, 0.1 * i, 10);
        pts.push_back(WPoint{p.x, p.y, 0.1});
    }
    struct Case {
        const char* name;
        int setSize;
        int k;
        int first;
        int count;
        bool emptyRegion;
    };
    const Case cases[] = {
        {"negative first", 10, 1, -1, 10, false},
        {"empty run", 10, 1, 0, 0, false},
        {"empty region", 10, 1, 0, 10, true},
        {"four used positions", 5, 1, 0, 5, false},  // (0, 1, 4) and (0, 3, 4)
        {"k past the working set", 10, 10, 0, 10, false},
        {"run past the input", 10, 1, 5, 10, false},
    };
    for (const Case& tc : cases) {
        std::vector<IndexedPoint> set = WholeRun(pts, 0, tc.setSize);
        std::vector<Triangle> region = tc.emptyRegion ? std::vector<Triangle>{} : RegionAt(Point{0, 0});
        const std::size_t regionSize = region.size();
        Point unusedPoint{};
        EXPECT_EQ(Private::ReduceCircleArcPoints(
                      &set, &region, tc.k, false, &unusedPoint, false, &unusedPoint, pts, tc.first, tc.count, true),
                  ErrorCode::InvalidInput)
            << tc.name;
        EXPECT_EQ(set.size(), static_cast<std::size_t>(tc.setSize)) << tc.name;
        EXPECT_EQ(region.size(), regionSize) << tc.name;
    }
}

TEST(ReduceCircleArcPoints, RunWhoseEndsCoincideHasNoChordAndFails) {
    std::vector<WPoint> pts;
    for (int i = 0; i < 9; ++i) {
        const Point p = AtAngle(Point{0, 0}, 0.7 * i, 10);
        pts.push_back(WPoint{p.x, p.y, 0.1});
    }
    pts.push_back(pts[0]);  // a closed loop: the chord from first to last point is undefined
    std::vector<IndexedPoint> set = WholeRun(pts, 0, 10);
    std::vector<Triangle> region = RegionAt(Point{0, 0});
    Point unusedPoint{};
    EXPECT_EQ(
        Private::ReduceCircleArcPoints(&set, &region, 1, false, &unusedPoint, false, &unusedPoint, pts, 0, 10, true),
        ErrorCode::InvalidInput);
    EXPECT_EQ(set.size(), 10u);
    EXPECT_EQ(region.size(), 1u);
}

}  // namespace
