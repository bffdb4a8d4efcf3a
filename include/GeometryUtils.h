#pragma once
// GeometryUtils: plane geometry and curve fitting as static members of one class.
//
// Conventions every member follows:
// - Lengths, coordinates, radii and tolerances share the caller's coordinate unit; the library
//   never scales them. Angles are radians. A natural angle runs counter-clockwise from +x, as
//   atan2 returns it, in (-pi, pi]; an azimuth runs clockwise from +y.
// - Signed areas are positive for clockwise outlines with y pointing up; `ccw` flags are true
//   for counter-clockwise.
// - A relative deviation is a distance divided by the point's tolerance `w`; 1.0 is the limit.
// - Out-parameters are written on success. The exceptions are named at each member: some write
//   part of their outputs before a later step fails (GetCircle of WPoints, the single-arc
//   strategy of CreateFittingCurve, the switch of GetLinePolygon's flags). Out-pointers are not
//   checked for null (only the curve of CreateFittingCurve and the ExecutionState are).
// - A curve is a vector of Elem whose element 0 is a segment element holding the start point;
//   every later element runs from the end of the one before it to its own `end`.
// - ErrorCode values are listed in GeometryTypes.h; each member says what they mean for it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GeometryTypes.h"

namespace ZuvUz {

struct GeometryUtilsTestAccess;  // defined only by the unit tests

class GEOMETRYUTILS_API GeometryUtils {
public:
    /// A point of the plane, in coordinate units.
    struct Point {
        double x, y;
    };

    /// An arc of a curve; for a segment only `end` carries meaning.
    struct Arc {
        Point end;          ///< end point of the element
        Point center;       ///< centre of the circle
        double radius;      ///< radius of the circle, coordinate units
        double dir;         ///< +1.0 counter-clockwise, -1.0 clockwise (any value <= 0 reads as clockwise)
        double startAngle;  ///< natural angle of the start point seen from the centre, in (-pi, pi]
        double endAngle;    ///< natural angle of `end` seen from the centre, in (-pi, pi]
    };

    /// One curve element: `type` 0 straight segment, 1 circular arc; other values are invalid
    /// and every member that inspects the type fails on them. The arc runs from startAngle to
    /// endAngle in the direction of `dir`, the short or the long way as the angles require.
    struct Elem {
        std::int32_t type;
        Arc arc;
    };

    /// Three vertices. A region is a vector of triangles that all wind the same way.
    struct Triangle {
        Point pt[3];
    };

    /// A point of a circular run with its tolerance and its index in the input.
    struct IndexedPoint {
        double x, y, w;
        std::int32_t index;
    };

    /// Where edge edge[0] of a first triangle meets edge edge[1] of a second one (edge i runs
    /// from vertex i to vertex (i + 1) % 3).
    struct CrossingPoint {
        Point pt;
        std::int32_t edge[2];
    };

    /// Progress scale of one fitting request: the host object (may be null), the value
    /// reported on completion and the number of input points.
    struct ProgressBase {
        ExecutionState* state;
        std::int32_t progressEnd;
        std::int32_t total;
    };

    enum class FittingStrategy : std::int32_t {
        LineOrArc = 0,          ///< longest straight or circular run from each point
        LinesJoinedByArcs = 1,  ///< straight runs bridged by arcs with fixed ends
        SingleArc = 2,          ///< one arc (or full circle) through all points
    };

    enum class CircleRadiusFindingStrategy : std::int32_t {
        MiddleOfRange = 0,  ///< (rmin + rmax) / 2
        MeanDistance = 1,   ///< mean distance of the run's points from the centre
    };

    /// Overlap of two triangles (or a triangle and a region).
    enum class OverlappingStatus : std::int32_t {
        Overlap = 0,       ///< overlap found; its triangles were appended
        NoOverlap = 1,     ///< nothing, a point or a segment in common; nothing appended
        Undetermined = 2,  ///< the overlap could not be determined; nothing appended
    };

    /// Position of a point relative to a triangle.
    enum class PointStatus : std::int32_t {
        Undetermined = 0,  ///< on the lines of all three edges (rounding only)
        Outside = 1,
        Inside = 2,            ///< strictly inside
        OnEdge = 3,            ///< on one edge, not at a vertex
        AtVertex = 4,          ///< on two edges
        OnDegenerateEdge = 5,  ///< zero-area triangle, point on one of its edges
    };

    // ---------------------------------------------------------------- fitting entry

    /// Fits a chain of segments and arcs through `points` (x, y and tolerance radius w, in
    /// coordinate units) within each point's tolerance, as far as `strategy` manages.
    ///
    /// `curve` must not be null; the fit is appended to it (pass an empty vector; on a non-empty
    /// one no start element is added). SingleArc with four or more points instead replaces the
    /// whole content on success. A fit may end before the last point and still succeed:
    /// compare the last element's end with the last point when that matters. A success holds
    /// every point within its tolerance of an element that stands for it, at any coordinate
    /// magnitude: the fit is computed next to the first point when the points lie far from the
    /// origin, and checked in the caller's coordinates, rounding counted against it; a chain
    /// piece that fails the check is replaced by segments through its points.
    ///
    /// On success `*maxDeviation` and `*maxDeviationIndex` are written; what the deviation means
    /// depends on the strategy:
    /// - two points (any strategy but SingleArc): 0.0 and -1;
    /// - LineOrArc: the largest relative deviation (distance / w) over the appended runs and the
    ///   index into `points` of its point; +inf when a point of tolerance 0 is off its element
    ///   at all; -1.0 and -1 when no run was appended;
    /// - LinesJoinedByArcs: always -1.0 and -1 (no deviation is measured);
    /// - SingleArc: the largest radial distance of any input point from the circle, in
    ///   coordinate units (not relative to w), and always index -1; 0.0 for three points.
    ///   A circle that double precision cannot place relative to the points (its radius so
    ///   large that rounding alone moves it by a noticeable share of a tolerance) is no fit.
    /// On an error the two outputs are left untouched, except by SingleArc, which may already
    /// have written its provisional deviation (coordinate units) and index -1 before a late step
    /// failed. Elements appended
    /// before an error stay in the curve; only a result that overflowed to non-finite numbers
    /// puts the curve back as it was.
    ///
    /// Progress goes to `executionState` (may be null) as values rising to `progressEnd`.
    /// \return Success;
    ///         InvalidInput: null curve, fewer than 2 points (3 for SingleArc), more than
    ///         2^31 - 1 points, a NaN or infinite coordinate or tolerance, a negative tolerance,
    ///         an unknown strategy with 3 or more points, a result that overflowed, or
    ///         degenerate geometry inside a strategy (collinear points for a SingleArc of three);
    ///         PointsTooClose: two consecutive points fail IsPointValidToFit (not checked by
    ///         SingleArc);
    ///         SelfIntersection, InconsistentDirection, NoCircleFits, NoLineZone: a run fitter of
    ///         LinesJoinedByArcs or SingleArc failed in that way (LineOrArc stops and succeeds
    ///         with the curve so far instead); NoCircleFits also when SingleArc finds no circle
    ///         that holds every point or that can be placed (InvalidInput for three points).
    static ErrorCode CreateFittingCurve(const std::vector<WPoint>& points,
                                        FittingStrategy strategy,
                                        std::vector<Elem>* curve,
                                        double* maxDeviation,
                                        std::int32_t* maxDeviationIndex,
                                        ExecutionState* executionState,
                                        std::int32_t progressEnd);
    /// The input points an element of a fitted curve stands for, as indices into the input.
    struct PointRange {
        std::int32_t first;
        std::int32_t last;
    };

    /// As above, and also tells which input points each appended element replaces. On success
    /// `*covered` (may be null) gets one entry per element appended to `*curve`, in step: the
    /// start element of a fresh curve gets {0, 0}; every later element k gets a range with
    /// first == the previous entry's last and last > first, the last entry ending at n - 1.
    /// Element k (k >= 1) replaces the input polyline from point `first` to point `last`:
    /// every point strictly between lies within its tolerance of element k as drawn, and a
    /// shared end point lies within tolerance of one of the two elements meeting there.
    /// On failure nothing is appended to `*covered`. Callers pass empty vectors.
    static ErrorCode CreateFittingCurve(const std::vector<WPoint>& points,
                                        FittingStrategy strategy,
                                        std::vector<Elem>* curve,
                                        std::vector<PointRange>* covered,
                                        double* maxDeviation,
                                        std::int32_t* maxDeviationIndex,
                                        ExecutionState* executionState,
                                        std::int32_t progressEnd);
    /// True unless (1.5 * (a.w + b.w))^2 >= the squared distance of the two points: consecutive
    /// points must lie more than 1.5 times the sum of their tolerances apart. NaN input gives true.
    static bool IsPointValidToFit(const WPoint& a, const WPoint& b);

    // ---------------------------------------------------------------- curve editing
    // None of these validates coordinates, radii or angles; only the element type is checked.

    /// Appends a segment element ending at `end` (the other fields are zero). \return true.
    static bool AddSegm(std::vector<Elem>* curve, Point end);
    /// Appends an arc element from `start` (the end of the curve's current last element) to
    /// `end` about `center`: dir -1.0 when `clockwise`, else +1.0; both angles from atan2 of the
    /// points about the centre. `radius` is stored unchecked; `start` itself is not stored.
    /// \return true.
    static bool AddArc(std::vector<Elem>* curve,
                       const Point& start,
                       const Point& end,
                       const Point& center,
                       double radius,
                       bool clockwise);
    /// Moves the last element into `*removed`. \return false, writing nothing, on an empty curve.
    static bool RemoveElem(std::vector<Elem>* curve, Elem* removed);
    /// Replaces the last element by `elem`. A segment may replace the only element (moving the
    /// start point); an arc is re-added with AddArc from the end of the element before it, so
    /// its angles are recomputed and its dir becomes exactly +1.0 or -1.0 (dir < 0 clockwise).
    /// \return false, leaving the curve unchanged, for an empty curve, an invalid type, or an arc
    ///         without a valid element before it.
    static bool ReplaceElem(std::vector<Elem>* curve, const Elem& elem);
    /// Empties the curve; its storage stays allocated for reuse.
    static void DeleteFittingCurve(std::vector<Elem>* curve);
    /// Writes the end of the last element: the point the next element starts from.
    /// \return false, writing nothing, for an empty curve or a last element of invalid type.
    static bool GetElemPoint(std::vector<Elem>* curve, Point* point);
    /// Writes `source` moved by `shift` (its end, and for an arc its centre; radius, dir and
    /// angles unchanged). Shift every element, the first included, to move a whole curve.
    /// \return false, writing nothing, for an invalid type.
    static bool ShiftElem(const Elem& source, const Point2D<double>& shift, Elem* result);
    /// Divides `elem` into `n` consecutive elements written to parts[0] ... parts[n - 1] (the
    /// caller provides n elements; `parts` may point at `elem`). `start` is the end of the
    /// previous element and is read for segments only. Segments get equal steps; arcs equal
    /// angles, an arc with startAngle == endAngle counting as a full circle. The last part keeps
    /// the element's own end. \return false, writing nothing, when n < 2 or the type is invalid.
    static bool SplitElem(const Elem& elem, int n, const Point2D<double>& start, Elem* parts);

    // ---------------------------------------------------------------- arcs and angles

    /// Length along the arc (radius times the swept angle, taken in the direction of `dir`),
    /// never negative for angles in (-pi, pi] and a positive radius. 0 when startAngle equals
    /// endAngle (unlike SplitElem, which reads that as a full circle).
    static double GetArcLength(const Arc& arc);
    /// Swept angle in radians, [0, 2 pi); 0.0 when the radius is 0 or less.
    static double GetArcAngleRad(const Arc& arc);
    /// atan2(-a, b): the natural angle of the vector (b, -a), that is of the direction of the
    /// line a*x + b*y + c = 0.
    static double GetNaturalAngle(double a, double b);
    /// The azimuth (clockwise from +y) of a natural angle: pi/2 - angle, plus 2 pi once when
    /// negative; in [0, 2 pi) for input in (-pi, pi].
    static double NaturalAngleToAzimuthRad(double naturalAngle);
    /// The azimuth of the direction of travel at the point of a circle whose natural angle from
    /// the centre is `naturalAngle`: pi - angle when `clockwise` (not wrapped), else 2 pi - angle
    /// for angles > 0 and -angle otherwise.
    static double NaturalAngleToTangentialAzimuthRad(double naturalAngle, bool clockwise);

    // ---------------------------------------------------------------- lines and circles

    /// Distance (>= 0) of (x, y) from the line a*x + b*y + c = 0; the coefficients need not be
    /// normalised. \return false, writing nothing, when (a, b) is zero.
    static bool GetDeviation(double a, double b, double c, double x, double y, double* deviation);
    /// `coords` holds 6 doubles: two points of a line (x, y each), then the point to measure.
    /// Writes its distance (>= 0) from the infinite line through the first two.
    /// \return false, writing nothing, when the two line points coincide.
    static bool GetDeviation(const double* coords, double* deviation);
    /// Signed distance of (x, y) from the line a*x + b*y + c = 0. The sign does not depend on
    /// how the line's coefficients are oriented: points on the origin's side of the line (and
    /// the origin itself) are negative or zero, points on the far side positive; for a line
    /// through the origin (c == 0) the side where a*x + b*y < 0 is negative.
    /// \return false, writing nothing, when (a, b) is zero.
    static bool GetSignedDeviation(double a, double b, double c, double x, double y, double* deviation);
    /// Intersection of segment A (x1, y1)-(x2, y2) with segment B (x3, y3)-(x4, y4). Touching
    /// end points count as meeting.
    /// \return Crossing: one common point, written to (x, y); Overlapping: the segments lie on
    ///         one line and overlap, the centre of the overlap of their boxes written; Parallel:
    ///         parallel and not on one line, with overlapping boxes; Disjoint: no common point.
    ///         (x, y) is written for Crossing and Overlapping only.
    static SegmentsRelPosition GetLineSegmentsIntersection(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, double* x, double* y);
    /// The circle that passes at each point's own distance w from it (outside the point for
    /// w >= 0, inside for w < 0), touching the three tolerance circles. Writes `*circle` as
    /// (centre x, centre y, radius); q1, q2, q3 as the points where the circle touches the
    /// tolerance circles of p1, p2, p3; `*ccw` as the orientation of q1, q2, q3.
    /// With equal tolerances the circle is the one through the points grown by w; with
    /// different ones three fixed correction passes refine it.
    /// Not all-or-nothing: `*circle`, and q1, q2, q3 once all three are known, are written
    /// before the last checks, so on false they may hold values of the failed attempt. `*ccw`
    /// is written on success only.
    /// \return false for collinear or coincident points, a point at the centre, a tolerance
    ///         circle the construction cannot meet twice, or collinear contact points.
    static bool GetCircle(const WPoint& p1,
                          const WPoint& p2,
                          const WPoint& p3,
                          WPoint* circle,
                          Point* q1,
                          Point* q2,
                          Point* q3,
                          bool* ccw);

    // ---------------------------------------------------------------- tolerance zones

    /// The touch points of the two internal common tangents of the tolerance circles of `first`
    /// and `second`. `rect` receives 8 doubles: P0, P1, P2, P3 (x then y each); P0 and P1 lie on
    /// the second point's circle (P0 left, P1 right of the direction first -> second, y up), P2
    /// and P3 on the first's (P2 right, P3 left); P0-P2 and P1-P3 are the tangents. With both
    /// tolerances 0 it writes first, first, second, second.
    /// \return false, writing nothing, when the circles overlap (touching circles are accepted).
    static bool GetPermissibleRect(WPoint first, WPoint second, double* rect);
    /// The lines passing within tolerance of both points, as a quadrilateral of 4 vertices in
    /// the line-parameter plane written to polygon[0..3]: (u, v) is the line y + v*x + u = 0,
    /// or x + v*y + u = 0 when `*transposed`. `*axesFixed` false lets this call choose the form
    /// (and switch it once if the first cannot hold the zone); on return `*axesFixed` is true and
    /// `*transposed` tells the form used. Pass the pair back unchanged for the later pairs of
    /// one run so that all their zones lie in one plane. The flags may change even on failure.
    /// \return Success (polygon written); InvalidInput: the tolerance circles overlap;
    ///         NoLineZone: no allowed form can hold the zone (polygon not written).
    static ErrorCode GetLinePolygon(
        WPoint first, WPoint second, bool* axesFixed, bool* transposed, Point2D<double>* const polygon);
    /// The centres of circles passing within tolerance of `first`, `middle` and `last` (or
    /// exactly through first / last when `hasStart` / `hasEnd`), as a polygon of 3 to 6 vertices
    /// written to polygon[0..5] (the caller provides 6) with their number in `*vertexCount`.
    /// `direction` 0 requires all candidate circles to bend one way; -1 or +1 keeps only those
    /// turning that way (+1: candidates clockwise with y up) and is used only when neither end
    /// is fixed. With both ends fixed 3 vertices are written, the last two equal.
    /// \return Success; InvalidInput: the three positions admit no circle, or a candidate circle
    ///         cannot be built; InconsistentDirection: the candidates bend both ways (or fewer
    ///         than 3 turn the required way). Nothing is written on failure.
    static ErrorCode GetCirclePolygon(WPoint first,
                                      WPoint middle,
                                      WPoint last,
                                      bool hasStart,
                                      bool hasEnd,
                                      int direction,
                                      int* vertexCount,
                                      Point2D<double>* const polygon);

    // ---------------------------------------------------------------- outlines
    // Packed outline: `coords` holds records one after another; `indices` one value per group
    // of consecutive records of one kind, |value| being the position (in doubles) just past the
    // group's last record; a value > 0 marks point records (x, y: 2 doubles), <= 0 arc records
    // (x, y of the arc's start, centre x, centre y, radius, dir, start angle, end angle: 8
    // doubles). Each record's edge runs to the next record's vertex; the last one back to the
    // first vertex, which may be stored as 2 more doubles after the last record or left out.

    /// Signed area of a packed outline, positive when clockwise with y up; an arc record adds
    /// its segment between chord and arc in the direction of its `dir`. Summed about the first
    /// vertex with compensated products and sums: the error stays within a few units in the last
    /// place of the square of the outline's own extent, however far it lies from the origin.
    /// \return Success (area written; 0.0 for empty `indices`); InvalidInput: a group without a
    ///         whole record, end positions that do not grow, coordinates shorter than the
    ///         records, or a closing vertex of one double.
    static ErrorCode GetArea(const std::vector<double>& coords, const std::vector<std::int32_t>& indices, double* area);
    /// Whether a closed curve crosses, touches or overlaps itself anywhere but where neighbouring
    /// pieces meet and where the last piece returns to the start. Zero-length elements are
    /// skipped. Two pieces that are not neighbours must have no common point at all, an arc's
    /// end points and the joint of two arcs included. Near-touches count as contacts: pieces
    /// that come within 8 units of double epsilon times the outline's largest coordinate
    /// magnitude of each other (a few units in the last place of the coordinates, always more
    /// than two) are reported, so rounding of the input never hides a crossing; a piece shorter
    /// than that is taken as a repeated vertex. Neighbours may share only their vertex: a second
    /// common point, or the far end of one lying on the other, is a self-intersection.
    /// O(n log n) in the number of elements.
    /// \return Success: no self-intersection; SelfIntersection: it does; InvalidInput: empty,
    ///         element 0 not a segment element, an invalid element type, fewer than two pieces
    ///         (or only two segments) to compare, an arc with equal angles met by a segment, or
    ///         an arc of radius <= 0 met by another arc.
    static ErrorCode CheckPolySelfIntersection(const std::vector<Elem>& curve);
    /// Signed area of a closed curve (its last end equal to its start), positive when clockwise
    /// with y up; arcs count the way their `dir` runs. Runs CheckPolySelfIntersection first.
    /// Summed about the start point with compensated products and sums, accurate as the packed
    /// area is; for a curve that does not return to its start the sum about the x axis is kept.
    /// \return Success (area written); its error unchanged otherwise (SelfIntersection for a
    ///         crossing curve, InvalidInput as listed there); nothing written on error.
    static ErrorCode GetArea(const std::vector<Elem>& curve, double* area);
    /// Self-intersection test of a packed outline, by the rules of the test of a curve above
    /// (repeated vertices skipped, any contact of pieces that are not neighbours reported,
    /// near-touches within the same tolerance included), in O(n log n) in the number of records.
    /// `coords` is only read, never changed, although it is passed by non-const reference.
    /// \return Success with `*intersects` written; ArcRecordWithoutRadius: an arc record of
    ///         radius <= 0 meets another arc; InvalidInput: empty input, malformed indices,
    ///         coordinates shorter than the records, a closing vertex of one double, or an arc
    ///         with equal angles met by a segment. `*intersects` is written on Success only.
    static ErrorCode CheckPolySelfIntersection(std::vector<double>& coords,
                                               const std::vector<std::int32_t>& indices,
                                               bool* intersects);

private:
    friend struct GeometryUtilsTestAccess;
    using ElemIter = std::vector<Elem>::const_iterator;

    // ---------------------------------------------------------------- curve (angles)
    static double SubtrAng(double a, double b);

    // ---------------------------------------------------------------- primitives: lines
    static bool GetLineParameters(double x1, double y1, double x2, double y2, double* a, double* b, double* c);
    static void GetNormal(double a, double b, double c, const Point& p, double* na, double* nb, double* nc);
    static bool GetNearestPointOnLine(double a, double b, double c, const Point& p, Point* foot);
    /// The perpendicular bisector of p and q (the centres of the circles through both) as an
    /// implicit line, written on success only. \return false when p and q coincide.
    static bool GetPerpendicularBisector(const Point& p, const Point& q, double* a, double* b, double* c);
    static double GetDist2(const Point& p, const Point& q);
    static void GetXyminXymax(double x1, double y1, double x2, double y2, double* box);
    static SegmentsRelPosition GetLinesIntersection(
        double a1, double b1, double c1, double a2, double b2, double c2, double* x, double* y);
    static bool GetLineAndSegmentIntersection(
        double a, double b, double c, double x1, double y1, double x2, double y2, double* x, double* y);
    static bool AreLineSegmentsIntersect(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    static ErrorCode IsCcw(const Point& p1, const Point& p2, const Point& p3, bool* ccw);
    static ErrorCode IsCcw(const std::vector<WPoint>& points,
                           std::int32_t first,
                           std::int32_t count,
                           bool hasStart,
                           const Point& start,
                           bool hasEnd,
                           const Point& end,
                           const Point& unused,
                           bool* ccw);
    static double GetArea(const Triangle& triangle);

    // ---------------------------------------------------------------- primitives: circles
    static ErrorCode GetCircle(
        double x1, double y1, double x2, double y2, double x3, double y3, double* cx, double* cy, double* r);
    static bool GetCircle(const Point& p1, const Point& p2, const Point& p3, Point* center, double* r);
    static int GetLineAndCircleIntersection(
        double a, double b, double c, double cx, double cy, double r, double* xa, double* ya, double* xb, double* yb);
    static int GetLineSegmentAndCircleIntersection(double x1,
                                                   double y1,
                                                   double x2,
                                                   double y2,
                                                   double cx,
                                                   double cy,
                                                   double r,
                                                   double* xa,
                                                   double* ya,
                                                   double* xb,
                                                   double* yb);
    static int GetLineSegmentAndCircleArcIntersection(double x1,
                                                      double y1,
                                                      double x2,
                                                      double y2,
                                                      double cx,
                                                      double cy,
                                                      double r,
                                                      double dir,
                                                      double startAngle,
                                                      double endAngle,
                                                      double* xa,
                                                      double* ya,
                                                      double* xb,
                                                      double* yb);
    static int GetCircleArcAndCircleArcIntersection(double cx1,
                                                    double cy1,
                                                    double r1,
                                                    double dir1,
                                                    double start1,
                                                    double end1,
                                                    double cx2,
                                                    double cy2,
                                                    double r2,
                                                    double dir2,
                                                    double start2,
                                                    double end2,
                                                    double* xa,
                                                    double* ya,
                                                    double* xb,
                                                    double* yb);
    static bool GetNearestPointOnCircle(const Point& center, double r, const Point& p, Point* result);

    // ---------------------------------------------------------------- polygon: packed polylines
    static bool GetPolylineParam(std::int32_t indexValue, PolylineParam* param);
    static std::uint32_t GetIncrement(std::int32_t indexValue);
    static bool GetIndicesIndex(const std::vector<std::int32_t>& indices, std::uint32_t position, std::uint32_t* group);
    static PolyOrientation GetPolyOrientation(const std::vector<double>& coords,
                                              const std::vector<std::int32_t>& indices);

    // ---------------------------------------------------------------- polygon: curve walkers
    static ErrorCode GetNextIter(const std::vector<Elem>& curve, ElemIter from, ElemIter* next);
    static ErrorCode CheckLength(ElemIter a, ElemIter b, bool* zeroLength);
    static ErrorCode GetElemPoint(ElemIter it, Point2D<double>* point);

    // ---------------------------------------------------------------- polygon: reference tests
    /// CheckPolySelfIntersection with every pair of pieces compared instead of the sweep:
    /// quadratic, the same arguments and results. The reference the sweep is tested against.
    static ErrorCode CheckPolySelfIntersectionPairwise(const std::vector<Elem>& curve);
    static ErrorCode CheckPolySelfIntersectionPairwise(std::vector<double>& coords,
                                                       const std::vector<std::int32_t>& indices,
                                                       bool* intersects);

    // ---------------------------------------------------------------- zones: permissible zones
    static bool GetPermissibleRect(double x1, double y1, double x2, double y2, double w, double* rect);
    static bool GetPermissibleHexagon(const Point& a, const Point& b, const Point& c, double w, double* hexagon);
    static bool IsValidBunch(const double* denominators, const double* numerators, int n);

    // ---------------------------------------------------------------- zones: triangulation
    static bool ConvexPolygonDivide(const std::vector<Point>& polygon, int first, int n, std::vector<Triangle>* out);
    static bool SimplePolygonIsValid(const std::vector<Point>& polygon, int first, int n, int m);
    static bool PointIsInsideOfPolygon(const Point& p, const std::vector<Point>& polygon, int first, int end);
    static ErrorCode GetLineTriangles(
        WPoint first, WPoint second, bool* axesFixed, bool* transposed, std::vector<Triangle>* triangles);
    static ErrorCode GetLineTriangles(double x1,
                                      double y1,
                                      double x2,
                                      double y2,
                                      double w,
                                      bool* axesFixed,
                                      bool* transposed,
                                      std::vector<Triangle>* triangles);
    static ErrorCode GetCircleTriangles(WPoint first,
                                        WPoint middle,
                                        WPoint last,
                                        bool hasStart,
                                        bool hasEnd,
                                        int direction,
                                        std::vector<Triangle>* triangles);
    static bool IsValidTriangle(const Triangle& triangle);

    // ---------------------------------------------------------------- zones: triangle overlap
    static PointStatus GetPointStatus(const Point& p, const Triangle& t);
    static void GetCrossingPoints(const Triangle& first, const Triangle& second, std::vector<CrossingPoint>* out);
    static bool GetCrossingPoints(const Triangle& first,
                                  int startEdge,
                                  const Triangle& second,
                                  std::vector<Point>* out);
    static OverlappingStatus GetOverlapping(const Triangle& first, const Triangle& second, std::vector<Triangle>* out);
    static OverlappingStatus GetOverlapping(const Triangle& t,
                                            const std::vector<Triangle>* region,
                                            std::vector<Triangle>* out);

    // ---------------------------------------------------------------- zones: region centres
    static bool CalcCenter(const Triangle& t, Point* center);
    static bool GetCenter(const std::vector<Triangle>* region, Point* center);
    static bool GetBoundingRect(const std::vector<Triangle>* region, double* box);
    static bool GetBoundingCircleAndLineIntersectionTriangle(
        const std::vector<Triangle>* region, double a, double b, double c, Triangle* chord);
    static bool GetCenterForLine(bool hasStart,
                                 const Point& start,
                                 bool hasEnd,
                                 const Point& end,
                                 bool transposed,
                                 const std::vector<Triangle>* region,
                                 Point* center);
    static bool GetCenterForCircle(const Point& p, const Point& q, const std::vector<Triangle>* region, Point* center);
    static bool GetOptimalLineSegment(const std::vector<Triangle>* region,
                                      double firstX,
                                      double firstY,
                                      double lastX,
                                      double lastY,
                                      bool transposed,
                                      bool hasStart,
                                      Point start,
                                      bool hasEnd,
                                      Point end,
                                      double* startX,
                                      double* startY,
                                      double* endX,
                                      double* endY);

    // ---------------------------------------------------------------- fitting: strategies
    // The three strategies behind CreateFittingCurve, after its validation and two-point case.
    // Each appends to `covered` one range per element it appends to the curve (the single arc,
    // which writes its curve afresh, writes its ranges afresh too); the entry hands them on.
    // Each writes its deviation and index as CreateFittingCurve documents; CalcSingleArcCurve
    // writes its provisional deviation before the refinement and leaves it there on failure.
    static ErrorCode CalcLineOrArcCurve(const std::vector<WPoint>& points,
                                        std::vector<Elem>* curve,
                                        std::vector<PointRange>* covered,
                                        double* maxDeviation,
                                        std::int32_t* maxDeviationIndex,
                                        const ProgressBase& progress);
    static ErrorCode CalcLinesJoinedByArcsCurve(const std::vector<WPoint>& points,
                                                std::vector<Elem>* curve,
                                                std::vector<PointRange>* covered,
                                                double* maxDeviation,
                                                std::int32_t* maxDeviationIndex,
                                                const ProgressBase& progress);
    static ErrorCode CalcSingleArcCurve(const std::vector<WPoint>& points,
                                        std::vector<Elem>* curve,
                                        std::vector<PointRange>* covered,
                                        double* maxDeviation,
                                        std::int32_t* maxDeviationIndex,
                                        const ProgressBase& progress);

    // ---------------------------------------------------------------- fitting: progress
    static void SetProgressState(const ProgressBase& progress, std::int32_t position);

    // ---------------------------------------------------------------- fitting: straight runs
    static ErrorCode GetFittingLine(const std::vector<WPoint>& points,
                                    std::int32_t first,
                                    std::int32_t count,
                                    bool hasStart,
                                    Point* start,
                                    bool hasEnd,
                                    Point* end,
                                    bool shrinkOnExcess,
                                    std::int32_t* pointCount,
                                    double* maxDeviation,
                                    std::int32_t* maxDeviationIndex,
                                    std::vector<std::int32_t>* keepPoints,
                                    ErrorCode* stopReason,
                                    const ProgressBase& progress);
    /// Largest relative deviation (distance / w) of points[first ... first + count - 1] from the
    /// line through a and b; `*index` is the ABSOLUTE index into `points` of that point
    /// (-1, result 0.0, for an empty or out-of-range run or coincident a and b).
    static double GetMaxDeviationFromLine(const std::vector<WPoint>& points,
                                          std::int32_t first,
                                          std::int32_t count,
                                          const Point& a,
                                          const Point& b,
                                          std::int32_t* index);
    static bool GetDeviationFromLineParameters(const Point& a,
                                               const Point& b,
                                               const std::vector<WPoint>& points,
                                               std::int32_t first,
                                               std::int32_t count,
                                               double* smallest,
                                               double* largest,
                                               std::int32_t* smallestIndex,
                                               std::int32_t* largestIndex);
    static bool GetDeviationFromLineParameters(const Point& a,
                                               const Point& b,
                                               const std::vector<WPoint>& points,
                                               std::int32_t first,
                                               std::int32_t count,
                                               std::vector<std::int32_t>* indices);
    static bool IsValidLineOrder(const Point& a, const Point& b, const Point& c);
    static bool ReduceOverlappedTrianglesQuantityForStraightLine(
        const std::vector<WPoint>& points, int first, int count, double unused, std::vector<Triangle>* region);

    // ---------------------------------------------------------------- fitting: circular runs
    /// `region` may be null: the fit then starts from scratch and hands no region out.
    static ErrorCode GetFittingCircleO(const std::vector<WPoint>& points,
                                       int first,
                                       int count,
                                       bool hasStart,
                                       Point* start,
                                       bool hasEnd,
                                       Point* end,
                                       std::vector<IndexedPoint>* workingSet,
                                       std::vector<Triangle>* region,
                                       int* pointCount,
                                       Point* center,
                                       double* radius,
                                       bool* ccw,
                                       double* maxDeviation,
                                       int* maxDeviationIndex);
    /// `region` may be null: the centre region is then not handed out (nor kept per step).
    static ErrorCode GetFittingCircle2(const std::vector<WPoint>& points,
                                       int first,
                                       int maxCount,
                                       int startCount,
                                       bool hasStart,
                                       Point* start,
                                       bool hasEnd,
                                       Point* end,
                                       std::vector<Triangle>* region,
                                       int* pointCount,
                                       Point* center,
                                       double* radius,
                                       bool* ccw,
                                       double* maxDeviation,
                                       int* maxDeviationIndex,
                                       const ProgressBase& progress);
    static ErrorCode GetFittingCircle1(const std::vector<WPoint>& points,
                                       int first,
                                       int initialCount,
                                       int minCount,
                                       bool hasStart,
                                       Point* start,
                                       bool hasEnd,
                                       Point* end,
                                       int* pointCount,
                                       Point* center,
                                       double* radius,
                                       bool* ccw,
                                       double* maxDeviation,
                                       int* maxDeviationIndex);
    // The run-growth engine of the fitting (straight and circular runs over convex regions),
    // nested so that it may use the private zone and region operations.
    struct RunGrowth;
    // The steps of the three strategies, nested so that they may call the run fitters.
    struct LineOrArcWalk;
    struct LinesJoinedByArcsWalk;
    struct SingleArcFit;

    // ---------------------------------------------------------------- fitting: arc point reduction
    static void TriPointsCoordsToArray(const std::vector<IndexedPoint>* workingSet,
                                       int a,
                                       int b,
                                       int c,
                                       bool hasStart,
                                       const Point& start,
                                       bool hasEnd,
                                       const Point& end,
                                       bool* startUsed,
                                       bool* endUsed,
                                       double* coords);
    static ErrorCode ReduceCircleArcPoints(std::vector<IndexedPoint>* workingSet,
                                           std::vector<Triangle>* region,
                                           int k,
                                           bool hasStart,
                                           Point* start,
                                           bool hasEnd,
                                           Point* end,
                                           const std::vector<WPoint>& points,
                                           int first,
                                           int count,
                                           bool ccw);
    static bool IsValidArcOrder(const Point& center, bool ccw, const Point& p0, const Point& p1, const Point& p2);
    static bool IsValidArcOrder(
        const Point& center, bool ccw, const Point& p0, const Point& p1, const Point& p2, bool skipFirstStep);
    static bool AdjustCenter(const Point& a, const Point& b, const Point& center, Point* moved);

    // ---------------------------------------------------------------- fitting: radius search
    static bool GetRadiusRange(const std::vector<WPoint>& points,
                               int first,
                               int count,
                               double cx,
                               double cy,
                               double deviation,
                               double* rmin,
                               double* rmax);
    static bool GetRadiusRange(const std::vector<WPoint>& points,
                               int first,
                               int count,
                               double cx,
                               double cy,
                               double deviation,
                               bool hasStart,
                               const Point* start,
                               bool hasEnd,
                               const Point* end,
                               int* position,
                               double* rmin,
                               double* rmax);
    static bool CalcOptimalRadius(const std::vector<WPoint>& points,
                                  int first,
                                  int count,
                                  double cx,
                                  double cy,
                                  double deviation,
                                  CircleRadiusFindingStrategy strategy,
                                  double* radius);
    static ErrorCode GetFittingCircle(const std::vector<WPoint>& points,
                                      int first,
                                      int count,
                                      bool hasStart,
                                      Point* start,
                                      bool hasEnd,
                                      Point* end,
                                      int* pointCount,
                                      Point* center,
                                      double* radius,
                                      bool* ccw,
                                      double* unused);

    // ---------------------------------------------------------------- fitting: circle estimation
    static bool GetEstimatedCircle(const std::vector<WPoint>& points,
                                   Point* a,
                                   Point* b,
                                   Point* c,
                                   Point* center,
                                   double* radius,
                                   double* minDistance);
    // Of all pairs i < j (in order of i, then j), the first one farthest apart, without
    // comparing every pair; (0, 1) when all points coincide. At least two points.
    static void GetFarthestPair(const std::vector<WPoint>& points, std::size_t* first, std::size_t* second);
    // The smallest GetDist2 of two of the points (+inf for fewer than two), without comparing
    // every pair.
    static double GetSmallestDist2(const std::vector<WPoint>& points);
    static bool GetEstimatedMaxDeviationForCircle(
        const Point& a, const Point& b, const Point& c, double radius, double* bound);
    static bool GetEstimatedDeviationForCircle(const std::vector<WPoint>& points,
                                               double* deviation,
                                               std::vector<std::int32_t>* outliers,
                                               Point* center,
                                               double* radius);
    static bool CalcDeviationCurve(const std::vector<WPoint>& points,
                                   int first,
                                   int count,
                                   const Point& center,
                                   double radius,
                                   std::vector<WPoint2>* samples);
    static bool CalcCorrectionShiftForCircle(const std::vector<WPoint2>& samples, Point* shift);
    /// Largest radial distance |radius - |p - center|| of points[first ... first + count - 1],
    /// in coordinate units (not relative to w). `*index` is RELATIVE to `first` (0 for
    /// points[first]), unlike GetMaxDeviationFromLine; -1 and result -1.0 for an empty or
    /// out-of-range run.
    static double GetMaxObtainedDeviation(
        const std::vector<WPoint>& points, int first, int count, const Point& center, double radius, int* index);
    /// Smallest and largest signed radial deviation radius - |p - center| (positive inside the
    /// circle) of the run, in coordinate units; both -1.0 for an empty or out-of-range run.
    /// \return true.
    static bool GetMaxObtainedDeviation(const std::vector<WPoint>& points,
                                        int first,
                                        int count,
                                        const Point& center,
                                        double radius,
                                        double* smallest,
                                        double* largest);
};

}  // namespace ZuvUz
