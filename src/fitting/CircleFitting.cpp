// Circular runs fitted over centre regions.
//
// Notation: a run is points[first] ... points[first + count - 1]. Its working set (IndexedPoint)
// stands for the run during one fit: first point, a subset of the interior points, last point.
// The centre region is a vector of Triangle whose union holds every centre of a circle passing
// within tolerance of the triples taken from the working set; it is narrowed by intersecting
// the regions of more triples, and its centroid becomes the circle's centre.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "GeometryUtils.h"
#include "Numeric.h"
#include "fitting/FittingInternal.h"
#include "fitting/RegionPlacement.h"

namespace ZuvUz {

namespace {

using detail::Distance;
using detail::IsRunInside;
using detail::Magnitude;
using detail::Place;
using detail::Placement;
using detail::PrepareZoneTriangle;
using detail::ZoneTriangle;

// Past this many triangles a region is not intersected further: each intersection can multiply
// the triangle count, so the working set is thinned out and the region rebuilt instead.
constexpr std::size_t kMaxCircleRegionTriangles = 19531;

using Point = GeometryUtils::Point;
using IndexedPoint = GeometryUtils::IndexedPoint;

Point PointOf(const WPoint& p) {
    return Point{p.x, p.y};
}

// Distance from the circle over the point's tolerance. A zero tolerance admits only points
// exactly on the circle: 0 there, +infinity anywhere else, never NaN.
double RelativeDeviation(double distance, double w) {
    if (w == 0.0) return distance == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    return distance / w;
}

struct Box {
    double xmin, ymin, xmax, ymax;
};

// -1, 0 or +1 with the sign of an area; NaN counts as 0, as the triangle overlap counts it.
int SignOf(double v) {
    return (v > 0.0) - (v < 0.0);
}

Box BoxOf(const GeometryUtils::Triangle& t) {
    Box b{t.pt[0].x, t.pt[0].y, t.pt[0].x, t.pt[0].y};
    for (int i = 1; i < 3; ++i) {
        b.xmin = std::min(b.xmin, t.pt[i].x);
        b.ymin = std::min(b.ymin, t.pt[i].y);
        b.xmax = std::max(b.xmax, t.pt[i].x);
        b.ymax = std::max(b.ymax, t.pt[i].y);
    }
    return b;
}

// Triangles whose boxes are strictly apart have no vertex inside the other and no crossing
// edges, so their overlap appends nothing; skipping them changes no result. Touching boxes
// and NaN coordinates go through the full overlap.
bool AreApart(const Box& a, const Box& b) {
    return a.xmax < b.xmin || b.xmax < a.xmin || a.ymax < b.ymin || b.ymax < a.ymin;
}

}  // namespace

struct GeometryUtils::CircleFitScratch {
    std::vector<IndexedPoint> workingSet;
    std::vector<Triangle> triple;        // centre region of one triple
    std::vector<Triangle> intersection;  // region being built from the current one
    std::vector<char> used;              // working-set positions taken by a triple of this pass
    std::vector<Box> boxes;              // boxes of the region's triangles, for quick rejection
    std::vector<double> magnitudes;      // Magnitude of each region triangle
    std::vector<ZoneTriangle> zone;      // the triple's triangles prepared for quick placement
};

ErrorCode GeometryUtils::CalcCircleRun(const std::vector<WPoint>& points,
                                       int first,
                                       int count,
                                       bool hasStart,
                                       Point* start,
                                       bool hasEnd,
                                       Point* end,
                                       std::vector<IndexedPoint>* workingSet,
                                       const std::vector<Triangle>& regionIn,
                                       std::vector<Triangle>* regionOut,
                                       bool* regionChanged,
                                       int* pointCount,
                                       Point* center,
                                       double* radius,
                                       bool* ccw,
                                       double* maxDeviation,
                                       int* maxDeviationIndex,
                                       CircleFitScratch* scratch) {
    *maxDeviationIndex = -1;
    *regionChanged = false;
    if (count < 3 || !IsRunInside(points, first, count)) return ErrorCode::InvalidInput;

    const WPoint& firstIn = points[first];
    const WPoint& lastIn = points[first + count - 1];
    const Triangle spread{{PointOf(firstIn), PointOf(points[first + count / 2]), PointOf(lastIn)}};
    const double area = GetArea(spread);
    if (area == 0.0) return ErrorCode::InvalidInput;  // no turning direction along a line
    const bool turnsCcw = area < 0.0;

    // The working set of this fit; the caller's stays untouched until the fit succeeds. When
    // extending, the previous set keeps its thinned-out interior and gains the new last point.
    std::vector<IndexedPoint>& set = scratch->workingSet;
    set.clear();
    if (workingSet->empty()) {
        set.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const WPoint& p = points[first + i];
            set.push_back(IndexedPoint{p.x, p.y, p.w, first + i});
        }
    } else {
        set.push_back(IndexedPoint{firstIn.x, firstIn.y, firstIn.w, first});
        set.insert(set.end(), workingSet->begin() + 1, workingSet->end());
        set.push_back(IndexedPoint{lastIn.x, lastIn.y, lastIn.w, first + count - 1});
    }

    const Point unused{0.0, 0.0};
    const Point& startRef = hasStart ? *start : unused;
    const Point& endRef = hasEnd ? *end : unused;
    std::vector<Triangle>& triple = scratch->triple;
    // Centre region of the triple (a, b, c) of the working set into `triple`.
    auto buildTriple = [&](int a, int b, int c) {
        bool startUsed = false;
        bool endUsed = false;
        double coords[6];
        TriPointsCoordsToArray(&set, a, b, c, hasStart, startRef, hasEnd, endRef, &startUsed, &endUsed, coords);
        triple.clear();
        return GetCircleTriangles(WPoint{coords[0], coords[1], set[a].w},
                                  WPoint{coords[2], coords[3], set[b].w},
                                  WPoint{coords[4], coords[5], set[c].w},
                                  startUsed,
                                  endUsed,
                                  0,
                                  &triple);
    };
    // Every reduction must shrink the working set: a set of the same size could be rebuilt
    // into the same oversized region again and again.
    auto reduce = [&](int k) {
        const std::size_t before = set.size();
        const ErrorCode result =
            ReduceCircleArcPoints(&set, regionOut, k, hasStart, start, hasEnd, end, points, first, count, turnsCcw);
        if (result != ErrorCode::Success) return result;
        return set.size() < before ? ErrorCode::Success : ErrorCode::InvalidInput;
    };

    bool extend = !regionIn.empty();
    for (;;) {
        const int n = static_cast<int>(set.size());
        if (extend) {
            if (regionIn.size() > kMaxCircleRegionTriangles) {
                *regionOut = regionIn;  // the reduction needs the region's centre; rare
                const std::size_t before = set.size();
                const ErrorCode result = ReduceCircleArcPoints(
                    &set, regionOut, (n - 1) / 2, hasStart, start, hasEnd, end, points, first, count, turnsCcw);
                if (result != ErrorCode::Success) return result;  // region left as it was
                *regionChanged = true;                            // emptied by the reduction
                if (set.size() >= before) return ErrorCode::InvalidInput;
                extend = false;
                continue;
            }
            // One more point needs only the triple spanning the whole run.
            const ErrorCode built = buildTriple(0, (n - 1) / 2, n - 1);
            if (built != ErrorCode::Success) return built;
            regionOut->clear();
            // The overlap of each triple triangle with the whole region, region order kept. A
            // region triangle clearly inside the triple triangle is its own overlap, in the
            // triple triangle's winding (its last two vertices swapped when the two differ).
            std::vector<Box>& boxes = scratch->boxes;
            std::vector<double>& magnitudes = scratch->magnitudes;
            boxes.clear();
            magnitudes.clear();
            for (const Triangle& r : regionIn) {
                boxes.push_back(BoxOf(r));
                magnitudes.push_back(Magnitude(r));
            }
            for (const Triangle& t : triple) {
                const Box tb = BoxOf(t);
                const ZoneTriangle z = PrepareZoneTriangle(t);
                const int tSign = SignOf(GetArea(t));
                for (std::size_t i = 0; i < regionIn.size(); ++i) {
                    if (AreApart(tb, boxes[i])) continue;
                    const Triangle& r = regionIn[i];
                    switch (Place(r, magnitudes[i], z)) {
                        case Placement::Inside: {
                            const int rSign = SignOf(GetArea(r));
                            const bool opposite = tSign != 0 && rSign != 0 && tSign != rSign;
                            regionOut->push_back(opposite ? Triangle{{r.pt[0], r.pt[2], r.pt[1]}} : r);
                            break;
                        }
                        case Placement::Outside:
                            break;
                        case Placement::Unclear:
                            GetOverlapping(t, r, regionOut);
                            break;
                    }
                }
            }
            if (regionOut->empty()) return ErrorCode::NoCircleFits;
            *regionChanged = true;
            break;
        }

        *regionChanged = true;
        regionOut->clear();
        std::vector<char>& used = scratch->used;
        used.assign(static_cast<std::size_t>(n), 0);
        bool restart = false;
        for (int k = 1; k <= (n - 1) / 2 && !restart; ++k) {
            for (int mirrored = 0; mirrored < 2; ++mirrored) {
                int a = 0;
                int b = 0;
                int c = 0;
                detail::GetTriPointsIndices(k, n, mirrored, &a, &b, &c);
                // A triple of positions all taken already adds little and costs a full
                // intersection.
                if (used[a] && used[b] && used[c]) continue;
                used[a] = 1;
                used[b] = 1;
                used[c] = 1;
                const ErrorCode built = buildTriple(a, b, c);
                if (built != ErrorCode::Success) return built;
                if ((k == 1 && mirrored == 0) || regionOut->empty()) {
                    regionOut->swap(triple);
                } else if (regionOut->size() > kMaxCircleRegionTriangles) {
                    const ErrorCode result = reduce(k);
                    if (result != ErrorCode::Success) return result;
                    restart = true;  // from k = 1 over the smaller working set
                    break;
                } else {
                    std::vector<Triangle>& next = scratch->intersection;
                    next.clear();
                    std::vector<Box>& boxes = scratch->boxes;
                    std::vector<ZoneTriangle>& zone = scratch->zone;
                    boxes.clear();
                    zone.clear();
                    for (const Triangle& t : triple) {
                        boxes.push_back(BoxOf(t));
                        zone.push_back(PrepareZoneTriangle(t));
                    }
                    for (const Triangle& r : *regionOut) {
                        const Box rb = BoxOf(r);
                        const double rMagnitude = Magnitude(r);
                        for (std::size_t i = 0; i < triple.size(); ++i) {
                            if (AreApart(rb, boxes[i])) continue;
                            switch (Place(r, rMagnitude, zone[i])) {
                                case Placement::Inside:
                                    next.push_back(r);
                                    break;
                                case Placement::Outside:
                                    break;
                                case Placement::Unclear:
                                    GetOverlapping(r, triple[i], &next);
                                    break;
                            }
                        }
                    }
                    if (next.empty()) return ErrorCode::NoCircleFits;
                    regionOut->swap(next);
                }
            }
        }
        if (!restart) break;
    }

    // Centre and radius. With both ends fixed the centre is moved onto their bisector so both
    // lie on the circle; the interval is checked again for the moved centre.
    const std::vector<Triangle>& region = *regionOut;
    Point c{0.0, 0.0};
    double rmin = 0.0;
    double rmax = 0.0;
    double r = 0.0;
    if (!GetCenter(&region, &c)) return ErrorCode::InvalidInput;
    if (!GetRadiusRange(points, first, count, c.x, c.y, -1.0, &rmin, &rmax)) return ErrorCode::NoCircleFits;
    if (hasStart && hasEnd) {
        Point moved{0.0, 0.0};
        if (!AdjustCenter(*start, *end, c, &moved)) return ErrorCode::NoCircleFits;
        c = moved;
        if (!GetRadiusRange(points, first, count, c.x, c.y, -1.0, &rmin, &rmax)) return ErrorCode::NoCircleFits;
        r = Distance(c, *start);
    } else if (hasStart) {
        r = Distance(c, *start);
    } else if (hasEnd) {
        r = Distance(c, *end);
    } else {
        r = (rmin + rmax) * 0.5;
    }
    if (rmin > r || r > rmax) return ErrorCode::NoCircleFits;

    if (!hasStart) {
        Point projected{0.0, 0.0};
        if (!GetNearestPointOnCircle(c, r, PointOf(firstIn), &projected)) return ErrorCode::InvalidInput;
        *start = projected;
    }
    if (!hasEnd) {
        Point projected{0.0, 0.0};
        if (!GetNearestPointOnCircle(c, r, PointOf(lastIn), &projected)) return ErrorCode::InvalidInput;
        *end = projected;
    }
    *radius = r;
    *center = c;
    *pointCount = count;
    *ccw = turnsCcw;

    // Over every input point of the run, not only the working set: thinned-out points must
    // stay within tolerance too. Ties keep the first point.
    double worst = 0.0;
    int worstIndex = first;
    for (int i = 0; i < count; ++i) {
        const WPoint& p = points[first + i];
        const double dev = RelativeDeviation(std::fabs(r - Distance(PointOf(p), c)), p.w);
        if (i == 0 || dev > worst) {
            worst = dev;
            worstIndex = first + i;
        }
    }
    *maxDeviation = worst;
    *maxDeviationIndex = worstIndex;

    workingSet->swap(set);
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::GetFittingCircleO(const std::vector<WPoint>& points,
                                           int first,
                                           int count,
                                           bool hasStart,
                                           Point* start,
                                           bool hasEnd,
                                           Point* end,
                                           std::vector<IndexedPoint>* workingSet,
                                           std::vector<Triangle>* region,
                                           int* pointCount,
                                           Point* center,
                                           double* radius,
                                           bool* ccw,
                                           double* maxDeviation,
                                           int* maxDeviationIndex) {
    CircleFitScratch scratch;
    std::vector<Triangle> result;
    bool changed = false;
    const ErrorCode code = CalcCircleRun(points,
                                         first,
                                         count,
                                         hasStart,
                                         start,
                                         hasEnd,
                                         end,
                                         workingSet,
                                         *region,
                                         &result,
                                         &changed,
                                         pointCount,
                                         center,
                                         radius,
                                         ccw,
                                         maxDeviation,
                                         maxDeviationIndex,
                                         &scratch);
    if (changed) region->swap(result);
    return code;
}

ErrorCode GeometryUtils::GetFittingCircle2(const std::vector<WPoint>& points,
                                           int first,
                                           int maxCount,
                                           int startCount,
                                           bool hasStart,
                                           Point* start,
                                           bool hasEnd,
                                           Point* end,
                                           std::vector<Triangle>* region,
                                           int* pointCount,
                                           Point* center,
                                           double* radius,
                                           bool* ccw,
                                           double* maxDeviation,
                                           int* maxDeviationIndex,
                                           const ProgressBase& progress) {
    region->clear();
    if (startCount > maxCount) return ErrorCode::InvalidInput;

    struct Fit {
        Point start, end;
        int count;
        Point center;
        double radius;
        bool ccw;
        double maxDeviation;
        int maxDeviationIndex;
    };
    Fit saved{};
    bool accepted = false;
    // The saved region is not copied at each acceptance: while `savedIsLive` it is the content
    // of *region itself, which the next attempt only reads; it moves to `savedRegion` before
    // *region is cleared.
    std::vector<Triangle> savedRegion;
    bool savedIsLive = false;
    std::vector<Triangle> attemptRegion;
    std::vector<IndexedPoint> localWorkingSet;
    CircleFitScratch scratch;
    Point localEnd = hasEnd ? *end : Point{0.0, 0.0};
    const std::int64_t size = static_cast<std::int64_t>(points.size());
    std::int64_t length = startCount;
    int tested = 2;
    int fitted = 0;
    bool lastSucceeded = false;
    bool attemptChanged = false;
    bool endedOnError = false;
    ErrorCode error = ErrorCode::Success;

    auto restore = [&] {
        *start = saved.start;
        *end = saved.end;
        *pointCount = saved.count;
        *center = saved.center;
        *radius = saved.radius;
        *ccw = saved.ccw;
        *maxDeviation = saved.maxDeviation;
        *maxDeviationIndex = saved.maxDeviationIndex;
        SetProgressState(progress, static_cast<std::int32_t>(first + static_cast<std::int64_t>(saved.count)));
    };

    while (length <= maxCount) {
        error = CalcCircleRun(points,
                              first,
                              static_cast<int>(length),
                              hasStart,
                              start,
                              hasEnd,
                              &localEnd,
                              &localWorkingSet,
                              *region,
                              &attemptRegion,
                              &attemptChanged,
                              &fitted,
                              center,
                              radius,
                              ccw,
                              maxDeviation,
                              maxDeviationIndex,
                              &scratch);
        if (error == ErrorCode::Success) {
            // The new points must follow each other along the arc, in steps below a quarter
            // turn; the first attempt also checks the step from the run's first point.
            const Point origin = PointOf(points[first]);
            const bool skipFirstStep = length != startCount;
            bool ordered = true;
            for (int i = tested; i < fitted && ordered; ++i) {
                ordered = IsValidArcOrder(
                    *center, *ccw, origin, PointOf(points[first + i - 1]), PointOf(points[first + i]), skipFirstStep);
            }
            if (!ordered || (accepted && *ccw != saved.ccw)) {
                error = ErrorCode::SelfIntersection;
                endedOnError = true;
                break;
            }
            region->swap(attemptRegion);
            tested = fitted;
            ++length;
            lastSucceeded = true;
            savedIsLive = false;
            if (length <= maxCount) {
                accepted = true;
                saved = Fit{*start, localEnd, fitted, *center, *radius, *ccw, *maxDeviation, *maxDeviationIndex};
                savedIsLive = true;
                if (first + length == size && hasEnd) {
                    localEnd = *end;
                } else if (first + length - 1 < size) {
                    localEnd = PointOf(points[first + length - 1]);
                }
            }
            SetProgressState(progress, static_cast<std::int32_t>(first + length));
            continue;
        }
        lastSucceeded = false;
        if (error != ErrorCode::InconsistentDirection) {
            endedOnError = true;
            break;
        }
        // No single turning direction for some triple: carry on from scratch with one more
        // point, unless the last points turn back along the chord.
        if (!IsValidLineOrder(
                PointOf(points[first]), PointOf(points[first + length - 2]), PointOf(points[first + length - 1]))) {
            error = ErrorCode::SelfIntersection;
            endedOnError = true;
            break;
        }
        tested = static_cast<int>(length);
        ++length;
        if (savedIsLive) {
            savedRegion.swap(*region);
            savedIsLive = false;
        }
        region->clear();
    }

    if (!endedOnError) {
        if (lastSucceeded) {
            *end = localEnd;
            *pointCount = fitted;
            SetProgressState(progress, static_cast<std::int32_t>(first + static_cast<std::int64_t>(fitted)));
            return ErrorCode::Success;
        }
        if (!accepted) return error;
        restore();  // the region stays empty: the last attempts started from scratch
        return ErrorCode::Success;
    }

    // Ended on an error.
    if (!accepted) {
        if (attemptChanged) region->swap(attemptRegion);
        return error;
    }
    if (error == ErrorCode::SelfIntersection) {
        // The region of the fit that comes back, so that a caller can refine that fit.
        if (!savedIsLive) region->swap(savedRegion);
    } else if (attemptChanged) {
        region->swap(attemptRegion);
    }
    restore();
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::GetFittingCircle1(const std::vector<WPoint>& points,
                                           int first,
                                           int initialCount,
                                           int minCount,
                                           bool hasStart,
                                           Point* start,
                                           bool hasEnd,
                                           Point* end,
                                           int* pointCount,
                                           Point* center,
                                           double* radius,
                                           bool* ccw,
                                           double* maxDeviation,
                                           int* maxDeviationIndex) {
    if (initialCount < minCount) return ErrorCode::NoCircleFits;
    *maxDeviationIndex = -1;  // every attempt starts by this, failed ones leave it

    Point localEnd = hasEnd ? *end : Point{0.0, 0.0};
    bool localHasEnd = hasEnd;
    std::int64_t length = initialCount;
    // Lengths that reach past the input fail at once; skip them as one failed attempt
    // (which also drops the fixed end) instead of reading past the input or counting down
    // through them one by one.
    const std::int64_t size = static_cast<std::int64_t>(points.size());
    const std::int64_t available = first >= 0 && first < size ? size - first : 0;
    if (length > available) {
        localHasEnd = false;
        length = available;
        if (length >= 1) localEnd = PointOf(points[first + length - 1]);
    }
    // Runs of fewer than three points cannot fit a circle.
    const std::int64_t lowest = minCount > 3 ? minCount : 3;

    CircleFitScratch scratch;
    std::vector<IndexedPoint> workingSet;
    const std::vector<Triangle> emptyRegion;
    std::vector<Triangle> region;
    while (length >= lowest) {
        workingSet.clear();
        region.clear();
        bool changed = false;
        int fitted = 0;
        const ErrorCode code = CalcCircleRun(points,
                                             first,
                                             static_cast<int>(length),
                                             hasStart,
                                             start,
                                             localHasEnd,
                                             &localEnd,
                                             &workingSet,
                                             emptyRegion,
                                             &region,
                                             &changed,
                                             &fitted,
                                             center,
                                             radius,
                                             ccw,
                                             maxDeviation,
                                             maxDeviationIndex,
                                             &scratch);
        if (code == ErrorCode::Success) {
            *end = localEnd;
            *pointCount = fitted;
            return ErrorCode::Success;
        }
        --length;
        localHasEnd = false;
        if (length >= 1) localEnd = PointOf(points[first + length - 1]);
    }
    return ErrorCode::NoCircleFits;
}

}  // namespace ZuvUz
