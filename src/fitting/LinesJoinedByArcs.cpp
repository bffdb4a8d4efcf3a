// The lines-joined-by-arcs strategy: straight runs as long as they fit, and between two of them
// an arc whose ends sit exactly on the neighbouring segments, so the curve bends only where the
// points do. Short straight runs widen the gap instead; the last points get a tail arc.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FittingInternal.h"
#include "GeometryUtils.h"
#include "StrategyInternal.h"

namespace ZuvUz {

namespace {

using Point = GeometryUtils::Point;
using Elem = GeometryUtils::Elem;
using detail::kMinArcPoints;

// A straight run shorter than this is not worth a segment of its own between two arcs.
constexpr std::int32_t kMinStraightPoints = 3;
// The first gap at the curve's start leaves two points free, as a gap after a segment does.
constexpr std::int32_t kGapAfterSegment = 2;

// Appends elements and, before the very first one, the start element holding the start point
// of the piece being appended. Each element is recorded with the input points it stands for:
// from the point where the previous element ended to the point where it ends.
class ChainWriter {
public:
    ChainWriter(std::vector<Elem>* curve, std::vector<GeometryUtils::PointRange>* covered)
        : curve_(curve), covered_(covered) {}

    void Segment(const Point& from, const Point& to, std::int32_t toIndex) {
        StartAt(from);
        curve_->push_back(detail::MakeSegmentElem(to));
        Record(toIndex);
    }
    void ArcPiece(
        const Point& from, const Point& to, std::int32_t toIndex, const Point& center, double radius, bool ccw) {
        StartAt(from);
        curve_->push_back(detail::MakeArcElem(from, to, center, radius, ccw));
        Record(toIndex);
    }

private:
    // Every piece of this strategy starts where the input does, so the start element stands
    // for point 0.
    void StartAt(const Point& from) {
        if (!needFirst_) return;
        needFirst_ = false;
        curve_->push_back(detail::MakeSegmentElem(from));
        covered_->push_back(GeometryUtils::PointRange{0, 0});
    }
    void Record(std::int32_t toIndex) {
        covered_->push_back(GeometryUtils::PointRange{lastIndex_, toIndex});
        lastIndex_ = toIndex;
    }

    std::vector<Elem>* curve_;
    std::vector<GeometryUtils::PointRange>* covered_;
    bool needFirst_ = true;
    std::int32_t lastIndex_ = 0;
};

// The end point of the curve's last element, which a following piece must start from.
bool LastEnd(const std::vector<Elem>& curve, Point* end) {
    if (curve.empty()) return false;
    const Elem& e = curve.back();
    if (!detail::IsValidElemType(e.type)) return false;
    *end = e.arc.end;
    return true;
}

}  // namespace

// One request of the strategy: the walk over the points and the chain it writes. Each pass of
// the walk fits the longest straight run after a gap, bridges the gap before it and appends its
// segment; the last few points become a tail.
struct GeometryUtils::LinesJoinedByArcsWalk {
    LinesJoinedByArcsWalk(const std::vector<WPoint>& points,
                          std::vector<Elem>* curve,
                          std::vector<PointRange>* ranges,
                          const ProgressBase& progress)
        : points_(points),
          n_(static_cast<std::int32_t>(points.size())),
          curve_(curve),
          chain_(curve, ranges),
          progress_(progress) {}

    ErrorCode Run();

private:
    Point P(std::int32_t i) const { return detail::XYOf(points_[static_cast<std::size_t>(i)]); }
    ErrorCode FitArc(std::int32_t first,
                     std::int32_t count,
                     bool fixStart,
                     Point* start,
                     bool fixEnd,
                     Point* end,
                     Point* center,
                     double* radius,
                     bool* ccw);
    ErrorCode FitLine(
        std::int32_t first, std::int32_t count, bool fixStart, Point* start, Point* end, std::int32_t* covered);
    bool IsCollinear(ErrorCode rc, std::int32_t first, std::int32_t count) const;
    std::int32_t PlaceBridgePiece(std::int32_t s, Point* from, bool fromFixed, std::int32_t L, const Point& to);
    void BridgeGap(std::int32_t s, Point from, bool fromFixed, std::int32_t L, const Point& to);
    ErrorCode AppendTail();
    ErrorCode FitStraightRun(std::int32_t rem, Point* lineStart, Point* lineEnd, std::int32_t* lineCount);
    void WidenGap();

    const std::vector<WPoint>& points_;
    const std::int32_t n_;
    std::vector<Elem>* curve_;
    ChainWriter chain_;
    const ProgressBase& progress_;

    std::int32_t cur_ = 0;                  // the point the curve has reached
    std::int32_t skip_ = 0;                 // points after cur_ left to the gap before the next straight run
    std::int32_t arcStart_ = 0;             // the first point of that gap
    bool hasStart_ = false;                 // whether the curve has an end the next piece must start from
    Point prevEnd_{0.0, 0.0};               // the end of the last straight run
    std::vector<std::int32_t> keepPoints_;  // shared by every straight fit of this request
    bool reportedEnd_ = false;              // a straight run reported reaching the last point
    std::vector<IndexedPoint> workingSet_;
};

// One circle fit of points first .. first + count - 1 with fresh working data.
ErrorCode GeometryUtils::LinesJoinedByArcsWalk::FitArc(std::int32_t first,
                                                       std::int32_t count,
                                                       bool fixStart,
                                                       Point* start,
                                                       bool fixEnd,
                                                       Point* end,
                                                       Point* center,
                                                       double* radius,
                                                       bool* ccw) {
    workingSet_.clear();
    int fitted = 0;
    double dev = 0.0;
    int devIndex = -1;
    return GetFittingCircleO(points_,
                             first,
                             count,
                             fixStart,
                             start,
                             fixEnd,
                             end,
                             &workingSet_,
                             nullptr,  // fresh every time; the centre region is not needed
                             &fitted,
                             center,
                             radius,
                             ccw,
                             &dev,
                             &devIndex);
}

// A straight run from `first` with a free end, shortened until its segment as drawn holds every
// point it stands for: the line fit measures against the carrier line only.
ErrorCode GeometryUtils::LinesJoinedByArcsWalk::FitLine(
    std::int32_t first, std::int32_t count, bool fixStart, Point* start, Point* end, std::int32_t* covered) {
    const Point givenStart = *start;
    const Point givenEnd = *end;
    for (;;) {
        double dev = 0.0;
        std::int32_t devIndex = -1;
        ErrorCode stopReason = ErrorCode::Success;
        const ErrorCode rc = GetFittingLine(points_,
                                            first,
                                            count,
                                            fixStart,
                                            start,
                                            false,
                                            end,
                                            true,
                                            covered,
                                            &dev,
                                            &devIndex,
                                            &keepPoints_,
                                            &stopReason,
                                            progress_);
        if (rc != ErrorCode::Success || *covered <= 2 ||
            detail::IsSegmentSound(points_, first, first + *covered - 1, *start, *end)) {
            if (rc == ErrorCode::Success && first + *covered == n_) reportedEnd_ = true;
            return rc;
        }
        count = *covered - 1;
        *start = givenStart;
        *end = givenEnd;
    }
}

// Collinear points admit no circle, but the straight piece through them is exactly what the arc
// would flatten into: they count like points without a consistent turning direction.
bool GeometryUtils::LinesJoinedByArcsWalk::IsCollinear(ErrorCode rc, std::int32_t first, std::int32_t count) const {
    return rc == ErrorCode::InvalidInput && count >= kMinArcPoints &&
           GetArea(Triangle{{P(first), P(first + count / 2), P(first + count - 1)}}) == 0.0;
}

// The longest piece from point s (at `from`) that holds its points as drawn: an arc over the
// rest of the gap s ... L ending on `to`, or a shorter arc ending on its last point; a straight
// piece where the points show no turning direction. Appends it, moves `from` to its end and
// returns its last point, or returns -1 when not even three points admit a piece.
std::int32_t GeometryUtils::LinesJoinedByArcsWalk::PlaceBridgePiece(
    std::int32_t s, Point* from, bool fromFixed, std::int32_t L, const Point& to) {
    const std::int32_t full = L - s + 1;
    for (std::int32_t cnt = full; cnt >= kMinArcPoints; --cnt) {
        const bool toRun = cnt == full;
        const std::int32_t last = s + cnt - 1;
        Point start = *from;
        Point end = toRun ? to : P(last);
        Point center{0.0, 0.0};
        double radius = 0.0;
        bool ccw = false;
        const ErrorCode rc = FitArc(s, cnt, fromFixed, &start, toRun, &end, &center, &radius, &ccw);
        if (rc == ErrorCode::Success) {
            if (detail::IsArcSound(points_, s, last, start, end, center, radius, ccw)) {
                chain_.ArcPiece(start, end, last, center, radius, ccw);
                *from = end;
                return last;
            }
        } else if (rc == ErrorCode::InconsistentDirection || IsCollinear(rc, s, cnt)) {
            end = toRun ? to : P(last);
            if (detail::IsSegmentSound(points_, s, last, *from, end)) {
                chain_.Segment(*from, end, last);
                *from = end;
                return last;
            }
        }
        // Any other failure (no circle, or a zone or region that cannot be built or reduced)
        // counts as no circle fits: a shorter piece, and in the end the polyline, is always
        // there, so the request never fails on a bridge.
    }
    return -1;
}

// Bridges the gap of points s ... L: from `from` (the previous straight run's end, fixed, or the
// first input point) to `to`, the fitted start of the straight run at point L. Piece by piece,
// each the longest that holds its points; where none fits, a polyline through every remaining
// gap point closes it.
void GeometryUtils::LinesJoinedByArcsWalk::BridgeGap(
    std::int32_t s, Point from, bool fromFixed, std::int32_t L, const Point& to) {
    while (s < L) {
        const std::int32_t full = L - s + 1;
        const std::int32_t last = PlaceBridgePiece(s, &from, fromFixed, L, to);
        fromFixed = true;
        if (last >= 0) {
            s = last;
            continue;
        }
        if (full == 2) {
            // Two points: the segment between the ends that stand for them.
            chain_.Segment(from, to, L);
            break;
        }
        for (std::int32_t i = s + 1; i < L; ++i) {
            chain_.Segment(from, P(i), i);
            from = P(i);
        }
        chain_.Segment(from, to, L);
        break;
    }
}

// The last few points as one arc from the curve's end, shortened while it does not hold its
// points, or as a polyline.
ErrorCode GeometryUtils::LinesJoinedByArcsWalk::AppendTail() {
    Point tailStart = P(0);
    if (hasStart_ && !LastEnd(*curve_, &tailStart)) return ErrorCode::InvalidInput;
    std::int32_t covered = 0;
    for (std::int32_t cnt = n_ - cur_; cnt >= kMinArcPoints; --cnt) {
        Point start = tailStart;
        Point end = P(cur_ + cnt - 1);
        Point center{0.0, 0.0};
        double radius = 0.0;
        bool ccw = false;
        const ErrorCode rc = FitArc(cur_, cnt, hasStart_, &start, false, &end, &center, &radius, &ccw);
        if (rc == ErrorCode::Success &&
            detail::IsArcSound(points_, cur_, cur_ + cnt - 1, start, end, center, radius, ccw)) {
            chain_.ArcPiece(start, end, cur_ + cnt - 1, center, radius, ccw);
            covered = cnt;
            break;
        }
        if (rc != ErrorCode::Success && rc != ErrorCode::NoCircleFits) break;
    }
    if (covered == 0) {
        // A failing tail is never an error: the rest of the points become segments.
        Point from = tailStart;
        for (std::int32_t i = 1; i < n_ - cur_; ++i) {
            chain_.Segment(from, P(cur_ + i), cur_ + i);
            from = P(cur_ + i);
        }
        covered = n_ - cur_;
    }
    skip_ = 0;
    cur_ = cur_ + covered - 1;
    hasStart_ = true;
    return ErrorCode::Success;
}

// The straight run after the gap, over the `rem` points left; with fewer than a straight run
// needs (the last two points), a segment from the curve's end to the last point.
ErrorCode GeometryUtils::LinesJoinedByArcsWalk::FitStraightRun(std::int32_t rem,
                                                               Point* lineStart,
                                                               Point* lineEnd,
                                                               std::int32_t* lineCount) {
    const std::int32_t first = cur_ + skip_;
    if (rem >= kMinStraightPoints) {
        *lineStart = P(first);
        *lineEnd = P(n_ - 1);
        return FitLine(first, rem, false, lineStart, lineEnd, lineCount);
    }
    if (!LastEnd(*curve_, lineStart)) return ErrorCode::InvalidInput;
    *lineEnd = P(n_ - 1);
    return FitLine(first, rem, true, lineStart, lineEnd, lineCount);
}

// A straight run too short for a segment of its own: the gap takes one more point (at the
// curve's start, the first widening leaves two points free, as a gap after a segment does).
void GeometryUtils::LinesJoinedByArcsWalk::WidenGap() {
    if (cur_ == 0) {
        skip_ = skip_ == 0 ? kGapAfterSegment : skip_ + 1;
    } else {
        skip_ = skip_ + 1;
    }
    arcStart_ = cur_;
}

ErrorCode GeometryUtils::LinesJoinedByArcsWalk::Run() {
    while (cur_ < n_ - 1) {
        const std::int32_t rem = n_ - skip_ - cur_;
        if (rem < kMinStraightPoints && cur_ != n_ - 2) {
            const ErrorCode rc = AppendTail();
            if (rc != ErrorCode::Success) return rc;
            continue;
        }

        Point lineStart{0.0, 0.0};
        Point lineEnd{0.0, 0.0};
        std::int32_t lineCount = 0;
        ErrorCode rc = FitStraightRun(rem, &lineStart, &lineEnd, &lineCount);
        if (rc != ErrorCode::Success) return rc;
        if (lineCount < kMinStraightPoints && rem >= kMinStraightPoints) {
            WidenGap();
            continue;
        }
        if (rem - lineCount == 1) {
            // A straight run must not end on the last-but-one point: a single point would be
            // left for the tail. Refit one point shorter.
            lineStart = P(cur_ + skip_);
            lineEnd = P(n_ - 1);
            rc = FitLine(cur_ + skip_, lineCount - 1, false, &lineStart, &lineEnd, &lineCount);
            if (rc != ErrorCode::Success) return rc;
        }

        const std::int32_t lineEndIndex = cur_ + skip_ + lineCount - 1;
        // Every pass must move forward; a fitter covering no points would otherwise loop.
        if (lineEndIndex <= cur_) return ErrorCode::InvalidInput;

        if (skip_ > 0) {
            // The gap arcStart_ ... cur_ + skip_, from the previous run's end (or the first
            // point) to this run's fitted start, which its segment then leaves from.
            const bool gapStartFixed = arcStart_ != 0;
            BridgeGap(arcStart_, gapStartFixed ? prevEnd_ : P(0), gapStartFixed, cur_ + skip_, lineStart);
        }
        chain_.Segment(lineStart, lineEnd, lineEndIndex);

        cur_ = lineEndIndex;
        prevEnd_ = lineEnd;
        arcStart_ = cur_;
        skip_ = kGapAfterSegment;
        hasStart_ = true;
    }

    // The curve reaches the last point even when its last pieces (a tail arc or segments) report
    // nothing of their own; once, when a straight run has not reported it already.
    if (!reportedEnd_) SetProgressState(progress_, n_);
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::CalcLinesJoinedByArcsCurve(const std::vector<WPoint>& points,
                                                    std::vector<Elem>* curve,
                                                    std::vector<PointRange>* ranges,
                                                    double* maxDeviation,
                                                    std::int32_t* maxDeviationIndex,
                                                    const ProgressBase& progress) {
    LinesJoinedByArcsWalk walk(points, curve, ranges, progress);
    const ErrorCode rc = walk.Run();
    if (rc != ErrorCode::Success) return rc;
    *maxDeviation = -1.0;
    *maxDeviationIndex = -1;
    return ErrorCode::Success;
}

}  // namespace ZuvUz
