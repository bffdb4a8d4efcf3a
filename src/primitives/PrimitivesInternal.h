#pragma once
// The three-point circle and the triangle area as the exported members compute them, inline for
// the zone builders, which build up to six candidate circles per zone and need only their centres
// and turning directions. Not part of the exported interface.

#include <cmath>

#include "../linalg/SolveTwo.h"
#include "GeometryUtils.h"

namespace ZuvUz::detail {

// The centre of the circle through p1, p2 and p3: the bisectors of p1p2 and p1p3, both anchored
// at the first point. False when the bisectors are parallel (an exact zero pivot).
inline bool CircleCentre(const GeometryUtils::Point& p1,
                         const GeometryUtils::Point& p2,
                         const GeometryUtils::Point& p3,
                         GeometryUtils::Point* center) {
    double m[4] = {2.0 * (p1.x - p2.x), 2.0 * (p1.y - p2.y), 2.0 * (p1.x - p3.x), 2.0 * (p1.y - p3.y)};
    double rhs[2] = {(p2.y + p1.y) * (p1.y - p2.y) + (p2.x + p1.x) * (p1.x - p2.x),
                     (p3.y + p1.y) * (p1.y - p3.y) + (p3.x + p1.x) * (p1.x - p3.x)};
    double c[2] = {0.0, 0.0};
    if (!SolveTwo(m, rhs, c)) return false;
    *center = GeometryUtils::Point{c[0], c[1]};
    return true;
}

// True exactly when GetCircle(p1, p2, p3) succeeds, with its centre; the radius is not taken.
// GetCircle's radius, the mean of the three distances, is finite exactly when the centre and the
// three squared distances are: a finite square root is at most 1.4e154, so three of them sum
// without overflow, and an infinite or NaN square gives an infinite or NaN root.
inline bool CircleCentreOfFiniteCircle(const GeometryUtils::Point& p1,
                                       const GeometryUtils::Point& p2,
                                       const GeometryUtils::Point& p3,
                                       GeometryUtils::Point* center) {
    GeometryUtils::Point c;
    if (!CircleCentre(p1, p2, p3, &c)) return false;
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    for (const GeometryUtils::Point* p : {&p1, &p2, &p3}) {
        const double dx = p->x - c.x;
        const double dy = p->y - c.y;
        if (!std::isfinite(dx * dx + dy * dy)) return false;
    }
    *center = c;
    return true;
}

// The signed area of the triangle p1 p2 p3 as GetArea(Triangle) gives it, positive clockwise.
inline double TriangleArea(const GeometryUtils::Point& p1,
                           const GeometryUtils::Point& p2,
                           const GeometryUtils::Point& p3) {
    const double x1 = p1.x, y1 = p1.y;
    const double x2 = p2.x, y2 = p2.y;
    const double x3 = p3.x, y3 = p3.y;
    // Summed in this order, starting from +0.0, so that results are reproducible to the bit.
    return 0.5 * (((y1 * x2 - x1 * y2) + 0.0) + (y2 * x3 - y3 * x2) + (y3 * x1 - y1 * x3));
}

}  // namespace ZuvUz::detail
