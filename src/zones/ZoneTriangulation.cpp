#include <cmath>
#include <cstddef>
#include <vector>

#include "GeometryUtils.h"
#include "PermissibleZonesInternal.h"

namespace ZuvUz {

namespace {

using Point = GeometryUtils::Point;
using Triangle = GeometryUtils::Triangle;

// Zones have at most six vertices; polygons up to this size are clipped without touching the
// heap, which matters because zones are built for every point of every run.
constexpr int kInlineVertices = 8;

// Crossing-number test against `count` vertices taken cyclically from `first` in a ring of
// `ringSize` points. The comparisons are the exact ones of the point-in-polygon test: a point on
// an edge or vertex falls on whichever side the >= tests put it, with no tolerance.
bool IsInsideRing(const Point& p, const Point* ring, int ringSize, int first, int count) {
    // A NaN coordinate fails every comparison below, which would toggle on every crossing
    // test it takes part in; such a point is inside nothing.
    if (count < 1 || std::isnan(p.x) || std::isnan(p.y)) return false;
    bool inside = false;
    Point prev = ring[(first + count - 1) % ringSize];
    bool above0 = prev.y >= p.y;
    for (int i = 0; i < count; ++i) {
        const Point& cur = ring[(first + i) % ringSize];
        const bool above1 = cur.y >= p.y;
        if (above0 != above1 && ((cur.y - p.y) * (prev.x - cur.x) >= (prev.y - cur.y) * (cur.x - p.x)) == above1) {
            inside = !inside;
        }
        above0 = above1;
        prev = cur;
    }
    return inside;
}

// Is the run of m consecutive vertices from `first` (cyclic in a ring of n) free of the other
// vertices? Callers guarantee 0 <= first < n and that the ring holds n points.
bool RunIsFreeOfOthers(const Point* ring, int n, int first, int m) {
    if (m > n || m < 3) return false;
    if (m == n) return true;
    for (int k = m; k < n; ++k) {
        if (IsInsideRing(ring[(first + k) % n], ring, n, first, m)) return false;
    }
    return true;
}

// Ear clipping on a working copy of `count` vertices (modified). Each accepted ear goes to
// `emit`; the search restarts at vertex 0 after every ear, so a convex polygon yields the fan
// from its first vertex. At most count - 2 ears are emitted. False when no ear passes the test;
// the ears emitted before stay emitted.
template <class Emit>
bool ClipEars(Point* work, int count, Emit&& emit) {
    if (count < 3) return false;
    int c = count;
    int s = 0;
    while (c >= 3) {
        if (!RunIsFreeOfOthers(work, c, s, 3)) {
            if (++s >= c) return false;
            continue;
        }
        const int middle = (s + 1) % c;
        emit(Triangle{{work[s], work[middle], work[(s + 2) % c]}});
        for (int i = middle; i + 1 < c; ++i) work[i] = work[i + 1];
        --c;
        s = 0;
    }
    return true;
}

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
