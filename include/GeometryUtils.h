#pragma once
// GeometryUtils: plane geometry and curve fitting as static members of one class.
//
// Conventions every member follows:
// - Angles are radians. A natural angle runs counter-clockwise from +x (atan2, in (-pi, pi]);
//   an azimuth runs clockwise from +y.
// - Signed areas are positive for clockwise outlines with y pointing up; `ccw` flags are true
//   for counter-clockwise.
// - A relative deviation is a distance divided by the point's tolerance `w`; 1.0 is the limit.
// - Out-parameters are written only on success unless stated otherwise; out-pointers are not
//   checked for null (only the curve of CreateFittingCurve and the ExecutionState are).
// - A curve is a vector of Elem whose element 0 is a type-0 element holding the start point.

#include <cstdint>
#include <vector>

#include "GeometryTypes.h"

namespace ZuvUz {

struct GeometryUtilsTestAccess;  // defined only by the unit tests

class GEOMETRYUTILS_API GeometryUtils {
public:
    struct Point {
        double x, y;
    };

    /// An arc of a curve; for a segment only `end` carries meaning.
    struct Arc {
        Point end;
        Point center;
        double radius;
        double dir;         ///< +1.0 counter-clockwise, -1.0 clockwise
        double startAngle;  ///< natural angle of the start point seen from the centre
        double endAngle;    ///< natural angle of `end` seen from the centre
    };

    /// One curve element: `type` 0 straight segment, 1 circular arc; other values are invalid.
    struct Elem {
        std::int32_t type;
        Arc arc;
    };

    struct Triangle {
        Point pt[3];
    };

    /// A point of a circular run with its tolerance and its index in the input.
    struct IndexedPoint {
        double x, y, w;
        std::int32_t index;
    };

    /// Where edge edge[0] of a first triangle meets edge edge[1] of a second one.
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

    /// Fits a chain of segments and arcs through `points` within each point's tolerance.
    /// Appends to `*curve` (callers pass an empty vector). On success writes the largest
    /// relative deviation and the index of its point.
    /// \return Success; InvalidInput (null curve, fewer than 2 points, unknown strategy,
    ///         non-finite or negative input); PointsTooClose; or a fitting failure code.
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
    /// True unless the two points lie within 1.5 x (a.w + b.w) of each other.
    static bool IsPointValidToFit(const WPoint& a, const WPoint& b);

    // ---------------------------------------------------------------- curve editing
    static bool AddSegm(std::vector<Elem>* curve, Point end);
    static bool AddArc(std::vector<Elem>* curve,
                       const Point& start,
                       const Point& end,
                       const Point& center,
                       double radius,
                       bool clockwise);
    static bool RemoveElem(std::vector<Elem>* curve, Elem* removed);
    static bool ReplaceElem(std::vector<Elem>* curve, const Elem& elem);
    static void DeleteFittingCurve(std::vector<Elem>* curve);
    static bool GetElemPoint(std::vector<Elem>* curve, Point* point);
    static bool ShiftElem(const Elem& source, const Point2D<double>& shift, Elem* result);
    static bool SplitElem(const Elem& elem, int n, const Point2D<double>& start, Elem* parts);

    // ---------------------------------------------------------------- arcs and angles
    static double GetArcLength(const Arc& arc);
    static double GetArcAngleRad(const Arc& arc);
    static double GetNaturalAngle(double a, double b);
    static double NaturalAngleToAzimuthRad(double naturalAngle);
    static double NaturalAngleToTangentialAzimuthRad(double naturalAngle, bool clockwise);

    // ---------------------------------------------------------------- lines and circles
    static bool GetDeviation(double a, double b, double c, double x, double y, double* deviation);
    static bool GetDeviation(const double* coords, double* deviation);
    static bool GetSignedDeviation(double a, double b, double c, double x, double y, double* deviation);
    static SegmentsRelPosition GetLineSegmentsIntersection(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, double* x, double* y);
    static bool GetCircle(const WPoint& p1,
                          const WPoint& p2,
                          const WPoint& p3,
                          WPoint* circle,
                          Point* q1,
                          Point* q2,
                          Point* q3,
                          bool* ccw);

    // ---------------------------------------------------------------- tolerance zones
    static bool GetPermissibleRect(WPoint first, WPoint second, double* rect);
    static ErrorCode GetLinePolygon(
        WPoint first, WPoint second, bool* axesFixed, bool* transposed, Point2D<double>* const polygon);
    static ErrorCode GetCirclePolygon(WPoint first,
                                      WPoint middle,
                                      WPoint last,
                                      bool hasStart,
                                      bool hasEnd,
                                      int direction,
                                      int* vertexCount,
                                      Point2D<double>* const polygon);

    // ---------------------------------------------------------------- outlines
    static ErrorCode GetArea(const std::vector<double>& coords, const std::vector<std::int32_t>& indices, double* area);
    static ErrorCode CheckPolySelfIntersection(const std::vector<Elem>& curve);
    static ErrorCode GetArea(const std::vector<Elem>& curve, double* area);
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
    // One fit of GetFittingCircleO that reads the centre region without changing it and
    // leaves its result in `regionOut` (valid when `*regionChanged`), reusing `scratch`, so
    // that a growing run neither copies its region nor allocates per added point.
    struct CircleFitScratch;
    static ErrorCode CalcCircleRun(const std::vector<WPoint>& points,
                                   int first,
                                   int count,
                                   bool hasStart,
                                   Point* start,
                                   bool hasEnd,
                                   Point* end,
                                   std::vector<IndexedPoint>* workingSet,
                                   const std::vector<Triangle>& regionIn,
                                   std::vector<Triangle>* regionOut,
                                   bool* regionChanged,
                                   int* pointCount,
                                   Point* center,
                                   double* radius,
                                   bool* ccw,
                                   double* maxDeviation,
                                   int* maxDeviationIndex,
                                   CircleFitScratch* scratch);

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
    static double GetMaxObtainedDeviation(
        const std::vector<WPoint>& points, int first, int count, const Point& center, double radius, int* index);
    static bool GetMaxObtainedDeviation(const std::vector<WPoint>& points,
                                        int first,
                                        int count,
                                        const Point& center,
                                        double radius,
                                        double* smallest,
                                        double* largest);
};

}  // namespace ZuvUz
