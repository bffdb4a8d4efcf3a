// The last word on a fitted piece before a strategy appends it: does the segment or arc, as it
// will be drawn, pass within tolerance of every input point it stands for, visiting them in
// order? The run fitters measure against the carrier line or circle and test order on their own
// terms; bridging pieces with fixed ends and the refined single circle are not measured at all.
// Checking the drawn piece here, once, is what lets every strategy promise a sound success.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FittingInternal.h"
#include "Numeric.h"
#include "StrategyInternal.h"

namespace ZuvUz::detail {

namespace {

// A point counts as inside its tolerance up to this relative excess: rounding of the fitted
// geometry, never a real miss.
constexpr double kToleranceSlack = 1e-9;

}  // namespace

bool IsWithin(double distance, const WPoint& p) {
    return distance <= p.w * (1.0 + kToleranceSlack);
}

namespace {

// Angle travelled from `from` to `to` in the direction of travel, in [0, 2 pi).
double Travel(double from, double to, bool ccw) {
    double d = ccw ? to - from : from - to;
    while (d < 0.0) d += kTwoPi;
    while (d >= kTwoPi) d -= kTwoPi;
    return d;
}

}  // namespace

bool IsSegmentSound(const std::vector<WPoint>& points,
                    std::int32_t first,
                    std::int32_t last,
                    const StrategyPoint& from,
                    const StrategyPoint& to) {
    if (!IsRunInside(points, first, last - first + 1) || last <= first) return false;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double len2 = dx * dx + dy * dy;
    double previous = 0.0;  // position along the segment, 0 at `from`, 1 at `to`
    for (std::int32_t i = first; i <= last; ++i) {
        const WPoint& p = points[static_cast<std::size_t>(i)];
        double t = 0.0;
        if (len2 > kTiny) t = ((p.x - from.x) * dx + (p.y - from.y) * dy) / len2;
        const double clamped = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        if (!IsWithin(Distance(p.x, p.y, from.x + clamped * dx, from.y + clamped * dy), p)) return false;
        // The shared end points belong to the neighbours as much as to this piece; the points
        // between must advance along it.
        if (i > first && i < last) {
            if (t < previous) return false;
            previous = t;
        }
    }
    return previous <= 1.0;
}

bool IsArcSound(const std::vector<WPoint>& points,
                std::int32_t first,
                std::int32_t last,
                const StrategyPoint& from,
                const StrategyPoint& to,
                const StrategyPoint& center,
                double radius,
                bool ccw,
                double maxStep) {
    if (!IsRunInside(points, first, last - first + 1) || last <= first) return false;
    if (!(radius > kTiny) || !std::isfinite(radius)) return false;
    const double startAngle = std::atan2(from.y - center.y, from.x - center.x);
    double sweep = Travel(startAngle, std::atan2(to.y - center.y, to.x - center.x), ccw);
    if (sweep == 0.0) sweep = kTwoPi;  // start and end together: the full circle
    double previous = 0.0;             // angle travelled from the start
    for (std::int32_t i = first; i <= last; ++i) {
        const WPoint& p = points[static_cast<std::size_t>(i)];
        double along = Travel(startAngle, std::atan2(p.y - center.y, p.x - center.x), ccw);
        double distance = std::fabs(Distance(p.x, p.y, center.x, center.y) - radius);
        if (along > sweep) {
            // Off the drawn sweep: the nearer end is the nearest point of the arc, and the point
            // counts as lying before the start or beyond the end, whichever is nearer in angle.
            distance = std::fmin(Distance(p.x, p.y, from.x, from.y), Distance(p.x, p.y, to.x, to.y));
            if (kTwoPi - along < along - sweep) along -= kTwoPi;
        }
        if (!IsWithin(distance, p)) return false;
        if (i > first && i < last) {
            // In order along the arc, and each step shorter than the limit.
            if (along < previous || along - previous >= maxStep) return false;
            previous = along;
        }
    }
    return sweep >= previous && sweep - previous < maxStep;
}

}  // namespace ZuvUz::detail
