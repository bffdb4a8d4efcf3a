// Permissible zones: the lines that pass within tolerance of two points (a quadrilateral in the
// line-parameter plane, from the touch points of the internal common tangents of the two
// tolerance circles) and the circle centres that pass within tolerance of three points (a
// polygon of candidate centres). Both are convex so that the fitting can intersect them.

#include <cmath>

#include "GeometryUtils.h"
#include "Numeric.h"
#include "PermissibleZonesInternal.h"
#include "linalg/PinnedSystem.h"
#include "primitives/PrimitivesInternal.h"

namespace ZuvUz {

namespace {

using detail::kHalfPi;
using detail::kTiny;
using Point = GeometryUtils::Point;

// A line zone always has four extreme lines; the angle buffer of the bunch test is sized for it.
constexpr int kBunchCapacity = 4;

// The steepest slope whose angle is told from the sign of its denominator: its angle is at least
// 1e-14 from a quarter turn, while the bound below a quarter turn is 1.6e-15 below it.
constexpr double kClearSlope = 1e14;

// Candidate centres of a circle zone: at most one per combination of inner/outer points.
constexpr int kMaxCircleVertices = 6;

// True when every line of the bunch has its denominator on the same side of zero, judged by the
// angle of (denominator, numerator) against a value slightly below a quarter turn. Dividing by
// denominators of mixed sign would fold the quadrilateral over itself; the overlap of regions
// needs convex pieces of one orientation, so every line counts, not only the outer two.
bool BunchKeepsOrientation(const double* denominators, const double* numerators, int n) {
    if (n < 1 || n > kBunchCapacity) return false;
    for (int i = 0; i < n; ++i) {
        if (std::fabs(denominators[i]) <= kTiny) return false;
    }
    // NaN angles fail both comparisons and so reject the bunch.
    bool allBeyond = true;
    bool allWithin = true;
    for (int i = 0; i < n; ++i) {
        // A line no steeper than this slope is dozens of ulps of its angle away from the quarter
        // turn, so the sign of its denominator decides as the angle would, without the angle.
        if (std::fabs(numerators[i]) <= kClearSlope * std::fabs(denominators[i])) {
            allBeyond = allBeyond && denominators[i] < 0.0;
            allWithin = allWithin && denominators[i] > 0.0;
            continue;
        }
        const double magnitude = std::fabs(std::atan2(numerators[i], denominators[i]));
        allBeyond = allBeyond && magnitude > kHalfPi;
        allWithin = allWithin && magnitude < kHalfPi;
    }
    return allBeyond || allWithin;
}

struct ImplicitLine {
    double a, b, c;
};

// The implicit line through two points, never normalised. Unlike the checked primitive it also
// accepts coincident points (touching tolerance circles) and then yields (0, 0, 0), which the
// bunch test rejects as a zero denominator.
ImplicitLine LineThrough(double x1, double y1, double x2, double y2) {
    return {y1 - y2, x2 - x1, x1 * y2 - y1 * x2};
}

// Without tolerance every permissible line is the line through the two points: the touch
// points collapse onto the points themselves, the first point first (the reverse of the order
// of the general case, which starts on the second point's circle). Always true.
bool WriteToleranceFreeRect(double x1, double y1, double x2, double y2, double* rect) {
    rect[0] = x1, rect[1] = y1, rect[2] = x1, rect[3] = y1;
    rect[4] = x2, rect[5] = y2, rect[6] = x2, rect[7] = y2;
    return true;
}

int SignOf(double value) {
    return (value > 0.0) - (value < 0.0);
}

// The point on the ray from the centre (mx, my) through p at distance `factor` from the centre
// (p lies at `radius`): R - w gives the inner point, R + w the outer one. The product comes
// before the division so that all candidates round alike.
Point OnRay(double mx, double my, const WPoint& p, double factor, double radius) {
    return {mx + (p.x - mx) * factor / radius, my + (p.y - my) * factor / radius};
}

}  // namespace

namespace detail {

ErrorCode LineZoneFromTouchPoints(const double* rect, bool* axesFixed, bool* transposed, Point2D<double>* polygon) {
    const double p0x = rect[0], p0y = rect[1];
    const double p1x = rect[2], p1y = rect[3];
    const double p2x = rect[4], p2y = rect[5];
    const double p3x = rect[6], p3y = rect[7];
    // L0 and L2 are the internal tangents, L1 and L3 join the touch points on one side each.
    const ImplicitLine lines[kBunchCapacity] = {LineThrough(p0x, p0y, p2x, p2y),
                                                LineThrough(p1x, p1y, p2x, p2y),
                                                LineThrough(p1x, p1y, p3x, p3y),
                                                LineThrough(p0x, p0y, p3x, p3y)};

    const bool choosesForm = !*axesFixed;
    if (choosesForm) {
        *axesFixed = true;
        // A side steeper than 45 degrees is better expressed with x as the dependent variable.
        *transposed = std::fabs(lines[3].a) > std::fabs(lines[3].b);
    }

    for (int attempt = 0;; ++attempt) {
        double denominators[kBunchCapacity];
        double numerators[kBunchCapacity];
        for (int i = 0; i < kBunchCapacity; ++i) {
            denominators[i] = *transposed ? lines[i].a : lines[i].b;
            numerators[i] = *transposed ? lines[i].b : lines[i].a;
        }
        if (BunchKeepsOrientation(denominators, numerators, kBunchCapacity)) {
            // Vertex order L1, L2, L3, L0: consecutive vertices share a touch point, so the
            // quadrilateral runs round without crossing itself.
            constexpr int kOrder[kBunchCapacity] = {1, 2, 3, 0};
            for (int k = 0; k < kBunchCapacity; ++k) {
                const int i = kOrder[k];
                polygon[k] = Point2D<double>{lines[i].c / denominators[i], numerators[i] / denominators[i]};
            }
            return ErrorCode::Success;
        }
        // A form fixed by the caller must stay, so that all zones of a run share one plane.
        if (!choosesForm || attempt > 0) return ErrorCode::NoLineZone;
        *transposed = !*transposed;
    }
}

}  // namespace detail

bool GeometryUtils::GetPermissibleRect(WPoint first, WPoint second, double* rect) {
    const double x1 = first.x, y1 = first.y, w1 = first.w;
    const double x2 = second.x, y2 = second.y, w2 = second.w;
    const double s = w2 + w1;
    if (s <= kTiny) return WriteToleranceFreeRect(x1, y1, x2, y2, rect);
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double d2 = dy * dy + dx * dx;
    // Touching circles (equal squares) are accepted. The second test only matters when the
    // square of a tiny tolerance sum underflows to zero for coincident points: those circles
    // overlap too, and going on would divide zero by zero.
    if (s * s > d2 || d2 <= kTiny) return false;
    const double k = std::sqrt(d2 / (s * s) - 1);
    const double f2 = w2 * s / d2;
    const double f1 = w1 * s / d2;
    rect[0] = x2 - f2 * (dx + k * dy);
    rect[1] = y2 - f2 * (dy - k * dx);
    rect[2] = x2 - f2 * (dx - k * dy);
    rect[3] = y2 - f2 * (dy + k * dx);
    rect[4] = x1 + f1 * (dx + k * dy);
    rect[5] = y1 + f1 * (dy - k * dx);
    rect[6] = x1 + f1 * (dx - k * dy);
    rect[7] = y1 + f1 * (dy + k * dx);
    return true;
}

bool GeometryUtils::GetPermissibleRect(double x1, double y1, double x2, double y2, double w, double* rect) {
    const double w2 = w * w;
    if (w2 <= kTiny) return WriteToleranceFreeRect(x1, y1, x2, y2, rect);
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double d2 = dy * dy + dx * dx;
    const double q = 4 * w2;
    if (q > d2) return false;
    const double r = q / d2;
    const double k = std::sqrt(d2 / q - 1);
    const double hx = dx * 0.5;
    const double hy = dy * 0.5;
    double p0x, p0y, p1x, p1y;
    // Solve for the coordinate along the dominant axis last, so the division is by the larger
    // half-difference and stays well conditioned.
    if (std::fabs(dx) >= std::fabs(dy)) {
        const double t = k * (r * dx * 0.5);
        p0y = t + (y2 - r * hy);
        p1y = (y2 - r * hy) - t;
        p0x = x2 - ((p0y - y2) * hy + w2) / hx;
        p1x = x2 - ((p1y - y2) * hy + w2) / hx;
    } else {
        const double t = k * (r * dy * 0.5);
        p0x = (x2 - r * hx) - t;
        p1x = t + (x2 - r * hx);
        p0y = y2 - ((p0x - x2) * hx + w2) / hy;
        p1y = y2 - ((p1x - x2) * hx + w2) / hy;
    }
    // Equal circles: the internal tangents cross at the midpoint, so the touch points on the
    // first circle are the reflections of those on the second.
    rect[0] = p0x, rect[1] = p0y, rect[2] = p1x, rect[3] = p1y;
    rect[4] = x1 + x2 - p0x, rect[5] = y1 + y2 - p0y;
    rect[6] = x1 + x2 - p1x, rect[7] = y1 + y2 - p1y;
    return true;
}

bool GeometryUtils::GetPermissibleHexagon(const Point& a, const Point& b, const Point& c, double w, double* hexagon) {
    // Only the feasibility test is defined: a circle through the three points whose radius
    // leaves room for the tolerance. The hexagon itself is never built.
    static_cast<void>(hexagon);
    Point center;
    double r = 0.0;
    if (!GetCircle(a, b, c, &center, &r)) return false;
    return r - w > 0;  // also false for NaN
}

bool GeometryUtils::IsValidBunch(const double* denominators, const double* numerators, int n) {
    return BunchKeepsOrientation(denominators, numerators, n);
}

ErrorCode GeometryUtils::GetLinePolygon(
    WPoint first, WPoint second, bool* axesFixed, bool* transposed, Point2D<double>* const polygon) {
    double rect[8];
    if (!GetPermissibleRect(first, second, rect)) return ErrorCode::InvalidInput;
    return detail::LineZoneFromTouchPoints(rect, axesFixed, transposed, polygon);
}

ErrorCode GeometryUtils::GetCirclePolygon(WPoint first,
                                          WPoint middle,
                                          WPoint last,
                                          bool hasStart,
                                          bool hasEnd,
                                          int direction,
                                          int* vertexCount,
                                          Point2D<double>* const polygon) {
    const double x1 = first.x, y1 = first.y;
    const double x2 = middle.x, y2 = middle.y;
    const double x3 = last.x, y3 = last.y;

    // The centre through the three positions, as a 4x4 system whose two extra unknowns are
    // pinned to zero; the solver's pivoting order then decides the rounding of the centre.
    double mx = 0.0;
    double my = 0.0;
    if (!detail::SolvePinnedCentre(2 * (x1 - x2),
                                   2 * (y1 - y2),
                                   2 * (x2 - x3),
                                   2 * (y2 - y3),
                                   (y2 + y1) * (y1 - y2) + (x2 + x1) * (x1 - x2),
                                   (y3 + y2) * (y2 - y3) + (x3 + x2) * (x2 - x3),
                                   &mx,
                                   &my)) {
        return ErrorCode::InvalidInput;
    }
    const double radius = std::sqrt((x1 - mx) * (x1 - mx) + (y1 - my) * (y1 - my));
    // Written as "not greater" so that a NaN radius (non-finite input) fails as well.
    if (!(radius > kTiny)) return ErrorCode::InvalidInput;

    // Candidates: inner and outer points of first, middle and last (a tolerance larger than the
    // radius puts the inner point beyond the centre, which is kept), then the two end positions.
    const Point candidates[8] = {OnRay(mx, my, first, radius - first.w, radius),
                                 OnRay(mx, my, first, radius + first.w, radius),
                                 OnRay(mx, my, middle, radius - middle.w, radius),
                                 OnRay(mx, my, middle, radius + middle.w, radius),
                                 OnRay(mx, my, last, radius - last.w, radius),
                                 OnRay(mx, my, last, radius + last.w, radius),
                                 Point{x1, y1},
                                 Point{x3, y3}};

    // A fixed end is passed through exactly, so only the other points contribute extremes.
    static constexpr int kBothFixed[3][3] = {{6, 2, 7}, {6, 3, 7}, {6, 3, 7}};
    static constexpr int kStartFixed[4][3] = {{6, 2, 5}, {6, 3, 5}, {6, 3, 4}, {6, 2, 4}};
    static constexpr int kEndFixed[4][3] = {{0, 2, 7}, {0, 3, 7}, {1, 3, 7}, {1, 2, 7}};
    static constexpr int kFree[6][3] = {{0, 2, 5}, {0, 3, 5}, {0, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 5}};
    const int(*combinations)[3] = kFree;
    int combinationCount = 6;
    if (hasStart && hasEnd) {
        combinations = kBothFixed;
        combinationCount = 3;
    } else if (hasStart) {
        combinations = kStartFixed;
        combinationCount = 4;
    } else if (hasEnd) {
        combinations = kEndFixed;
        combinationCount = 4;
    }

    // Every candidate circle is built before any is judged: an unbuildable one makes the zone
    // invalid input whatever the turning directions say.
    Point centres[kMaxCircleVertices];
    int signs[kMaxCircleVertices];
    // Only the centres are kept: the inline forms decide as GetCircle and GetArea do, without
    // the radius and the calls through the exported interface.
    for (int i = 0; i < combinationCount; ++i) {
        const Point& p0 = candidates[combinations[i][0]];
        const Point& p1 = candidates[combinations[i][1]];
        const Point& p2 = candidates[combinations[i][2]];
        if (!detail::CircleCentreOfFiniteCircle(p0, p1, p2, &centres[i])) return ErrorCode::InvalidInput;
        signs[i] = SignOf(detail::TriangleArea(p0, p1, p2));
    }

    Point2D<double> vertices[kMaxCircleVertices];
    int count = 0;
    if (hasStart || hasEnd || direction == 0) {
        // All candidate circles must bend the same way, or their centres do not bound one zone.
        for (int i = 0; i < combinationCount; ++i) {
            if (signs[i] != signs[0]) return ErrorCode::InconsistentDirection;
            vertices[count++] = Point2D<double>{centres[i].x, centres[i].y};
        }
    } else {
        for (int i = 0; i < combinationCount; ++i) {
            if (signs[i] == direction) vertices[count++] = Point2D<double>{centres[i].x, centres[i].y};
        }
        if (count < 3) return ErrorCode::InconsistentDirection;
    }

    for (int i = 0; i < count; ++i) polygon[i] = vertices[i];
    *vertexCount = count;
    return ErrorCode::Success;
}

}  // namespace ZuvUz
