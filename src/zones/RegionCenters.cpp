// Centres of triangle regions, and the line or centre chosen inside a region when ends are fixed.
//
// Notation: a region is a union of triangles in a parameter plane. For straight runs that plane
// holds (u, v) standing for the line y + v*x + u = 0 (x + v*y + u = 0 when transposed); the lines
// through a fixed point (px, py) are then the line u + px*v + py = 0 of the plane (u + py*v + px = 0
// transposed). For circular runs the plane holds circle centres. A "chord triangle" stands for a
// segment (P1, P2, P2) or a point (P, P, P) and is overlapped with a region like any triangle, which
// keeps the part of the segment (or the point) that lies in the region.

#include <algorithm>
#include <cmath>
#include <vector>

#include "GeometryUtils.h"
#include "MathUtils.h"
#include "Numeric.h"

namespace ZuvUz {

using detail::kEps;
using detail::kTiny;

namespace {
// Two corners closer than this many units in the last place of the coordinates are one point:
// crossings of the same two lines computed along different edges differ by a few such units.
constexpr double kCoincidentUlps = 64.0;
}  // namespace

bool GeometryUtils::CalcCenter(const Triangle& t, Point* center) {
    const Point* p = t.pt;
    const double s[3] = {
        (p[1].x - p[0].x) * (p[1].x - p[0].x) + (p[1].y - p[0].y) * (p[1].y - p[0].y),
        (p[2].x - p[1].x) * (p[2].x - p[1].x) + (p[2].y - p[1].y) * (p[2].y - p[1].y),
        (p[0].x - p[2].x) * (p[0].x - p[2].x) + (p[0].y - p[2].y) * (p[0].y - p[2].y),
    };
    // Cross the medians of the two longer sides (ties go to the lower side index, which fixes the
    // result to the last bit); only a flat triangle makes them fail to meet.
    const int i = s[0] > s[1] ? 1 : 0;
    const int m = s[i] > s[2] ? 2 : i;
    const int a = (m == 0) ? 1 : 0;
    const int b = (m == 2) ? 1 : 2;
    const Point ma{(p[a].x + p[(a + 1) % 3].x) * 0.5, (p[a].y + p[(a + 1) % 3].y) * 0.5};
    const Point mb{(p[b].x + p[(b + 1) % 3].x) * 0.5, (p[b].y + p[(b + 1) % 3].y) * 0.5};
    // A side no longer than the rounding of the coordinates counts as vanished. The flat pieces a
    // chord leaves in a region triangle repeat a crossing computed along two opposite edges, so
    // their "equal" corners differ in the last bits; crossing the medians of such a sliver would
    // give an arbitrary point of it instead of the middle of the piece.
    double scale = 0.0;
    for (int k = 0; k < 3; ++k) scale = std::max({scale, std::fabs(p[k].x), std::fabs(p[k].y)});
    const double roundingSide = kCoincidentUlps * kEps * scale;
    if (s[m] > kTiny && !(s[m] <= roundingSide * roundingSide)) {
        const Point& oa = p[(a + 2) % 3];
        const Point& ob = p[(b + 2) % 3];
        double x = 0.0;
        double y = 0.0;
        const SegmentsRelPosition r =
            GetLineSegmentsIntersection(ma.x, ma.y, oa.x, oa.y, mb.x, mb.y, ob.x, ob.y, &x, &y);
        if (r == SegmentsRelPosition::Overlapping || r == SegmentsRelPosition::Crossing) {
            *center = Point{x, y};
            return true;
        }
    }
    // A vanishing side (or medians that do not meet, in a flat triangle): the middle of the two
    // other sides' midpoints still lies on the triangle.
    *center = Point{(ma.x + mb.x) * 0.5, (ma.y + mb.y) * 0.5};
    return true;
}

bool GeometryUtils::GetCenter(const std::vector<Triangle>* region, Point* center) {
    if (region == nullptr || region->empty()) return false;
    double totalArea = 0.0;
    double weightedX = 0.0;
    double weightedY = 0.0;
    double plainX = 0.0;
    double plainY = 0.0;
    int plainCount = 0;
    for (const Triangle& t : *region) {
        const double area = std::fabs(GetArea(t));
        Point c{};
        CalcCenter(t, &c);
        if (area <= kTiny) {
            plainX += c.x;
            plainY += c.y;
            ++plainCount;
        } else {
            totalArea += area;
            weightedX += area * c.x;
            weightedY += area * c.y;
        }
    }
    // Zero-area pieces only count when nothing has area: then they are the region (chord pieces).
    if (totalArea >= kTiny) {
        *center = Point{weightedX / totalArea, weightedY / totalArea};
        return true;
    }
    // Only reachable without any zero-area piece when every area was NaN: no centre to give.
    if (plainCount == 0) return false;
    *center = Point{plainX / plainCount, plainY / plainCount};
    return true;
}

bool GeometryUtils::GetBoundingRect(const std::vector<Triangle>* region, double* box) {
    if (region == nullptr || region->empty()) return false;
    const Point& p0 = region->front().pt[0];
    double xmin = p0.x;
    double ymin = p0.y;
    double xmax = p0.x;
    double ymax = p0.y;
    for (const Triangle& t : *region) {
        for (const Point& p : t.pt) {
            if (p.x < xmin) xmin = p.x;
            if (p.x > xmax) xmax = p.x;
            if (p.y < ymin) ymin = p.y;
            if (p.y > ymax) ymax = p.y;
        }
    }
    box[0] = xmin;
    box[1] = ymin;
    box[2] = xmax;
    box[3] = ymax;
    return true;
}

bool GeometryUtils::GetBoundingCircleAndLineIntersectionTriangle(
    const std::vector<Triangle>* region, double a, double b, double c, Triangle* chord) {
    double box[4];
    if (!GetBoundingRect(region, box)) return false;
    // The circle through the box corners holds every vertex, so the chord it cuts from the line
    // covers every part of the line that can lie in the region.
    const double mx = (box[0] + box[2]) * 0.5;
    const double my = (box[1] + box[3]) * 0.5;
    const double radius = std::sqrt((box[0] - mx) * (box[0] - mx) + (box[1] - my) * (box[1] - my));
    double xa = 0.0;
    double ya = 0.0;
    double xb = 0.0;
    double yb = 0.0;
    const int n = GetLineAndCircleIntersection(a, b, c, mx, my, radius, &xa, &ya, &xb, &yb);
    if (n == 1) {
        *chord = Triangle{{{xa, ya}, {xa, ya}, {xa, ya}}};
        return true;
    }
    if (n == 2) {
        *chord = Triangle{{{xa, ya}, {xb, yb}, {xb, yb}}};
        return true;
    }
    return false;
}

bool GeometryUtils::GetCenterForLine(bool hasStart,
                                     const Point& start,
                                     bool hasEnd,
                                     const Point& end,
                                     bool transposed,
                                     const std::vector<Triangle>* region,
                                     Point* center) {
    if (!hasStart && !hasEnd) return GetCenter(region, center);

    Triangle chord{};
    if (hasStart && hasEnd) {
        // The one line through both ends: u + v*x = -y for each end (x and y exchanged when
        // transposed).
        double matrix[4];
        double rhs[2];
        if (!transposed) {
            matrix[0] = 1.0, matrix[1] = start.x, rhs[0] = -start.y;
            matrix[2] = 1.0, matrix[3] = end.x, rhs[1] = -end.y;
        } else {
            matrix[0] = 1.0, matrix[1] = start.y, rhs[0] = -start.x;
            matrix[2] = 1.0, matrix[3] = end.y, rhs[1] = -end.x;
        }
        double uv[2];
        if (!MathUtils::LinearEquationSystemSolve(2, matrix, rhs, uv)) return false;
        const Point p{uv[0], uv[1]};
        chord = Triangle{{p, p, p}};
    } else {
        const Point& p = hasStart ? start : end;
        const bool ok = transposed ? GetBoundingCircleAndLineIntersectionTriangle(region, 1.0, p.y, p.x, &chord)
                                   : GetBoundingCircleAndLineIntersectionTriangle(region, 1.0, p.x, p.y, &chord);
        if (!ok) return false;
    }

    // Keep only the permissible part of the chord (or confirm the single line lies in the region).
    std::vector<Triangle> pieces;
    GetOverlapping(chord, region, &pieces);
    if (pieces.empty()) return false;
    return GetCenter(&pieces, center);
}

bool GeometryUtils::GetCenterForCircle(const Point& p,
                                       const Point& q,
                                       const std::vector<Triangle>* region,
                                       Point* center) {
    double na = 0.0;
    double nb = 0.0;
    double nc = 0.0;
    if (!GetPerpendicularBisector(p, q, &na, &nb, &nc)) return false;  // centres of circles through p and q
    Triangle chord{};
    if (!GetBoundingCircleAndLineIntersectionTriangle(region, na, nb, nc, &chord)) return false;
    std::vector<Triangle> pieces;
    if (GetOverlapping(chord, region, &pieces) != OverlappingStatus::Overlap) return false;
    return GetCenter(&pieces, center);
}

bool GeometryUtils::GetOptimalLineSegment(const std::vector<Triangle>* region,
                                          double firstX,
                                          double firstY,
                                          double lastX,
                                          double lastY,
                                          bool transposed,
                                          bool hasStart,
                                          Point start,
                                          bool hasEnd,
                                          Point end,
                                          double* startX,
                                          double* startY,
                                          double* endX,
                                          double* endY) {
    Point uv{};
    if (!GetCenterForLine(hasStart, start, hasEnd, end, transposed, region, &uv)) return false;
    const double a = transposed ? 1.0 : uv.y;
    const double b = transposed ? uv.y : 1.0;
    const double c = uv.x;
    // Free ends are the feet of the run's first and last input points on the chosen line.
    Point segStart = start;
    Point segEnd = end;
    if (!hasStart && !GetNearestPointOnLine(a, b, c, Point{firstX, firstY}, &segStart)) return false;
    if (!hasEnd && !GetNearestPointOnLine(a, b, c, Point{lastX, lastY}, &segEnd)) return false;
    *startX = segStart.x;
    *startY = segStart.y;
    *endX = segEnd.x;
    *endY = segEnd.y;
    return true;
}

}  // namespace ZuvUz
