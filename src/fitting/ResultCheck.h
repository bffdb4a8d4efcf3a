#pragma once
// What the fitting entry does around a strategy so that a success can be trusted at any
// coordinate magnitude: the strategy works on points moved next to the origin (a difference of
// two survey coordinates keeps its digits, a square of one does not), its elements are moved
// back, and the curve the caller receives is measured against every input point, with a bound
// on the rounding of that measurement, before it is called a success.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GeometryUtils.h"

namespace ZuvUz::detail {

// A translation that brings the points next to the origin: the first point becomes (0, 0).
class LocalFrame {
public:
    explicit LocalFrame(const std::vector<WPoint>& points);

    // False when the points stay where they are (they lie near the origin already).
    bool IsMoved() const { return origin_.x != 0.0 || origin_.y != 0.0; }

    std::vector<WPoint> ToLocal(const std::vector<WPoint>& points) const;
    // The same into `local`, which keeps its capacity.
    void ToLocal(const std::vector<WPoint>& points, std::vector<WPoint>* local) const;
    // Elements as the strategies write them: a segment carries only its end; an arc its end
    // and centre (radius and angles do not move).
    GeometryUtils::Elem ToLocal(const GeometryUtils::Elem& e) const;
    GeometryUtils::Elem ToCallers(const GeometryUtils::Elem& e) const;

private:
    GeometryUtils::Point origin_{0.0, 0.0};
};

// Distance of a point from a piece of a curve as drawn, and a bound on the rounding error of
// that distance: the true distance lies within `error` of `distance`.
struct PieceDistance {
    double distance = 0.0;
    double error = 0.0;
};

// The piece `e` (segment or arc) that starts at `from`: a segment from `from` to its end; an arc
// over its sweep from its start angle to its end angle (equal angles: the full circle). Off the
// sweep, the nearer of the arc's two ends.
PieceDistance MeasurePiece(const GeometryUtils::Point& from, const GeometryUtils::Elem& e, const WPoint& p);

// Within the point's tolerance even if every rounding went against it (up to the relative
// slack that every check of the fitting allows).
bool IsHeld(const PieceDistance& d, const WPoint& p);

// Distance / w of a point, 0 for a point of tolerance 0 exactly on its piece, +inf off it.
double RelativeOf(const PieceDistance& d, const WPoint& p);

// Distance of a point from the whole circle of an arc element, with its rounding bound.
PieceDistance MeasureRadial(const GeometryUtils::Elem& arc, const WPoint& p);

// Whether double precision places the circle of `arc` well enough relative to every point for
// its distances to mean anything (a circle of enormous radius through a small cluster of points
// does not: rounding alone moves it by more than the tolerances), and every point within its
// tolerance of the arc as drawn. Writes the largest radial distance of a point.
bool IsDeterminedArc(const std::vector<WPoint>& points,
                     const GeometryUtils::Point& from,
                     const GeometryUtils::Elem& arc,
                     double* largestRadial);

// A fitted curve as a strategy wrote it, from its own start element on, and the points each
// element stands for (one range per element, in step).
struct FittedCurve {
    std::vector<GeometryUtils::Elem>* curve;
    std::vector<GeometryUtils::PointRange>* ranges;
};

// The points, by index, that no piece standing for them holds.
std::vector<std::int32_t> FindPointsOutside(const std::vector<WPoint>& points, const FittedCurve& fit);
// Whether FindPointsOutside finds none, without building the list.
bool AllPointsHeld(const std::vector<WPoint>& points, const FittedCurve& fit);

// The largest relative deviation of a point from the piece that holds it best, and its index.
void GetLargestRelativeDeviation(const std::vector<WPoint>& points,
                                 const FittedCurve& fit,
                                 double* deviation,
                                 std::int32_t* index);

// Replaces the pieces that leave a point outside by segments through the input points they
// stand for, widening the replaced stretch to the neighbouring pieces while a shared end point
// is still outside; on a fresh curve the start element and the last end move onto the first and
// last input points when the replaced stretch reaches them, so the plain polyline through the
// points is the last resort. False when no such repair holds every point.
bool RepairPiecesOutside(const std::vector<WPoint>& points, const FittedCurve& fit);

}  // namespace ZuvUz::detail
