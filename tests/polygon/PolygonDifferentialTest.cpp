// Differential tests of outline area, orientation and self-intersection on generated outlines:
// - integer-grid polygons (full of touching vertices, collinear edges and repeats) against an
//   exact integer checker written here;
// - random polygons in general position against Boost.Geometry;
// - outlines with arcs against dense polygonal approximations.

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/ring.hpp>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace ZuvUz {
namespace {

using Private = GeometryUtilsTestAccess;
using Elem = GeometryUtils::Elem;
using Point = GeometryUtils::Point;
using Curve = std::vector<Elem>;
using Coords = std::vector<double>;
using Indices = std::vector<std::int32_t>;

Elem SegmentTo(double x, double y) {
    Elem e{};
    e.type = 0;
    e.arc.end = {x, y};
    return e;
}

Curve PolygonCurve(const std::vector<Point>& vertices) {
    Curve curve{SegmentTo(vertices.front().x, vertices.front().y)};
    for (std::size_t k = 1; k < vertices.size(); ++k) curve.push_back(SegmentTo(vertices[k].x, vertices[k].y));
    curve.push_back(SegmentTo(vertices.front().x, vertices.front().y));
    return curve;
}

Coords PackedCoords(const std::vector<Point>& vertices) {
    Coords coords;
    for (const Point& p : vertices) coords.insert(coords.end(), {p.x, p.y});
    return coords;
}

// ------------------------------------------------------------------ exact integer checker

struct IPoint {
    std::int64_t x, y;
    bool operator==(const IPoint& o) const { return x == o.x && y == o.y; }
};

int Orient(IPoint a, IPoint b, IPoint c) {
    const std::int64_t v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return (v > 0) - (v < 0);
}

bool WithinBox(IPoint a, IPoint b, IPoint p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool SegmentsMeet(IPoint a, IPoint b, IPoint c, IPoint d) {
    const int o1 = Orient(a, b, c);
    const int o2 = Orient(a, b, d);
    const int o3 = Orient(c, d, a);
    const int o4 = Orient(c, d, b);
    if (o1 != o2 && o3 != o4 && o1 * o2 <= 0 && o3 * o4 <= 0) {
        if (o1 != 0 || o2 != 0) return true;
    }
    if (o1 == 0 && WithinBox(a, b, c)) return true;
    if (o2 == 0 && WithinBox(a, b, d)) return true;
    if (o3 == 0 && WithinBox(c, d, a)) return true;
    if (o4 == 0 && WithinBox(c, d, b)) return true;
    return false;
}

// Collinear segments sharing more than one point.
bool SegmentsOverlap(IPoint a, IPoint b, IPoint c, IPoint d) {
    if (Orient(a, b, c) != 0 || Orient(a, b, d) != 0) return false;
    const bool useX = a.x != b.x;
    const std::int64_t a0 = useX ? std::min(a.x, b.x) : std::min(a.y, b.y);
    const std::int64_t a1 = useX ? std::max(a.x, b.x) : std::max(a.y, b.y);
    const std::int64_t c0 = useX ? std::min(c.x, d.x) : std::min(c.y, d.y);
    const std::int64_t c1 = useX ? std::max(c.x, d.x) : std::max(c.y, d.y);
    return std::min(a1, c1) > std::max(a0, c0);
}

struct ISegment {
    IPoint a, b;
};

// The edges of the closed polygon that have a length, in order.
std::vector<ISegment> Pieces(const std::vector<IPoint>& vertices) {
    std::vector<ISegment> pieces;
    IPoint from = vertices.front();
    for (std::size_t k = 1; k <= vertices.size(); ++k) {
        const IPoint to = vertices[k % vertices.size()];
        if (to == from) continue;
        pieces.push_back({from, to});
        from = to;
    }
    return pieces;
}

// Neighbours may share their vertex only; everything else in common is an intersection.
bool ExpectedIntersection(const std::vector<ISegment>& pieces) {
    const std::size_t n = pieces.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const bool neighbours = j == i + 1 || (i == 0 && j + 1 == n);
            const ISegment& p = pieces[i];
            const ISegment& q = pieces[j];
            if (neighbours ? SegmentsOverlap(p.a, p.b, q.a, q.b) : SegmentsMeet(p.a, p.b, q.a, q.b)) return true;
        }
    }
    return false;
}

TEST(PolygonDifferential, GridPolygonsAgainstExactChecker) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> coordinate(0, 4);
    std::uniform_int_distribution<int> vertexCount(3, 9);
    int intersecting = 0;
    int simple = 0;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        std::vector<IPoint> ivertices(static_cast<std::size_t>(vertexCount(rng)));
        for (IPoint& p : ivertices) p = {coordinate(rng), coordinate(rng)};
        std::vector<Point> vertices;
        for (const IPoint& p : ivertices) vertices.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});

        const std::vector<ISegment> pieces = Pieces(ivertices);
        const bool expected = pieces.size() >= 2 && ExpectedIntersection(pieces);
        expected ? ++intersecting : ++simple;

        Coords coords = PackedCoords(vertices);
        const Indices indices{static_cast<std::int32_t>(coords.size())};
        bool intersects = !expected;
        ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(coords, indices, &intersects), ErrorCode::Success);
        ASSERT_EQ(intersects, expected) << "packed, case " << iteration;

        const Curve curve = PolygonCurve(vertices);
        const ErrorCode elemExpected = pieces.size() < 2 || (pieces.size() == 2)
                                           ? ErrorCode::InvalidInput
                                           : (expected ? ErrorCode::SelfIntersection : ErrorCode::Success);
        ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(curve), elemExpected) << "curve, case " << iteration;

        // Exact signed area (clockwise positive) and, for simple outlines, the orientation.
        std::int64_t twiceArea = 0;
        for (std::size_t k = 0; k < ivertices.size(); ++k) {
            const IPoint& p = ivertices[k];
            const IPoint& q = ivertices[(k + 1) % ivertices.size()];
            twiceArea += q.x * p.y - q.y * p.x;
        }
        double area = 0.0;
        ASSERT_EQ(GeometryUtils::GetArea(coords, indices, &area), ErrorCode::Success);
        ASSERT_EQ(area, static_cast<double>(twiceArea) * 0.5) << "packed area, case " << iteration;
        if (elemExpected == ErrorCode::Success) {
            double elemArea = 0.0;
            ASSERT_EQ(GeometryUtils::GetArea(curve, &elemArea), ErrorCode::Success);
            ASSERT_EQ(elemArea, area) << "curve area, case " << iteration;
            ASSERT_NE(twiceArea, 0) << "a simple polygon encloses area";
            ASSERT_EQ(Private::GetPolyOrientation(coords, indices),
                      twiceArea > 0 ? PolyOrientation::Clockwise : PolyOrientation::CounterClockwise)
                << "orientation, case " << iteration;
        }
    }
    // The generator must exercise both answers substantially.
    EXPECT_GT(intersecting, 1000);
    EXPECT_GT(simple, 300);
}

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BRing = bg::model::ring<BPoint>;  // clockwise, closed: its area has this library's sign

BRing ToRing(const std::vector<Point>& vertices) {
    BRing ring;
    for (const Point& p : vertices) ring.push_back(BPoint(p.x, p.y));
    ring.push_back(BPoint(vertices.front().x, vertices.front().y));
    return ring;
}

// Random polygons: half of them star-shaped about a centre (sorted by angle, so simple), half of
// them in random order (mostly self-intersecting). Coordinates are offset far from the origin
// for part of the cases, where cancellation in the area sum would show.
std::vector<Point> RandomPolygon(std::mt19937& rng, bool starShaped, double offset) {
    std::uniform_int_distribution<int> count(3, 14);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int n = count(rng);
    std::vector<std::pair<double, Point>> pts;
    for (int k = 0; k < n; ++k) {
        const double angle = unit(rng) * 2.0 * std::acos(-1.0);
        const double radius = 5.0 + 95.0 * unit(rng);
        pts.push_back({angle, {offset + radius * std::cos(angle), offset + radius * std::sin(angle)}});
    }
    if (starShaped) std::sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (unit(rng) < 0.5) std::reverse(pts.begin(), pts.end());
    std::vector<Point> vertices;
    for (const auto& p : pts) vertices.push_back(p.second);
    return vertices;
}

TEST(PolygonDifferential, RandomPolygonsAgainstBoostGeometry) {
    std::mt19937 rng(77031);
    int crossing = 0;
    int simple = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const double offset = (iteration % 3 == 0) ? 1.0e5 : 0.0;
        const std::vector<Point> vertices = RandomPolygon(rng, iteration % 2 == 0, offset);
        const BRing ring = ToRing(vertices);
        const bool expected = bg::intersects(ring);
        expected ? ++crossing : ++simple;

        Coords coords = PackedCoords(vertices);
        const Indices indices{static_cast<std::int32_t>(coords.size())};
        bool intersects = !expected;
        ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(coords, indices, &intersects), ErrorCode::Success);
        ASSERT_EQ(intersects, expected) << "packed, case " << iteration;

        const Curve curve = PolygonCurve(vertices);
        ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(curve),
                  expected ? ErrorCode::SelfIntersection : ErrorCode::Success)
            << "curve, case " << iteration;

        const double reference = bg::area(ring);
        const double tolerance = 1e-12 * (100.0 + offset) * (100.0 + offset) * static_cast<double>(vertices.size());
        double area = 0.0;
        ASSERT_EQ(GeometryUtils::GetArea(coords, indices, &area), ErrorCode::Success);
        ASSERT_NEAR(area, reference, tolerance) << "packed area, case " << iteration;
        double elemArea = 0.0;
        if (!expected) {
            ASSERT_EQ(GeometryUtils::GetArea(curve, &elemArea), ErrorCode::Success);
            ASSERT_NEAR(elemArea, reference, tolerance) << "curve area, case " << iteration;
            ASSERT_EQ(Private::GetPolyOrientation(coords, indices),
                      reference > 0 ? PolyOrientation::Clockwise : PolyOrientation::CounterClockwise)
                << "orientation, case " << iteration;
        } else {
            elemArea = 42.0;
            ASSERT_EQ(GeometryUtils::GetArea(curve, &elemArea), ErrorCode::SelfIntersection);
            ASSERT_EQ(elemArea, 42.0);
        }
    }
    EXPECT_GT(crossing, 1000);
    EXPECT_GT(simple, 1000);
}

// ------------------------------------------------------------------ outlines with arcs

// One edge of a generated outline: a segment, or an arc from the vertex to the next one.
struct EdgeSpec {
    bool isArc;
    Point center;
    double radius;
    double dir;
    double sweep;  // > 0, radians travelled along the arc
};

// Arc from a to b sweeping `sweep` in direction `dir`: the centre lies on the bisector of the
// chord, on the left of a->b for a counter-clockwise sweep below a half turn.
EdgeSpec MakeArcEdge(const Point& a, const Point& b, double sweep, double dir) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    const double radius = chord / (2.0 * std::sin(sweep / 2.0));
    const double h = radius * std::cos(sweep / 2.0) * (dir > 0 ? 1.0 : -1.0);
    const Point center{(a.x + b.x) / 2 - dy / chord * h, (a.y + b.y) / 2 + dx / chord * h};
    return {true, center, radius, dir, sweep};
}

// Dense polygon through the outline: the arcs sampled finely, the vertices kept exactly.
std::vector<Point> Densify(const std::vector<Point>& vertices, const std::vector<EdgeSpec>& edges, int samplesPerArc) {
    std::vector<Point> dense;
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        dense.push_back(vertices[k]);
        const EdgeSpec& e = edges[k];
        if (!e.isArc) continue;
        const double a0 = std::atan2(vertices[k].y - e.center.y, vertices[k].x - e.center.x);
        for (int s = 1; s < samplesPerArc; ++s) {
            const double angle = a0 + e.dir * e.sweep * s / samplesPerArc;
            dense.push_back({e.center.x + e.radius * std::cos(angle), e.center.y + e.radius * std::sin(angle)});
        }
    }
    return dense;
}

double ShoelaceClockwise(const std::vector<Point>& polygon) {
    double sum = 0.0;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const Point& p = polygon[k];
        const Point& q = polygon[(k + 1) % polygon.size()];
        sum += (q.x - polygon[0].x) * (p.y - polygon[0].y) - (q.y - polygon[0].y) * (p.x - polygon[0].x);
    }
    return sum * 0.5;
}

TEST(PolygonDifferential, ArcOutlinesAgainstDensePolygons) {
    std::mt19937 rng(5150);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double pi = std::acos(-1.0);
    constexpr int kSamples = 4000;
    constexpr int kCrossingSamples = 200;
    int curveAreas = 0;
    for (int iteration = 0; iteration < 400; ++iteration) {
        // A convex-ish polygon about a centre, some edges replaced by arcs that bulge either way,
        // a few of them by more than a half turn.
        const int n = 3 + static_cast<int>(unit(rng) * 6);
        const Point centre{unit(rng) * 2000.0 - 1000.0, unit(rng) * 2000.0 - 1000.0};
        std::vector<double> angles;
        for (int k = 0; k < n; ++k) angles.push_back(unit(rng) * 2.0 * pi);
        std::sort(angles.begin(), angles.end());
        std::vector<Point> vertices;
        for (double angle : angles) {
            const double radius = 10.0 * (0.7 + 0.3 * unit(rng));
            vertices.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
        }
        std::vector<EdgeSpec> edges;
        Coords coords;
        Indices indices;
        Curve curve{SegmentTo(vertices[0].x, vertices[0].y)};
        for (int k = 0; k < n; ++k) {
            const Point& a = vertices[static_cast<std::size_t>(k)];
            const Point& b = vertices[static_cast<std::size_t>((k + 1) % n)];
            EdgeSpec edge{false, {0, 0}, 0, 0, 0};
            if (unit(rng) < 0.6 && std::hypot(b.x - a.x, b.y - a.y) > 1e-3) {
                const double sweep = unit(rng) < 0.15 ? pi + 0.1 + unit(rng) * 2.0 : 0.05 + unit(rng) * 2.5;
                edge = MakeArcEdge(a, b, sweep, unit(rng) < 0.5 ? 1.0 : -1.0);
            }
            edges.push_back(edge);
            // One group per record, the sign telling the type.
            if (edge.isArc) {
                const double a0 = std::atan2(a.y - edge.center.y, a.x - edge.center.x);
                const double a1 = std::atan2(b.y - edge.center.y, b.x - edge.center.x);
                coords.insert(coords.end(), {a.x, a.y, edge.center.x, edge.center.y, edge.radius, edge.dir, a0, a1});
                indices.push_back(-static_cast<std::int32_t>(coords.size()));
                Elem e{};
                e.type = 1;
                e.arc = {b, edge.center, edge.radius, edge.dir, a0, a1};
                curve.push_back(e);
            } else {
                coords.insert(coords.end(), {a.x, a.y});
                indices.push_back(static_cast<std::int32_t>(coords.size()));
                curve.push_back(SegmentTo(b.x, b.y));
            }
        }
        const std::vector<Point> dense = Densify(vertices, edges, kSamples);
        const double reference = ShoelaceClockwise(dense);
        // The inscribed polygon misses about r^2 * sweep^3 / (12 * samples^2) per arc.
        double allowance = 1e-9 * 100.0 * n;
        for (const EdgeSpec& e : edges) {
            if (e.isArc) allowance += e.radius * e.radius * std::pow(e.sweep, 3) / (12.0 * kSamples * kSamples) * 1.5;
        }

        double area = 0.0;
        ASSERT_EQ(GeometryUtils::GetArea(coords, indices, &area), ErrorCode::Success);
        ASSERT_NEAR(area, reference, allowance) << "packed area, case " << iteration;

        // The two forms of the outline agree on self-intersection, and a simple curve has the
        // same area as its packed form.
        bool intersects = false;
        const ErrorCode packedCode = GeometryUtils::CheckPolySelfIntersection(coords, indices, &intersects);
        ASSERT_EQ(packedCode, ErrorCode::Success) << "case " << iteration;
        const ErrorCode curveCode = GeometryUtils::CheckPolySelfIntersection(curve);
        ASSERT_EQ(curveCode, intersects ? ErrorCode::SelfIntersection : ErrorCode::Success) << "case " << iteration;
        // Boost's self-intersection search is slow on the densest polygon, so it runs on a coarse
        // one first; only where the coarse polygon's chord error (about r * (sweep / samples)^2 / 8)
        // could hide a shallow crossing does the dense polygon decide.
        bool crossesDense = bg::intersects(ToRing(Densify(vertices, edges, kCrossingSamples)));
        if (crossesDense != intersects) crossesDense = bg::intersects(ToRing(dense));
        ASSERT_EQ(intersects, crossesDense) << "against the dense polygon, case " << iteration;
        if (!intersects) {
            double curveArea = 0.0;
            ASSERT_EQ(GeometryUtils::GetArea(curve, &curveArea), ErrorCode::Success);
            ASSERT_NEAR(curveArea, reference, allowance) << "curve area, case " << iteration;
            ++curveAreas;
        }
    }
    EXPECT_GT(curveAreas, 100);
}

}  // namespace
}  // namespace ZuvUz
