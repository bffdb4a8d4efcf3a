// Division of polygons and tolerance zones into triangles: the ear test, point in polygon (with
// Boost.Geometry's `within` as the oracle), and the line and circle zones as regions.

#include <algorithm>
#include <boost/geometry.hpp>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::GeometryUtils;
using ZuvUz::Point2D;
using ZuvUz::WPoint;
using Private = ZuvUz::GeometryUtilsTestAccess;
using Point = GeometryUtils::Point;
using Triangle = GeometryUtils::Triangle;
using Polygon = std::vector<Point>;

// Any comparison with this value is false, so exact checks such as `Same` can never match a NaN
// vertex; the cases that use it only look at the boolean verdict.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Exact comparison with no tolerance: the tests expect the library to copy input vertices through
// unchanged, so any recomputed coordinate would fail here.
bool Same(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

// Compares the vertices in stored order, so a rotated or reversed copy of the same triangle counts
// as different; this pins the exact fan order the division produces.
bool SameTriangle(const Triangle& t, const Point& a, const Point& b, const Point& c) {
    return Same(t.pt[0], a) && Same(t.pt[1], b) && Same(t.pt[2], c);
}

// Shoelace with the usual sign: positive for counter-clockwise with y up.
double CcwArea(const Point* v, int n) {
    double sum = 0.0;
    // The index wraps with (i + 1) % n to close the ring. For the unit square
    // (0,0),(1,0),(1,1),(0,1) the four terms are 0, 1, 1, 0, so the sum is 2 and the area is 1.
    // With n == 0 the loop does not run and the result is 0.
    for (int i = 0; i < n; ++i) sum += v[i].x * v[(i + 1) % n].y - v[(i + 1) % n].x * v[i].y;
    return 0.5 * sum;
}
// Reads the three vertices in their stored order, so the sign gives the triangle's winding:
// positive for counter-clockwise, the opposite of the library's `GetArea`.
double CcwArea(const Triangle& t) {
    return CcwArea(t.pt, 3);
}

// Convex polygon: hull of random points (monotone chain), counter-clockwise; optionally reversed
// and rotated so that the fan does not always start at the lowest vertex.
Polygon RandomConvexPolygon(std::mt19937& rng, int wanted, bool clockwise) {
    // Angles are drawn from [0, 2π), semi-axes from 1 to 50, and the centre from -100 to 100 on
    // each axis, so coordinates differ in size and the fan sees non-trivial values.
    std::uniform_real_distribution<double> angle(0, 6.283185307179586), radius(1, 50), centre(-100, 100);
    const double cx = centre(rng), cy = centre(rng);
    // `wanted` must be at least 1, because the rotation below takes `rng() % ring.size()`; the
    // callers pass 3 or more.
    std::vector<double> angles(static_cast<std::size_t>(wanted));
    for (double& a : angles) a = angle(rng);
    // Ascending angles walk the ellipse counter-clockwise. The ring is reversed afterwards when a
    // clockwise one is wanted.
    std::sort(angles.begin(), angles.end());
    // Points on an ellipse are in convex position; sorting by angle gives the ring.
    const double rx = radius(rng), ry = radius(rng);
    Polygon ring;
    for (double a : angles) ring.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    if (clockwise) std::reverse(ring.begin(), ring.end());
    // Rotating by a random offset changes which vertex is first, and that vertex is the apex of
    // every fan triangle `ConvexPolygonDivide` builds.
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(rng() % ring.size()), ring.end());
    return ring;
}

// ------------------------------------------------------------------ point in polygon

TEST(PointInPolygon, CrossingTestOnASquareAndItsRanges) {
    // Two squares in one vector: [0, 4) is the unit square, [4, 8) the square at (10, 10).
    const Polygon twoSquares = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {10, 10}, {11, 10}, {11, 11}, {10, 11}};
    // `first` and `end` give a half-open index range of the vector to treat as the polygon.
    struct Case {
        const char* name;
        Point p;
        int first, end;
        bool inside;
    };
    // The last five cases give ranges that are empty, reversed, past the vector's eight entries or
    // negative, plus a NaN point. Each must give "outside" rather than read out of range. The NaN
    // point makes every crossing comparison false, so no crossing is counted.
    const Case cases[] = {
        {"CentreOfFirstSquare", {0.5, 0.5}, 0, 4, true},
        {"FarRight", {5, 0.5}, 0, 4, false},
        {"FarLeft", {-5, 0.5}, 0, 4, false},
        {"Above", {0.5, 3}, 0, 4, false},
        {"CentreOfSecondSquareInItsRange", {10.5, 10.5}, 4, 8, true},
        {"CentreOfSecondSquareNotInFirstRange", {10.5, 10.5}, 0, 4, false},
        {"EmptyRange", {0.5, 0.5}, 2, 2, false},
        {"ReversedRange", {0.5, 0.5}, 4, 0, false},
        {"EndBeyondTheVector", {0.5, 0.5}, 0, 9, false},
        {"NegativeFirst", {0.5, 0.5}, -1, 4, false},
        {"NaNPoint", {kNaN, 0.5}, 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The point (10.5, 10.5) is inside for [4, 8) and outside for [0, 4), so the function must
        // read only the given range, not the whole vector.
        EXPECT_EQ(Private::PointIsInsideOfPolygon(c.p, twoSquares, c.first, c.end), c.inside);
    }
}

// Random star-shaped (generally non-convex) polygons in both orientations against Boost's
// `within`, with query points kept clear of the boundary where the answer is a convention.
TEST(PointInPolygon, AgreesWithBoostOnStarShapedPolygons) {
    namespace bg = boost::geometry;
    using BPoint = bg::model::d2::point_xy<double>;
    using BPolygon = bg::model::polygon<BPoint>;
    std::mt19937 rng(4201);
    std::uniform_real_distribution<double> radius(1, 10), query(-12, 12);
    int insideCount = 0, outsideCount = 0;
    // 200 polygons with 50 queries each give up to 10000 comparisons, fewer where a point falls
    // too near the boundary.
    for (int iter = 0; iter < 200; ++iter) {
        // Gives between 3 and 14 vertices.
        const int n = 3 + static_cast<int>(rng() % 12);
        Polygon ring;
        for (int i = 0; i < n; ++i) {
            // Vertex i gets an angle within the first half of its own 1/n sector of the turn. The
            // angles therefore increase strictly around the origin, and with varying radii the
            // ring is simple, star-shaped about the origin and usually non-convex.
            const double a = 6.283185307179586 * (i + 0.5 * std::uniform_real_distribution<double>(0, 1)(rng)) / n;
            const double r = radius(rng);
            ring.push_back({r * std::cos(a), r * std::sin(a)});
        }
        // Odd iterations test the clockwise orientation of the same construction.
        if (iter % 2) std::reverse(ring.begin(), ring.end());
        // Padding on both sides checks that only [first, end) is read.
        Polygon padded = {{100, 100}, {-100, 50}};
        // The ring sits at indices [2, 2 + n), with two far vertices before it and one after.
        // Reading any padding vertex would change the answer for many queries.
        padded.insert(padded.end(), ring.begin(), ring.end());
        padded.push_back({0, -100});
        BPolygon bp;
        bg::model::linestring<BPoint> boundary;  // a ring would count as an area for distance
        for (const Point& v : ring) {
            bg::append(bp.outer(), BPoint(v.x, v.y));
            bg::append(boundary, BPoint(v.x, v.y));
        }
        // Repeats the first vertex so the closing edge is part of the boundary used for the
        // distance check.
        bg::append(boundary, BPoint(ring[0].x, ring[0].y));
        // `correct` closes the ring and sets Boost's own orientation, so the oracle's answer does
        // not depend on which way the ring was built.
        bg::correct(bp);
        for (int s = 0; s < 50; ++s) {
            const Point p{query(rng), query(rng)};
            // Points within 1e-9 of an edge are skipped, because there the two implementations may
            // follow different boundary conventions.
            if (bg::distance(BPoint(p.x, p.y), boundary) < 1e-9) continue;
            const bool expected = bg::within(BPoint(p.x, p.y), bp);
            EXPECT_EQ(Private::PointIsInsideOfPolygon(p, padded, 2, 2 + n), expected) << iter << " " << s;
            (expected ? insideCount : outsideCount)++;
        }
    }
    // Both outcomes must be well represented, so agreement cannot come from always answering the
    // same.
    EXPECT_GT(insideCount, 800);
    EXPECT_GT(outsideCount, 800);
}

// ------------------------------------------------------------------ ear test

TEST(SimplePolygonIsValid, EarThatHoldsAnotherVertexIsRejectedAtEveryRotation) {
    // A dart: the ear at its tip A holds the reflex vertex D.
    const Point dart[4] = {{0, 0}, {10, 5}, {0, 10}, {3, 5}};
    for (int r = 0; r < 4; ++r) {
        Polygon ring;
        for (int i = 0; i < 4; ++i) ring.push_back(dart[(i + r) % 4]);
        // Rotation r puts dart[(i + r) % 4] at index i, so A (dart[0]) lands at (4 - r) % 4. For
        // example, r = 1 puts A at index 3.
        const int badEar = (4 - r) % 4;  // where A sits in this rotation
        for (int first = 0; first < 4; ++first) {
            SCOPED_TRACE(testing::Message() << "rotation " << r << " first " << first);
            // Only the three consecutive vertices starting at A, (0,0), (10,5), (0,10), enclose
            // another vertex: D at (3,5). Each other start gives a triangle holding no vertex, so
            // only first == A may be rejected.
            EXPECT_EQ(Private::SimplePolygonIsValid(ring, first, 4, 3), first != badEar);
        }
    }
}

TEST(SimplePolygonIsValid, SizesAndRanges) {
    const Polygon square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        const char* name;
        Polygon polygon;
        int first, n, m;
        bool valid;
    };
    // With m equal to n the whole polygon is meant and the result is true even for an empty
    // vector, which is therefore never read. "WrappingEar" starts at 3 and uses vertices 3, 0, 1.
    // The last three cases ask for a start or count outside the four stored vertices and must be
    // rejected.
    const Case cases[] = {
        {"WholePolygonNeedsNoTest", {}, 0, 5, 5, true},
        {"TwoVerticesAreNoPolygon", square, 0, 4, 2, false},
        {"SubPolygonLargerThanPolygon", square, 0, 4, 5, false},
        {"ConvexEar", square, 1, 4, 3, true},
        {"WrappingEar", square, 3, 4, 3, true},
        {"FirstBeyondPolygon", square, 4, 4, 3, false},
        {"NegativeFirst", square, -1, 4, 3, false},
        {"MoreVerticesThanTheVectorHolds", square, 0, 6, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Private::SimplePolygonIsValid(c.polygon, c.first, c.n, c.m), c.valid);
    }
}

// ------------------------------------------------------------------ ear clipping

TEST(ConvexPolygonDivide, SmallCountsAndRanges) {
    // A sentinel triangle put first in the output shows that a call appends after existing content
    // and never clears it.
    const Triangle marker{{{-7, -7}, {-7, -7}, {-7, -7}}};
    const Polygon pts = {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {2, 5}};
    struct Case {
        const char* name;
        int first, n;
        bool ok;
        int appended;
    };
    // "RangeBeyondTheVector" would need indices 3 to 5 of a five-entry vector.
    // "TriangleFromAnOffset" uses exactly the last three entries, 2 to 4.
    const Case cases[] = {
        {"TwoVertices", 0, 2, false, 0},
        {"NoVertices", 0, 0, false, 0},
        {"Triangle", 0, 3, true, 1},
        {"TriangleFromAnOffset", 2, 3, true, 1},
        {"RangeBeyondTheVector", 3, 3, false, 0},
        {"NegativeFirst", -1, 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Triangle> out = {marker};
        EXPECT_EQ(Private::ConvexPolygonDivide(pts, c.first, c.n, &out), c.ok);
        // A failing call appends nothing, so the size stays 1.
        ASSERT_EQ(out.size(), 1u + static_cast<std::size_t>(c.appended));
        EXPECT_TRUE(SameTriangle(out[0], marker.pt[0], marker.pt[1], marker.pt[2])) << "existing content kept";
        if (c.appended == 1) {
            const std::size_t f = static_cast<std::size_t>(c.first);
            // A single triangle comes out with its vertices in the input order, starting at
            // `first`.
            EXPECT_TRUE(SameTriangle(out[1], pts[f], pts[f + 1], pts[f + 2]));
        }
    }
}

// Convex polygons in both orientations, inside and beyond the inline buffer size: the fan from
// the first vertex, n - 2 triangles, each winding like the polygon, areas adding up.
TEST(ConvexPolygonDivide, ConvexPolygonsGiveTheFanFromTheFirstVertex) {
    std::mt19937 rng(4202);
    for (int iter = 0; iter < 400; ++iter) {
        // n cycles through 3 to 14 across the iterations.
        const int n = 3 + iter % 12;
        const Polygon poly = RandomConvexPolygon(rng, n, iter % 2 == 1);
        SCOPED_TRACE(testing::Message() << "iter " << iter << " n " << n);
        std::vector<Triangle> out;
        ASSERT_TRUE(Private::ConvexPolygonDivide(poly, 0, n, &out));
        ASSERT_EQ(out.size(), static_cast<std::size_t>(n - 2));
        const double area = CcwArea(poly.data(), n);
        double sum = 0.0;
        for (int k = 0; k < n - 2; ++k) {
            const std::size_t ku = static_cast<std::size_t>(k);
            // Triangle k is (v0, v(k+1), v(k+2)): every triangle shares the first vertex.
            EXPECT_TRUE(SameTriangle(out[ku], poly[0], poly[ku + 1], poly[ku + 2])) << k;
            // The library's area is positive for clockwise triangles.
            EXPECT_EQ(Private::GetArea(out[ku]) > 0, area < 0) << k;
            sum += CcwArea(out[ku]);
        }
        // The signed areas must add up to the polygon's signed area, with a relative tolerance of
        // 1e-9 against rounding in the large coordinates.
        EXPECT_NEAR(sum, area, 1e-9 * std::fabs(area));
    }
}

// A pentagon as the worked case, appended after what the vector already holds.
TEST(ConvexPolygonDivide, PentagonAppendsThreeFanTriangles) {
    // A convex pentagon listed counter-clockwise.
    const Polygon pentagon = {{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}};
    std::vector<Triangle> out(2, Triangle{{{9, 9}, {9, 9}, {9, 9}}});
    ASSERT_TRUE(Private::ConvexPolygonDivide(pentagon, 0, 5, &out));
    // Two sentinels plus three new triangles (5 - 2).
    ASSERT_EQ(out.size(), 5u);
    EXPECT_TRUE(SameTriangle(out[2], pentagon[0], pentagon[1], pentagon[2]));
    EXPECT_TRUE(SameTriangle(out[3], pentagon[0], pentagon[2], pentagon[3]));
    EXPECT_TRUE(SameTriangle(out[4], pentagon[0], pentagon[3], pentagon[4]));
}

// Collinear and repeated vertices may defeat the first ear; the search must still end, never
// read outside the working list, and whatever it appends must cover no more than the polygon.
TEST(ConvexPolygonDivide, DegenerateVerticesEndTheSearch) {
    // Each polygon has collinear or coincident vertices, so some candidate ears have zero area.
    const std::vector<Polygon> polygons = {
        {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}},                          // collinear first ear
        {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}},  // midpoints on all sides
        {{0, 0}, {0, 0}, {3, 0}, {3, 3}},                                  // repeated vertex
        {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}},                          // a single point
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}},                                  // all on one line
    };
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        SCOPED_TRACE(i);
        const Polygon& poly = polygons[i];
        const int n = static_cast<int>(poly.size());
        std::vector<Triangle> out;
        const bool ok = Private::ConvexPolygonDivide(poly, 0, n, &out);
        // Even a partial or failed division must never produce more than n - 2 triangles.
        EXPECT_LE(out.size(), static_cast<std::size_t>(n - 2));
        if (ok) {
            EXPECT_EQ(out.size(), static_cast<std::size_t>(n - 2));
        }
        double covered = 0.0;
        for (const Triangle& t : out) covered += std::fabs(CcwArea(t));
        // The one-point and one-line polygons have area 0, so any triangles they produce must be
        // flat.
        EXPECT_LE(covered, std::fabs(CcwArea(poly.data(), n)) + 1e-12);
    }
}

// ------------------------------------------------------------------ zone regions

TEST(LineTriangles, WorkedExampleReplacesTheRegion) {
    // Five sentinel triangles. The call must leave exactly two, so this function replaces the
    // region's content rather than appending to it.
    std::vector<Triangle> region(5, Triangle{{{9, 9}, {9, 9}, {9, 9}}});
    bool axesFixed = false, transposed = false;
    ASSERT_EQ(Private::GetLineTriangles(WPoint{0, 0, 1}, WPoint{10, 0, 1}, &axesFixed, &transposed, &region),
              ErrorCode::Success);
    bool fixed2 = false, transposed2 = false;
    Point2D<double> quad[4];
    // The quadrilateral built from the same two points is the reference; each triangle's vertices
    // must equal its corners exactly.
    ASSERT_EQ(GeometryUtils::GetLinePolygon({0, 0, 1}, {10, 0, 1}, &fixed2, &transposed2, quad), ErrorCode::Success);
    Point v[4];
    for (int i = 0; i < 4; ++i) v[i] = {quad[i].x, quad[i].y};
    ASSERT_EQ(region.size(), 2u);
    EXPECT_TRUE(SameTriangle(region[0], v[0], v[1], v[2]));
    // The two triangles form a fan from corner 0: (0, 1, 2) and (0, 2, 3).
    EXPECT_TRUE(SameTriangle(region[1], v[0], v[2], v[3]));
    EXPECT_TRUE(axesFixed);
    EXPECT_FALSE(transposed);
    // Pins one coordinate to a fixed value within 5e-6, so a change to the construction is caught
    // even if it shifts both the region and the reference quadrilateral alike.
    EXPECT_NEAR(region[0].pt[0].x, 0.97980, 5e-6);
}

TEST(LineTriangles, FailuresLeaveTheRegionUntouched) {
    struct Case {
        const char* name;
        WPoint first, second;
        bool axesFixed, transposed;
        ErrorCode code;
    };
    // `axesFixed` and `transposed` are inputs too; the second case enters with the axes already
    // fixed.
    const Case cases[] = {
        {"OverlappingCircles", {0, 0, 1}, {1.5, 0, 1}, false, false, ErrorCode::InvalidInput},
        {"FixedPlaneCannotHoldTheZone", {0, 0, 1}, {0, 10, 1}, true, false, ErrorCode::NoLineZone},
        {"TouchingCircles", {0, 0, 1}, {2, 0, 1}, false, false, ErrorCode::NoLineZone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overload 1 takes five doubles with one tolerance. Each case uses equal tolerances for
        // both points, so both overloads get the same input.
        for (int overload = 0; overload < 2; ++overload) {
            std::vector<Triangle> region(3, Triangle{{{9, 9}, {9, 9}, {9, 9}}});
            bool axesFixed = c.axesFixed, transposed = c.transposed;
            const ErrorCode code =
                overload == 0
                    ? Private::GetLineTriangles(c.first, c.second, &axesFixed, &transposed, &region)
                    : Private::GetLineTriangles(
                          c.first.x, c.first.y, c.second.x, c.second.y, c.first.w, &axesFixed, &transposed, &region);
            EXPECT_EQ(code, c.code) << "overload " << overload;
            ASSERT_EQ(region.size(), 3u);
            // Every sentinel still has its x of 9, so a failure writes nothing into the region.
            for (const Triangle& t : region) EXPECT_EQ(t.pt[0].x, 9.0);
        }
    }
}

// With one tolerance for both points the five-double overload builds the same region (its
// touch points differ only by rounding) and makes the same choice of plane.
TEST(LineTriangles, EqualToleranceOverloadAgrees) {
    std::mt19937 rng(4203);
    std::uniform_real_distribution<double> coord(-100, 100), tol(0.01, 3);
    int compared = 0;
    for (int iter = 0; iter < 2000; ++iter) {
        // One tolerance is shared by both points, which is the only input the five-double overload
        // can express.
        const double w = tol(rng);
        const WPoint a{coord(rng), coord(rng), w}, b{coord(rng), coord(rng), w};
        bool fixedA = false, transA = false, fixedB = false, transB = false;
        std::vector<Triangle> ra, rb;
        const ErrorCode ca = Private::GetLineTriangles(a, b, &fixedA, &transA, &ra);
        const ErrorCode cb = Private::GetLineTriangles(a.x, a.y, b.x, b.y, w, &fixedB, &transB, &rb);
        SCOPED_TRACE(iter);
        // Both overloads must fail or succeed together, with the same flags, before their vertices
        // are compared.
        ASSERT_EQ(ca, cb);
        EXPECT_EQ(fixedA, fixedB);
        EXPECT_EQ(transA, transB);
        if (ca != ErrorCode::Success) continue;
        ++compared;
        ASSERT_EQ(ra.size(), 2u);
        ASSERT_EQ(rb.size(), 2u);
        for (int t = 0; t < 2; ++t) {
            for (int k = 0; k < 3; ++k) {
                const Point& p = ra[static_cast<std::size_t>(t)].pt[k];
                const Point& q = rb[static_cast<std::size_t>(t)].pt[k];
                // The tolerance is relative, 1e-9 · (1 + |x|), so it also holds for coordinates
                // near zero.
                EXPECT_NEAR(p.x, q.x, 1e-9 * (1 + std::fabs(p.x)));
                EXPECT_NEAR(p.y, q.y, 1e-9 * (1 + std::fabs(p.y)));
            }
        }
    }
    // Most of the 2000 random pairs must succeed, so the vertex comparison is not vacuous.
    EXPECT_GT(compared, 1500);
}

TEST(CircleTriangles, AppendsTheFanOfTheCircleZone) {
    const WPoint f{-10, 0, 0.5}, m{0, 10, 0.4}, l{10, 0, 0.3};
    Point2D<double> zone[6];
    int count = 0;
    // A six-vertex zone gives four fan triangles: (0,1,2), (0,2,3), (0,3,4), (0,4,5).
    ASSERT_EQ(GeometryUtils::GetCirclePolygon(f, m, l, false, false, 0, &count, zone), ErrorCode::Success);
    ASSERT_EQ(count, 6);
    std::vector<Triangle> region;
    ASSERT_EQ(Private::GetCircleTriangles(f, m, l, false, false, 0, &region), ErrorCode::Success);
    // A second identical call appends another four triangles rather than replacing the first four.
    ASSERT_EQ(Private::GetCircleTriangles(f, m, l, false, false, 0, &region), ErrorCode::Success);
    ASSERT_EQ(region.size(), 8u);  // two calls, four fan triangles each
    for (std::size_t k = 0; k < 8; ++k) {
        // j = k % 4 maps both calls' triangles onto the same four fan positions.
        const std::size_t j = k % 4;
        EXPECT_TRUE(SameTriangle(
            region[k], {zone[0].x, zone[0].y}, {zone[j + 1].x, zone[j + 1].y}, {zone[j + 2].x, zone[j + 2].y}))
            << k;
        // Points turning clockwise give a counter-clockwise zone: negative library area.
        EXPECT_LT(Private::GetArea(region[k]), 0.0) << k;
    }
}

TEST(CircleTriangles, BothEndsFixedGiveOneFlatTriangle) {
    std::vector<Triangle> region;
    ASSERT_EQ(Private::GetCircleTriangles(
                  WPoint{-10, 0, 0.5}, WPoint{0, 10, 0.4}, WPoint{10, 0, 0.3}, true, true, 0, &region),
              ErrorCode::Success);
    ASSERT_EQ(region.size(), 1u);
    // The second and third vertices coincide exactly, so the triangle has zero area.
    EXPECT_TRUE(Same(region[0].pt[1], region[0].pt[2]));
    EXPECT_FALSE(Private::IsValidTriangle(region[0]));
}

TEST(CircleTriangles, FailuresPassTheZoneCodeOnAndAppendNothing) {
    struct Case {
        const char* name;
        WPoint f, m, l;
        bool hasStart, hasEnd;
        int direction;
        ErrorCode code;
    };
    // Each case must return the zone function's error code unchanged.
    const Case cases[] = {
        {"Collinear", {0, 0, 0.1}, {5, 0, 0.1}, {10, 0, 0.1}, false, false, 0, ErrorCode::InvalidInput},
        {"MixedTurning", {-10, 0, 1}, {0, 0.8, 1}, {10, 0, 1}, false, false, 0, ErrorCode::InconsistentDirection},
        {"NoCircleTurnsThatWay",
         {-10, 0, 0.1},
         {0, 10, 0.1},
         {10, 0, 0.1},
         false,
         false,
         -1,
         ErrorCode::InconsistentDirection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Triangle> region(2, Triangle{{{9, 9}, {9, 9}, {9, 9}}});
        EXPECT_EQ(Private::GetCircleTriangles(c.f, c.m, c.l, c.hasStart, c.hasEnd, c.direction, &region), c.code);
        // The two sentinels remain, and no triangle is appended on failure.
        ASSERT_EQ(region.size(), 2u);
    }
}

TEST(IsValidTriangle, OnlyAnExactlyFlatTriangleIsInvalid) {
    struct Case {
        const char* name;
        Triangle t;
        bool valid;
    };
    // The sliver's cross product is 1 · 1e-300 - 0 · 2 = 1e-300, which is non-zero, so it is
    // valid: no tolerance is applied. The NaN vertex makes the triangle invalid.
    const Case cases[] = {
        {"Clockwise", {{{0, 0}, {0, 1}, {1, 0}}}, true},
        {"CounterClockwise", {{{0, 0}, {1, 0}, {0, 1}}}, true},
        {"Sliver", {{{0, 0}, {1, 0}, {2, 1e-300}}}, true},
        {"Collinear", {{{0, 0}, {1, 1}, {3, 3}}}, false},
        {"RepeatedVertex", {{{2, 5}, {7, 1}, {7, 1}}}, false},
        {"NaNVertex", {{{0, 0}, {kNaN, 0}, {0, 1}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Private::IsValidTriangle(c.t), c.valid);
    }
}

}  // namespace
