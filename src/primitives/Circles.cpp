// Circles through three points, the circle that keeps given distances from three toleranced
// points, and the projection of a point onto a circle.

#include <cmath>

#include "GeometryUtils.h"
#include "MathUtils.h"
#include "Numeric.h"
#include "primitives/PrimitivesInternal.h"

namespace ZuvUz {

using detail::kTiny;

namespace {

using Point = GeometryUtils::Point;

double Distance(double x, double y, double cx, double cy) {
    const double dx = x - cx;
    const double dy = y - cy;
    return std::sqrt(dx * dx + dy * dy);
}

bool IsFiniteCircle(double cx, double cy, double r) {
    return std::isfinite(cx) && std::isfinite(cy) && std::isfinite(r);
}

// The point where the circle of centre c grown by w meets the tolerance circle of p: p moved
// along the ray from c by w (inwards for negative w). False when p coincides with c.
bool MoveAlongRay(const Point& c, const WPoint& p, Point* moved) {
    const double dist = Distance(p.x, p.y, c.x, c.y);
    if (!(dist > kTiny)) return false;
    *moved = Point{p.x + (p.x - c.x) / dist * p.w, p.y + (p.y - c.y) / dist * p.w};
    return true;
}

}  // namespace

ErrorCode GeometryUtils::GetCircle(
    double x1, double y1, double x2, double y2, double x3, double y3, double* cx, double* cy, double* r) {
    // Equal distances from the centre to consecutive points: two perpendicular bisectors.
    double m[4] = {2.0 * (x1 - x2), 2.0 * (y1 - y2), 2.0 * (x2 - x3), 2.0 * (y2 - y3)};
    double rhs[2] = {(y1 + y2) * (y1 - y2) + (x1 + x2) * (x1 - x2), (y2 + y3) * (y2 - y3) + (x2 + x3) * (x2 - x3)};
    double centre[2] = {0.0, 0.0};
    if (!MathUtils::LinearEquationSystemSolve(2, m, rhs, centre)) return ErrorCode::InvalidInput;
    const double radius = Distance(x1, y1, centre[0], centre[1]);
    // Points far apart near the top of the double range overflow the bisector system: such a
    // circle cannot be represented, and handing out NaN or infinite fields would pass as a result.
    if (!IsFiniteCircle(centre[0], centre[1], radius)) return ErrorCode::InvalidInput;
    *cx = centre[0];
    *cy = centre[1];
    *r = radius;
    return ErrorCode::Success;
}

bool GeometryUtils::GetCircle(const Point& p1, const Point& p2, const Point& p3, Point* center, double* r) {
    Point c{};
    if (!detail::CircleCentre(p1, p2, p3, &c)) return false;
    const double d1 = Distance(p1.x, p1.y, c.x, c.y);
    const double d2 = Distance(p2.x, p2.y, c.x, c.y);
    const double d3 = Distance(p3.x, p3.y, c.x, c.y);
    // The mean spreads the rounding of the centre over the three points.
    const double radius = (d1 + 0.0 + d2 + d3) / 3.0;
    if (!IsFiniteCircle(c.x, c.y, radius)) return false;  // overflow, as above
    *center = c;
    *r = radius;
    return true;
}

bool GeometryUtils::GetCircle(
    const WPoint& p1, const WPoint& p2, const WPoint& p3, WPoint* circle, Point* q1, Point* q2, Point* q3, bool* ccw) {
    const double spread = std::fmax(std::fabs(p1.w - p2.w), std::fmax(std::fabs(p2.w - p3.w), std::fabs(p1.w - p3.w)));

    if (spread <= kTiny) {
        // A common tolerance only grows the circle through the points, concentrically; the
        // contact points lie on the rays from the centre.
        Point c{};
        double r = 0.0;
        if (!GetCircle(Point{p1.x, p1.y}, Point{p2.x, p2.y}, Point{p3.x, p3.y}, &c, &r)) return false;
        *circle = WPoint{c.x, c.y, r + p1.w};
        Point s1{}, s2{}, s3{};
        if (!MoveAlongRay(c, p1, &s1) || !MoveAlongRay(c, p2, &s2) || !MoveAlongRay(c, p3, &s3)) return false;
        *q1 = s1;
        *q2 = s2;
        *q3 = s3;
    } else {
        // Different tolerances: move the three points of contact onto the tolerance circles,
        // each along the ray from the current centre, and refit. A turn of their orientation
        // means the circle passed to the other side of the points, so the sides are swapped.
        WPoint t[3] = {p1, p2, p3};
        Point g[3] = {{p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}};
        Point c{};
        double r = 0.0;
        if (!GetCircle(g[0], g[1], g[2], &c, &r)) return false;
        bool reference = false;
        if (IsCcw(g[0], g[1], g[2], &reference) != ErrorCode::Success) return false;

        // A fixed number of passes, not a convergence test: each pass shrinks the residual by
        // roughly w / r, and callers rely on the result being the same for the same input.
        constexpr int kPasses = 3;
        for (int pass = 0; pass < kPasses; ++pass) {
            if (!GetCircle(g[0], g[1], g[2], &c, &r)) return false;
            Point s[3];
            for (int i = 0; i < 3; ++i) {
                double a = 0.0, b = 0.0, lc = 0.0;
                if (!GetLineParameters(c.x, c.y, t[i].x, t[i].y, &a, &b, &lc)) return false;
                double xa = 0.0, ya = 0.0, xb = 0.0, yb = 0.0;
                if (GetLineAndCircleIntersection(a, b, lc, t[i].x, t[i].y, std::fabs(t[i].w), &xa, &ya, &xb, &yb) !=
                    2) {
                    return false;
                }
                const Point first{xa, ya};
                const Point second{xb, yb};
                const double dFirst = GetDist2(c, first);
                const double dSecond = GetDist2(c, second);
                if (t[i].w >= 0.0) {
                    s[i] = dFirst >= dSecond ? first : second;
                } else {
                    s[i] = dFirst < dSecond ? first : second;
                }
            }
            if (!GetCircle(s[0], s[1], s[2], &c, &r)) return false;
            for (int i = 0; i < 3; ++i) g[i] = s[i];
            bool turn = false;
            if (IsCcw(s[0], s[1], s[2], &turn) != ErrorCode::Success) return false;
            if (turn != reference) {
                for (WPoint& ti : t) ti.w = -ti.w;
                reference = turn;
            }
        }
        *circle = WPoint{c.x, c.y, r};
        *q1 = g[0];
        *q2 = g[1];
        *q3 = g[2];
    }

    bool turn = false;
    if (IsCcw(*q1, *q2, *q3, &turn) != ErrorCode::Success) return false;
    *ccw = turn;
    return true;
}

bool GeometryUtils::GetNearestPointOnCircle(const Point& center, double r, const Point& p, Point* result) {
    // From the centre through p to twice its distance: a segment that leaves the circle exactly
    // once whenever p is at least r / 2 from the centre.
    const double farX = 2.0 * p.x - center.x;
    const double farY = 2.0 * p.y - center.y;
    double xa = 0.0, ya = 0.0, xb = 0.0, yb = 0.0;
    if (GetLineSegmentAndCircleIntersection(
            center.x, center.y, farX, farY, center.x, center.y, r, &xa, &ya, &xb, &yb) != 1) {
        return false;
    }
    *result = Point{xa, ya};
    return true;
}

}  // namespace ZuvUz
