#pragma once
// How the fitting strategies turn a fitted run into curve elements. Shared by the three
// strategies so that every one of them writes segments and arcs the same way.

#include <cmath>

#include "GeometryUtils.h"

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

}  // namespace ZuvUz::detail
