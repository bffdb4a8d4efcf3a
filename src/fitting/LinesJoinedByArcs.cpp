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

ErrorCode GeometryUtils::CalcLinesJoinedByArcsCurve(const std::vector<WPoint>& points,
                                                    std::vector<Elem>* curve,
                                                    std::vector<PointRange>* ranges,
                                                    double* maxDeviation,
                                                    std::int32_t* maxDeviationIndex,
                                                    const ProgressBase& progress) {
    const auto n = static_cast<std::int32_t>(points.size());
    auto P = [&points](std::int32_t i) { return detail::XYOf(points[static_cast<std::size_t>(i)]); };

    ChainWriter chain(curve, ranges);
    std::int32_t cur = 0;
    std::int32_t skip = 0;
    std::int32_t arcStart = 0;
    bool hasStart = false;
    Point prevEnd{0.0, 0.0};
    std::vector<std::int32_t> keepPoints;  // shared by every straight fit of this request
    std::vector<IndexedPoint> workingSet;
    std::vector<Triangle> region;

    // One circle fit of points first .. first + count - 1 with fresh working data.
    auto fitArc = [&](std::int32_t first,
                      std::int32_t count,
                      bool fixStart,
                      Point* start,
                      bool fixEnd,
                      Point* end,
                      int* covered,
                      Point* center,
                      double* radius,
                      bool* ccw) {
        workingSet.clear();
        region.clear();
        double dev = 0.0;
        int devIndex = -1;
        return GetFittingCircleO(points,
                                 first,
                                 count,
                                 fixStart,
                                 start,
                                 fixEnd,
                                 end,
                                 &workingSet,
                                 &region,
                                 covered,
                                 center,
                                 radius,
                                 ccw,
                                 &dev,
                                 &devIndex);
    };

    // A straight run from `first`, shortened until its segment as drawn holds every point it
    // stands for: the line fit measures against the carrier line only.
    auto fitLine = [&](std::int32_t first,
                       std::int32_t count,
                       bool fixStart,
                       Point* start,
                       bool fixEnd,
                       Point* end,
                       std::int32_t* covered) {
        const Point givenStart = *start;
        const Point givenEnd = *end;
        for (;;) {
            double dev = 0.0;
            std::int32_t devIndex = -1;
            ErrorCode stopReason = ErrorCode::Success;
            const ErrorCode rc = GetFittingLine(points,
                                                first,
                                                count,
                                                fixStart,
                                                start,
                                                fixEnd,
                                                end,
                                                true,
                                                covered,
                                                &dev,
                                                &devIndex,
                                                &keepPoints,
                                                &stopReason,
                                                progress);
            if (rc != ErrorCode::Success || *covered <= 2 ||
                detail::IsSegmentSound(points, first, first + *covered - 1, *start, *end)) {
                return rc;
            }
            count = *covered - 1;
            *start = givenStart;
            *end = givenEnd;
        }
    };

    // Collinear points admit no circle, but the straight piece through them is exactly what the
    // arc would flatten into: they count like points without a consistent turning direction.
    auto isCollinear = [&](ErrorCode rc, std::int32_t first, std::int32_t count) {
        return rc == ErrorCode::InvalidInput && count >= kMinArcPoints &&
               GetArea(Triangle{{P(first), P(first + count / 2), P(first + count - 1)}}) == 0.0;
    };

    // Bridges the gap of points s ... L: from `from` (the previous straight run's end, fixed,
    // or the first input point) to `to`, the fitted start of the straight run at point L.
    // Each piece is the longest that holds its points as drawn: an arc over the rest of the gap
    // ending on `to`, or a shorter arc ending on its last point after which the rest of the
    // gap is bridged the same way; a straight bridge where the points show no turning
    // direction. Where not even three points admit a piece, a polyline through every remaining
    // gap point closes it.
    auto bridgeGap = [&](std::int32_t s, Point from, bool fromFixed, std::int32_t L, const Point& to) {
        while (s < L) {
            const std::int32_t full = L - s + 1;
            bool placed = false;
            for (std::int32_t cnt = full; cnt >= kMinArcPoints && !placed; --cnt) {
                const bool toRun = cnt == full;
                const std::int32_t last = s + cnt - 1;
                Point start = from;
                Point end = toRun ? to : P(last);
                int fitted = 0;
                Point center{0.0, 0.0};
                double radius = 0.0;
                bool ccw = false;
                const ErrorCode rc = fitArc(s, cnt, fromFixed, &start, toRun, &end, &fitted, &center, &radius, &ccw);
                if (rc == ErrorCode::Success) {
                    if (detail::IsArcSound(points, s, last, start, end, center, radius, ccw)) {
                        chain.ArcPiece(start, end, last, center, radius, ccw);
                        from = end;
                        placed = true;
                    }
                } else if (rc == ErrorCode::InconsistentDirection || isCollinear(rc, s, cnt)) {
                    end = toRun ? to : P(last);
                    if (detail::IsSegmentSound(points, s, last, from, end)) {
                        chain.Segment(from, end, last);
                        from = end;
                        placed = true;
                    }
                }
                // Any other failure (no circle, or a zone or region that cannot be built or
                // reduced) counts as no circle fits: a shorter piece, and in the end the
                // polyline, is always there, so the request never fails on a bridge.
                if (placed) s = last;
            }
            fromFixed = true;
            if (placed) continue;
            if (full == 2) {
                // Two points: the segment between the ends that stand for them.
                chain.Segment(from, to, L);
                break;
            }
            for (std::int32_t i = s + 1; i < L; ++i) {
                chain.Segment(from, P(i), i);
                from = P(i);
            }
            chain.Segment(from, to, L);
            break;
        }
    };

    while (cur < n - 1) {
        const std::int32_t rem = n - skip - cur;
        Point lineStart{0.0, 0.0};
        Point lineEnd{0.0, 0.0};
        std::int32_t lineCount = 0;

        if (rem < kMinStraightPoints && cur != n - 2) {
            // Tail: the last few points as one arc from the curve's end, shortened while it
            // does not hold its points, or as a polyline.
            Point tailStart = P(0);
            if (hasStart && !LastEnd(*curve, &tailStart)) return ErrorCode::InvalidInput;
            std::int32_t covered = 0;
            for (std::int32_t cnt = n - cur; cnt >= kMinArcPoints; --cnt) {
                Point start = tailStart;
                Point end = P(cur + cnt - 1);
                int fitted = 0;
                Point center{0.0, 0.0};
                double radius = 0.0;
                bool ccw = false;
                const ErrorCode rc = fitArc(cur, cnt, hasStart, &start, false, &end, &fitted, &center, &radius, &ccw);
                if (rc == ErrorCode::Success &&
                    detail::IsArcSound(points, cur, cur + cnt - 1, start, end, center, radius, ccw)) {
                    chain.ArcPiece(start, end, cur + cnt - 1, center, radius, ccw);
                    covered = cnt;
                    break;
                }
                if (rc != ErrorCode::Success && rc != ErrorCode::NoCircleFits) break;
            }
            if (covered == 0) {
                // A failing tail is never an error: the rest of the points become segments.
                Point from = tailStart;
                for (std::int32_t i = 1; i < n - cur; ++i) {
                    chain.Segment(from, P(cur + i), cur + i);
                    from = P(cur + i);
                }
                covered = n - cur;
            }
            skip = 0;
            cur = cur + covered - 1;
            hasStart = true;
            continue;
        }

        if (rem >= kMinStraightPoints) {
            lineStart = P(cur + skip);
            lineEnd = P(n - 1);
            const ErrorCode rc = fitLine(cur + skip, rem, false, &lineStart, false, &lineEnd, &lineCount);
            if (rc != ErrorCode::Success) return rc;
        } else {
            // The last two points: a segment from the curve's end to the last point.
            if (!LastEnd(*curve, &lineStart)) return ErrorCode::InvalidInput;
            lineEnd = P(n - 1);
            const ErrorCode rc = fitLine(cur + skip, rem, true, &lineStart, false, &lineEnd, &lineCount);
            if (rc != ErrorCode::Success) return rc;
        }

        if (lineCount < kMinStraightPoints && rem >= kMinStraightPoints) {
            // Too short for a segment of its own: widen the gap and try further on.
            if (cur == 0) {
                skip = skip == 0 ? kGapAfterSegment : skip + 1;
            } else {
                skip = skip + 1;
            }
            arcStart = cur;
            continue;
        }

        if (rem - lineCount == 1) {
            // A straight run must not end on the last-but-one point: a single point would be
            // left for the tail. Refit one point shorter.
            lineStart = P(cur + skip);
            lineEnd = P(n - 1);
            const ErrorCode rc = fitLine(cur + skip, lineCount - 1, false, &lineStart, false, &lineEnd, &lineCount);
            if (rc != ErrorCode::Success) return rc;
        }

        const std::int32_t lineEndIndex = cur + skip + lineCount - 1;
        // Every pass must move forward; a fitter covering no points would otherwise loop.
        if (lineEndIndex <= cur) return ErrorCode::InvalidInput;

        if (skip > 0) {
            // The gap arcStart ... cur + skip, from the previous run's end (or the first point)
            // to this run's fitted start, which its segment then leaves from.
            const bool gapStartFixed = arcStart != 0;
            bridgeGap(arcStart, gapStartFixed ? prevEnd : P(0), gapStartFixed, cur + skip, lineStart);
        }
        chain.Segment(lineStart, lineEnd, lineEndIndex);

        cur = lineEndIndex;
        prevEnd = lineEnd;
        arcStart = cur;
        skip = kGapAfterSegment;
        hasStart = true;
    }

    // The curve reaches the last point even when its last pieces (a tail arc or segments) report
    // nothing of their own.
    SetProgressState(progress, n);
    *maxDeviation = -1.0;
    *maxDeviationIndex = -1;
    return ErrorCode::Success;
}

}  // namespace ZuvUz
