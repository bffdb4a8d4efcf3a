// Radii that keep a run within tolerance about a chosen centre, and a direct circle fit that
// grows a run from the circumcentres of consecutive triples.
//
// The radius interval of a centre c is [rmin, rmax] with rmin = max(|p - c| - t) and
// rmax = min(|p - c| + t) over the run's points p, t being the point's own tolerance w when
// the deviation argument is negative, else that one deviation for every point.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FittingInternal.h"
#include "GeometryUtils.h"
#include "MathUtils.h"
#include "Numeric.h"

namespace ZuvUz {

using detail::kTiny;

namespace {

using detail::Distance;
using detail::IsRunInside;

}  // namespace

bool GeometryUtils::GetRadiusRange(const std::vector<WPoint>& points,
                                   int first,
                                   int count,
                                   double cx,
                                   double cy,
                                   double deviation,
                                   double* rmin,
                                   double* rmax) {
    // An empty run admits no interval worth reporting; a run outside the input cannot be read.
    if (!IsRunInside(points, first, count)) return false;
    double lowest = 0.0;
    double highest = 0.0;
    for (int j = 0; j < count; ++j) {
        const WPoint& p = points[first + j];
        const double d = Distance(p.x, p.y, cx, cy);
        const double t = deviation < 0.0 ? p.w : deviation;
        const double lo = d - t;
        const double hi = d + t;
        if (j == 0) {
            lowest = lo;
            highest = hi;
            continue;
        }
        if (lo > lowest) lowest = lo;
        if (hi < highest) highest = hi;
        if (lowest > highest) return false;
    }
    *rmin = lowest;
    *rmax = highest;
    return true;
}

bool GeometryUtils::GetRadiusRange(const std::vector<WPoint>& points,
                                   int first,
                                   int count,
                                   double cx,
                                   double cy,
                                   double deviation,
                                   bool hasStart,
                                   const Point* start,
                                   bool hasEnd,
                                   const Point* end,
                                   int* position,
                                   double* rmin,
                                   double* rmax) {
    if (!IsRunInside(points, first, count)) return false;
    bool hasFixed = false;
    double fixedRadius = 0.0;
    // The interval is kept in the outputs as it narrows: on failure they show how far the
    // run got, together with the position of the point that failed.
    for (int j = 0; j < count; ++j) {
        *position = j;
        const WPoint& input = points[first + j];
        double x = input.x;
        double y = input.y;
        if (j == 0 && hasStart) {
            x = start->x;
            y = start->y;
            fixedRadius = Distance(x, y, cx, cy);
            hasFixed = true;
        }
        if (j == count - 1 && hasEnd) {
            x = end->x;
            y = end->y;
            fixedRadius = Distance(x, y, cx, cy);
            hasFixed = true;
        }
        const double d = Distance(x, y, cx, cy);
        const double t = deviation < 0.0 ? input.w : deviation;
        const double lo = d - t;
        const double hi = d + t;
        // The centre inside a point's tolerance circle would let the circle shrink to nothing.
        if (lo <= 0.0) return false;
        if (j == 0) {
            *rmin = lo;
            *rmax = hi;
            continue;
        }
        *rmax = std::min(hi, *rmax);
        if (std::max(lo, *rmin) > *rmax) return false;
        *rmin = std::max(lo, *rmin);
    }
    if (hasFixed) {
        if (fixedRadius < *rmin || fixedRadius > *rmax) {
            *position = count - 1;
            return false;
        }
        *rmin = fixedRadius;
        *rmax = fixedRadius;
    }
    *position = count;
    return true;
}

bool GeometryUtils::CalcOptimalRadius(const std::vector<WPoint>& points,
                                      int first,
                                      int count,
                                      double cx,
                                      double cy,
                                      double deviation,
                                      CircleRadiusFindingStrategy strategy,
                                      double* radius) {
    if (count < 1) return false;
    double rmin = 0.0;
    double rmax = 0.0;
    switch (strategy) {
        case CircleRadiusFindingStrategy::MiddleOfRange:
            if (!GetRadiusRange(points, first, count, cx, cy, deviation, &rmin, &rmax)) return false;
            *radius = (rmin + rmax) * 0.5;
            return true;
        case CircleRadiusFindingStrategy::MeanDistance: {
            // The mean may fall outside the interval; it is still only offered for a centre
            // that admits some radius.
            if (!GetRadiusRange(points, first, count, cx, cy, deviation, &rmin, &rmax)) return false;
            if (deviation >= 0.0) {
                double sum = 0.0;
                for (int j = 0; j < count; ++j) {
                    const WPoint& p = points[first + j];
                    sum += Distance(p.x, p.y, cx, cy);
                }
                *radius = sum / count;
                return true;
            }
            double weighted = 0.0;
            double weights = 0.0;
            for (int j = 0; j < count; ++j) {
                const WPoint& p = points[first + j];
                weighted += Distance(p.x, p.y, cx, cy) * p.w;
                weights += p.w;
            }
            if (weights <= kTiny) return false;
            *radius = weighted / weights;
            return true;
        }
    }
    return false;  // a strategy value this library does not know
}

ErrorCode GeometryUtils::GetFittingCircle(const std::vector<WPoint>& points,
                                          int first,
                                          int count,
                                          bool hasStart,
                                          Point* start,
                                          bool hasEnd,
                                          Point* end,
                                          int* pointCount,
                                          Point* center,
                                          double* radius,
                                          bool* ccw,
                                          double* /*unused*/) {
    if (count < 3 || !IsRunInside(points, first, count)) return ErrorCode::InvalidInput;
    // Later passes write the outputs, but every pass fixes its ends to the caller's points.
    const Point fixedStart = hasStart ? *start : Point{0.0, 0.0};
    const Point fixedEnd = hasEnd ? *end : Point{0.0, 0.0};
    // The mean of the circumcentres found so far, kept as running sums: the same additions in
    // the same order as summing a stored list each pass.
    double sumX = 0.0;
    double sumY = 0.0;
    int centres = 0;
    bool fitted = false;

    for (int j = 0; j + 3 <= count; ++j) {
        const int n = j + 3;
        const bool endFixed = hasEnd && j == count - 3;

        // Two perpendicular-bisector equations of the triple j, j + 1, j + 2; the two padding
        // rows keep the system in the 4 x 4 form the zone builder solves as well.
        double matrix[16] = {0.0};
        double rhs[4] = {0.0};
        double solution[4] = {0.0};
        for (int r = 0; r < 2; ++r) {
            Point a{points[first + j + r].x, points[first + j + r].y};
            Point b{points[first + j + r + 1].x, points[first + j + r + 1].y};
            if (r == 0 && hasStart && j == 0) a = fixedStart;
            if (r == 1 && endFixed) b = fixedEnd;
            const double ex = 2.0 * (a.x - b.x);
            const double ey = 2.0 * (a.y - b.y);
            matrix[4 * r + 0] = ex;
            matrix[4 * r + 1] = ey;
            matrix[4 * r + 2] = ex;
            matrix[4 * r + 3] = ey;
            rhs[r] = (a.x + b.x) * (a.x - b.x) + (a.y + b.y) * (a.y - b.y);
        }
        matrix[10] = 1.0;
        matrix[15] = 1.0;
        if (!MathUtils::LinearEquationSystemSolve(4, matrix, rhs, solution)) return ErrorCode::InvalidInput;

        sumX += solution[0];
        sumY += solution[1];
        ++centres;
        const Point mean{sumX / centres, sumY / centres};

        int position = 0;
        double rmin = 0.0;
        double rmax = 0.0;
        if (!GetRadiusRange(points,
                            first,
                            n,
                            mean.x,
                            mean.y,
                            -1.0,
                            hasStart,
                            &fixedStart,
                            endFixed,
                            &fixedEnd,
                            &position,
                            &rmin,
                            &rmax)) {
            return fitted ? ErrorCode::Success : ErrorCode::InvalidInput;
        }

        Point c = mean;
        double r = (rmin + rmax) * 0.5;
        const Point firstPt{points[first].x, points[first].y};
        const Point lastPt{points[first + n - 1].x, points[first + n - 1].y};
        Point s{0.0, 0.0};
        Point e{0.0, 0.0};
        if (hasStart || endFixed) {
            // A fixed end must lie on the circle: move the centre onto the bisector of the two
            // arc ends and take the radius through the start.
            if (hasStart) {
                s = fixedStart;
            } else if (!GetNearestPointOnCircle(mean, r, firstPt, &s)) {
                return ErrorCode::InvalidInput;
            }
            if (endFixed) {
                e = fixedEnd;
            } else if (!GetNearestPointOnCircle(mean, r, lastPt, &e)) {
                return ErrorCode::InvalidInput;
            }
            if (!AdjustCenter(s, e, mean, &c)) return ErrorCode::InvalidInput;
            r = Distance(s.x, s.y, c.x, c.y);
        } else {
            if (!GetNearestPointOnCircle(mean, r, firstPt, &s) || !GetNearestPointOnCircle(mean, r, lastPt, &e)) {
                return ErrorCode::InvalidInput;
            }
        }

        for (int i = 0; i < n; ++i) {
            const WPoint& p = points[first + i];
            if (std::fabs(r - Distance(p.x, p.y, c.x, c.y)) > p.w) {
                return fitted ? ErrorCode::Success : ErrorCode::InvalidInput;
            }
        }

        bool turnsCcw = false;
        if (IsCcw(points, first, n, hasStart, fixedStart, endFixed, e, e, &turnsCcw) != ErrorCode::Success) {
            return ErrorCode::InvalidInput;
        }
        *start = s;
        *end = e;
        *center = c;
        *radius = r;
        *pointCount = n;
        *ccw = turnsCcw;
        fitted = true;
        if (n == count) return ErrorCode::Success;
    }
    return ErrorCode::Success;
}

}  // namespace ZuvUz
