// The reduction of a straight run's zone to the points that bind it: its ends and the inner
// points nearest to and farthest from the chord. The straight runs of the fitting keep their
// regions as exact convex polygons and no longer reduce them; the member stays for its callers.

#include <cstdint>
#include <vector>

#include "GeometryUtils.h"

namespace ZuvUz {

bool GeometryUtils::ReduceOverlappedTrianglesQuantityForStraightLine(
    const std::vector<WPoint>& points, int first, int count, double /*unused*/, std::vector<Triangle>* region) {
    if (count < 4) return false;
    if (first < 0 || static_cast<std::int64_t>(points.size()) < static_cast<std::int64_t>(first) + count) return false;

    const WPoint& a = points[static_cast<std::size_t>(first)];
    const WPoint& b = points[static_cast<std::size_t>(first + count - 1)];

    // A straight fit is bound by its ends and by the inner points nearest to and farthest from the
    // chord; if those four fit one segment, the run's zone needs no more points.
    int nearest = 1, farthest = 1;
    double nearestDistance = 0.0, farthestDistance = 0.0;
    for (int i = 1; i <= count - 2; ++i) {
        const WPoint& q = points[static_cast<std::size_t>(first) + static_cast<std::size_t>(i)];
        const double coords[6] = {a.x, a.y, b.x, b.y, q.x, q.y};
        double distance = 0.0;
        if (!GetDeviation(coords, &distance)) return false;  // the ends coincide: no chord
        if (i == 1) {
            nearestDistance = farthestDistance = distance;
            continue;
        }
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = i;
        }
        if (distance > farthestDistance) {
            farthestDistance = distance;
            farthest = i;
        }
    }

    std::vector<WPoint> bound;
    bound.reserve(4);
    bound.push_back(a);
    bound.push_back(points[static_cast<std::size_t>(first) + static_cast<std::size_t>(nearest)]);
    if (farthest != nearest)
        bound.push_back(points[static_cast<std::size_t>(first) + static_cast<std::size_t>(farthest)]);
    bound.push_back(b);

    region->clear();

    Point start{a.x, a.y};
    Point end{b.x, b.y};
    std::int32_t pointCount = 0;
    double maxDeviation = 0.0;
    std::int32_t maxDeviationIndex = -1;
    std::vector<std::int32_t> keepPoints;
    ErrorCode stopReason = ErrorCode::Success;
    const ProgressBase noProgress{nullptr, 100, 100};
    const ErrorCode fitted = GetFittingLine(bound,
                                            0,
                                            static_cast<std::int32_t>(bound.size()),
                                            false,
                                            &start,
                                            false,
                                            &end,
                                            true,
                                            &pointCount,
                                            &maxDeviation,
                                            &maxDeviationIndex,
                                            &keepPoints,
                                            &stopReason,
                                            noProgress);
    return fitted == ErrorCode::Success;
}

}  // namespace ZuvUz
