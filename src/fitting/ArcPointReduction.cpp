// Triples of a circular run's working set, arc order of points about a centre, and the
// reduction that thins out a working set to the points that bind its circle. The circle runs of
// the fitting keep their centre regions as exact convex polygons, which stay small however long
// the run, so they no longer reduce; the member stays for its callers.
//
// Notation: the working set is a vector of IndexedPoint that stands for a run; it starts with
// the run's first input point and ends with its last one, in increasing `index`. Angles are
// natural angles about a centre (atan2, in (-pi, pi]).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GeometryUtils.h"
#include "Numeric.h"
#include "fitting/ApproximateAngle.h"
#include "fitting/FittingInternal.h"

namespace ZuvUz {

using detail::kHalfPi;
using detail::kPi;
using detail::kTwoPi;

namespace detail {

void GetTriPointsIndices(int k, int n, int mirrored, int* a, int* b, int* c) {
    // Small k spread the triple over the whole run (a = k, b halfway to the end); once k
    // reaches a third of the run the triple is anchored at both ends and b walks inwards.
    const int third = n / 3;
    int pa = 0;
    int pb = 0;
    if (k >= third) {
        pa = 0;
        pb = k;
    } else {
        pa = k;
        pb = (n - 1 + k) / 2;
    }
    const int pc = n - 1;
    if (mirrored == 1) {
        *a = n - 1 - pc;
        *b = n - 1 - pb;
        *c = n - 1 - pa;
    } else {
        *a = pa;
        *b = pb;
        *c = pc;
    }
}

}  // namespace detail

namespace {

using detail::Distance;

double AngleAbout(const GeometryUtils::Point& center, const GeometryUtils::Point& p) {
    return std::atan2(p.y - center.y, p.x - center.x);
}

// One used position of the working set as the reduction sees it: the coordinates the triple
// used (a fixed end replaces its point) and the point's own tolerance.
struct UsedPoint {
    double x, y, w;
    int position;
};

}  // namespace

void GeometryUtils::TriPointsCoordsToArray(const std::vector<IndexedPoint>* workingSet,
                                           int a,
                                           int b,
                                           int c,
                                           bool hasStart,
                                           const Point& start,
                                           bool hasEnd,
                                           const Point& end,
                                           bool* startUsed,
                                           bool* endUsed,
                                           double* coords) {
    const std::vector<IndexedPoint>& set = *workingSet;
    *startUsed = hasStart && a == 0;
    *endUsed = hasEnd && static_cast<std::size_t>(c) + 1 == set.size();
    if (*startUsed) {
        coords[0] = start.x;
        coords[1] = start.y;
    } else {
        coords[0] = set[a].x;
        coords[1] = set[a].y;
    }
    coords[2] = set[b].x;
    coords[3] = set[b].y;
    if (*endUsed) {
        coords[4] = end.x;
        coords[5] = end.y;
    } else {
        coords[4] = set[c].x;
        coords[5] = set[c].y;
    }
}

bool GeometryUtils::IsValidArcOrder(const Point& center, bool ccw, const Point& p0, const Point& p1, const Point& p2) {
    const double a0 = AngleAbout(center, p0);
    const double a1 = AngleAbout(center, p1);
    const double a2 = AngleAbout(center, p2);
    if (ccw) {
        if (a2 > a0) return a0 <= a1 && a1 <= a2;
        return a1 >= a0 || a1 <= a2;  // the arc passes through the cut at +-pi
    }
    if (a2 <= a0) return a2 <= a1 && a1 <= a0;
    return a1 <= a0 || a1 >= a2;  // clockwise through the cut at +-pi
}

namespace {

using detail::MarginComparison;
using detail::PlainComparison;

// The order of p0, p1, p2 along an arc of the given direction from their natural angles about
// the centre; every comparison goes through `cmp`. Each case tests the order first and then the
// length of every examined step. A step of a quarter turn or more means the points are too
// sparse to tell the direction of travel; only the plain counter-clockwise case lets a step of
// exactly kHalfPi pass.
template <class Comparison>
bool ArcOrderOfAngles(double a0, double a1, double a2, bool ccw, bool skipFirstStep, const Comparison& cmp) {
    double steps[2] = {a1 - a0, a2 - a1};
    const int firstStep = skipFirstStep ? 1 : 0;
    if (ccw) {
        if (cmp.Less(a0, a2)) {
            if (cmp.Less(a1, a0) || cmp.Less(a2, a1)) return false;
            for (int i = firstStep; i < 2; ++i) {
                if (cmp.Less(kHalfPi, steps[i])) return false;
            }
            return true;
        }
        if (cmp.Less(a1, a0) && cmp.Less(a2, a1)) return false;
        for (int i = firstStep; i < 2; ++i) {
            double s = steps[i];
            if (cmp.Less(s, 0.0)) s += kTwoPi;  // the step passes through the cut at +-pi
            if (cmp.LessOrEqual(kHalfPi, s)) return false;
        }
        return true;
    }
    if (cmp.LessOrEqual(a2, a0)) {
        if (cmp.Less(a0, a1) || cmp.Less(a1, a2)) return false;
        for (int i = firstStep; i < 2; ++i) {
            const double s = steps[i];
            if (cmp.Less(s, 0.0) ? cmp.LessOrEqual(s, -kHalfPi) : cmp.LessOrEqual(kHalfPi, s)) return false;
        }
        return true;
    }
    if (cmp.Less(a0, a1) && cmp.Less(a1, a2)) return false;
    for (int i = firstStep; i < 2; ++i) {
        const double s = steps[i];
        if (cmp.Less(s, 0.0) ? cmp.LessOrEqual(kHalfPi, -s) : cmp.LessOrEqual(kHalfPi, kTwoPi - s)) return false;
    }
    return true;
}

}  // namespace

bool GeometryUtils::IsValidArcOrder(
    const Point& center, bool ccw, const Point& p0, const Point& p1, const Point& p2, bool skipFirstStep) {
    // Most triples are decided by approximate angles with every comparison clear of the margin;
    // the exact angles decide the rest (close angles, steps near a quarter turn, zero or
    // non-finite vectors), so the answer is always that of the exact angles.
    const double v[6] = {
        p0.y - center.y, p0.x - center.x, p1.y - center.y, p1.x - center.x, p2.y - center.y, p2.x - center.x};
    if (detail::HasApproximateAngle(v[0], v[1]) && detail::HasApproximateAngle(v[2], v[3]) &&
        detail::HasApproximateAngle(v[4], v[5])) {
        const MarginComparison margin;
        const bool verdict = ArcOrderOfAngles(detail::ApproximateAngle(v[0], v[1]),
                                              detail::ApproximateAngle(v[2], v[3]),
                                              detail::ApproximateAngle(v[4], v[5]),
                                              ccw,
                                              skipFirstStep,
                                              margin);
        if (!margin.unclear) return verdict;
    }
    return ArcOrderOfAngles(
        AngleAbout(center, p0), AngleAbout(center, p1), AngleAbout(center, p2), ccw, skipFirstStep, PlainComparison{});
}

bool GeometryUtils::AdjustCenter(const Point& a, const Point& b, const Point& center, Point* moved) {
    double na = 0.0;
    double nb = 0.0;
    double nc = 0.0;
    if (!GetPerpendicularBisector(a, b, &na, &nb, &nc)) return false;  // centres of circles through a and b
    return GetNearestPointOnLine(na, nb, nc, center, moved);
}

ErrorCode GeometryUtils::ReduceCircleArcPoints(std::vector<IndexedPoint>* workingSet,
                                               std::vector<Triangle>* region,
                                               int k,
                                               bool hasStart,
                                               Point* start,
                                               bool hasEnd,
                                               Point* end,
                                               const std::vector<WPoint>& points,
                                               int first,
                                               int count,
                                               bool ccw) {
    if (first < 0 || count < 1 || region->empty()) return ErrorCode::InvalidInput;
    // The run must lie inside the input and have an interior point: the angular middle is
    // chosen among the run's interior input points.
    if (static_cast<std::int64_t>(first) + count > static_cast<std::int64_t>(points.size()) || count < 3) {
        return ErrorCode::InvalidInput;
    }
    Point center{0.0, 0.0};
    if (!GetCenter(region, &center)) return ErrorCode::InvalidInput;
    const std::vector<IndexedPoint>& set = *workingSet;
    const int n = static_cast<int>(set.size());

    // Positions used by the triples 1 ... k, in increasing position (the order of a map keyed
    // by position, without the tree).
    std::vector<char> used(static_cast<std::size_t>(n), 0);
    std::vector<UsedPoint> stored(static_cast<std::size_t>(n));
    const Point noPoint{0.0, 0.0};
    const Point& startRef = hasStart ? *start : noPoint;
    const Point& endRef = hasEnd ? *end : noPoint;
    for (int kk = 1; kk <= k; ++kk) {
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            int pos[3] = {0, 0, 0};
            detail::GetTriPointsIndices(kk, n, mirrored, &pos[0], &pos[1], &pos[2]);
            // A k too large for this working set would name positions past its end.
            for (int i = 0; i < 3; ++i) {
                if (pos[i] < 0 || pos[i] >= n) return ErrorCode::InvalidInput;
            }
            if (used[pos[0]] && used[pos[1]] && used[pos[2]]) continue;
            bool startUsed = false;
            bool endUsed = false;
            double coords[6];
            TriPointsCoordsToArray(
                workingSet, pos[0], pos[1], pos[2], hasStart, startRef, hasEnd, endRef, &startUsed, &endUsed, coords);
            for (int i = 0; i < 3; ++i) {
                used[pos[i]] = 1;
                stored[pos[i]] = UsedPoint{coords[2 * i], coords[2 * i + 1], set[pos[i]].w, pos[i]};
            }
        }
    }
    std::vector<UsedPoint> usedPoints;
    for (int i = 0; i < n; ++i) {
        if (used[i]) usedPoints.push_back(stored[i]);
    }
    const int usedCount = static_cast<int>(usedPoints.size());
    // Keeping the two ends, the nearest, the farthest and the middle point would not shrink
    // a set of this size.
    if (usedCount <= 4) return ErrorCode::InvalidInput;

    // The used interior points nearest to and farthest from the centre bound the radius from
    // both sides; they are the points that constrain the region most.
    int nearest = 1;
    int farthest = 1;
    double nearestD2 = 0.0;
    double farthestD2 = 0.0;
    for (int i = 1; i + 1 < usedCount; ++i) {
        const Point p{usedPoints[i].x, usedPoints[i].y};
        const double d2 = GetDist2(p, center);
        if (i == 1) {
            nearestD2 = d2;
            farthestD2 = d2;
        } else {
            if (d2 < nearestD2) {
                nearestD2 = d2;
                nearest = i;
            }
            if (d2 > farthestD2) {
                farthestD2 = d2;
                farthest = i;
            }
        }
    }
    if (nearest == farthest) {
        // All at one distance: keep two points spread along the run instead.
        const int step = (usedCount - 1) / 3;
        nearest = step;
        farthest = step + step;
    }
    const int nearestPos = usedPoints[nearest].position;
    const int farthestPos = usedPoints[farthest].position;

    // The point at the angular middle of the arc: where the perpendicular from the centre onto
    // the chord of the run meets the arc, on the side the run actually travels.
    const WPoint& firstIn = points[first];
    const WPoint& lastIn = points[first + count - 1];
    const Point firstPt{firstIn.x, firstIn.y};
    const Point lastPt{lastIn.x, lastIn.y};
    double la = 0.0;
    double lb = 0.0;
    double lc = 0.0;
    if (!GetLineParameters(firstPt.x, firstPt.y, lastPt.x, lastPt.y, &la, &lb, &lc)) return ErrorCode::InvalidInput;
    double na = 0.0;
    double nb = 0.0;
    double nc = 0.0;
    GetNormal(la, lb, lc, center, &na, &nb, &nc);
    const double midRadius = (Distance(lastPt, center) + Distance(firstPt, center)) * 0.5;
    double xa = 0.0;
    double ya = 0.0;
    double xb = 0.0;
    double yb = 0.0;
    if (GetLineAndCircleIntersection(na, nb, nc, center.x, center.y, midRadius, &xa, &ya, &xb, &yb) != 2) {
        return ErrorCode::InvalidInput;
    }
    const Point cutA{xa, ya};
    const Point cutB{xb, yb};
    const Point& middle = IsValidArcOrder(center, ccw, firstPt, cutA, lastPt) ? cutA : cutB;
    const double middleAngle = AngleAbout(center, middle);

    int selected = first + 1;
    double bestDiff = 0.0;
    for (int i = first + 1; i <= first + count - 2; ++i) {
        const Point p{points[i].x, points[i].y};
        double diff = std::fabs(AngleAbout(center, p) - middleAngle);
        if (diff > kPi) diff = kTwoPi - diff;
        if (i == first + 1 || diff < bestDiff) {
            bestDiff = diff;
            selected = i;
        }
    }

    // Rebuild in one pass so the entries stay in increasing index and the selected point
    // appears exactly once.
    const IndexedPoint selectedPoint{points[selected].x, points[selected].y, points[selected].w, selected};
    std::vector<IndexedPoint> reduced;
    reduced.reserve(static_cast<std::size_t>(n) + 1);
    bool placed = false;
    for (int i = 0; i < n; ++i) {
        const IndexedPoint& entry = set[i];
        if (!placed && selected < entry.index) {
            reduced.push_back(selectedPoint);
            placed = true;
        }
        const bool keep = i == 0 || i == n - 1 || !used[i] || i == nearestPos || i == farthestPos;
        if (keep) {
            if (entry.index == selected) placed = true;
            reduced.push_back(entry);
        } else if (entry.index == selected && !placed) {
            reduced.push_back(selectedPoint);
            placed = true;
        }
    }
    workingSet->swap(reduced);
    region->clear();
    return ErrorCode::Success;
}

}  // namespace ZuvUz
