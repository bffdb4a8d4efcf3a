#pragma once
// How the fitting strategies turn a fitted run into curve elements. Shared by the three
// strategies so that every one of them writes segments and arcs the same way; the element
// constructors and the point conversion themselves are the library-wide ones.

#include <cstdint>
#include <vector>

#include "CurveElements.h"
#include "GeometryUtils.h"
#include "Numeric.h"

namespace ZuvUz::detail {

// A distance counts as within a point's tolerance up to a relative excess of rounding size.
bool IsWithin(double distance, const WPoint& p);

// Whether the segment from `from` to `to`, as drawn, passes within tolerance of every point
// first ... last and the points between the two ends advance along it.
bool IsSegmentSound(const std::vector<WPoint>& points,
                    std::int32_t first,
                    std::int32_t last,
                    const GeometryUtils::Point& from,
                    const GeometryUtils::Point& to);

// Whether the arc about `center` from `from` to `to` in the given direction, as drawn (only
// its sweep; equal ends mean the full circle), passes within tolerance of every point first ...
// last, and the points between the ends follow it in order, each step from one to the next
// (the ends included) shorter than `maxStep`: the circular runs allow less than a quarter turn.
bool IsArcSound(const std::vector<WPoint>& points,
                std::int32_t first,
                std::int32_t last,
                const GeometryUtils::Point& from,
                const GeometryUtils::Point& to,
                const GeometryUtils::Point& center,
                double radius,
                bool ccw,
                double maxStep = kHalfPi);

}  // namespace ZuvUz::detail
