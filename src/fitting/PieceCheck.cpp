// The last word on a fitted piece before a strategy appends it: does the segment or arc, as it
// will be drawn, pass within tolerance of every input point it stands for, visiting them in
// order? The run fitters measure against the carrier line or circle and test order on their own
// terms; bridging pieces with fixed ends and the refined single circle are not measured at all.
// Checking the drawn piece here, once, is what lets every strategy promise a sound success.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DrawnGeometry.h"
#include "FittingInternal.h"
#include "Numeric.h"
#include "StrategyInternal.h"

namespace ZuvUz::detail {

bool IsWithin(double distance, const WPoint& p) {
    return distance <= p.w * (1.0 + drawn::kToleranceSlack);
}

// Distances and angles are those of the curve as drawn (DrawnGeometry.h), the very routines the
// run fit and the tools measure with.
bool IsSegmentSound(const std::vector<WPoint>& points,
                    std::int32_t first,
                    std::int32_t last,
                    const GeometryUtils::Point& from,
                    const GeometryUtils::Point& to) {
    if (!IsRunInside(points, first, last - first + 1) || last <= first) return false;
    double previous = 0.0;  // position along the segment, 0 at `from`, 1 at `to`
    for (std::int32_t i = first; i <= last; ++i) {
        const WPoint& p = points[static_cast<std::size_t>(i)];
        const GeometryUtils::Point xy = XYOf(p);
        double clamped = 0.0;
        if (!IsWithin(std::sqrt(drawn::SquaredDistanceToSegment(from, to, xy, &clamped)), p)) return false;
        // The shared end points belong to the neighbours as much as to this piece; the points
        // between must advance along it.
        if (i > first && i < last) {
            const double t = drawn::SegmentParameter(from, to, xy);
            if (t < previous) return false;
            previous = t;
        }
    }
    return previous <= 1.0;
}

bool IsArcSound(const std::vector<WPoint>& points,
                std::int32_t first,
                std::int32_t last,
                const GeometryUtils::Point& from,
                const GeometryUtils::Point& to,
                const GeometryUtils::Point& center,
                double radius,
                bool ccw,
                double maxStep) {
    if (!IsRunInside(points, first, last - first + 1) || last <= first) return false;
    if (!(radius > kTiny) || !std::isfinite(radius)) return false;
    const double startAngle = std::atan2(from.y - center.y, from.x - center.x);
    double sweep = drawn::Turn(startAngle, std::atan2(to.y - center.y, to.x - center.x), ccw);
    if (sweep == 0.0) sweep = kFullTurn;  // start and end together: the full circle
    double previous = 0.0;                // angle travelled from the start
    for (std::int32_t i = first; i <= last; ++i) {
        const WPoint& p = points[static_cast<std::size_t>(i)];
        const drawn::ArcFoot foot = drawn::ArcDistance(center, radius, startAngle, sweep, ccw, from, to, XYOf(p));
        if (!IsWithin(foot.distance, p)) return false;
        // A point off the drawn sweep counts as lying before the start or beyond the end,
        // whichever is nearer in angle.
        double along = foot.turned;
        if (foot.beyond && kFullTurn - along < along - sweep) along -= kFullTurn;
        if (i > first && i < last) {
            // In order along the arc, and each step shorter than the limit.
            if (along < previous || along - previous >= maxStep) return false;
            previous = along;
        }
    }
    return sweep >= previous && sweep - previous < maxStep;
}

}  // namespace ZuvUz::detail
