// The lines-joined-by-arcs strategy: straight runs as long as they fit, and between two of them
// an arc whose ends sit exactly on the neighbouring segments, so the curve bends only where the
// points do. Short straight runs widen the gap instead; the last points get a tail arc.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GeometryUtils.h"
#include "StrategyInternal.h"

namespace ZuvUz {

namespace {

using Point = GeometryUtils::Point;
using Elem = GeometryUtils::Elem;

// A straight run shorter than this is not worth a segment of its own between two arcs.
constexpr std::int32_t kMinStraightPoints = 3;
// The first gap at the curve's start leaves two points free, as a gap after a segment does.
constexpr std::int32_t kGapAfterSegment = 2;
constexpr int kMinArcPoints = 3;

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
    if (e.type != 0 && e.type != 1) return false;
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

    auto fitLine = [&](std::int32_t first,
                       std::int32_t count,
                       bool fixStart,
                       Point* start,
                       bool fixEnd,
                       Point* end,
                       std::int32_t* covered) {
        double dev = 0.0;
        std::int32_t devIndex = -1;
        ErrorCode stopReason = ErrorCode::Success;
        return GetFittingLine(points,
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
    };

    while (cur < n - 1) {
        const std::int32_t rem = n - skip - cur;
        Point lineStart{0.0, 0.0};
        Point lineEnd{0.0, 0.0};
        std::int32_t lineCount = 0;

        if (rem < kMinStraightPoints && cur != n - 2) {
            // Tail: the last few points as one arc from the curve's end, or as a polyline.
            Point tailStart = P(0);
            if (hasStart && !LastEnd(*curve, &tailStart)) return ErrorCode::InvalidInput;
            std::int32_t cnt = n - cur;
            Point start = tailStart;
            Point end = P(n - 1);
            int covered = 0;
            Point center{0.0, 0.0};
            double radius = 0.0;
            bool ccw = false;
            ErrorCode rc = fitArc(cur, cnt, hasStart, &start, false, &end, &covered, &center, &radius, &ccw);
            while (rc == ErrorCode::NoCircleFits && cnt > kMinArcPoints) {
                --cnt;
                start = tailStart;
                end = P(cur + cnt - 1);
                rc = fitArc(cur, cnt, hasStart, &start, false, &end, &covered, &center, &radius, &ccw);
            }
            if (rc == ErrorCode::Success) {
                chain.ArcPiece(start, end, cur + covered - 1, center, radius, ccw);
            } else {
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

        if (skip == 0) {
            chain.Segment(lineStart, lineEnd, lineEndIndex);
        } else {
            // Bridge the gap arcStart .. cur + skip with arcs whose ends are fixed on the
            // neighbouring segments; shrink the arc and continue from its end when it fails.
            const bool gapStartFixed = arcStart != 0;
            Point gapStart = gapStartFixed ? prevEnd : P(0);
            bool startFixed = gapStartFixed;
            std::int32_t full = skip + 1;
            std::int32_t cnt = full;
            bool retried = false;
            for (;;) {
                const Point gapEnd = retried ? P(arcStart + cnt - 1) : lineStart;
                const bool endFixed = !retried;
                Point start = gapStart;
                Point end = gapEnd;
                int covered = 0;
                Point center{0.0, 0.0};
                double radius = 0.0;
                bool ccw = false;
                const ErrorCode rc =
                    fitArc(arcStart, cnt, startFixed, &start, endFixed, &end, &covered, &center, &radius, &ccw);
                if (rc == ErrorCode::Success) {
                    chain.ArcPiece(start, end, arcStart + cnt - 1, center, radius, ccw);
                    std::int32_t remaining = 0;
                    if (retried) {
                        remaining = full - cnt;
                        full = remaining + 1;
                        retried = false;
                    }
                    if (remaining == 0) break;
                    gapStart = end;
                    startFixed = true;
                    if (remaining == 1) {
                        // One point left before the straight run: join it with a fixed segment.
                        Point segStart = gapStart;
                        Point segEnd = lineStart;
                        std::int32_t segCount = 0;
                        const ErrorCode lrc = fitLine(arcStart + cnt - 1, 2, true, &segStart, true, &segEnd, &segCount);
                        if (lrc != ErrorCode::Success) return lrc;
                        chain.Segment(segStart, segEnd, cur + skip);
                        break;
                    }
                    arcStart = arcStart + cnt - 1;
                    cnt = remaining + 1;
                    continue;
                }
                // Collinear gap points admit no circle, but the straight piece through them
                // is exactly what the arc would flatten into: treat them like a gap without a
                // consistent turning direction instead of failing the whole request.
                const bool collinearGap =
                    rc == ErrorCode::InvalidInput && cnt >= kMinArcPoints &&
                    GetArea(Triangle{{P(arcStart), P(arcStart + cnt / 2), P(arcStart + cnt - 1)}}) == 0.0;
                if (rc == ErrorCode::InconsistentDirection || collinearGap) {
                    chain.Segment(gapStart, gapEnd, arcStart + cnt - 1);
                    break;
                }
                if (rc == ErrorCode::NoCircleFits) {
                    --cnt;
                    if (cnt >= kMinArcPoints) {
                        retried = true;
                        continue;
                    }
                    // No arc over three points either: segments through the next points, then
                    // one segment to the straight run's fitted start, which the run's own
                    // segment continues. That point always exists and keeps the chain inside
                    // the input.
                    Point from = gapStart;
                    for (std::int32_t i = 1; i <= cnt; ++i) {
                        chain.Segment(from, P(arcStart + i), arcStart + i);
                        from = P(arcStart + i);
                    }
                    chain.Segment(from, lineStart, cur + skip);
                    break;
                }
                return rc;
            }
            chain.Segment(lineStart, lineEnd, lineEndIndex);
        }

        cur = lineEndIndex;
        prevEnd = lineEnd;
        arcStart = cur;
        skip = kGapAfterSegment;
        hasStart = true;
    }

    *maxDeviation = -1.0;
    *maxDeviationIndex = -1;
    return ErrorCode::Success;
}

}  // namespace ZuvUz
