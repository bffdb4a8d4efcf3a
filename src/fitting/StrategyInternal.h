#pragma once
// How the fitting strategies turn a fitted run into curve elements. Shared by the three
// strategies so that every one of them writes segments and arcs the same way.

#include <cmath>
#include <cstdint>
#include <vector>

#include "GeometryUtils.h"
#include "Numeric.h"

namespace ZuvUz::detail {

using StrategyPoint = GeometryUtils::Point;
using StrategyElem = GeometryUtils::Elem;

inline StrategyPoint XYOf(const WPoint& p) {
    return StrategyPoint{p.x, p.y};
}

// A straight piece to `end`. Only `end` carries meaning; the other fields are zeroed so that a
// curve compares and prints deterministically.
inline StrategyElem MakeSegmentElem(const StrategyPoint& end) {
    return StrategyElem{0, GeometryUtils::Arc{end, StrategyPoint{0.0, 0.0}, 0.0, 0.0, 0.0, 0.0}};
}

// An arc from `start` to `end` about `center`. The start is kept only as its angle: the chain
// convention puts the start point itself in the previous element.
inline StrategyElem MakeArcElem(
    const StrategyPoint& start, const StrategyPoint& end, const StrategyPoint& center, double radius, bool ccw) {
    const double startAngle = std::atan2(start.y - center.y, start.x - center.x);
    const double endAngle = std::atan2(end.y - center.y, end.x - center.x);
    return StrategyElem{1, GeometryUtils::Arc{end, center, radius, ccw ? 1.0 : -1.0, startAngle, endAngle}};
}

// A distance counts as within a point's tolerance up to a relative excess of rounding size.
bool IsWithin(double distance, const WPoint& p);

// Whether the segment from `from` to `to`, as drawn, passes within tolerance of every point
// first ... last and the points between the two ends advance along it.
bool IsSegmentSound(const std::vector<WPoint>& points,
                    std::int32_t first,
                    std::int32_t last,
                    const StrategyPoint& from,
                    const StrategyPoint& to);

// Whether the arc about `center` from `from` to `to` in the given direction, as drawn (only
// its sweep; equal ends mean the full circle), passes within tolerance of every point first ...
// last, and the points between the ends follow it in order, each step from one to the next
// (the ends included) shorter than `maxStep`: the circular runs allow less than a quarter turn.
bool IsArcSound(const std::vector<WPoint>& points,
                std::int32_t first,
                std::int32_t last,
                const StrategyPoint& from,
                const StrategyPoint& to,
                const StrategyPoint& center,
                double radius,
                bool ccw,
                double maxStep = kHalfPi);

}  // namespace ZuvUz::detail
