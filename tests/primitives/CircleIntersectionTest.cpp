// Intersections of segments, lines and arcs with circles and of two arcs: hand-made cases at the
// open ends of arc ranges and at +-pi, random cases against an independent count, and the counts
// and outputs under non-finite input.

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using Private = ZuvUz::GeometryUtilsTestAccess;

constexpr double kSentinel = -12345.678;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPiExact = 6.283185307179586476925286766559;

struct Hits {
    int n;
    double xa = kSentinel, ya = kSentinel, xb = kSentinel, yb = kSentinel;
};

// Only the points the count announces may be written.
void ExpectWrittenAsCounted(const Hits& h) {
    if (h.n < 1) {
        EXPECT_EQ(h.xa, kSentinel);
        EXPECT_EQ(h.ya, kSentinel);
    }
    if (h.n < 2) {
        EXPECT_EQ(h.xb, kSentinel);
        EXPECT_EQ(h.yb, kSentinel);
    }
}

Hits SegmentCircle(double x1, double y1, double x2, double y2, double cx, double cy, double r) {
    Hits h{0};
    h.n = Private::GetLineSegmentAndCircleIntersection(x1, y1, x2, y2, cx, cy, r, &h.xa, &h.ya, &h.xb, &h.yb);
    ExpectWrittenAsCounted(h);
    return h;
}

Hits LineCircle(double a, double b, double c, double cx, double cy, double r) {
    Hits h{0};
    h.n = Private::GetLineAndCircleIntersection(a, b, c, cx, cy, r, &h.xa, &h.ya, &h.xb, &h.yb);
    ExpectWrittenAsCounted(h);
    return h;
}

struct ArcSpec {
    double cx, cy, r, dir, start, end;
};

Hits SegmentArc(double x1, double y1, double x2, double y2, const ArcSpec& a) {
    Hits h{0};
    h.n = Private::GetLineSegmentAndCircleArcIntersection(
        x1, y1, x2, y2, a.cx, a.cy, a.r, a.dir, a.start, a.end, &h.xa, &h.ya, &h.xb, &h.yb);
    ExpectWrittenAsCounted(h);
    return h;
}

Hits ArcArc(const ArcSpec& a, const ArcSpec& b) {
    Hits h{0};
    h.n = Private::GetCircleArcAndCircleArcIntersection(
        a.cx, a.cy, a.r, a.dir, a.start, a.end, b.cx, b.cy, b.r, b.dir, b.start, b.end, &h.xa, &h.ya, &h.xb, &h.yb);
    ExpectWrittenAsCounted(h);
    return h;
}

// ---------------------------------------------------------------- segment and line with a circle

TEST(SegmentAndCircle, DecisiveCases) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        int n;
        double xa, ya, xb, yb;
    };
    const Case cases[] = {
        // The first point written is the one nearer the segment's second end.
        {"ThroughCentre", -2, 0, 2, 0, 2, 1, 0, -1, 0},
        {"ThroughCentreReversed", 2, 0, -2, 0, 2, -1, 0, 1, 0},
        {"EndsInside", 0, 0, 2, 0, 1, 1, 0, 0, 0},
        {"StartsInside", 0, 3, 0, 0.5, 1, 0, 1, 0, 0},
        {"Tangent", -2, 1, 2, 1, 1, 0, 1, 0, 0},
        {"EndsOnCircle", 0, 0, 0.6, 0.8, 1, 0.6, 0.8, 0, 0},
        {"Misses", -2, 2, 2, 2, 0, 0, 0, 0, 0},
        {"Inside", -0.5, 0, 0.5, 0, 0, 0, 0, 0, 0},
        {"ZeroLengthOnCircle", 1, 0, 1, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const Hits h = SegmentCircle(t.x1, t.y1, t.x2, t.y2, 0, 0, 1);
        ASSERT_EQ(h.n, t.n);
        if (t.n >= 1) {
            EXPECT_NEAR(h.xa, t.xa, 1e-15);
            EXPECT_NEAR(h.ya, t.ya, 1e-15);
        }
        if (t.n == 2) {
            EXPECT_NEAR(h.xb, t.xb, 1e-15);
            EXPECT_NEAR(h.yb, t.yb, 1e-15);
        }
    }
}

// Roots of |P1 + t d - C|^2 = r^2 in long double; nullopt-like flag when a root sits too close
// to a decision (tangency or a segment end) for the count to be fixed by the geometry alone.
struct SegmentRoots {
    bool decided;
    std::vector<long double> t;
};

SegmentRoots IndependentRoots(double x1, double y1, double x2, double y2, double cx, double cy, double r) {
    const long double dx = (long double)x2 - x1, dy = (long double)y2 - y1;
    const long double fx = (long double)x1 - cx, fy = (long double)y1 - cy;
    const long double a = dx * dx + dy * dy;
    const long double b = 2 * (dx * fx + dy * fy);
    const long double c = fx * fx + fy * fy - (long double)r * r;
    const long double disc = b * b - 4 * a * c;
    const long double scale = b * b + std::fabs(4 * a * c);
    SegmentRoots out{true, {}};
    if (std::fabs(disc) <= 1e-9L * scale) return SegmentRoots{false, {}};
    if (disc < 0) return out;
    const long double s = std::sqrt(disc);
    for (long double t : {(s - b) / (2 * a), (-b - s) / (2 * a)}) {
        if (std::fabs(t) < 1e-9L || std::fabs(t - 1) < 1e-9L) return SegmentRoots{false, {}};
        if (t > 0 && t < 1) out.t.push_back(t);
    }
    return out;
}

TEST(SegmentAndCircle, PointsLieOnBothAndCountsMatchIndependentRoots) {
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int decided = 0;
    for (int i = 0; i < 20000; ++i) {
        const double cx = 10 * u(rng), cy = 10 * u(rng), r = 0.1 + 5 * std::fabs(u(rng));
        const double x1 = cx + 8 * u(rng), y1 = cy + 8 * u(rng), x2 = cx + 8 * u(rng), y2 = cy + 8 * u(rng);
        const Hits h = SegmentCircle(x1, y1, x2, y2, cx, cy, r);
        const double tol = 1e-12 * 20;
        const double len = std::hypot(x2 - x1, y2 - y1);
        const double pts[2][2] = {{h.xa, h.ya}, {h.xb, h.yb}};
        for (int k = 0; k < h.n; ++k) {
            EXPECT_NEAR(std::hypot(pts[k][0] - cx, pts[k][1] - cy), r, tol);
            // on the segment: zero cross product and within its extent
            EXPECT_NEAR(((pts[k][0] - x1) * (y2 - y1) - (pts[k][1] - y1) * (x2 - x1)) / len, 0.0, tol);
            EXPECT_LE(std::min(x1, x2) - tol, pts[k][0]);
            EXPECT_LE(pts[k][0], std::max(x1, x2) + tol);
        }
        if (h.n == 2) {  // the first is nearer the second end
            EXPECT_LE(std::hypot(h.xa - x2, h.ya - y2), std::hypot(h.xb - x2, h.yb - y2));
        }
        const SegmentRoots roots = IndependentRoots(x1, y1, x2, y2, cx, cy, r);
        if (roots.decided) {
            ++decided;
            EXPECT_EQ(h.n, static_cast<int>(roots.t.size())) << i;
        }
    }
    EXPECT_GT(decided, 19000);
}

TEST(LineAndCircle, TangentSecantAndMiss) {
    // y = 1 touches the unit circle: one point.
    Hits h = LineCircle(0, 1, -1, 0, 0, 1);
    ASSERT_EQ(h.n, 1);
    EXPECT_NEAR(h.xa, 0.0, 1e-15);
    EXPECT_EQ(h.ya, 1.0);
    // The steep and the flat branch of the clipping.
    h = LineCircle(1, 0, -0.6, 0, 0, 1);  // x = 0.6
    ASSERT_EQ(h.n, 2);
    EXPECT_NEAR(h.xa, 0.6, 1e-15);
    EXPECT_NEAR(std::fabs(h.ya), 0.8, 1e-15);
    EXPECT_NEAR(h.ya, -h.yb, 1e-15);
    h = LineCircle(0, 2, -1.2, 0, 0, 1);  // y = 0.6
    ASSERT_EQ(h.n, 2);
    EXPECT_NEAR(std::fabs(h.xa), 0.8, 1e-15);
    // Too far, and no line at all.
    EXPECT_EQ(LineCircle(0, 1, -1.5, 0, 0, 1).n, 0);
    EXPECT_EQ(LineCircle(0, 0, 1, 0, 0, 1).n, 0);
    EXPECT_EQ(LineCircle(0, 1, 0, 0, 0, -1).n, 0);
}

TEST(LineAndCircle, PointsLieOnBothCurves) {
    std::mt19937_64 rng(22);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 10000; ++i) {
        const double cx = 20 * u(rng), cy = 20 * u(rng), r = 0.1 + 5 * std::fabs(u(rng));
        const double angle = 3.2 * u(rng);
        const double offset = 1.2 * r * u(rng);  // signed distance of the line from the centre
        const double nx = std::cos(angle), ny = std::sin(angle);
        const double k = 0.5 + 3 * std::fabs(u(rng));  // unnormalised coefficients
        const double a = k * nx, b = k * ny, c = -k * (nx * cx + ny * cy + offset);
        const Hits h = LineCircle(a, b, c, cx, cy, r);
        const double tol = 1e-11 * (1 + std::hypot(cx, cy));
        const double pts[2][2] = {{h.xa, h.ya}, {h.xb, h.yb}};
        for (int j = 0; j < h.n; ++j) {
            EXPECT_NEAR(std::hypot(pts[j][0] - cx, pts[j][1] - cy), r, tol);
            EXPECT_NEAR((a * pts[j][0] + b * pts[j][1] + c) / k, 0.0, tol);
        }
        const double margin = std::fabs(std::fabs(offset) - r) / r;
        if (margin > 1e-6) {
            EXPECT_EQ(h.n, std::fabs(offset) < r ? 2 : 0) << i;
        }
    }
}

// ---------------------------------------------------------------- arcs

// Membership of an angle in an open arc by its sweep, independent of the lo/hi split.
bool InSweep(double angle, double dir, double start, double end) {
    const auto mod = [](long double v) {
        long double m = std::fmod(v, (long double)kTwoPiExact);
        return m < 0 ? m + (long double)kTwoPiExact : m;
    };
    const long double from = dir > 0 ? start : end;
    const long double to = dir > 0 ? end : start;
    const long double sweep = mod(to - from);
    const long double at = mod(angle - from);
    return at > 0 && (sweep == 0 || at < sweep);
}

// True when the angle is too close to an arc end or to the cut at +-pi to be decided.
bool NearBoundary(double angle, const ArcSpec& a) {
    constexpr double kMargin = 1e-9;
    return std::fabs(angle - a.start) < kMargin || std::fabs(angle - a.end) < kMargin ||
           std::fabs(std::fabs(angle) - 3.141592653589793) < kMargin;
}

TEST(SegmentAndArc, RangesOpenAtTheirEnds) {
    const double pi = 3.141592653589793;
    const double h = std::sqrt(3.0) / 2;
    // The chord y = 0.5 meets the unit circle at angles pi/6 (x = h) and 5pi/6 (x = -h).
    struct Case {
        const char* name;
        ArcSpec arc;
        int n;
        double xa;
    };
    const Case cases[] = {
        {"CcwFirstQuadrant", {0, 0, 1, 1, 0, pi / 2}, 1, h},
        {"CcwUpperHalf", {0, 0, 1, 1, 0, 3.1}, 2, h},
        {"CwFromTopToRight", {0, 0, 1, -1, pi / 2, 0}, 1, h},
        // Clockwise from 0 to pi/2 is the long way round: it holds 5pi/6, not pi/6.
        {"CwLongWay", {0, 0, 1, -1, 0, pi / 2}, 1, -h},
        {"CcwWrapThroughPi", {0, 0, 1, 1, 3.0, -3.0}, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const Hits hit = SegmentArc(-2, 0.5, 2, 0.5, t.arc);
        ASSERT_EQ(hit.n, t.n);
        if (t.n >= 1) {
            EXPECT_NEAR(hit.xa, t.xa, 1e-15);
        }
    }
}

TEST(SegmentAndArc, DegenerateArcsAndEndPoints) {
    // Equal start and end angles mark a degenerate arc, whatever the segment.
    EXPECT_EQ(SegmentArc(-2, 0, 2, 0, {0, 0, 1, 1, 0.5, 0.5}).n, -1);
    EXPECT_EQ(SegmentArc(5, 5, 6, 6, {0, 0, 1, -1, 0.5, 0.5}).n, -1);
    // The x axis meets the unit circle at angle 0 (the arc's start) and at pi (atan2's pi lies
    // above the cut): neither counts.
    EXPECT_EQ(SegmentArc(-2, 0, 2, 0, {0, 0, 1, 1, 0, 3.14159265358979}).n, 0);
    EXPECT_EQ(SegmentArc(-2, 0, 2, 0, {0, 0, 1, 1, 1.0, -1.0}).n, 0);
    const Hits inside = SegmentArc(-2, 0, 2, 0, {0, 0, 1, 1, -1.0, 1.0});
    ASSERT_EQ(inside.n, 1);
    EXPECT_EQ(inside.xa, 1.0);
}

TEST(SegmentAndArc, MatchesSweepMembershipOfCircleHits) {
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 10000; ++i) {
        const ArcSpec arc{
            5 * u(rng), 5 * u(rng), 0.5 + 3 * std::fabs(u(rng)), u(rng) > 0 ? 1.0 : -1.0, 3.1 * u(rng), 3.1 * u(rng)};
        const double x1 = arc.cx + 6 * u(rng), y1 = arc.cy + 6 * u(rng);
        const double x2 = arc.cx + 6 * u(rng), y2 = arc.cy + 6 * u(rng);
        const Hits circle = SegmentCircle(x1, y1, x2, y2, arc.cx, arc.cy, arc.r);
        const Hits h = SegmentArc(x1, y1, x2, y2, arc);
        std::vector<std::pair<double, double>> expected;
        bool decidable = true;
        const double cand[2][2] = {{circle.xa, circle.ya}, {circle.xb, circle.yb}};
        for (int k = 0; k < circle.n; ++k) {
            const double angle = std::atan2(cand[k][1] - arc.cy, cand[k][0] - arc.cx);
            if (NearBoundary(angle, arc)) decidable = false;
            if (InSweep(angle, arc.dir, arc.start, arc.end)) expected.emplace_back(cand[k][0], cand[k][1]);
        }
        if (!decidable) continue;
        ASSERT_EQ(h.n, static_cast<int>(expected.size())) << i;
        if (h.n >= 1) {
            EXPECT_EQ(h.xa, expected[0].first);
            EXPECT_EQ(h.ya, expected[0].second);
        }
        if (h.n == 2) {
            EXPECT_EQ(h.xb, expected[1].first);
            EXPECT_EQ(h.yb, expected[1].second);
        }
    }
}

TEST(ArcAndArc, TouchingCirclesAndTheCutAtPi) {
    // Unit circles about (0, 0) and (0, 2) touch at (0, 1).
    const ArcSpec lower{0, 0, 1, 1, 0.0, 3.0};
    Hits h = ArcArc(lower, {0, 2, 1, 1, -3.0, 0.0});
    ASSERT_EQ(h.n, 1);
    EXPECT_NEAR(h.xa, 0.0, 1e-15);
    EXPECT_NEAR(h.ya, 1.0, 1e-15);
    EXPECT_EQ(ArcArc(lower, {0, 2, 1, 1, 0.0, 3.0}).n, 0);

    // Touching at (1, 0), which the second circle sees at angle pi: never on an arc.
    EXPECT_EQ(ArcArc({0, 0, 1, 1, -3.0, 3.0}, {2, 0, 1, 1, 3.1, -3.1}).n, 0);
    EXPECT_EQ(ArcArc({0, 0, 1, 1, -3.0, 3.0}, {2, 0, 1, -1, -3.1, 3.1}).n, 0);
}

TEST(ArcAndArc, DegenerateAndSeparateCircles) {
    const ArcSpec unit{0, 0, 1, 1, -3.0, 3.0};
    EXPECT_EQ(ArcArc(unit, {0.5, 0, 0, 1, -3.0, 3.0}).n, -1);
    EXPECT_EQ(ArcArc({0, 0, -1, 1, -3.0, 3.0}, unit).n, -1);
    EXPECT_EQ(ArcArc(unit, unit).n, 0);                         // identical circles
    EXPECT_EQ(ArcArc(unit, {3, 0, 1, 1, -3.0, 3.0}).n, 0);      // apart
    EXPECT_EQ(ArcArc(unit, {0.1, 0, 0.5, 1, -3.0, 3.0}).n, 0);  // small one inside
    EXPECT_EQ(ArcArc({0.1, 0, 0.5, 1, -3.0, 3.0}, unit).n, 0);  // either order
    EXPECT_EQ(ArcArc(unit, {0, 0, 0.5, 1, -3.0, 3.0}).n, 0);    // concentric
}

TEST(ArcAndArc, CandidatesInOrderLeftOfTheCentreLineFirst) {
    // Unit circles about (0, 0) and (1, 0) cross at (0.5, +-sqrt(0.75)). Seen from the big centre
    // (the first on equal radii) towards the other one, the point on the left comes first.
    const ArcSpec a{0, 0, 1, 1, -3.0, 3.0};
    const ArcSpec b{1, 0, 1, 1, 0.1, -0.1};
    const Hits ab = ArcArc(a, b);
    ASSERT_EQ(ab.n, 2);
    EXPECT_NEAR(ab.xa, 0.5, 1e-15);
    EXPECT_NEAR(ab.ya, std::sqrt(0.75), 1e-15);
    EXPECT_NEAR(ab.xb, 0.5, 1e-15);
    EXPECT_NEAR(ab.yb, -std::sqrt(0.75), 1e-15);
    const Hits ba = ArcArc(b, a);
    ASSERT_EQ(ba.n, 2);
    EXPECT_NEAR(ba.ya, -std::sqrt(0.75), 1e-15);
    EXPECT_NEAR(ba.yb, std::sqrt(0.75), 1e-15);
    // A larger second radius makes the second circle the big one: from (1, 0) towards the origin
    // the left side is below the axis.
    const Hits swapped = ArcArc({0, 0, 1, 1, -3.0, 3.0}, {1, 0, 1.5, 1, 0.1, -0.1});
    ASSERT_EQ(swapped.n, 2);
    EXPECT_LT(swapped.ya, 0.0);
    EXPECT_GT(swapped.yb, 0.0);
}

TEST(ArcAndArc, PointsLieOnBothArcs) {
    std::mt19937_64 rng(24);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int withPoints = 0;
    for (int i = 0; i < 20000; ++i) {
        const ArcSpec a{
            3 * u(rng), 3 * u(rng), 0.5 + 3 * std::fabs(u(rng)), u(rng) > 0 ? 1.0 : -1.0, 3.1 * u(rng), 3.1 * u(rng)};
        const ArcSpec b{
            3 * u(rng), 3 * u(rng), 0.5 + 3 * std::fabs(u(rng)), u(rng) > 0 ? 1.0 : -1.0, 3.1 * u(rng), 3.1 * u(rng)};
        const Hits h = ArcArc(a, b);
        ASSERT_GE(h.n, 0);
        const double pts[2][2] = {{h.xa, h.ya}, {h.xb, h.yb}};
        for (int k = 0; k < h.n; ++k) {
            for (const ArcSpec* arc : {&a, &b}) {
                EXPECT_NEAR(std::hypot(pts[k][0] - arc->cx, pts[k][1] - arc->cy), arc->r, 1e-12);
                const double angle = std::atan2(pts[k][1] - arc->cy, pts[k][0] - arc->cx);
                if (!NearBoundary(angle, *arc)) {
                    EXPECT_TRUE(InSweep(angle, arc->dir, arc->start, arc->end)) << i;
                }
            }
        }
        withPoints += h.n > 0;

        // Count against the full-circle intersection filtered by sweep membership.
        const double dx = b.cx - a.cx, dy = b.cy - a.cy, d = std::hypot(dx, dy);
        const double along = (a.r * a.r - b.r * b.r + d * d) / (2 * d);
        const double h2 = a.r * a.r - along * along;
        if (!(h2 > 1e-6)) continue;  // apart, nested or nearly tangent
        const double hh = std::sqrt(h2);
        int expected = 0;
        bool decidable = true;
        for (double side : {1.0, -1.0}) {
            const double px = a.cx + (dx * along - side * dy * hh) / d;
            const double py = a.cy + (dy * along + side * dx * hh) / d;
            bool onBoth = true;
            for (const ArcSpec* arc : {&a, &b}) {
                const double angle = std::atan2(py - arc->cy, px - arc->cx);
                if (NearBoundary(angle, *arc)) decidable = false;
                onBoth = onBoth && InSweep(angle, arc->dir, arc->start, arc->end);
            }
            expected += onBoth;
        }
        if (decidable) {
            EXPECT_EQ(h.n, expected) << i;
        }
    }
    EXPECT_GT(withPoints, 2000);
}

// Non-finite or huge input must not fault, and every result must stay in its range and write
// exactly as many points as it counts: (xa, ya) for one, both pairs for two, nothing otherwise.
TEST(CircleIntersections, NonFiniteInputKeepsCountsAndOutputs) {
    const double bad[] = {kNan, kInf, -kInf, 1e308, -1e308, 0.0};
    constexpr double kUnwritten = -4242.0;
    const auto expectWrittenAsCounted = [&](int n, const double* o, const char* what) {
        SCOPED_TRACE(what);
        for (int k = 0; k < 4; ++k) {
            const bool written = k < 2 * n;
            // A written value may be anything, NaN included, but never the caller's own.
            if (written) {
                EXPECT_NE(o[k], kUnwritten) << k;
            } else {
                EXPECT_EQ(o[k], kUnwritten) << k;
            }
        }
    };
    std::mt19937 rng(25);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        double v[12] = {0, 0, 1, 1, -3, 3, 0.5, 0, 1, -1, 2, -2};
        for (double& x : v) {
            if (rng() % 4 == 0) x = bad[rng() % 6];
        }
        double o[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
        int n = Private::GetLineSegmentAndCircleIntersection(
            v[0], v[1], v[2], v[3], v[4], v[5], v[6], &o[0], &o[1], &o[2], &o[3]);
        EXPECT_TRUE(n >= 0 && n <= 2) << n;
        expectWrittenAsCounted(n, o, "segment and circle");

        std::fill(o, o + 4, kUnwritten);
        n = Private::GetLineAndCircleIntersection(v[0], v[1], v[2], v[3], v[4], v[5], &o[0], &o[1], &o[2], &o[3]);
        EXPECT_TRUE(n >= 0 && n <= 2) << n;
        expectWrittenAsCounted(n, o, "line and circle");

        std::fill(o, o + 4, kUnwritten);
        n = Private::GetLineSegmentAndCircleArcIntersection(
            v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], &o[0], &o[1], &o[2], &o[3]);
        EXPECT_TRUE(n >= -1 && n <= 2) << n;
        expectWrittenAsCounted(std::max(n, 0), o, "segment and arc");

        std::fill(o, o + 4, kUnwritten);
        n = Private::GetCircleArcAndCircleArcIntersection(
            v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], &o[0], &o[1], &o[2], &o[3]);
        EXPECT_TRUE(n >= -1 && n <= 2) << n;
        expectWrittenAsCounted(std::max(n, 0), o, "arc and arc");

        ZuvUz::GeometryUtils::Point p{kUnwritten, kUnwritten};
        const bool found = Private::GetNearestPointOnCircle(
            ZuvUz::GeometryUtils::Point{v[0], v[1]}, v[2], ZuvUz::GeometryUtils::Point{v[3], v[4]}, &p);
        if (!found) {
            EXPECT_EQ(p.x, kUnwritten);
            EXPECT_EQ(p.y, kUnwritten);
        }
    }
}

}  // namespace
