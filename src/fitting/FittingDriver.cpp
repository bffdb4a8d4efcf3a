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
#include "ResultCheck.h"
#include "RunGrowth.h"
#include "StrategyInternal.h"
#include "ThreadScratch.h"

namespace ZuvUz {

namespace {

// Points farther apart than this many times the sum of their tolerances can be told apart.
constexpr double kSpacingFactor = 1.5;

// Steps of a straight growth beyond twice the run kept from which the pair zones are kept.
constexpr std::int32_t kKeepZonesMargin = 16;

// Inputs up to this many points keep the thread's storage they grew once their fit ends.
constexpr std::size_t kKeptPoints = std::size_t{1} << 16;

// The vectors of one fit, lent from fit to fit on a thread (see ThreadScratch).
struct FitVectors {
    std::vector<WPoint> moved;
    std::vector<GeometryUtils::Elem> work;
    std::vector<GeometryUtils::PointRange> ranges;
    void Trim() {
        if (moved.capacity() > kKeptPoints || work.capacity() > kKeptPoints || ranges.capacity() > kKeptPoints) {
            *this = FitVectors{};
        }
    }
};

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

// The last word on a fit, in the caller's coordinates: every point within its tolerance of an
// element that stands for it, the rounding of that measure counted against the fit. A chain of
// pieces that misses a point is repaired where it fails (the pieces there become segments
// through their points) and reports its deviation afresh; a single circle cannot be repaired
// and is no fit, nor is one that double precision cannot place relative to its points.
ErrorCode CheckFit(const std::vector<WPoint>& points,
                   GeometryUtils::FittingStrategy strategy,
                   const detail::FittedCurve& fit,
                   double* deviation,
                   std::int32_t* deviationIndex) {
    if (strategy == GeometryUtils::FittingStrategy::SingleArc) {
        // The arc is the last element (three points append it to a caller's curve).
        const std::vector<GeometryUtils::Elem>& curve = *fit.curve;
        const std::size_t size = curve.size();
        double radial = 0.0;
        if (size < 2 || !detail::IsDeterminedArc(points, curve[size - 2].arc.end, curve[size - 1], &radial)) {
            // Three points define their circle; one that cannot be placed is as degenerate as
            // three points in line.
            return points.size() == 3 ? ErrorCode::InvalidInput : ErrorCode::NoCircleFits;
        }
        // The distance the caller's circle keeps, not the one of the strategy's own frame;
        // three points lie on their circle by construction.
        if (points.size() > 3) *deviation = radial;
        return ErrorCode::Success;
    }
    if (detail::AllPointsHeld(points, fit)) return ErrorCode::Success;
    if (!detail::RepairPiecesOutside(points, fit)) return ErrorCode::InvalidInput;
    if (strategy == GeometryUtils::FittingStrategy::LineOrArc) {
        detail::GetLargestRelativeDeviation(points, fit, deviation, deviationIndex);
    }
    return ErrorCode::Success;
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
    // The strategies work next to the origin, on a curve of their own: survey coordinates in the
    // millions keep the digits of their differences there, while their squares and products
    // lose them; and the fit is checked as a whole, from its own start element, before it
    // joins the caller's curve.
    const detail::LocalFrame frame(points);
    detail::ThreadScratch<FitVectors> scratch;
    std::vector<WPoint>& moved = scratch.Get().moved;
    if (frame.IsMoved()) frame.ToLocal(points, &moved);
    const std::vector<WPoint>& local = frame.IsMoved() ? moved : points;
    std::vector<Elem>& work = scratch.Get().work;
    work.clear();
    // The strategies record the points of every element they append, in step with the curve;
    // the caller sees them only on success.
    std::vector<PointRange>& ranges = scratch.Get().ranges;
    ranges.clear();
    double deviation = 0.0;
    std::int32_t deviationIndex = -1;
    ErrorCode code = ErrorCode::InvalidInput;
    switch (strategy) {
        case FittingStrategy::LineOrArc:
            code = CalcLineOrArcCurve(local, &work, &ranges, &deviation, &deviationIndex, progress);
            break;
        case FittingStrategy::LinesJoinedByArcs:
            code = CalcLinesJoinedByArcsCurve(local, &work, &ranges, &deviation, &deviationIndex, progress);
            break;
        case FittingStrategy::SingleArc:
            // This strategy leaves its provisional deviation in the outputs when a late step
            // fails, so it writes them itself.
            code = CalcSingleArcCurve(local, &work, &ranges, maxDeviation, maxDeviationIndex, progress);
            if (code == ErrorCode::Success) deviation = *maxDeviation;
            break;
    }
    for (Elem& e : work) e = frame.ToCallers(e);
    // Line-or-arc starts a curve only when it is empty: on a caller's curve its pieces follow
    // the caller's last element; so does the first fit of a single arc that fails later. A
    // single arc of four or more points that succeeds replaces the caller's curve.
    const bool ownStart = strategy == FittingStrategy::LineOrArc ||
                          (strategy == FittingStrategy::SingleArc && code != ErrorCode::Success && n > 3);
    const bool dropStart = ownStart && !curve->empty() && !work.empty();
    const bool replace = strategy == FittingStrategy::SingleArc && code == ErrorCode::Success && n > 3;
    const auto join = [&]() {
        if (replace) curve->clear();
        curve->insert(curve->end(), work.begin() + (dropStart ? 1 : 0), work.end());
    };
    if (code != ErrorCode::Success) {
        join();  // what was appended before the error stays
        return code;
    }

    // Finite coordinates near the top of the double range still overflow inside the zone and
    // circle arithmetic. Such a fit is a failure, never a curve of NaNs reported as success.
    if (std::isnan(deviation) || !std::all_of(work.begin(), work.end(), IsFiniteElem)) {
        return ErrorCode::InvalidInput;
    }
    code = CheckFit(points, strategy, detail::FittedCurve{&work, &ranges}, &deviation, &deviationIndex);
    if (code != ErrorCode::Success) return code;
    join();
    *maxDeviation = deviation;
    if (strategy != FittingStrategy::SingleArc) *maxDeviationIndex = deviationIndex;
    if (covered != nullptr) covered->insert(covered->end(), ranges.begin() + (dropStart ? 1 : 0), ranges.end());
    return code;
}

// One request of the line-or-arc strategy: from each start, the longest straight and the longest
// circular run, and whichever covers more appended.
struct GeometryUtils::LineOrArcWalk {
    // What the walks of one thread lend each other (see ThreadScratch): the pair zones with the
    // straight runs' storage, and the points a line fit hands back.
    struct Storage {
        RunGrowth::PairZones pairZones;
        std::vector<std::int32_t> keepPoints;
        void Trim() {
            pairZones.Trim(kKeptPoints);
            if (keepPoints.capacity() > kKeptPoints) std::vector<std::int32_t>().swap(keepPoints);
        }
    };

    LineOrArcWalk(const std::vector<WPoint>& points,
                  std::vector<Elem>* curve,
                  std::vector<PointRange>* covered,
                  const ProgressBase& progress,
                  Storage* storage)
        : points_(points),
          n_(static_cast<std::int32_t>(points.size())),
          last_(detail::XYOf(points.back())),
          curve_(curve),
          covered_(covered),
          progress_(progress),
          pairZones_(storage->pairZones),
          current_(detail::XYOf(points.front())),
          keepPoints_(storage->keepPoints) {
        pairZones_.Reset(points);
    }

    // Walks to the last point; the largest deviation of the appended runs and its index, -1.0
    // and -1 when none was appended.
    void Run(double* worst, std::int32_t* worstIndex);

private:
    struct LineCandidate {
        bool ok = true;
        Point start{0.0, 0.0};
        Point end{0.0, 0.0};
        std::int32_t count = 0;
        double dev = 0.0;
        std::int32_t idx = -1;
        ErrorCode stopReason = ErrorCode::Success;
    };
    struct ArcCandidate {
        bool ok = false;
        Point start{0.0, 0.0};
        Point end{0.0, 0.0};
        int count = 0;
        Point center{0.0, 0.0};
        double radius = 0.0;
        bool ccw = false;
        double dev = 0.0;
        int idx = -1;
    };

    LineCandidate FitStraight(std::int32_t rem);
    void TakeStraight(const RunGrowth::StraightRun::Result& result, LineCandidate* line) const;
    void ShortenStraight(RunGrowth::StraightRun* run, LineCandidate* line);
    ArcCandidate FitCircular(std::int32_t rem, const LineCandidate& line);
    void AppendStepToNext();
    void AppendRun(const LineCandidate& line, const ArcCandidate& arc);

    const std::vector<WPoint>& points_;
    const std::int32_t n_;
    const Point last_;
    std::vector<Elem>* curve_;
    std::vector<PointRange>* covered_;
    const ProgressBase& progress_;
    RunGrowth::PairZones& pairZones_;  // shared by the straight runs from every start

    Point current_;          // where the next run starts
    std::int32_t cur_ = 0;   // the point it starts on
    bool hasStart_ = false;  // whether current_ is a fixed end the run must start from
    double worst_ = -1.0;    // the largest deviation of the appended runs
    std::int32_t worstIndex_ = -1;
    std::vector<std::int32_t>& keepPoints_;
};

// Straight run. A fit that leaves points outside their tolerance hands back the inner points
// that bind its line; the run is then fitted shrinking instead, which takes the same decisions up
// to that point and so goes on from there rather than growing the run again.
GeometryUtils::LineOrArcWalk::LineCandidate GeometryUtils::LineOrArcWalk::FitStraight(std::int32_t rem) {
    keepPoints_.clear();
    pairZones_.StartAt(cur_);
    RunGrowth::StraightRun run(
        points_, cur_, rem, hasStart_, current_, false, last_, false, &keepPoints_, progress_, &pairZones_);
    run.StopOnceNoLineFits();
    LineCandidate line;
    TakeStraight(run.Fit(), &line);
    if (line.ok && !keepPoints_.empty()) TakeStraight(run.ShrinkInstead(), &line);
    ShortenStraight(&run, &line);
    // A growth far past the run kept, as on noisy straight tracks: the next runs grow over the
    // same pairs, whose zones are kept from now on.
    if (line.ok && run.Grown() > 2 * line.count + kKeepZonesMargin) pairZones_.KeepFromNowOn();
    return line;
}

// The candidate as the line fit writes it: the segment only when the run formed one.
void GeometryUtils::LineOrArcWalk::TakeStraight(const RunGrowth::StraightRun::Result& result,
                                                LineCandidate* line) const {
    line->ok = result.error == ErrorCode::Success;
    if (!line->ok) return;
    line->start = result.writesSegment ? result.segment.start : current_;
    line->end = result.writesSegment ? result.segment.end : last_;
    line->count = result.count;
    line->dev = result.deviation;
    line->idx = result.index;
    line->stopReason = result.orderStop ? ErrorCode::SelfIntersection : ErrorCode::Success;
}

// A straight run over its tolerance is shortened until its segment, as drawn, holds every point
// it stands for. The line fit can settle on a segment it has not measured against the
// tolerances (when the zone of a pair cannot be written in either parameter plane, it falls
// back on an earlier attempt or the chord of the run so far), and its own measure is the
// carrier line, not the drawn segment.
void GeometryUtils::LineOrArcWalk::ShortenStraight(RunGrowth::StraightRun* run, LineCandidate* line) {
    while (
        line->ok && line->count > 2 &&
        !(line->dev <= 1.0 && detail::IsSegmentSound(points_, cur_, cur_ + line->count - 1, line->start, line->end))) {
        keepPoints_.clear();
        TakeStraight(run->FitShorter(line->count - 1), line);
    }
}

// Circular run of at least as many points as the straight one covers (an arc covering fewer
// could not be chosen). The arc fit measures radially and tests order from the run's first
// point; the arc as drawn starts on the previous element's end. One that does not hold its
// points there leaves the choice to the line. Its growth gives up through long stretches of
// points that look straight, which would otherwise be searched to the end of the input from
// every start of a straight track.
GeometryUtils::LineOrArcWalk::ArcCandidate GeometryUtils::LineOrArcWalk::FitCircular(std::int32_t rem,
                                                                                     const LineCandidate& line) {
    ArcCandidate arc;
    arc.start = current_;
    arc.end = last_;
    int minArcCount = detail::kMinArcPoints;
    if (line.ok) {
        // Two points followed by a point that turns back: no arc can do better than the line.
        if (line.count == 2 && line.stopReason == ErrorCode::SelfIntersection) return arc;
        minArcCount = std::max(line.count, detail::kMinArcPoints);
    }
    const ErrorCode rc = RunGrowth::GrowCircle(points_,
                                               cur_,
                                               rem,
                                               minArcCount,
                                               hasStart_,
                                               &arc.start,
                                               false,
                                               &arc.end,
                                               nullptr,  // the choice needs no centre region
                                               &arc.count,
                                               &arc.center,
                                               &arc.radius,
                                               &arc.ccw,
                                               &arc.dev,
                                               &arc.idx,
                                               progress_,
                                               true);
    arc.ok =
        rc == ErrorCode::Success &&
        detail::IsArcSound(points_, cur_, cur_ + arc.count - 1, arc.start, arc.end, arc.center, arc.radius, arc.ccw);
    return arc;
}

// Neither fit gives a run: the segment to the next point, which holds both of its points, so
// that the curve still reaches the last point.
void GeometryUtils::LineOrArcWalk::AppendStepToNext() {
    if (curve_->empty()) {
        curve_->push_back(detail::MakeSegmentElem(current_));
        covered_->push_back(PointRange{cur_, cur_});
    }
    const Point next = detail::XYOf(points_[static_cast<std::size_t>(cur_) + 1]);
    curve_->push_back(detail::MakeSegmentElem(next));
    covered_->push_back(PointRange{cur_, cur_ + 1});
    if (worst_ < 0.0) {
        worst_ = 0.0;  // both points are on it, up to the previous end's own deviation
        worstIndex_ = -1;
    }
    hasStart_ = true;
    current_ = next;
    cur_ = cur_ + 1;
}

// Appends the chosen run; the next run starts on its last point, fixed at the end just appended.
void GeometryUtils::LineOrArcWalk::AppendRun(const LineCandidate& line, const ArcCandidate& arc) {
    const bool takeArc = IsArcChosen(line.ok, arc.ok, line.count, arc.count, line.dev, arc.dev);
    const std::int32_t count = takeArc ? arc.count : line.count;
    const Point runStart = takeArc ? arc.start : line.start;
    const Point runEnd = takeArc ? arc.end : line.end;
    if (curve_->empty()) {
        curve_->push_back(detail::MakeSegmentElem(runStart));
        covered_->push_back(PointRange{cur_, cur_});
    }
    covered_->push_back(PointRange{cur_, cur_ + count - 1});
    if (takeArc) {
        curve_->push_back(detail::MakeArcElem(runStart, runEnd, arc.center, arc.radius, arc.ccw));
    } else {
        curve_->push_back(detail::MakeSegmentElem(runEnd));
    }

    const double runDev = takeArc ? arc.dev : line.dev;
    if (worst_ < 0.0 || runDev > worst_) {
        worst_ = runDev;
        worstIndex_ = takeArc ? arc.idx : line.idx;
    }
    hasStart_ = true;
    current_ = runEnd;
    cur_ = cur_ + count - 1;
}

void GeometryUtils::LineOrArcWalk::Run(double* worst, std::int32_t* worstIndex) {
    while (cur_ < n_ - 1) {
        const std::int32_t rem = n_ - cur_;
        const LineCandidate line = FitStraight(rem);
        const ArcCandidate arc = FitCircular(rem, line);
        if ((!line.ok && !arc.ok) || ChosenCount(line.ok, arc.ok, line.count, arc.count) < 2) {
            AppendStepToNext();
        } else {
            AppendRun(line, arc);
        }
    }
    *worst = worst_;
    *worstIndex = worstIndex_;
}

ErrorCode GeometryUtils::CalcLineOrArcCurve(const std::vector<WPoint>& points,
                                            std::vector<Elem>* curve,
                                            std::vector<PointRange>* covered,
                                            double* maxDeviation,
                                            std::int32_t* maxDeviationIndex,
                                            const ProgressBase& progress) {
    detail::ThreadScratch<LineOrArcWalk::Storage> storage;
    LineOrArcWalk(points, curve, covered, progress, &storage.Get()).Run(maxDeviation, maxDeviationIndex);
    return ErrorCode::Success;
}

}  // namespace ZuvUz
