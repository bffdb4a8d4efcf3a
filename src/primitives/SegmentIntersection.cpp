// Intersection of two segments A = P1P2 and B = P3P4 with its classification.
//
// Notation: dA = P2 - P1, e = P3 - P4 (B's differences run from its second point to its first),
// det = dA.y * e.x - e.y * dA.x. With u = P1 - P3 the numerators na and nb give the parameters
// na / det along A and nb / det along B of the common point of the two lines.

#include <algorithm>
#include <cmath>

#include "GeometryUtils.h"
#include "Numeric.h"

namespace ZuvUz {

using detail::kEps;
using detail::kTiny;

namespace {

// Tolerance of the collinearity test of parallel segments, relative to the magnitudes of the
// two products in the cross product. Their rounding (including the rounding of the coordinate
// differences) stays within a few units of kEps of that sum; anything larger is a real offset.
constexpr double kCollinearRelTol = 8.0 * kEps;

// Extents that merely touch do not separate the segments.
bool ExtentsDisjoint(double a1, double a2, double b1, double b2) {
    return std::min(b1, b2) > std::max(a1, a2) || std::min(a1, a2) > std::max(b1, b2);
}

// Both parameters na / det and nb / det lie in [0, 1]; written without division so that end
// points (parameter exactly 0 or 1) count as meeting. Stated as inclusions, so that a NaN from
// overflowing products never passes as a crossing.
bool ParametersInside(double na, double nb, double det) {
    if (det > 0.0) return 0.0 <= na && na <= det && 0.0 <= nb && nb <= det;
    return det <= na && na <= 0.0 && det <= nb && nb <= 0.0;
}

// Whether P lies on the line through P1 with direction (dx, dy), within the rounding of the
// cross product. A product that overflows decides nothing and gives false.
bool OnLineOf(double x1, double y1, double dx, double dy, double px, double py) {
    const double rx = px - x1;
    const double ry = py - y1;
    const double left = rx * dy;
    const double right = ry * dx;
    const double cross = left - right;
    return std::isfinite(cross) && std::fabs(cross) <= kCollinearRelTol * (std::fabs(left) + std::fabs(right));
}

}  // namespace

bool GeometryUtils::AreLineSegmentsIntersect(
    double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    if (ExtentsDisjoint(x1, x2, x3, x4)) return false;
    if (ExtentsDisjoint(y1, y2, y3, y4)) return false;
    const double dxA = x2 - x1;
    const double dyA = y2 - y1;
    const double ex = x3 - x4;
    const double ey = y3 - y4;
    const double det = dyA * ex - ey * dxA;
    // A predicate for callers that only need a proper crossing: near-parallel pairs, judged
    // with the relative threshold, never count.
    if (!(std::fabs(det) > kEps)) return false;
    const double u = x1 - x3;
    const double v = y1 - y3;
    const double na = u * ey - v * ex;
    const double nb = v * dxA - u * dyA;
    return ParametersInside(na, nb, det);
}

SegmentsRelPosition GeometryUtils::GetLineSegmentsIntersection(
    double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, double* x, double* y) {
    // The box test comes first: parallel segments whose boxes are apart are disjoint, not
    // parallel.
    if (ExtentsDisjoint(x1, x2, x3, x4)) return SegmentsRelPosition::Disjoint;
    if (ExtentsDisjoint(y1, y2, y3, y4)) return SegmentsRelPosition::Disjoint;

    const double dxA = x2 - x1;
    const double dyA = y2 - y1;
    const double ex = x3 - x4;
    const double ey = y3 - y4;
    const double det = dyA * ex - ey * dxA;

    if (std::fabs(det) > kTiny) {
        const double u = x1 - x3;
        const double v = y1 - y3;
        const double na = u * ey - v * ex;
        const double nb = v * dxA - u * dyA;
        if (!ParametersInside(na, nb, det)) return SegmentsRelPosition::Disjoint;
        *x = na * dxA / det + x1;
        *y = na * dyA / det + y1;
        return SegmentsRelPosition::Crossing;
    }

    // Parallel (or NaN). A segment of zero length is a point: it meets the other segment when
    // it lies on it, tested exactly.
    if (std::fabs(dxA) <= kTiny && std::fabs(dyA) <= kTiny) {
        if ((x1 - x3) * (y4 - y3) == (y1 - y3) * (x4 - x3) && std::min(x3, x4) <= x1 && x1 <= std::max(x3, x4) &&
            std::min(y3, y4) <= y1 && y1 <= std::max(y3, y4)) {
            *x = x1;
            *y = y1;
            return SegmentsRelPosition::Crossing;
        }
    }
    if (std::fabs(ex) <= kTiny && std::fabs(ey) <= kTiny) {
        if ((x3 - x1) * dyA == (y3 - y1) * dxA && std::min(x1, x2) <= x3 && x3 <= std::max(x1, x2) &&
            std::min(y1, y2) <= y3 && y3 <= std::max(y1, y2)) {
            *x = x3;
            *y = y3;
            return SegmentsRelPosition::Crossing;
        }
    }

    double a1 = 0.0, b1 = 0.0, c1 = 0.0;
    double a2 = 0.0, b2 = 0.0, c2 = 0.0;
    const bool hasLineA = GetLineParameters(x1, y1, x2, y2, &a1, &b1, &c1);
    const bool hasLineB = GetLineParameters(x3, y3, x4, y4, &a2, &b2, &c2);
    if (!hasLineA && !hasLineB) {
        if (std::fabs(x1 - x3) <= kTiny && std::fabs(y1 - y3) <= kTiny) {
            *x = x1;
            *y = y1;
            return SegmentsRelPosition::Crossing;
        }
        return SegmentsRelPosition::Disjoint;
    }
    if (!hasLineA) {
        if (std::fabs(a2 * x1 + b2 * y1 + c2) <= kTiny) {
            *x = x1;
            *y = y1;
            return SegmentsRelPosition::Crossing;
        }
        return SegmentsRelPosition::Disjoint;
    }
    if (!hasLineB) {
        if (std::fabs(a1 * x3 + b1 * y3 + c1) <= kTiny) {
            *x = x3;
            *y = y3;
            return SegmentsRelPosition::Crossing;
        }
        return SegmentsRelPosition::Disjoint;
    }

    // Two proper parallel segments are on one line when B's points lie on A's line. The
    // constant terms of the unnormalised lines cannot decide that: they scale with each
    // segment's length. Both ends are tested because a NaN determinant also leads here, and
    // then nothing says that B is parallel to A.
    if (!OnLineOf(x1, y1, dxA, dyA, x3, y3) || !OnLineOf(x1, y1, dxA, dyA, x4, y4)) {
        return SegmentsRelPosition::Parallel;
    }

    double boxA[4];
    double boxB[4];
    GetXyminXymax(x1, y1, x2, y2, boxA);
    GetXyminXymax(x3, y3, x4, y4, boxB);
    if (boxA[0] > boxB[2] || boxB[0] > boxA[2] || boxA[1] > boxB[3] || boxB[1] > boxA[3]) {
        return SegmentsRelPosition::Disjoint;
    }
    const double xLo = std::max(boxA[0], boxB[0]);
    const double yLo = std::max(boxA[1], boxB[1]);
    const double xHi = std::min(boxA[2], boxB[2]);
    const double yHi = std::min(boxA[3], boxB[3]);
    if (xLo > xHi || yLo > yHi) return SegmentsRelPosition::Disjoint;
    *x = (xLo + xHi) * 0.5;
    *y = (yLo + yHi) * 0.5;
    return SegmentsRelPosition::Overlapping;
}

}  // namespace ZuvUz
