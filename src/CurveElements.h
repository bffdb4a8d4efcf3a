#pragma once
// The element types of a curve and the one way every subsystem builds an element or reads a
// point: the curve editing, the outline checks and the fitting strategies all include this, so
// that a segment or an arc is made, and a WPoint turned into a Point, in exactly one place.

#include <cmath>
#include <cstdint>

#include "GeometryUtils.h"

namespace ZuvUz::detail {

// Values of Elem::type. Any other value is an invalid element.
inline constexpr std::int32_t kSegmentElem = 0;
inline constexpr std::int32_t kArcElem = 1;

inline bool IsValidElemType(std::int32_t type) {
    return type == kSegmentElem || type == kArcElem;
}

// The position of a measured point, without its tolerance.
inline GeometryUtils::Point XYOf(const WPoint& p) {
    return GeometryUtils::Point{p.x, p.y};
}

// A straight piece to `end`. Only `end` carries meaning; the other fields are zeroed so that a
// curve compares and prints deterministically and copies never carry indeterminate values.
inline GeometryUtils::Elem MakeSegmentElem(const GeometryUtils::Point& end) {
    return GeometryUtils::Elem{kSegmentElem,
                               GeometryUtils::Arc{end, GeometryUtils::Point{0.0, 0.0}, 0.0, 0.0, 0.0, 0.0}};
}

// An arc from `start` to `end` about `center`: dir +1.0 when `ccw`, else -1.0; both angles from
// atan2 about the centre. The start is kept only as its angle: the chain convention puts the
// start point itself in the previous element. Nothing is checked against the radius.
inline GeometryUtils::Elem MakeArcElem(const GeometryUtils::Point& start,
                                       const GeometryUtils::Point& end,
                                       const GeometryUtils::Point& center,
                                       double radius,
                                       bool ccw) {
    const double startAngle = std::atan2(start.y - center.y, start.x - center.x);
    const double endAngle = std::atan2(end.y - center.y, end.x - center.x);
    return GeometryUtils::Elem{kArcElem,
                               GeometryUtils::Arc{end, center, radius, ccw ? 1.0 : -1.0, startAngle, endAngle}};
}

}  // namespace ZuvUz::detail
