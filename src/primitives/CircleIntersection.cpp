// Intersections of a line, a segment and a circular arc with a circle, and of two arcs.
//
// An arc's angular range is open: counter-clockwise (dir > 0) it runs from lo = start to
// hi = end, clockwise from lo = end to hi = start. When hi <= lo the range wraps through
// +-pi and is cut at +-kArcCut. End angles never belong to the arc, and neither does the
// angle atan2 returns for the negative x axis (pi), which lies above the cut.

#include <cmath>

#include "GeometryUtils.h"
#include "Numeric.h"

namespace ZuvUz {

using detail::kArcCut;
using detail::kEps;
using detail::kTiny;

namespace {

struct AngleRange {
    double lo;
    double hi;
    bool wraps;
};

AngleRange MakeRange(double dir, double startAngle, double endAngle) {
    const double lo = dir > 0.0 ? startAngle : endAngle;
    const double hi = dir > 0.0 ? endAngle : startAngle;
    return AngleRange{lo, hi, !(hi > lo)};
}

bool InRange(const AngleRange& range, double angle) {
    if (!range.wraps) return range.lo < angle && angle < range.hi;
    return (range.lo < angle && angle < kArcCut) || (-kArcCut < angle && angle < range.hi);
}

bool OnArc(const AngleRange& range, double cx, double cy, double x, double y) {
    return InRange(range, std::atan2(y - cy, x - cx));
}

// Writes the candidate points that `accept` keeps, in their order: the first to (xa, ya), the
// second to (xb, yb). Nothing else is written. Returns how many were kept.
template <class Accept>
int WriteKeptPoints(const double* px,
                    const double* py,
                    int candidates,
                    Accept&& accept,
                    double* xa,
                    double* ya,
                    double* xb,
                    double* yb) {
    double ox[2];
    double oy[2];
    int n = 0;
    for (int i = 0; i < candidates; ++i) {
        if (accept(px[i], py[i])) {
            ox[n] = px[i];
            oy[n] = py[i];
            ++n;
        }
    }
    if (n >= 1) {
        *xa = ox[0];
        *ya = oy[0];
    }
    if (n == 2) {
        *xb = ox[1];
        *yb = oy[1];
    }
    return n;
}

}  // namespace

int GeometryUtils::GetLineSegmentAndCircleIntersection(double x1,
                                                       double y1,
                                                       double x2,
                                                       double y2,
                                                       double cx,
                                                       double cy,
                                                       double r,
                                                       double* xa,
                                                       double* ya,
                                                       double* xb,
                                                       double* yb) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double fx = x1 - cx;
    const double fy = y1 - cy;
    const double a = dy * dy + dx * dx;
    const double b = 2.0 * (dy * fy + dx * fx);
    const double disc = b * b - (fy * fy + fx * fx - r * r) * (4.0 * a);
    // Written as a negated test so that a NaN discriminant also yields nothing.
    if (!(disc >= 0.0)) return 0;

    // A zero-length segment gives 0 / 0 here, which fails both parameter tests below.
    const double s = std::sqrt(disc);
    double px[2];
    double py[2];
    int n = 0;
    const double t1 = (s - b) / (2.0 * a);
    if (0.0 <= t1 && t1 <= 1.0) {
        px[n] = x1 + t1 * dx;
        py[n] = y1 + t1 * dy;
        ++n;
    }
    // A discriminant this small is a tangent: one root, not two that rounding set apart.
    if (disc > kEps) {
        const double t2 = (-b - s) / (2.0 * a);
        if (0.0 <= t2 && t2 <= 1.0) {
            px[n] = x1 + t2 * dx;
            py[n] = y1 + t2 * dy;
            ++n;
        }
    }
    const auto onSegment = [](double, double) { return true; };  // the parameter tests decided
    return WriteKeptPoints(px, py, n, onSegment, xa, ya, xb, yb);
}

int GeometryUtils::GetLineAndCircleIntersection(
    double a, double b, double c, double cx, double cy, double r, double* xa, double* ya, double* xb, double* yb) {
    double dev = 0.0;
    if (!GetDeviation(a, b, c, cx, cy, &dev) || !(dev <= r)) return 0;
    double na = 0.0, nb = 0.0, nc = 0.0;
    GetNormal(a, b, c, Point{cx, cy}, &na, &nb, &nc);
    double fx = 0.0, fy = 0.0;
    // (a, b) can be long enough for a deviation but too short for a determinant (|a|, |b| near
    // 1e-160): then there is no foot to clip around.
    if (GetLinesIntersection(a, b, c, na, nb, nc, &fx, &fy) != SegmentsRelPosition::Crossing) return 0;

    // Clip the line to a segment that reaches past the circle on both sides, running along
    // the coordinate in which the line is steeper so that the division is well conditioned.
    const double h = r + r;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    if (std::fabs(a) > std::fabs(b)) {
        y1 = fy + h;
        y2 = fy - h;
        x1 = -(b / a) * y1 - c / a;
        x2 = -(b / a) * y2 - c / a;
    } else {
        x1 = fx + h;
        x2 = fx - h;
        y1 = -(a / b) * x1 - c / b;
        y2 = -(a / b) * x2 - c / b;
    }
    return GetLineSegmentAndCircleIntersection(x1, y1, x2, y2, cx, cy, r, xa, ya, xb, yb);
}

int GeometryUtils::GetLineSegmentAndCircleArcIntersection(double x1,
                                                          double y1,
                                                          double x2,
                                                          double y2,
                                                          double cx,
                                                          double cy,
                                                          double r,
                                                          double dir,
                                                          double startAngle,
                                                          double endAngle,
                                                          double* xa,
                                                          double* ya,
                                                          double* xb,
                                                          double* yb) {
    if (startAngle == endAngle) return -1;
    double px[2] = {0.0, 0.0};
    double py[2] = {0.0, 0.0};
    const int found = GetLineSegmentAndCircleIntersection(x1, y1, x2, y2, cx, cy, r, &px[0], &py[0], &px[1], &py[1]);
    if (found <= 0) return 0;

    const AngleRange range = MakeRange(dir, startAngle, endAngle);
    const auto onArc = [&range, cx, cy](double x, double y) { return OnArc(range, cx, cy, x, y); };
    return WriteKeptPoints(px, py, found, onArc, xa, ya, xb, yb);
}

int GeometryUtils::GetCircleArcAndCircleArcIntersection(double cx1,
                                                        double cy1,
                                                        double r1,
                                                        double dir1,
                                                        double start1,
                                                        double end1,
                                                        double cx2,
                                                        double cy2,
                                                        double r2,
                                                        double dir2,
                                                        double start2,
                                                        double end2,
                                                        double* xa,
                                                        double* ya,
                                                        double* xb,
                                                        double* yb) {
    if (r1 <= 0.0 || r2 <= 0.0) return -1;

    // Work from the larger circle: its radius dominates the chord computation.
    const bool firstIsBig = r1 >= r2;
    const double bigR = firstIsBig ? r1 : r2;
    const double smallR = firstIsBig ? r2 : r1;
    const double bx = firstIsBig ? cx1 : cx2;
    const double by = firstIsBig ? cy1 : cy2;
    const double sx = firstIsBig ? cx2 : cx1;
    const double sy = firstIsBig ? cy2 : cy1;
    const AngleRange first = MakeRange(dir1, start1, end1);
    const AngleRange second = MakeRange(dir2, start2, end2);
    const AngleRange& bigRange = firstIsBig ? first : second;
    const AngleRange& smallRange = firstIsBig ? second : first;

    const double dx = sx - bx;
    const double dy = sy - by;
    const double dist = std::sqrt(dx * dx + dy * dy);
    // Apart, or one inside the other; circles that touch pass. Negated so that NaN stops here.
    if (!(dist <= bigR + smallR) || !(smallR <= dist + bigR) || !(bigR <= dist + smallR)) return 0;
    // Concentric circles that passed the test above are identical: no single point to give.
    if (!(dist > kTiny)) return 0;

    const double a = (bigR * bigR + dist * dist - smallR * smallR) / (2.0 * dist);
    const double h2 = bigR * bigR - a * a;
    if (h2 < 0.0) return 0;
    const double h = std::sqrt(h2);

    double px[2];
    double py[2];
    int candidates = 0;
    if (h <= kEps) {
        // Touching circles: the single point of contact on the line of centres.
        px[0] = bx + dx * bigR / dist;
        py[0] = by + dy * bigR / dist;
        candidates = 1;
    } else {
        const double ex = dx / dist;
        const double ey = dy / dist;
        const double mx = bx + ex * a;
        const double my = by + ey * a;
        px[0] = mx - ey * h;
        py[0] = my + ex * h;
        px[1] = mx + ey * h;
        py[1] = my - ex * h;
        candidates = 2;
    }

    const auto onBoth = [&](double x, double y) {
        return OnArc(bigRange, bx, by, x, y) && OnArc(smallRange, sx, sy, x, y);
    };
    return WriteKeptPoints(px, py, candidates, onBoth, xa, ya, xb, yb);
}

}  // namespace ZuvUz
