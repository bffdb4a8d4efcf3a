#pragma once
// The run fit: CreateFittingCurve with the failure policy a caller of real data otherwise has to
// script around it, in one place.
//
// - Points too close to their predecessor for the fit (IsPointValidToFit false) are left out of
//   the fit and checked against its result afterwards; only where such a point falls outside its
//   tolerance is the run split there (or, on request, the run is refused with PointsTooClose).
// - Each element says which input points it stands for (indices into the caller's run, close
//   points included), so a caller can carry per-point data over to the elements.
// - Every input point is measured against the curve as it is drawn (see DrawnDistance): segments
//   between their ends, arcs only over their sweep in their own direction, points in the run's
//   order. Where a point fails, only the elements concerned are fitted again, in two halves that
//   meet exactly at the failing point; where that cannot help, the run is split there and both
//   sides are fitted again. A stretch that still fails can be halved down to a smallest stretch;
//   what is left is reported as unfitted (the input polyline, kept as measured), never passed on
//   silently.
//
// A run comes back as pieces that tile it: piece k + 1 starts at the point where piece k ends.
// The conventions of GeometryUtils.h hold (units, angles, curves, out-parameters).

#include <cstdint>
#include <limits>
#include <vector>

#include "GeometryTypes.h"
#include "GeometryUtils.h"

namespace ZuvUz {

/// What the run fit does with two consecutive points closer than IsPointValidToFit allows.
enum class ClosePointPolicy : std::int32_t {
    CheckAfter = 0,  ///< leave them out of the fit, check them against its curve, split where they miss
    Refuse = 1,      ///< fail with PointsTooClose, as CreateFittingCurve does (not for SingleArc)
};

struct RunFitOptions {
    GeometryUtils::FittingStrategy strategy = GeometryUtils::FittingStrategy::LineOrArc;
    ClosePointPolicy closePoints = ClosePointPolicy::CheckAfter;
    /// An unfitted stretch of at least this many points is halved and each half fitted again
    /// (the halves share the middle point), down to stretches below this size. 0: no halving.
    /// Runs of the SingleArc strategy are never halved: one arc is what it is asked for.
    std::int32_t halveDownTo = 0;
    /// When nothing of a SingleArc run could be fitted, accept the full circle the strategy may
    /// answer with (its end on its start) if every point is within tolerance of the circle. The
    /// run is then one piece of one arc element whose startAngle equals its endAngle.
    bool acceptFullCircle = false;
    /// After the checks, an arc of a larger radius becomes the segment between its ends where
    /// every point it stands for stays within tolerance of that segment; otherwise it stays.
    /// Infinity: no limit.
    double straightenAboveRadius = std::numeric_limits<double>::infinity();

    /// Make the first element start exactly at the piece's first point and the last element end
    /// exactly at its last point (arcs are re-drawn through the pinned end, the arc's middle and
    /// the other end). A tool path needs this: the machine starts where it stands.
    bool pinEnds = false;
    /// When positive, every end point and centre is rounded to a multiple of `grid` (the output's
    /// decimal places), an arc's radius is taken from its rounded start and centre, and that
    /// rounded curve is what gets checked. The fit itself then works with each tolerance reduced
    /// by `grid`, so that rounding does not push fitted points outside.
    double grid = 0.0;
    /// When positive, every element must also stay within this distance of the input polyline
    /// between the points it stands for (checked along the whole element, up to a thirty-second
    /// of this distance between samples): for tool paths, whose straight moves are part of the
    /// shape. Points alone cannot show that.
    double polylineTolerance = 0.0;
    /// Before the checks, arcs above this radius, shorter than minArcLength (arc length) or
    /// sweeping less than minArcSweep (radians) are drawn as their chord, or as segments through
    /// the points they stand for where the chord is too far from the arc; the checks then judge
    /// that drawing.
    double maxArcRadius = std::numeric_limits<double>::infinity();
    double minArcLength = 0.0;
    double minArcSweep = 0.0;
    /// When positive, arcs are also judged as firmware that draws them in chords would draw them
    /// (see ChordsDistance, with this segment length and firmwareMinSegments): an arc whose chords
    /// miss one of the points it stands for is drawn as its chord or as segments through its
    /// points instead, as for maxArcRadius. 0: arcs are drawn exactly.
    double firmwareSegmentLength = 0.0;
    std::int32_t firmwareMinSegments = 0;
    /// After the checks, neighbouring elements of a piece are replaced by one arc wherever that
    /// arc (its centre placed by the points they stand for, drawn and checked like any other
    /// element) holds all their points: fewer elements where the fit's growth stopped short, as
    /// at a loop's seam. Off: the elements are the fit's.
    bool mergeElements = false;
};

/// One stretch of the run: a fitted curve, or the input polyline itself when `fitted` is false.
struct RunPiece {
    std::int32_t first = 0;  ///< index of the piece's first point in the run
    std::int32_t last = 0;   ///< index of its last point
    bool fitted = false;
    /// The fitted curve (empty when not fitted): element 0 holds the start point, as in the library.
    std::vector<GeometryUtils::Elem> curve;
    /// One entry per element of `curve`, in run indices: element k (k >= 1) stands for the input
    /// polyline from point covered[k].first to point covered[k].last; covered[0] is {first, first}.
    std::vector<GeometryUtils::PointRange> covered;
    /// One entry per element of `curve`: the largest distance / w of the points it stands for
    /// (both ends included) from it as drawn; 0 for element 0.
    std::vector<double> deviation;
};

struct RunFitResult {
    std::vector<RunPiece> pieces;  ///< tile the run in order
    /// Distance of every input point from the drawn curve of its piece (0 for unfitted pieces); a
    /// point shared by two pieces keeps the smaller of its two distances.
    std::vector<double> distance;
    std::int32_t closePoints = 0;  ///< points left out of the fit for spacing and checked afterwards
    std::int32_t closeSplits = 0;  ///< of those, points outside the result, where the curve was split
    /// Other splits (of the run or of elements): where a rounded or pinned curve missed a point, or
    /// left the polyline.
    std::int32_t splits = 0;
    std::int32_t halvings = 0;          ///< unfitted stretches halved and fitted again
    std::int32_t failedPieces = 0;      ///< fits that failed (their stretch was halved or left unfitted)
    std::int32_t arcsStraightened = 0;  ///< arcs replaced by their chord for straightenAboveRadius
    /// Largest distance / w over all fitted points; -1 when nothing was fitted.
    double maxRelativeDeviation = -1.0;
    std::int32_t maxDeviationIndex = -1;
    /// With ClosePointPolicy::Refuse and PointsTooClose: the first point of the first close pair.
    std::int32_t closePair = -1;
};

class GEOMETRYUTILS_API RunFitting {
public:
    /// Fits one run of points into `*result` (cleared first). Runs on the calling thread and keeps
    /// no state: runs can be fitted in parallel. A run of one or two points is one unfitted piece
    /// (there is nothing to gain). Progress of each fit call goes to `executionState` (may be
    /// null), rising to 100 per call.
    /// \return Success, also when pieces are left unfitted (the result tells);
    ///         InvalidInput: no points, more than 2^31 - 1 points, a NaN or infinite coordinate
    ///         or tolerance, or a negative tolerance (nothing is written);
    ///         PointsTooClose: ClosePointPolicy::Refuse and a close pair (`closePair` is written).
    static ErrorCode Fit(const std::vector<WPoint>& points,
                         const RunFitOptions& options,
                         RunFitResult* result,
                         ExecutionState* executionState);

    /// Distance of `p` from element `elem` drawn from `start`: a segment between its ends; an arc
    /// of radius |start - centre| over its sweep (DrawnSweep) in its direction, closed by a
    /// segment to its end point when rounding left the end off that radius. `param` (may be null)
    /// gets the position of the foot point along the element (arc length from the start).
    static double DrawnDistance(const GeometryUtils::Point& start,
                                const GeometryUtils::Elem& elem,
                                const GeometryUtils::Point& p,
                                double* param);

    /// Sweep of an arc element drawn from `start` to its end in its direction (`dir` > 0:
    /// counter-clockwise), in [0, 2 pi): 0 when its end lies on its start, as for a full circle.
    static double DrawnSweep(const GeometryUtils::Point& start, const GeometryUtils::Elem& elem);

    /// Distance of `p` from an arc element drawn from `start` the way firmware without true arcs
    /// draws it: n chords, n = max(floor(L / segmentLength), ceil(minSegmentsPerTurn * sweep / (2 pi)),
    /// 1), with L the arc length (radius |start - centre| times DrawnSweep); chord k (1-based)
    /// ends at the angle k * sweep / n along the arc on that radius, the last one at the element's
    /// end point. A segment element is measured as it is (DrawnDistance).
    static double ChordsDistance(const GeometryUtils::Point& start,
                                 const GeometryUtils::Elem& elem,
                                 const GeometryUtils::Point& p,
                                 double segmentLength,
                                 std::int32_t minSegmentsPerTurn);
};

}  // namespace ZuvUz
