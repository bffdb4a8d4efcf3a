// Division of the tolerance zones into triangles: the line zone of two points and the centre
// zone of three become regions (vectors of triangles) that the overlap can intersect. The ear
// clipping itself lives in EarClipping.h, shared with the triangle overlap, so that every
// division in the library takes the same ears; this file adds the vector-based members around it.

#include <cstddef>
#include <vector>

#include "EarClipping.h"
#include "GeometryUtils.h"
#include "PermissibleZonesInternal.h"

namespace ZuvUz {

namespace {

using detail::ClipEars;
using detail::IsInsideRing;
using detail::RunIsFreeOfOthers;
using Point = GeometryUtils::Point;
using Triangle = GeometryUtils::Triangle;

// Zones have at most six vertices; polygons up to this size are clipped without touching the
// heap, which matters because zones are built for every point of every run.
constexpr int kInlineVertices = 8;

// Replaces `triangles` by the triangulation of a four-vertex line zone. The two triangles are
// collected locally first so that a failure leaves the caller's region untouched.
ErrorCode ReplaceWithQuadrilateral(const Point2D<double>* quad, std::vector<Triangle>* triangles) {
    constexpr int kQuad = 4;
    Point work[kQuad];
    for (int i = 0; i < kQuad; ++i) work[i] = Point{quad[i].x, quad[i].y};
    Triangle local[kQuad - 2];
    int made = 0;
    if (!ClipEars(work, kQuad, [&local, &made](const Triangle& t) { local[made++] = t; })) {
        return ErrorCode::InvalidInput;
    }
    triangles->assign(local, local + made);
    return ErrorCode::Success;
}

}  // namespace

bool GeometryUtils::PointIsInsideOfPolygon(const Point& p, const std::vector<Point>& polygon, int first, int end) {
    if (first >= end) return false;
    // A range outside the vector is treated as no polygon rather than read.
    if (first < 0 || static_cast<std::size_t>(end) > polygon.size()) return false;
    return IsInsideRing(p, polygon.data(), end, first, end - first);
}

bool GeometryUtils::SimplePolygonIsValid(const std::vector<Point>& polygon, int first, int n, int m) {
    if (m > n || m < 3) return false;
    if (m == n) return true;
    if (first < 0 || first >= n || static_cast<std::size_t>(n) > polygon.size()) return false;
    return RunIsFreeOfOthers(polygon.data(), n, first, m);
}

bool GeometryUtils::ConvexPolygonDivide(const std::vector<Point>& polygon,
                                        int first,
                                        int n,
                                        std::vector<Triangle>* out) {
    if (n < 3) return false;
    if (first < 0 || static_cast<std::size_t>(first) > polygon.size() ||
        static_cast<std::size_t>(n) > polygon.size() - static_cast<std::size_t>(first)) {
        return false;
    }
    const std::size_t f = static_cast<std::size_t>(first);
    if (n == 3) {
        out->push_back(Triangle{{polygon[f], polygon[f + 1], polygon[f + 2]}});
        return true;
    }
    Point inlineWork[kInlineVertices];
    std::vector<Point> spilled;
    Point* work = inlineWork;
    if (n > kInlineVertices) {
        spilled.assign(polygon.begin() + first, polygon.begin() + first + n);
        work = spilled.data();
    } else {
        for (int i = 0; i < n; ++i) work[i] = polygon[f + static_cast<std::size_t>(i)];
    }
    return ClipEars(work, n, [out](const Triangle& t) { out->push_back(t); });
}

ErrorCode GeometryUtils::GetLineTriangles(
    WPoint first, WPoint second, bool* axesFixed, bool* transposed, std::vector<Triangle>* triangles) {
    Point2D<double> quad[4];
    const ErrorCode code = GetLinePolygon(first, second, axesFixed, transposed, quad);
    if (code != ErrorCode::Success) return code;
    return ReplaceWithQuadrilateral(quad, triangles);
}

ErrorCode GeometryUtils::GetLineTriangles(double x1,
                                          double y1,
                                          double x2,
                                          double y2,
                                          double w,
                                          bool* axesFixed,
                                          bool* transposed,
                                          std::vector<Triangle>* triangles) {
    double rect[8];
    if (!GetPermissibleRect(x1, y1, x2, y2, w, rect)) return ErrorCode::InvalidInput;
    Point2D<double> quad[4];
    const ErrorCode code = detail::LineZoneFromTouchPoints(rect, axesFixed, transposed, quad);
    if (code != ErrorCode::Success) return code;
    return ReplaceWithQuadrilateral(quad, triangles);
}

ErrorCode GeometryUtils::GetCircleTriangles(WPoint first,
                                            WPoint middle,
                                            WPoint last,
                                            bool hasStart,
                                            bool hasEnd,
                                            int direction,
                                            std::vector<Triangle>* triangles) {
    constexpr int kMaxZoneVertices = 6;
    Point2D<double> zone[kMaxZoneVertices];
    int count = 0;
    const ErrorCode code = GetCirclePolygon(first, middle, last, hasStart, hasEnd, direction, &count, zone);
    if (code != ErrorCode::Success) return code;
    Point work[kMaxZoneVertices];
    for (int i = 0; i < count; ++i) work[i] = Point{zone[i].x, zone[i].y};
    // The region is appended to, but a failed division must not leave half a zone behind.
    const std::size_t before = triangles->size();
    if (!ClipEars(work, count, [triangles](const Triangle& t) { triangles->push_back(t); })) {
        triangles->erase(triangles->begin() + static_cast<std::ptrdiff_t>(before), triangles->end());
        return ErrorCode::InvalidInput;
    }
    return ErrorCode::Success;
}

bool GeometryUtils::IsValidTriangle(const Triangle& triangle) {
    const double area = GetArea(triangle);
    // Only an exact zero is degenerate; NaN has no sign and counts as degenerate too.
    return area > 0.0 || area < 0.0;
}

}  // namespace ZuvUz
