#pragma once
// Fitting of one run of toleranced points for the geomfit front ends (G-code, point files, GIS
// layers): the library's fit plus what a caller otherwise has to script around it.
//
// - Points too close to their predecessor for the fit (IsPointValidToFit false) are left out of
//   the fit and checked against its result afterwards; only where such a point falls outside its
//   tolerance is the run split there, so no caller ever sees ErrorCode 20.
// - Each element says which input points it stands for (indices into the caller's run, close
//   points included), so a caller can carry per-point data over to the elements (the extrusion
//   of G-code moves, attributes of GIS vertices).
// - Every input point is measured against the curve as it will be drawn: segments between their
//   ends, arcs only over their sweep in their own direction, points in the run's order. Where a
//   point fails (or an element strays from the polyline, when that is checked), only the elements
//   concerned are drawn again, from two fits that meet exactly at the failing point; the rest of
//   the curve stands. Where that cannot help, the run is split there and both sides are fitted
//   again; a piece that still fails is reported as unfitted, never silently passed on.
//
// A run can come back as several pieces: where a close point forced a split, where the fit
// stopped before the last point, or where a stretch could not be fitted at all. The pieces tile
// the run: piece k + 1 starts at the point where piece k ends.

#include <cstdint>
#include <limits>
#include <vector>

#include "GeometryUtils.h"

namespace geomfit {

struct RunFitOptions {
    ZuvUz::GeometryUtils::FittingStrategy strategy = ZuvUz::GeometryUtils::FittingStrategy::LineOrArc;
    /// Make the first element start exactly at the piece's first point and the last element end
    /// exactly at its last point (arcs are re-drawn through the pinned end, the arc's middle and
    /// the other end). A G-code writer needs this: the machine starts where it stands.
    bool pinEnds = false;
    /// When positive, every end point and centre is rounded to a multiple of `grid` (the output's
    /// decimal places), an arc's radius is taken from its rounded start and centre (as firmware
    /// does), and that rounded curve is what gets verified. The fit itself then works with each
    /// tolerance reduced by `grid`, so that rounding does not push fitted points outside.
    double grid = 0.0;
    /// When positive, every element must also stay within this distance of the input polyline
    /// between the points it stands for (checked along the whole element, up to a thirty-second
    /// of this distance between samples): for tool paths, whose straight moves are part of the
    /// shape, so that an arc through three vertices cannot bulge away from a long straight move.
    /// Points alone cannot show that.
    double polylineTolerance = 0.0;
    /// Arcs above this radius are drawn as segments (firmware renders huge radii badly).
    double maxArcRadius = std::numeric_limits<double>::infinity();
    /// Arcs shorter than this (arc length) are drawn as segments.
    double minArcLength = 0.0;
    /// Arcs sweeping less than this (radians) are drawn as segments.
    double minArcSweep = 0.0;
};

/// One stretch of the run: a fitted curve, or the input polyline itself when `fitted` is false.
struct RunPiece {
    std::int32_t first = 0;  ///< index of the piece's first point in the run
    std::int32_t last = 0;   ///< index of its last point
    bool fitted = false;
    /// The fitted curve (empty when not fitted): element 0 holds the start point, as in the library.
    std::vector<ZuvUz::GeometryUtils::Elem> curve;
    /// One entry per element of `curve`, in run indices: element k (k >= 1) stands for the input
    /// polyline from point covered[k].first to point covered[k].last; covered[0] is {first, first}.
    std::vector<ZuvUz::GeometryUtils::PointRange> covered;
};

struct RunFitResult {
    std::vector<RunPiece> pieces;  ///< tile the run in order
    /// Distance of every input point from the drawn curve of its piece (0 for unfitted pieces).
    std::vector<double> distance;
    std::int32_t closePoints = 0;  ///< points left out of the fit for spacing and checked afterwards
    std::int32_t closeSplits = 0;  ///< of those, points outside the result, where the curve was split
    /// Other splits (of the run or of elements): where a rounded or pinned curve missed a point, or
    /// left the polyline.
    std::int32_t splits = 0;
    std::int32_t failedPieces = 0;  ///< pieces left unfitted (fit error, or verification failed)
    /// Largest distance / w over all fitted points; -1 when nothing was fitted.
    double maxRelativeDeviation = -1.0;
    std::int32_t maxDeviationIndex = -1;
};

/// Fits one run. Needs at least one point; a run of two points is one unfitted piece (there is
/// nothing to gain). Runs on the calling thread and keeps no state: runs can be fitted in parallel.
/// `executionState` may be null; it gets the library's progress of each fit call.
void FitRun(const std::vector<ZuvUz::WPoint>& points,
            const RunFitOptions& options,
            RunFitResult* result,
            ZuvUz::ExecutionState* executionState = nullptr);

/// Distance of `p` from element `elem` drawn from `start`: a segment between its ends; an arc of
/// radius |start - centre| over its sweep in its direction, closed by a segment to its end point
/// when rounding left the end off that radius. `param` (may be null) gets the position of the
/// foot point along the element, for order checks.
double DistanceToDrawnElement(const ZuvUz::GeometryUtils::Point& start,
                              const ZuvUz::GeometryUtils::Elem& elem,
                              const ZuvUz::GeometryUtils::Point& p,
                              double* param);

}  // namespace geomfit
