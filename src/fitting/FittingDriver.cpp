// The public fitting entry: input validation, the two-point answer, the progress scale and
// the dispatch to a strategy; and the line-or-arc strategy, which walks the points and keeps,
// from each start, whichever of the longest straight and the longest circular run covers more.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "FittingInternal.h"
#include "GeometryUtils.h"
#include "StrategyInternal.h"

namespace ZuvUz {

namespace {

// A straight run is retried with the inner points that bound it kept in the reduced region;
// the last retry shrinks the run instead of asking for another one.
constexpr int kStraightAttempts = 3;
// Points farther apart than this many times the sum of their tolerances can be told apart.
constexpr double kSpacingFactor = 1.5;

bool IsUsablePoint(const WPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.w) && p.w >= 0.0;
}

// Every field an element carries meaning in is a finite number.
bool IsFiniteElem(const GeometryUtils::Elem& e) {
    if (!std::isfinite(e.arc.end.x) || !std::isfinite(e.arc.end.y)) return false;
    if (e.type != detail::kArcElem) return true;
    return std::isfinite(e.arc.center.x) && std::isfinite(e.arc.center.y) && std::isfinite(e.arc.radius) &&
           std::isfinite(e.arc.startAngle) && std::isfinite(e.arc.endAngle);
}

// The number of points the chosen run covers, by the rule that picks it.
std::int32_t ChosenCount(bool lineOk, bool arcOk, std::int32_t lineCount, std::int32_t arcCount) {
    if (!lineOk) return arcCount;
    if (!arcOk) return lineCount;
    return arcCount >= lineCount ? arcCount : lineCount;
}

// Whether the circular run is kept rather than the straight one (at least one of them fits):
// the run that covers more wins. On a tie the arc wins unless it is worse: it follows a bend the
// line only tolerates.
bool IsArcChosen(
    bool lineOk, bool arcOk, std::int32_t lineCount, std::int32_t arcCount, double lineDev, double arcDev) {
    if (!lineOk) return true;
    if (!arcOk) return false;
    if (arcCount != lineCount) return arcCount > lineCount;
    return arcDev <= lineDev;
}

}  // namespace

bool GeometryUtils::IsPointValidToFit(const WPoint& a, const WPoint& b) {
    const double reach = kSpacingFactor * (a.w + b.w);
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // Written as "not too close" so that NaN input compares as valid, like the plain test.
    return !(reach * reach >= dx * dx + dy * dy);
}

ErrorCode GeometryUtils::CreateFittingCurve(const std::vector<WPoint>& points,
                                            FittingStrategy strategy,
                                            std::vector<Elem>* curve,
                                            double* maxDeviation,
                                            std::int32_t* maxDeviationIndex,
                                            ExecutionState* executionState,
                                            std::int32_t progressEnd) {
    return CreateFittingCurve(
        points, strategy, curve, nullptr, maxDeviation, maxDeviationIndex, executionState, progressEnd);
}

ErrorCode GeometryUtils::CreateFittingCurve(const std::vector<WPoint>& points,
                                            FittingStrategy strategy,
                                            std::vector<Elem>* curve,
                                            std::vector<PointRange>* covered,
                                            double* maxDeviation,
                                            std::int32_t* maxDeviationIndex,
                                            ExecutionState* executionState,
                                            std::int32_t progressEnd) {
    if (curve == nullptr) return ErrorCode::InvalidInput;
    if (points.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return ErrorCode::InvalidInput;  // counts and indices are 32-bit throughout
    }
    const auto n = static_cast<std::int32_t>(points.size());
    if (n < 2) return ErrorCode::InvalidInput;

    // A NaN or infinite coordinate or tolerance, or a negative tolerance, has no fit; letting it
    // through would return a curve of NaNs as a success.
    if (!std::all_of(points.begin(), points.end(), IsUsablePoint)) return ErrorCode::InvalidInput;

    if (strategy == FittingStrategy::SingleArc) {
        if (n < 3) return ErrorCode::InvalidInput;
        // One circle through all points: points may lie close together, so no spacing check.
    } else {
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (!IsPointValidToFit(points[i - 1], points[i])) return ErrorCode::PointsTooClose;
        }
        if (n == 2) {
            // Two points are answered directly, whatever the strategy value.
            curve->push_back(detail::MakeSegmentElem(detail::XYOf(points[0])));
            curve->push_back(detail::MakeSegmentElem(detail::XYOf(points[1])));
            if (covered != nullptr) {
                covered->push_back(PointRange{0, 0});
                covered->push_back(PointRange{0, 1});
            }
            *maxDeviation = 0.0;
            *maxDeviationIndex = -1;
            return ErrorCode::Success;
        }
    }

    const ProgressBase progress{executionState, progressEnd, n};
    // Finite coordinates near the top of the double range still overflow inside the zone and
    // circle arithmetic. Such a fit is a failure, never a curve of NaNs reported as success, so
    // the result is checked once here and the caller's curve put back as it was.
    const std::vector<Elem> callersCurve = *curve;
    // The strategies record the points of every element they append, in step with the curve;
    // the caller sees them only on success.
    std::vector<PointRange> ranges;
    double deviation = 0.0;
    std::int32_t deviationIndex = -1;
    ErrorCode code = ErrorCode::InvalidInput;
    switch (strategy) {
        case FittingStrategy::LineOrArc:
            code = CalcLineOrArcCurve(points, curve, &ranges, &deviation, &deviationIndex, progress);
            break;
        case FittingStrategy::LinesJoinedByArcs:
            code = CalcLinesJoinedByArcsCurve(points, curve, &ranges, &deviation, &deviationIndex, progress);
            break;
        case FittingStrategy::SingleArc:
            // This strategy leaves its provisional deviation in the outputs when a late step
            // fails, so it writes them itself.
            code = CalcSingleArcCurve(points, curve, &ranges, maxDeviation, maxDeviationIndex, progress);
            if (code == ErrorCode::Success) deviation = *maxDeviation;
            break;
    }
    if (code != ErrorCode::Success) return code;
    if (std::isnan(deviation) || !std::all_of(curve->begin(), curve->end(), IsFiniteElem)) {
        *curve = callersCurve;
        return ErrorCode::InvalidInput;
    }
    if (strategy != FittingStrategy::SingleArc) {
        *maxDeviation = deviation;
        *maxDeviationIndex = deviationIndex;
    }
    if (covered != nullptr) covered->insert(covered->end(), ranges.begin(), ranges.end());
    return code;
}

ErrorCode GeometryUtils::CalcLineOrArcCurve(const std::vector<WPoint>& points,
                                            std::vector<Elem>* curve,
                                            std::vector<PointRange>* covered,
                                            double* maxDeviation,
                                            std::int32_t* maxDeviationIndex,
                                            const ProgressBase& progress) {
    const auto n = static_cast<std::int32_t>(points.size());
    const Point last = detail::XYOf(points.back());

    Point current = detail::XYOf(points.front());
    std::int32_t cur = 0;
    bool hasStart = false;
    double worst = -1.0;
    std::int32_t worstIndex = -1;
    std::vector<std::int32_t> keepPoints;
    std::vector<Triangle> scratchRegion;

    while (cur < n - 1) {
        const std::int32_t rem = n - cur;
        if (rem < 2) break;
        keepPoints.clear();

        // Straight run. A first attempt that leaves points outside their tolerance reports the
        // points that bind the line in keepPoints; the retry keeps them when it reduces its
        // region. The third attempt shrinks the run instead.
        bool lineOk = true;
        Point lineStart = current;
        Point lineEnd = last;
        std::int32_t lineCount = 0;
        double lineDev = 0.0;
        std::int32_t lineIdx = -1;
        ErrorCode stopReason = ErrorCode::Success;
        for (int attempt = 0; attempt < kStraightAttempts; ++attempt) {
            lineStart = current;
            lineEnd = last;
            const bool shrink = attempt == kStraightAttempts - 1;
            const ErrorCode rc = GetFittingLine(points,
                                                cur,
                                                rem,
                                                hasStart,
                                                &lineStart,
                                                false,
                                                &lineEnd,
                                                shrink,
                                                &lineCount,
                                                &lineDev,
                                                &lineIdx,
                                                &keepPoints,
                                                &stopReason,
                                                progress);
            if (rc != ErrorCode::Success) {
                lineOk = false;
                break;
            }
            if (keepPoints.empty()) break;
        }

        // A straight run over its tolerance is shortened until its segment, as drawn, holds
        // every point it stands for. The line fit can settle on a segment it has not measured
        // against the tolerances (when the zone of a pair cannot be written in either parameter
        // plane, it falls back on an earlier attempt or the chord of the run so far), and its
        // own measure is the carrier line, not the drawn segment.
        while (lineOk && lineCount > 2 &&
               !(lineDev <= 1.0 && detail::IsSegmentSound(points, cur, cur + lineCount - 1, lineStart, lineEnd))) {
            keepPoints.clear();
            lineStart = current;
            lineEnd = last;
            const ErrorCode rc = GetFittingLine(points,
                                                cur,
                                                lineCount - 1,
                                                hasStart,
                                                &lineStart,
                                                false,
                                                &lineEnd,
                                                true,
                                                &lineCount,
                                                &lineDev,
                                                &lineIdx,
                                                &keepPoints,
                                                &stopReason,
                                                progress);
            if (rc != ErrorCode::Success) lineOk = false;
        }

        int minArcCount = detail::kMinArcPoints;
        // Two points followed by a point that turns back: no arc can do better than the line.
        bool lineOnly = false;
        if (lineOk) {
            if (lineCount == 2 && stopReason == ErrorCode::SelfIntersection) {
                lineOnly = true;
            } else {
                minArcCount = std::max(lineCount, detail::kMinArcPoints);
            }
        }

        bool arcOk = false;
        Point arcStart = current;
        Point arcEnd = last;
        int arcCount = 0;
        Point center{0.0, 0.0};
        double radius = 0.0;
        bool ccw = false;
        double arcDev = 0.0;
        int arcIdx = -1;
        if (!lineOnly) {
            scratchRegion.clear();
            const ErrorCode rc = GetFittingCircle2(points,
                                                   cur,
                                                   rem,
                                                   minArcCount,
                                                   hasStart,
                                                   &arcStart,
                                                   false,
                                                   &arcEnd,
                                                   &scratchRegion,
                                                   &arcCount,
                                                   &center,
                                                   &radius,
                                                   &ccw,
                                                   &arcDev,
                                                   &arcIdx,
                                                   progress);
            arcOk = rc == ErrorCode::Success;
        }

        // The arc fit measures radially and tests order from the run's first point; the arc as
        // drawn starts on the previous element's end. One that does not hold its points there
        // leaves the choice to the line.
        if (arcOk && !detail::IsArcSound(points, cur, cur + arcCount - 1, arcStart, arcEnd, center, radius, ccw)) {
            arcOk = false;
        }

        if ((!lineOk && !arcOk) || (ChosenCount(lineOk, arcOk, lineCount, arcCount) < 2)) {
            // Neither fit gives a run: the segment to the next point, which holds both of its
            // points, so that the curve still reaches the last point.
            if (curve->empty()) {
                curve->push_back(detail::MakeSegmentElem(current));
                covered->push_back(PointRange{cur, cur});
            }
            const Point next = detail::XYOf(points[static_cast<std::size_t>(cur) + 1]);
            curve->push_back(detail::MakeSegmentElem(next));
            covered->push_back(PointRange{cur, cur + 1});
            if (worst < 0.0) {
                worst = 0.0;  // both points are on it, up to the previous end's own deviation
                worstIndex = -1;
            }
            hasStart = true;
            current = next;
            cur = cur + 1;
            continue;
        }
        const bool takeArc = IsArcChosen(lineOk, arcOk, lineCount, arcCount, lineDev, arcDev);

        const std::int32_t count = takeArc ? arcCount : lineCount;

        const Point runStart = takeArc ? arcStart : lineStart;
        const Point runEnd = takeArc ? arcEnd : lineEnd;
        if (curve->empty()) {
            curve->push_back(detail::MakeSegmentElem(runStart));
            covered->push_back(PointRange{cur, cur});
        }
        covered->push_back(PointRange{cur, cur + count - 1});
        if (takeArc) {
            curve->push_back(detail::MakeArcElem(runStart, runEnd, center, radius, ccw));
        } else {
            curve->push_back(detail::MakeSegmentElem(runEnd));
        }

        const double runDev = takeArc ? arcDev : lineDev;
        if (worst < 0.0 || runDev > worst) {
            worst = runDev;
            worstIndex = takeArc ? arcIdx : lineIdx;
        }

        // The next run starts on this run's last point, fixed at the end just appended.
        hasStart = true;
        current = runEnd;
        cur = cur + count - 1;
    }

    *maxDeviation = worst;
    *maxDeviationIndex = worstIndex;
    return ErrorCode::Success;
}

}  // namespace ZuvUz
