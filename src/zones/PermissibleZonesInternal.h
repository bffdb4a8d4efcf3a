#pragma once
// Shared between the line-zone builders of this folder; not part of the exported interface.

#include "GeometryTypes.h"

namespace ZuvUz::detail {

/// Maps the four touch points `rect` (P0, P1, P2, P3, x then y each) to the quadrilateral of
/// permissible lines in the line-parameter plane. Chooses the plane when `*axesFixed` is false
/// (and sets it), switches it once if the chosen one cannot hold the zone. Writes four vertices
/// to `polygon` on success only. \return Success or NoLineZone.
ErrorCode LineZoneFromTouchPoints(const double* rect, bool* axesFixed, bool* transposed, Point2D<double>* polygon);

}  // namespace ZuvUz::detail
