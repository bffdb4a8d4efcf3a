#pragma once
// Helpers shared by the files of the fitting subsystem; not part of the library's interface.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "GeometryUtils.h"

namespace ZuvUz::detail {

// An arc needs three points to be defined at all.
inline constexpr std::int32_t kMinArcPoints = 3;

// Distance from a line or circle over the point's tolerance `w`. A zero tolerance would give 0/0
// for a point on it; such a point is within tolerance (0), any other is not (+infinity), never NaN.
inline double RelativeDeviation(double distance, double w) {
    if (w == 0.0) return distance == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    return distance / w;
}

// Distance from (x, y) to (cx, cy), the differences taken in this order.
inline double Distance(double x, double y, double cx, double cy) {
    const double dx = x - cx;
    const double dy = y - cy;
    return std::sqrt(dx * dx + dy * dy);
}

inline double Distance(const GeometryUtils::Point& p, const GeometryUtils::Point& q) {
    return Distance(p.x, p.y, q.x, q.y);
}

// True when the run first ... first + count - 1 is not empty and lies inside `points`: the
// fitting members check this before reading, whatever indices a caller passes.
inline bool IsRunInside(const std::vector<WPoint>& points, std::int64_t first, std::int64_t count) {
    return first >= 0 && count >= 1 && first + count <= static_cast<std::int64_t>(points.size());
}

// Positions (a, b, c) of the k-th triple of a circular run's working set of n points, with
// a < b < c. The unmirrored triple (mirrored 0) ends at the last point; the mirrored one
// (mirrored 1) is its reflection end for end and starts at the first point. Callers walk
// k = 1 ... (n - 1) / 2, both variants for each k, so every triple spans a large part of
// the arc and the first and last points take part in most of them.
void GetTriPointsIndices(int k, int n, int mirrored, int* a, int* b, int* c);

}  // namespace ZuvUz::detail
