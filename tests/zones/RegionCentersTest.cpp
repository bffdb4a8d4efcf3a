#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::GeometryUtils;
using Point = GeometryUtils::Point;
using Triangle = GeometryUtils::Triangle;
using Region = std::vector<Triangle>;

constexpr double kUnwritten = -12345.0;

double Cross(const Point& a, const Point& b, const Point& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// The two triangles of the axis-parallel rectangle [x0, x1] x [y0, y1], counter-clockwise.
Region Rectangle(double x0, double y0, double x1, double y1) {
    return {Triangle{{{x0, y0}, {x1, y0}, {x1, y1}}}, Triangle{{{x0, y0}, {x1, y1}, {x0, y1}}}};
}

// Independent clipping of the line a*x + b*y + c = 0 to a convex counter-clockwise triangle:
// the parameter interval of the line's points inside, or false when the line misses it.
bool ClipLineToTriangle(double a, double b, double c, const Triangle& t, Point* p, Point* q) {
    // Parametrise the line as base + s * dir.
    const double n2 = a * a + b * b;
    const Point base{-a * c / n2, -b * c / n2};
    const Point dir{-b, a};
    double lo = -1e300;
    double hi = 1e300;
    for (int e = 0; e < 3; ++e) {
        const Point& u = t.pt[e];
        const Point& v = t.pt[(e + 1) % 3];
        // Inside: cross(u, v, base + s*dir) >= 0, linear in s.
        const double c0 = Cross(u, v, base);
        const double c1 = (v.x - u.x) * dir.y - (v.y - u.y) * dir.x;
        if (c1 == 0.0) {
            if (c0 < 0.0) return false;
            continue;
        }
        const double s = -c0 / c1;
        if (c1 > 0.0) {
            lo = std::max(lo, s);
        } else {
            hi = std::min(hi, s);
        }
    }
    if (!(lo < hi)) return false;
    *p = Point{base.x + lo * dir.x, base.y + lo * dir.y};
    *q = Point{base.x + hi * dir.x, base.y + hi * dir.y};
    return true;
}

// ------------------------------------------------------------------------ centroids

TEST(TriangleCentroid, CrossesTheMediansOrFallsBackForFlatTriangles) {
    struct Case {
        Triangle t;
        Point expected;
    };
    const Case cases[] = {
        {{{{0, 0}, {3, 0}, {0, 3}}}, {1, 1}},
        {{{{3, 0}, {0, 3}, {0, 0}}}, {1, 1}},
        // Two equal vertices: the middle of the midpoints of the two other sides.
        {{{{0, 0}, {4, 0}, {4, 0}}}, {2, 0}},
        {{{{1, 1}, {1, 1}, {5, 3}}}, {3, 2}},
        // All three equal.
        {{{{2, -7}, {2, -7}, {2, -7}}}, {2, -7}},
    };
    for (const Case& c : cases) {
        Point center{kUnwritten, kUnwritten};
        EXPECT_TRUE(Private::CalcCenter(c.t, &center));
        EXPECT_NEAR(center.x, c.expected.x, 1e-15);
        EXPECT_NEAR(center.y, c.expected.y, 1e-15);
    }
}

TEST(TriangleCentroid, MatchesTheVertexMeanOnRandomTriangles) {
    std::mt19937_64 rng(4711);
    std::uniform_real_distribution<double> coord(-100.0, 100.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 5000; ++n) {
        Triangle t{};
        for (Point& p : t.pt) p = Point{coord(rng), coord(rng)};
        const bool flat = n % 5 == 0;
        if (flat) {
            const double s = unit(rng);
            t.pt[2] = Point{t.pt[0].x + s * (t.pt[1].x - t.pt[0].x), t.pt[0].y + s * (t.pt[1].y - t.pt[0].y)};
        }
        Point center{};
        ASSERT_TRUE(Private::CalcCenter(t, &center));
        SCOPED_TRACE(n);
        if (!flat) {
            EXPECT_NEAR(center.x, (t.pt[0].x + t.pt[1].x + t.pt[2].x) / 3.0, 1e-9);
            EXPECT_NEAR(center.y, (t.pt[0].y + t.pt[1].y + t.pt[2].y) / 3.0, 1e-9);
            continue;
        }
        // A flat triangle has no unique median crossing: any point of the segment it covers will
        // do, and nothing off it.
        const Point& a = t.pt[0];
        const Point& b = t.pt[1];
        const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        const double along = ((center.x - a.x) * (b.x - a.x) + (center.y - a.y) * (b.y - a.y)) / len2;
        EXPECT_NEAR(Cross(a, b, center) / std::sqrt(len2), 0.0, 1e-9);
        EXPECT_GE(along, -1e-12);
        EXPECT_LE(along, 1.0 + 1e-12);
    }
}

// ------------------------------------------------------------------------ region centre and box

TEST(RegionCenter, WeightsTrianglesByAreaAndIgnoresFlatOnesBesideThem) {
    const Triangle small{{{0, 0}, {2, 0}, {0, 2}}};
    const Triangle large{{{0, 0}, {4, 0}, {0, 4}}};
    const Triangle flat{{{10, 10}, {20, 20}, {30, 30}}};
    Point center{};
    const Region weighted{small, large};
    ASSERT_TRUE(Private::GetCenter(&weighted, &center));
    EXPECT_NEAR(center.x, 1.2, 1e-15);
    EXPECT_NEAR(center.y, 1.2, 1e-15);

    const Region withFlat{flat, small, large};
    ASSERT_TRUE(Private::GetCenter(&withFlat, &center));
    EXPECT_NEAR(center.x, 1.2, 1e-15);

    // Only flat pieces: their plain mean.
    const Region onlyFlat{flat, Triangle{{{0, 0}, {0, 0}, {6, 0}}}};
    ASSERT_TRUE(Private::GetCenter(&onlyFlat, &center));
    EXPECT_NEAR(center.x, (20.0 + 3.0) / 2.0, 1e-12);
    EXPECT_NEAR(center.y, (20.0 + 0.0) / 2.0, 1e-12);

    // Orientation does not matter: areas are taken as magnitudes.
    const Region mixed{Triangle{{{0, 0}, {0, 2}, {2, 0}}}, large};
    ASSERT_TRUE(Private::GetCenter(&mixed, &center));
    EXPECT_NEAR(center.y, 1.2, 1e-15);
}

TEST(RegionCenter, EmptyRegionWritesNothing) {
    const Region empty;
    Point center{kUnwritten, kUnwritten};
    double box[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
    Triangle chord{};
    chord.pt[0].x = kUnwritten;
    EXPECT_FALSE(Private::GetCenter(&empty, &center));
    EXPECT_FALSE(Private::GetBoundingRect(&empty, box));
    EXPECT_FALSE(Private::GetBoundingCircleAndLineIntersectionTriangle(&empty, 1.0, 0.0, 0.0, &chord));
    EXPECT_FALSE(Private::GetCenterForLine(false, Point{}, false, Point{}, false, &empty, &center));
    EXPECT_FALSE(Private::GetCenterForCircle(Point{0, 0}, Point{1, 0}, &empty, &center));
    EXPECT_EQ(center.x, kUnwritten);
    EXPECT_EQ(box[0], kUnwritten);
    EXPECT_EQ(chord.pt[0].x, kUnwritten);
}

TEST(RegionBox, SpansEveryVertex) {
    double box[4];
    const Region one{Triangle{{{1, 5}, {-2, 3}, {4, -1}}}};
    ASSERT_TRUE(Private::GetBoundingRect(&one, box));
    EXPECT_EQ(box[0], -2);
    EXPECT_EQ(box[1], -1);
    EXPECT_EQ(box[2], 4);
    EXPECT_EQ(box[3], 5);
    const Region two{one[0], Triangle{{{0, 0}, {7, 0}, {0, -3}}}};
    ASSERT_TRUE(Private::GetBoundingRect(&two, box));
    EXPECT_EQ(box[0], -2);
    EXPECT_EQ(box[1], -3);
    EXPECT_EQ(box[2], 7);
    EXPECT_EQ(box[3], 5);
}

TEST(RegionChord, CutsTheLineByTheBoundingCircle) {
    const Region square = Rectangle(0, 0, 2, 2);  // circle about (1, 1) through the corners
    Triangle chord{};
    // The horizontal line y = 1 through the centre: a chord of length 2*sqrt(2).
    ASSERT_TRUE(Private::GetBoundingCircleAndLineIntersectionTriangle(&square, 0.0, 1.0, -1.0, &chord));
    EXPECT_TRUE(chord.pt[1].x == chord.pt[2].x && chord.pt[1].y == chord.pt[2].y);
    for (const Point& p : chord.pt) {
        EXPECT_NEAR(p.y, 1.0, 1e-15);
        EXPECT_NEAR(std::fabs(p.x - 1.0), std::sqrt(2.0), 1e-12);
    }
    EXPECT_NEAR(std::fabs(chord.pt[0].x - chord.pt[1].x), 2.0 * std::sqrt(2.0), 1e-12);
    // A line that misses the circle.
    EXPECT_FALSE(Private::GetBoundingCircleAndLineIntersectionTriangle(&square, 0.0, 1.0, -5.0, &chord));
}

// ------------------------------------------------------------------------ centres for fixed ends

TEST(CenterForLine, WithoutFixedEndsIsTheRegionCentre) {
    const Region region{Triangle{{{0, 0}, {2, 0}, {0, 2}}}, Triangle{{{0, 0}, {4, 0}, {0, 4}}}};
    for (bool transposed : {false, true}) {
        Point center{};
        ASSERT_TRUE(Private::GetCenterForLine(false, Point{9, 9}, false, Point{8, 8}, transposed, &region, &center));
        EXPECT_NEAR(center.x, 1.2, 1e-15);
        EXPECT_NEAR(center.y, 1.2, 1e-15);
    }
}

TEST(CenterForLine, BothEndsFixedGiveTheirLineWhenTheRegionAdmitsIt) {
    // (u, v) stands for y + v*x + u = 0; the line through (0, 1) and (2, 2) is (u, v) = (-1, -0.5).
    const Region around = Rectangle(-2, -1, 0, 0);
    Point center{kUnwritten, kUnwritten};
    ASSERT_TRUE(Private::GetCenterForLine(true, Point{0, 1}, true, Point{2, 2}, false, &around, &center));
    EXPECT_NEAR(center.x, -1.0, 1e-15);
    EXPECT_NEAR(center.y, -0.5, 1e-15);

    // Transposed, (u, v) stands for x + v*y + u = 0: through (1, 0) and (2, 2) is (-1, -0.5) too.
    ASSERT_TRUE(Private::GetCenterForLine(true, Point{1, 0}, true, Point{2, 2}, true, &around, &center));
    EXPECT_NEAR(center.x, -1.0, 1e-15);
    EXPECT_NEAR(center.y, -0.5, 1e-15);

    // On the diagonal shared by the region's two triangles: still that point.
    const Region diagonal = Rectangle(-2, -1, 0, 1);  // diagonal from (-2, -1) to (0, 1)
    ASSERT_TRUE(Private::GetCenterForLine(true, Point{0, 1}, true, Point{2, 1}, false, &diagonal, &center));
    EXPECT_NEAR(center.x, -1.0, 1e-15);
    EXPECT_NEAR(center.y, 0.0, 1e-15);

    const Region elsewhere = Rectangle(5, 5, 6, 6);
    center = Point{kUnwritten, kUnwritten};
    EXPECT_FALSE(Private::GetCenterForLine(true, Point{0, 1}, true, Point{2, 2}, false, &elsewhere, &center));
    // Equal x untransposed (a vertical line) cannot be written as y + v*x + u = 0.
    EXPECT_FALSE(Private::GetCenterForLine(true, Point{1, 0}, true, Point{1, 5}, false, &around, &center));
    EXPECT_EQ(center.x, kUnwritten);
}

// With one fixed end the choice is restricted to the pencil of lines through it: a line of the
// parameter plane. The centre is taken from the pieces of that line inside the region triangles
// (flat triangles, each standing for one piece), so it is a line through the fixed end that lies
// within the extent of those pieces. The pieces' corners come from crossings computed along
// opposite directions and agree only up to rounding, which decides how the pieces are weighted;
// the test therefore pins the extent, not one weighting.
TEST(CenterForLine, OneFixedEndChoosesALineOfThePencilInsideTheRegion) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    const Region region = Rectangle(-1, -1, 1, 1);
    int checked = 0;
    for (int n = 0; n < 400; ++n) {
        const Point fixed{coord(rng), coord(rng)};
        const bool transposed = n % 2 == 1;
        const bool asStart = n % 4 < 2;
        // The pencil through the fixed point: u + px*v + py = 0 (px, py exchanged when transposed).
        const double a = 1.0;
        const double b = transposed ? fixed.y : fixed.x;
        const double c = transposed ? fixed.x : fixed.y;
        // Extent of the pencil inside the region, as a range of the coordinate v.
        double lo = 1e300;
        double hi = -1e300;
        for (const Triangle& t : region) {
            Point p{};
            Point q{};
            if (ClipLineToTriangle(a, b, c, t, &p, &q)) {
                lo = std::min({lo, p.y, q.y});
                hi = std::max({hi, p.y, q.y});
            }
        }
        Point center{kUnwritten, kUnwritten};
        const bool ok = Private::GetCenterForLine(asStart, fixed, !asStart, fixed, transposed, &region, &center);
        SCOPED_TRACE(n);
        if (lo > hi) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_NEAR(a * center.x + b * center.y + c, 0.0, 1e-12);  // a line through the fixed end
        EXPECT_GE(center.y, lo - 1e-12);
        EXPECT_LE(center.y, hi + 1e-12);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// Through a single region triangle the pieces all stand for one stretch of the pencil, and the
// centre is its midpoint, whether the crossings are exact (first case) or rounded.
TEST(CenterForLine, OneFixedEndThroughOneTriangleGivesTheMidpointOfItsPiece) {
    const Triangle t{{{-2, -1}, {2, -1}, {-2, 3}}};
    const Region region{t};
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    int checked = 0;
    for (int n = 0; n < 300; ++n) {
        // First the pencil through (0, 0.5): the vertical line u = -0.5 of the parameter plane.
        const Point fixed = n == 0 ? Point{0, 0.5} : Point{coord(rng), coord(rng)};
        Point p{};
        Point q{};
        if (!ClipLineToTriangle(1.0, fixed.x, fixed.y, t, &p, &q)) continue;
        Point center{};
        SCOPED_TRACE(n);
        ASSERT_TRUE(Private::GetCenterForLine(true, fixed, false, Point{}, false, &region, &center));
        EXPECT_NEAR(center.x, (p.x + q.x) * 0.5, 1e-12);
        EXPECT_NEAR(center.y, (p.y + q.y) * 0.5, 1e-12);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(CenterForCircle, ChoosesACentreOnTheBisectorInsideTheRegion) {
    const Region region = Rectangle(-1, -3, 3, 1);
    const Point p{-2, 2};
    const Point q{4, 0};
    Point center{};
    ASSERT_TRUE(Private::GetCenterForCircle(p, q, &region, &center));
    const double dp = std::hypot(center.x - p.x, center.y - p.y);
    const double dq = std::hypot(center.x - q.x, center.y - q.y);
    EXPECT_NEAR(dp, dq, 1e-12);
    EXPECT_GE(center.x, -1.0);
    EXPECT_LE(center.x, 3.0);
    EXPECT_GE(center.y, -3.0);
    EXPECT_LE(center.y, 1.0);

    center = Point{kUnwritten, kUnwritten};
    EXPECT_FALSE(Private::GetCenterForCircle(p, p, &region, &center));  // no bisector
    const Region far = Rectangle(50, 50, 51, 51);
    EXPECT_FALSE(Private::GetCenterForCircle(p, q, &far, &center));
    EXPECT_EQ(center.x, kUnwritten);
}

// ------------------------------------------------------------------------ optimal segment

TEST(OptimalLineSegment, ProjectsFreeEndsAndKeepsFixedOnes) {
    // A triangle whose centroid is the parameter point (u, v) = (-1, 0).
    const Region region{Triangle{{{-2, -1}, {0, -1}, {-1, 2}}}};
    struct Case {
        bool transposed;
        bool hasStart;
        Point start;
        Point expectedStart, expectedEnd;
    };
    const Case cases[] = {
        {false, false, {0, 0}, {0, 1}, {10, 1}},  // the line y = 1
        {true, false, {0, 0}, {1, 0}, {1, 2}},    // the line x = 1
    };
    for (const Case& c : cases) {
        double sx = kUnwritten, sy = kUnwritten, ex = kUnwritten, ey = kUnwritten;
        ASSERT_TRUE(Private::GetOptimalLineSegment(
            &region, 0.0, 0.0, 10.0, 2.0, c.transposed, c.hasStart, c.start, false, Point{}, &sx, &sy, &ex, &ey));
        EXPECT_NEAR(sx, c.expectedStart.x, 1e-12);
        EXPECT_NEAR(sy, c.expectedStart.y, 1e-12);
        EXPECT_NEAR(ex, c.expectedEnd.x, 1e-12);
        EXPECT_NEAR(ey, c.expectedEnd.y, 1e-12);
    }

    // Fixed start: the segment starts exactly there and its line passes through it.
    const Region wide = Rectangle(-3, -1, 1, 1);
    const Point start{0, 1.5};
    double sx = 0, sy = 0, ex = 0, ey = 0;
    ASSERT_TRUE(Private::GetOptimalLineSegment(
        &wide, 0.0, 0.0, 10.0, 2.0, false, true, start, false, Point{}, &sx, &sy, &ex, &ey));
    EXPECT_EQ(sx, start.x);
    EXPECT_EQ(sy, start.y);
    EXPECT_NEAR(ex, 10.0, 1.0);  // the foot of the last point stays near it
    // The chosen line through (sx, sy) and (ex, ey) is a permissible one: its (u, v) lies in the region.
    const double v = -(ey - sy) / (ex - sx);
    const double u = -sy - v * sx;
    EXPECT_GE(u, -3.0 - 1e-12);
    EXPECT_LE(u, 1.0 + 1e-12);
    EXPECT_GE(v, -1.0 - 1e-12);
    EXPECT_LE(v, 1.0 + 1e-12);

    // Both ends fixed on a line outside the region: nothing is written.
    sx = kUnwritten;
    EXPECT_FALSE(Private::GetOptimalLineSegment(
        &wide, 0.0, 0.0, 10.0, 2.0, false, true, Point{0, 50}, true, Point{1, 50}, &sx, &sy, &ex, &ey));
    EXPECT_EQ(sx, kUnwritten);
}

}  // namespace
