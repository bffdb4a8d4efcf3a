// Straight-line primitives: implicit lines, deviations, perpendiculars, line intersection,
// orientation of three points and the signed area of a triangle.
//
// Notation: a line (a, b, c) is the set a*x + b*y + c = 0 and is never normalised, so a line
// built from two points carries the length of their difference in (a, b). Signed areas are
// positive for clockwise vertex order with y pointing up.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "GeometryUtils.h"
#include "Numeric.h"
#include "primitives/PrimitivesInternal.h"

namespace ZuvUz {

using detail::kTiny;

namespace {

// Distance of P from the line through A and B by the law of cosines. False when A and B
// coincide. The difference d - q of two nearly equal squares may come out slightly negative
// when P lies almost on the line; that is rounding, so it is read as distance 0.
bool DeviationByCosines(double ax, double ay, double bx, double by, double px, double py, double* deviation) {
    const double abx = bx - ax;
    const double aby = by - ay;
    const double l = abx * abx + aby * aby;
    if (l <= kTiny) return false;
    const double apx = px - ax;
    const double apy = py - ay;
    const double bpx = px - bx;
    const double bpy = py - by;
    const double d = apx * apx + apy * apy;
    const double e = bpx * bpx + bpy * bpy;
    const double s = d + l - e;
    const double q = s * s / (4.0 * l);  // squared length of the projection of AP on AB
    // On the line: both lengths vanish, or the residue d - q is nothing relative to them.
    if (q + d < kTiny || std::fabs((d - q) / (q + d)) < kTiny) {
        *deviation = 0.0;
    } else {
        // Only a negative residue is clamped: NaN from overflowing squares must reach the
        // caller's overflow check.
        const double rest = d - q;
        *deviation = rest < 0.0 ? 0.0 : std::sqrt(rest);
    }
    return true;
}

}  // namespace

bool GeometryUtils::GetLineParameters(double x1, double y1, double x2, double y2, double* a, double* b, double* c) {
    if (std::fabs(x1 - x2) <= kTiny && std::fabs(y1 - y2) <= kTiny) return false;
    *a = y1 - y2;
    *b = x2 - x1;
    *c = x1 * y2 - y1 * x2;
    return true;
}

bool GeometryUtils::GetDeviation(double a, double b, double c, double x, double y, double* deviation) {
    const double n = std::sqrt(a * a + b * b);
    if (n <= kTiny) return false;
    *deviation = std::fabs(a * x + b * y + c) / n;
    return true;
}

bool GeometryUtils::GetDeviation(const double* coords, double* deviation) {
    double result = 0.0;
    if (!DeviationByCosines(coords[0], coords[1], coords[2], coords[3], coords[4], coords[5], &result)) return false;
    if (!std::isfinite(result)) {
        // Squares of coordinate differences beyond ~1e154 overflow and turn the cosine law
        // into inf - inf. For finite input, redo it on coordinates scaled by a power of two,
        // which is exact and leaves every ordinary input on the unscaled path above.
        double largest = 0.0;
        for (int i = 0; i < 6; ++i) {
            if (!std::isfinite(coords[i])) {
                *deviation = result;
                return true;
            }
            largest = std::fmax(largest, std::fabs(coords[i]));
        }
        const int exponent = std::ilogb(largest);
        double s[6];
        for (int i = 0; i < 6; ++i) s[i] = std::ldexp(coords[i], -exponent);
        if (!DeviationByCosines(s[0], s[1], s[2], s[3], s[4], s[5], &result)) return false;
        result = std::ldexp(result, exponent);
    }
    *deviation = result;
    return true;
}

bool GeometryUtils::GetSignedDeviation(double a, double b, double c, double x, double y, double* deviation) {
    const double n = std::sqrt(a * a + b * b);
    if (n <= kTiny) return false;
    // The sign is tied to the origin, not to the orientation of (a, b, c): the origin side is
    // never positive.
    if (c <= 0.0) {
        *deviation = (a * x + b * y + c) / n;
    } else {
        *deviation = (a * x + b * y + c) / (-n);
    }
    return true;
}

void GeometryUtils::GetNormal(double a, double b, double /*c*/, const Point& p, double* na, double* nb, double* nc) {
    *na = b;
    *nb = -a;
    *nc = a * p.y - b * p.x;
}

bool GeometryUtils::GetNearestPointOnLine(double a, double b, double c, const Point& p, Point* foot) {
    double na = 0.0;
    double nb = 0.0;
    double nc = 0.0;
    GetNormal(a, b, c, p, &na, &nb, &nc);
    double x = 0.0;
    double y = 0.0;
    if (GetLinesIntersection(a, b, c, na, nb, nc, &x, &y) != SegmentsRelPosition::Crossing) return false;
    *foot = Point{x, y};
    return true;
}

bool GeometryUtils::GetPerpendicularBisector(const Point& p, const Point& q, double* a, double* b, double* c) {
    double la = 0.0;
    double lb = 0.0;
    double lc = 0.0;
    if (!GetLineParameters(p.x, p.y, q.x, q.y, &la, &lb, &lc)) return false;
    const Point mid{(p.x + q.x) * 0.5, (p.y + q.y) * 0.5};
    GetNormal(la, lb, lc, mid, a, b, c);
    return true;
}

double GeometryUtils::GetDist2(const Point& p, const Point& q) {
    const double dy = p.y - q.y;
    const double dx = p.x - q.x;
    return dy * dy + dx * dx;
}

void GeometryUtils::GetXyminXymax(double x1, double y1, double x2, double y2, double* box) {
    box[0] = std::min(x1, x2);
    box[1] = std::min(y1, y2);
    box[2] = std::max(x1, x2);
    box[3] = std::max(y1, y2);
}

SegmentsRelPosition GeometryUtils::GetLinesIntersection(
    double a1, double b1, double c1, double a2, double b2, double c2, double* x, double* y) {
    const double det = a1 * b2 - b1 * a2;
    // Negated so that a NaN determinant reports no intersection instead of a NaN point.
    if (!(std::fabs(det) >= kTiny)) return SegmentsRelPosition::Parallel;
    *x = (b1 * c2 - c1 * b2) / det;
    *y = (c1 * a2 - a1 * c2) / det;
    return SegmentsRelPosition::Crossing;
}

bool GeometryUtils::GetLineAndSegmentIntersection(
    double a, double b, double c, double x1, double y1, double x2, double y2, double* x, double* y) {
    double sa = 0.0;
    double sb = 0.0;
    double sc = 0.0;
    if (!GetLineParameters(x1, y1, x2, y2, &sa, &sb, &sc)) return false;
    double px = 0.0;
    double py = 0.0;
    if (GetLinesIntersection(a, b, c, sa, sb, sc, &px, &py) != SegmentsRelPosition::Crossing) return false;
    // Inclusive and without tolerance: a line through an end point meets the segment there.
    const bool inX = std::min(x1, x2) <= px && px <= std::max(x1, x2);
    const bool inY = std::min(y1, y2) <= py && py <= std::max(y1, y2);
    if (!inX || !inY) return false;
    *x = px;
    *y = py;
    return true;
}

double GeometryUtils::GetArea(const Triangle& triangle) {
    return detail::TriangleArea(triangle.pt[0], triangle.pt[1], triangle.pt[2]);
}

ErrorCode GeometryUtils::IsCcw(const Point& p1, const Point& p2, const Point& p3, bool* ccw) {
    const double area = GetArea(Triangle{{p1, p2, p3}});
    // Only an exact zero is collinear; a NaN area decides nothing either, so it is reported
    // like collinear points instead of as a clockwise turn.
    if (!(area < 0.0 || area > 0.0)) return ErrorCode::InvalidInput;
    *ccw = area < 0.0;
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::IsCcw(const std::vector<WPoint>& points,
                               std::int32_t first,
                               std::int32_t count,
                               bool hasStart,
                               const Point& start,
                               bool hasEnd,
                               const Point& end,
                               const Point& /*unused*/,
                               bool* ccw) {
    if (count < 3) return ErrorCode::InvalidInput;
    // Every index that is read must lie inside the vector; 64-bit sums cannot overflow here.
    const std::int64_t size = static_cast<std::int64_t>(points.size());
    const std::int64_t firstIndex = first;
    const std::int64_t middleIndex = firstIndex + count / 2;
    const std::int64_t lastIndex = firstIndex + count - 1;
    const auto valid = [size](std::int64_t i) { return i >= 0 && i < size; };
    if (!valid(middleIndex)) return ErrorCode::InvalidInput;
    if (!hasStart && !valid(firstIndex)) return ErrorCode::InvalidInput;
    if (!hasEnd && !valid(lastIndex)) return ErrorCode::InvalidInput;

    const auto at = [&points](std::int64_t i) {
        const WPoint& w = points[static_cast<std::size_t>(i)];
        return Point{w.x, w.y};
    };
    const Point p1 = hasStart ? start : at(firstIndex);
    const Point p2 = at(middleIndex);
    const Point p3 = hasEnd ? end : at(lastIndex);
    return IsCcw(p1, p2, p3, ccw);
}

}  // namespace ZuvUz
