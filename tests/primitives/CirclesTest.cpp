// Circles through three points (three forms, the toleranced one included) and the nearest point
// on a circle: exact cases, what is written on failure, and non-finite input.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../../src/primitives/PrimitivesInternal.h"
#include "GeometryUtils.h"
#include "MathUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::GeometryUtils;
using ZuvUz::WPoint;
using Point = GeometryUtils::Point;
using Private = ZuvUz::GeometryUtilsTestAccess;

// Every output starts at this value, so a test can tell whether a call wrote it; a failing call is
// expected to leave it in place.
constexpr double kSentinel = -12345.678;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double Dist(const Point& p, double x, double y) {
    return std::hypot(p.x - x, p.y - y);
}

// The points (0,0), (2,0) and (0,2) form a right angle at the origin, so the circle's centre is
// the midpoint of the hypotenuse, (1,1), and its radius is sqrt(2).
TEST(CircleThroughThreePoints, KnownCircleAndCollinearPoints) {
    double cx = kSentinel, cy = kSentinel, r = kSentinel;
    EXPECT_EQ(Private::GetCircle(0.0, 0.0, 2.0, 0.0, 0.0, 2.0, &cx, &cy, &r), ErrorCode::Success);
    EXPECT_DOUBLE_EQ(cx, 1.0);
    EXPECT_DOUBLE_EQ(cy, 1.0);
    EXPECT_DOUBLE_EQ(r, std::sqrt(2.0));

    Point centre{kSentinel, kSentinel};
    double mean = kSentinel;
    // The Point form returns a bool instead of an ErrorCode, and reports the radius as the mean of
    // the three centre distances.
    EXPECT_TRUE(Private::GetCircle(Point{0, 0}, Point{2, 0}, Point{0, 2}, &centre, &mean));
    EXPECT_DOUBLE_EQ(centre.x, 1.0);
    EXPECT_DOUBLE_EQ(centre.y, 1.0);
    EXPECT_DOUBLE_EQ(mean, std::sqrt(2.0));

    struct Case {
        const char* name;
        Point p1, p2, p3;
    };
    const Case degenerate[] = {
        {"Collinear", {0, 0}, {1, 1}, {2, 2}},
        {"FirstTwoCoincide", {1, 1}, {1, 1}, {3, 0}},
        {"AllCoincide", {4, 4}, {4, 4}, {4, 4}},
        // The bisector system overflows: no representable circle, not a circle of NaNs.
        {"CentreOverflows", {1, 0}, {0, -1e300}, {1, -1e300}},
    };
    // Each degenerate triple must fail in both forms and leave every output at the sentinel; the
    // Point form is checked only on centre.x and the radius.
    for (const Case& t : degenerate) {
        SCOPED_TRACE(t.name);
        cx = cy = r = kSentinel;
        EXPECT_EQ(Private::GetCircle(t.p1.x, t.p1.y, t.p2.x, t.p2.y, t.p3.x, t.p3.y, &cx, &cy, &r),
                  ErrorCode::InvalidInput);
        EXPECT_EQ(cx, kSentinel);
        EXPECT_EQ(cy, kSentinel);
        EXPECT_EQ(r, kSentinel);
        centre = Point{kSentinel, kSentinel};
        mean = kSentinel;
        EXPECT_FALSE(Private::GetCircle(t.p1, t.p2, t.p3, &centre, &mean));
        EXPECT_EQ(centre.x, kSentinel);
        EXPECT_EQ(mean, kSentinel);
    }
}

TEST(CircleThroughThreePoints, RecoversRandomCircles) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        // Centres fall in [-100, 100) and radii in [0.01, 50.01).
        const double cx = 200 * u(rng) - 100, cy = 200 * u(rng) - 100, r = 0.01 + 50 * u(rng);
        // Angles at least about 0.5 apart keep the system well conditioned.
        const double a0 = 6.28 * u(rng);
        // Each step is between 0.5 and 2.5, so a2 - a0 lies in [1, 5]; the gap from a2 back round
        // to a0 is then at least 2*pi - 5, about 1.28, and no two points come close.
        const double a1 = a0 + 0.5 + 2.0 * u(rng);
        const double a2 = a1 + 0.5 + 2.0 * u(rng);
        Point p[3];
        int k = 0;
        for (double a : {a0, a1, a2}) p[k++] = Point{cx + r * std::cos(a), cy + r * std::sin(a)};
        // Rounding error grows with the size of the coordinates, so the tolerance scales with the
        // radius and with the centre's distance from the origin.
        const double tol = 1e-9 * (r + std::hypot(cx, cy));

        double gx = 0, gy = 0, gr = 0;
        ASSERT_EQ(Private::GetCircle(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, &gx, &gy, &gr),
                  ErrorCode::Success);
        EXPECT_NEAR(gx, cx, tol);
        EXPECT_NEAR(gy, cy, tol);
        EXPECT_NEAR(gr, r, tol);

        Point centre{};
        double mean = 0;
        ASSERT_TRUE(Private::GetCircle(p[0], p[1], p[2], &centre, &mean));
        EXPECT_NEAR(centre.x, cx, tol);
        EXPECT_NEAR(centre.y, cy, tol);
        EXPECT_NEAR(mean, r, tol);
    }
}

// ---------------------------------------------------------------- circle about toleranced points

struct TolerancedCircle {
    // circle holds the centre in x and y and the resulting radius in w; q holds the three contact
    // points, and ccw is both the preset input and the orientation output.
    bool ok = false;
    WPoint circle{kSentinel, kSentinel, kSentinel};
    Point q[3] = {{kSentinel, kSentinel}, {kSentinel, kSentinel}, {kSentinel, kSentinel}};
    bool ccw = false;
};

// ccwBefore preloads the flag, so a test can see whether GetCircle overwrote it.
TolerancedCircle Fit(const WPoint& p1, const WPoint& p2, const WPoint& p3, bool ccwBefore = false) {
    TolerancedCircle t;
    t.ccw = ccwBefore;
    t.ok = GeometryUtils::GetCircle(p1, p2, p3, &t.circle, &t.q[0], &t.q[1], &t.q[2], &t.ccw);
    return t;
}

// The three-point circle as it was written before its centre moved into an inline form shared
// with the zone builders: the reference of the differential test below.
bool ReferenceCircle(const Point& p1, const Point& p2, const Point& p3, Point* center, double* r) {
    // Equal distances from c to p1 and to p2 give 2(p1 - p2)·c = |p1|^2 - |p2|^2, and likewise for
    // p3; for (0,0), (2,0), (0,2) this gives m = {-4, 0, 0, -4} and rhs = {-4, -4}, so c = (1, 1).
    double m[4] = {2.0 * (p1.x - p2.x), 2.0 * (p1.y - p2.y), 2.0 * (p1.x - p3.x), 2.0 * (p1.y - p3.y)};
    double rhs[2] = {(p2.y + p1.y) * (p1.y - p2.y) + (p2.x + p1.x) * (p1.x - p2.x),
                     (p3.y + p1.y) * (p1.y - p3.y) + (p3.x + p1.x) * (p1.x - p3.x)};
    double c[2] = {0.0, 0.0};
    // A singular system, as with collinear or coincident points, fails here before anything is
    // written.
    if (!ZuvUz::MathUtils::LinearEquationSystemSolve(2, m, rhs, c)) return false;
    const auto dist = [&](const Point& p) {
        const double dx = p.x - c[0];
        const double dy = p.y - c[1];
        return std::sqrt(dx * dx + dy * dy);
    };
    // The terms are summed in exactly this order because the test compares results bit for bit.
    const double radius = (dist(p1) + 0.0 + dist(p2) + dist(p3)) / 3.0;
    // A solvable system can still yield an infinite or NaN centre at huge coordinates; this
    // rejects it before the outputs are touched.
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(radius)) return false;
    *center = Point{c[0], c[1]};
    *r = radius;
    return true;
}

double ReferenceArea(const Point& p1, const Point& p2, const Point& p3) {
    // Adding 0.0 turns a -0.0 first term into +0.0, which matters because the area is compared by
    // bits.
    return 0.5 * (((p1.y * p2.x - p1.x * p2.y) + 0.0) + (p2.y * p3.x - p3.y * p2.x) + (p3.y * p1.x - p1.y * p3.x));
}

// memcmp makes identical NaNs compare equal and tells -0.0 from +0.0, neither of which == does.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The zone builders take only the centre, and decide without the radius whether GetCircle would
// succeed; GetCircle and GetArea are the inline forms' callers too. All must give the reference's
// decisions and bits, on awkward values, near-overflow scales and near-collinear triples alike.
TEST(CircleThroughThreePoints, CentreOnlyFormDecidesAsTheFullCircle) {
    // These values include signed zeros, a subnormal, 1e154 (whose square is near the overflow
    // limit, while the square of 2e154 overflows), values near the double maximum, the infinities
    // and NaN.
    std::vector<double> awkward = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   0.5,
                                   3.0,
                                   1e-300,
                                   1e154,
                                   -1e154,
                                   2e154,
                                   1e300,
                                   -1e300,
                                   1.7e308,
                                   4.9e-324,
                                   kInf,
                                   -kInf,
                                   kNan};
    std::mt19937 rng(41);
    std::uniform_int_distribution<std::size_t> pick(0, awkward.size() - 1);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // At scales of 1e150 and above, the products in the bisector system approach or exceed the
    // double range.
    const double scales[] = {1.0, 1e6, 1e150, 1e154, 1e160};
    for (int trial = 0; trial < 60000; ++trial) {
        Point p[3];
        // One trial in three draws every coordinate from the awkward list; the rest are random at
        // the scale chosen by trial % 5.
        if (trial % 3 == 0) {
            for (Point& q : p) q = Point{awkward[pick(rng)], awkward[pick(rng)]};
        } else {
            const double scale = scales[static_cast<std::size_t>(trial) % 5];
            for (Point& q : p) q = Point{scale * unit(rng), scale * unit(rng)};
            if (trial % 3 == 2) {  // the third point nearly on the line of the first two
                const double t = unit(rng);
                // The third point lies on the line through the first two at parameter t, with only
                // its y step stretched by 1e-15, which leaves the triple nearly collinear.
                p[2] = Point{p[0].x + (p[1].x - p[0].x) * t, p[0].y + (p[1].y - p[0].y) * t * (1.0 + 1e-15)};
            }
        }
        Point want{kSentinel, kSentinel};
        double wantR = kSentinel;
        const bool ok = ReferenceCircle(p[0], p[1], p[2], &want, &wantR);

        Point got{kSentinel, kSentinel};
        double gotR = kSentinel;
        // The decision must match the reference, and so must the bits written; on a shared failure
        // both sides keep the sentinel.
        ASSERT_EQ(Private::GetCircle(p[0], p[1], p[2], &got, &gotR), ok) << trial;
        EXPECT_TRUE(SameBits(got.x, want.x) && SameBits(got.y, want.y) && SameBits(gotR, wantR)) << trial;

        Point centre{kSentinel, kSentinel};
        // The centre-only form must make the same accept or reject decision without ever computing
        // the radius.
        ASSERT_EQ(ZuvUz::detail::CircleCentreOfFiniteCircle(p[0], p[1], p[2], &centre), ok) << trial;
        EXPECT_TRUE(SameBits(centre.x, want.x) && SameBits(centre.y, want.y)) << trial;

        const double area = ReferenceArea(p[0], p[1], p[2]);
        EXPECT_TRUE(SameBits(Private::GetArea(GeometryUtils::Triangle{{p[0], p[1], p[2]}}), area)) << trial;
    }
}

TEST(CircleAboutToleratedPoints, EqualTolerancesGrowTheCircleAndWriteContactPoints) {
    // With a common tolerance of 0.5 the result is the circumcircle grown by 0.5: centre (1,1) and
    // radius sqrt(2) + 0.5.
    const WPoint p[3] = {{0, 0, 0.5}, {2, 0, 0.5}, {0, 2, 0.5}};
    // Whatever the caller left in the contact points and the flag must not matter.
    for (bool before : {false, true}) {
        const TolerancedCircle t = Fit(p[0], p[1], p[2], before);
        ASSERT_TRUE(t.ok);
        EXPECT_DOUBLE_EQ(t.circle.x, 1.0);
        EXPECT_DOUBLE_EQ(t.circle.y, 1.0);
        EXPECT_DOUBLE_EQ(t.circle.w, std::sqrt(2.0) + 0.5);
        // (0,0), (2,0), (0,2) run counterclockwise, so the flag comes out true whatever value was
        // preloaded.
        EXPECT_TRUE(t.ccw);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(Dist(t.q[i], p[i].x, p[i].y), 0.5, 1e-14);
            EXPECT_NEAR(Dist(t.q[i], t.circle.x, t.circle.y), t.circle.w, 1e-14);
        }
    }
    // Reversing the order with the flag preloaded to true shows that it is written as false rather
    // than left alone.
    const TolerancedCircle reversed = Fit(p[2], p[1], p[0], true);
    ASSERT_TRUE(reversed.ok);
    EXPECT_FALSE(reversed.ccw);

    // A common negative tolerance puts the circle inside the points.
    const TolerancedCircle inner = Fit({0, 0, -0.25}, {2, 0, -0.25}, {0, 2, -0.25});
    ASSERT_TRUE(inner.ok);
    EXPECT_DOUBLE_EQ(inner.circle.w, std::sqrt(2.0) - 0.25);
    // The first contact point lies on the shrunk circle, at distance sqrt(2) - 0.25 from the
    // centre.
    EXPECT_NEAR(Dist(inner.q[0], 1, 1), std::sqrt(2.0) - 0.25, 1e-14);
    EXPECT_TRUE(inner.ccw);
}

TEST(CircleAboutToleratedPoints, DifferentTolerancesTouchEveryToleranceCircle) {
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 1000; ++i) {
        const double cx = 100 * u(rng) - 50, cy = 100 * u(rng) - 50, r = 1 + 50 * u(rng);
        const double a0 = 6.28 * u(rng);
        // The angles are spread about 2 radians apart around the circle, which keeps the fit well
        // conditioned.
        const double angles[3] = {a0, a0 + 2.0 + 0.3 * u(rng), a0 + 4.0 + 0.3 * u(rng)};
        WPoint p[3];
        double wmax = 0;
        for (int k = 0; k < 3; ++k) {
            // Each tolerance is drawn within plus or minus 5% of the radius, either sign.
            const double w = (2 * u(rng) - 1) * 0.05 * r;
            wmax = std::max(wmax, std::fabs(w));
            p[k] = WPoint{cx + r * std::cos(angles[k]), cy + r * std::sin(angles[k]), w};
        }
        const bool counterClockwise = i % 2 == 0;
        // Swapping the first and third points reverses the orientation; the flag is preloaded with
        // the opposite value so that only a written result can pass.
        if (!counterClockwise) std::swap(p[0], p[2]);
        const TolerancedCircle t = Fit(p[0], p[1], p[2], !counterClockwise);
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.ccw, counterClockwise);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            // Passing at distance w outside the point (inside for negative w).
            EXPECT_NEAR(Dist(Point{p[k].x, p[k].y}, t.circle.x, t.circle.y), t.circle.w - p[k].w, 1e-6 * wmax);
            // The contact point lies on the point's tolerance circle and on the result circle.
            EXPECT_NEAR(Dist(t.q[k], p[k].x, p[k].y), std::fabs(p[k].w), 1e-9 * r);
            EXPECT_NEAR(Dist(t.q[k], t.circle.x, t.circle.y), t.circle.w, 1e-6 * wmax);
        }
    }
}

TEST(CircleAboutToleratedPoints, FailuresLeaveTheFlag) {
    // A zero tolerance next to non-zero ones: its circle has no two points on a line.
    const TolerancedCircle zero = Fit({0, 0, 0}, {2, 0, 1}, {0, 2, 1}, true);
    EXPECT_FALSE(zero.ok);
    EXPECT_TRUE(zero.ccw);
    const TolerancedCircle collinear = Fit({0, 0, 1}, {1, 1, 1}, {2, 2, 1}, true);
    EXPECT_FALSE(collinear.ok);
    EXPECT_TRUE(collinear.ccw);
    // The collinear failure also leaves the circle unwritten.
    EXPECT_EQ(collinear.circle.x, kSentinel);
    const TolerancedCircle collinearDifferent = Fit({0, 0, 1}, {1, 1, 0.5}, {2, 2, 0.25}, true);
    EXPECT_FALSE(collinearDifferent.ok);
    EXPECT_TRUE(collinearDifferent.ccw);
}

// Non-finite or huge input must not fault, and the result must still keep the contract: the
// orientation flag is written on success only, and a success writes the circle and all three
// contact points (no caller value survives in them).
TEST(CircleAboutToleratedPoints, NonFiniteInputKeepsTheOutputContract) {
    const double bad[] = {kNan, kInf, -kInf, 1e308};
    // A failure must leave the preloaded flag untouched, and a success must overwrite every
    // sentinel in the circle and in the contact points.
    const auto check = [](const WPoint& a, const WPoint& b, const WPoint& c) {
        for (bool before : {false, true}) {
            const TolerancedCircle t = Fit(a, b, c, before);
            if (!t.ok) {
                EXPECT_EQ(t.ccw, before);
                continue;
            }
            EXPECT_NE(t.circle.x, kSentinel);
            EXPECT_NE(t.circle.y, kSentinel);
            EXPECT_NE(t.circle.w, kSentinel);
            for (const Point& q : t.q) {
                EXPECT_NE(q.x, kSentinel);
                EXPECT_NE(q.y, kSentinel);
            }
        }
    };
    for (double b : bad) {
        // Each of the nine inputs (three coordinates and tolerances per point) is replaced in turn
        // by the bad value.
        for (int k = 0; k < 9; ++k) {
            SCOPED_TRACE(testing::Message() << "value " << b << " at " << k);
            double v[9] = {0, 0, 0.1, 2, 0, 0.2, 0, 2, 0.3};
            v[k] = b;
            check({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
            // The second call makes all three tolerances equal: the bad value when k is a
            // tolerance slot, otherwise 0.1 with the bad value left in a coordinate.
            v[2] = v[5] = v[8] = (k % 3 == 2) ? b : 0.1;
            check({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
        }
    }
}

// ---------------------------------------------------------------- nearest point on a circle

TEST(NearestPointOnCircle, ExistsFromHalfTheRadiusOutwards) {
    struct Case {
        const char* name;
        Point p;
        bool ok;
        Point expected;
    };
    // With radius 2, the point at distance 1 (half the radius) succeeds, while the point at 0.9
    // and the centre fail.
    const Case cases[] = {
        {"Outside", {3, 0}, true, {2, 0}},
        {"OnTheCircle", {0, -2}, true, {0, -2}},
        {"Inside", {0, 1.5}, true, {0, 2}},
        {"AtHalfRadius", {-1, 0}, true, {-2, 0}},
        {"NearTheCentre", {0.9, 0}, false, {}},
        {"AtTheCentre", {0, 0}, false, {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Point result{kSentinel, kSentinel};
        EXPECT_EQ(Private::GetNearestPointOnCircle(Point{0, 0}, 2.0, t.p, &result), t.ok);
        // On failure the result must keep its sentinel; on success it must be the circle point in
        // the direction of p.
        EXPECT_DOUBLE_EQ(result.x, t.ok ? t.expected.x : kSentinel);
        EXPECT_DOUBLE_EQ(result.y, t.ok ? t.expected.y : kSentinel);
    }
}

TEST(NearestPointOnCircle, LiesOnTheCircleTowardsThePoint) {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        const Point c{100 * u(rng) - 50, 100 * u(rng) - 50};
        const double r = 0.1 + 10 * u(rng);
        const double a = 6.28 * u(rng);
        // Distances run from 0.51 r to 5.51 r, staying just beyond the half-radius limit that the
        // previous test shows.
        const double d = r * (0.51 + 5 * u(rng));
        const Point p{c.x + d * std::cos(a), c.y + d * std::sin(a)};
        Point result{};
        ASSERT_TRUE(Private::GetNearestPointOnCircle(c, r, p, &result));
        const double tol = 1e-12 * (r + std::hypot(c.x, c.y) + d);
        EXPECT_NEAR(Dist(result, c.x, c.y), r, tol);
        // The expected point lies on the ray from the centre through p, at angle a and distance r.
        EXPECT_NEAR(result.x, c.x + r * std::cos(a), tol);
        EXPECT_NEAR(result.y, c.y + r * std::sin(a), tol);
    }
}

}  // namespace
