// Straight runs: the straight run of the run-growth engine, GetFittingLine around it, and the
// measurements of a segment against the run's tolerances.
//
// A straight run grows pair zone by pair zone; its region (the lines through every pair's
// tolerance discs) is one convex polygon of the line-parameter plane. The segment is chosen in it
// and measured over every point; above the tolerance the run is shortened and grown again.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "CurveElements.h"
#include "GeometryUtils.h"
#include "Numeric.h"
#include "fitting/FittingInternal.h"
#include "fitting/RunGrowth.h"

namespace ZuvUz {

namespace {

// A relative deviation above this leaves some point outside its tolerance.
constexpr double kToleranceLimit = 1.0;

using detail::RelativeDeviation;
using detail::XYOf;

}  // namespace

bool GeometryUtils::RunGrowth::StraightRun::OptimalSegment(const WPoint& last, bool fixedEnd, Segment* segment) const {
    const Point end = fixedEnd ? end_ : XYOf(last);
    Point uv{0.0, 0.0};
    if (!region_.CenterForLine(hasStart_, start_, fixedEnd, end, transposed_, &uv)) return false;
    // The chosen line a*x + b*y + c = 0; free ends are the feet of the run's first and last points.
    const double a = transposed_ ? 1.0 : uv.y;
    const double b = transposed_ ? uv.y : 1.0;
    const double c = uv.x;
    Segment s{start_, end};
    if (!hasStart_ && !GetNearestPointOnLine(a, b, c, XYOf(At(0)), &s.start)) return false;
    if (!fixedEnd && !GetNearestPointOnLine(a, b, c, XYOf(last), &s.end)) return false;
    *segment = s;
    return true;
}

double GeometryUtils::RunGrowth::StraightRun::Deviation(std::int32_t covered,
                                                        const Segment& s,
                                                        std::int32_t* index) const {
    return GetMaxDeviationFromLine(p_, first_, covered, s.start, s.end, index);
}

auto GeometryUtils::RunGrowth::StraightRun::Restart(std::int32_t newCount) -> Next {
    count_ = newCount;
    return Next::Restart;
}

// Two points are joined directly (or to the fixed ends); no tolerance check is made.
auto GeometryUtils::RunGrowth::StraightRun::TwoPointRun() -> Next {
    result_.count = 2;
    result_.segment.start = hasStart_ ? start_ : XYOf(At(0));
    result_.segment.end = hasEnd_ ? end_ : XYOf(At(1));
    result_.deviation = Deviation(2, result_.segment, &result_.index);
    keepPoints_->clear();
    SetProgressState(progress_, first_ + 2);
    return Next::Finished;
}

// Measures a chosen segment over `covered` points and settles the run on it. Above the tolerance
// the run is retried with `shrinkCount` points when the caller asked for that, else the inner
// points that bind the line are handed back for the caller's next attempt.
auto GeometryUtils::RunGrowth::StraightRun::Settle(
    std::int32_t covered, const Segment& s, bool mayShrink, std::int32_t shrinkCount, bool orderStop) -> Next {
    std::int32_t index = -1;
    const double deviation = Deviation(covered, s, &index);
    if (deviation > kToleranceLimit && covered > 2) {
        if (mayShrink && shrinkOnExcess_) {
            keepPoints_->clear();
            return Restart(shrinkCount);
        }
        if (!GetDeviationFromLineParameters(s.start, s.end, p_, first_ + 1, covered - 2, keepPoints_)) {
            result_.error = ErrorCode::InvalidInput;
            return Next::Finished;
        }
    } else {
        keepPoints_->clear();
    }
    result_.count = covered;
    result_.segment = s;
    result_.deviation = deviation;
    result_.index = index;
    result_.orderStop = orderStop && orderFailed_;
    SetProgressState(progress_, first_ + covered);
    return Next::Finished;
}

// The run stopped before point k: it covers points 0 ... k - 1.
auto GeometryUtils::RunGrowth::StraightRun::CloseStopped(std::int32_t k) -> Next {
    if (firstAttempt_.count >= k && firstAttempt_.deviation <= kToleranceLimit) {
        return Settle(firstAttempt_.count, firstAttempt_.segment, true, k, true);
    }
    if (k == 2) {
        hasEnd_ = false;
        return TwoPointRun();
    }
    Segment s;
    if (!OptimalSegment(prev_, false, &s)) return Restart(k - 1);
    return Settle(k, s, true, k, true);
}

// Every point was consumed.
auto GeometryUtils::RunGrowth::StraightRun::CloseComplete() -> Next {
    if (region_.Empty()) {  // no pair gave a zone
        result_.count = 0;
        result_.deviation = 0.0;
        result_.index = -1;
        result_.writesSegment = false;
        return Next::Finished;
    }
    Segment s;
    if (OptimalSegment(prev_, hasEnd_, &s)) {
        std::int32_t index = -1;
        const double deviation = Deviation(count_, s, &index);
        if (deviation <= kToleranceLimit) {
            result_.count = count_;
            result_.segment = s;
            result_.deviation = deviation;
            result_.index = index;
            keepPoints_->clear();
            SetProgressState(progress_, first_ + count_);
            return Next::Finished;
        }
    }
    // Shortened whatever shrinkOnExcess says: a complete run never reports keepPoints.
    return Restart(count_ - 1);
}

// The zone of (prev, point k) cannot be written in this parameter plane. The run so far is
// compared with the best one found in the other plane; the plane is switched at most until both
// have been tried for the same stretch of points.
auto GeometryUtils::RunGrowth::StraightRun::ParameterisationFailure(std::int32_t k) -> Next {
    Segment s;
    if (OptimalSegment(prev_, false, &s)) {
        std::int32_t index = -1;
        const double deviation = Deviation(k, s, &index);
        if (firstAttempt_.count < 0) {
            firstAttempt_ = Attempt{k, s, deviation};
            transposed_ = !transposed_;
            return Restart(count_);
        }
        if (firstAttempt_.count == k) {
            // Both attempts measured alike: against their own segment over the same k points.
            return Settle(k, firstAttempt_.deviation < deviation ? firstAttempt_.segment : s, false, k, false);
        }
        if (firstAttempt_.count < k) return Settle(k, s, false, k, false);
        const std::int32_t longer = firstAttempt_.count;
        firstAttempt_ = Attempt{};
        transposed_ = !transposed_;
        return Restart(longer);
    }
    if (firstAttempt_.count > k - 1) {
        return Settle(firstAttempt_.count, firstAttempt_.segment, false, firstAttempt_.count, false);
    }
    // Runs of two points or fewer are joined directly on the restart; nothing to save.
    if (firstAttempt_.count < 0 && k - 1 >= 2) {
        Attempt chord;
        chord.count = k - 1;
        chord.segment = Segment{hasStart_ ? start_ : XYOf(At(0)), XYOf(At(k - 2))};
        std::int32_t index = -1;
        chord.deviation = Deviation(k - 1, chord.segment, &index);
        firstAttempt_ = chord;
        transposed_ = !transposed_;
    }
    return Restart(k - 1);
}

// The tolerance discs of prev and point k overlap: the run ends with point k included.
auto GeometryUtils::RunGrowth::StraightRun::ZoneFailure(std::int32_t k, const WPoint& cur) -> Next {
    Segment s;
    if (k == 1) {
        s = Segment{hasStart_ ? start_ : XYOf(At(0)), XYOf(At(1))};
    } else if (!OptimalSegment(cur, false, &s)) {
        return Restart(k - 1);
    }
    return Settle(k + 1, s, true, k, false);
}

// Adds point k to the run.
auto GeometryUtils::RunGrowth::StraightRun::Grow(std::int32_t k) -> Next {
    const WPoint& cur = At(k);
    if (k >= 2 && !IsValidLineOrder(XYOf(At(0)), XYOf(prev_), XYOf(cur))) return Restart(k);

    Point2D<double> quad[4];
    const ErrorCode zoneCode = GetLinePolygon(prev_, cur, &axesFixed_, &transposed_, quad);
    if (zoneCode == ErrorCode::NoLineZone) return ParameterisationFailure(k);
    // A zone that cannot be divided into triangles fails as its triangulation would.
    if (zoneCode != ErrorCode::Success || !zone_.Prepare(quad, 4)) return ZoneFailure(k, cur);

    if (k == 1 || region_.Empty()) {
        region_.Set(zone_);
    } else {
        // The preceding input point differs from prev only after a passed-over point.
        orderFailed_ = !IsValidLineOrder(XYOf(At(0)), XYOf(At(k - 1)), XYOf(cur));
        if (orderFailed_) return CloseStopped(k);
        next_.AssignShape(region_);  // the run may stop here and still needs the region before this zone
        next_.Intersect(zone_);
        if (next_.Empty()) return CloseStopped(k);
        std::swap(region_, next_);
    }
    SetProgressState(progress_, first_ + k);
    prev_ = cur;
    return Next::Grow;
}

// Steps 1 ... count - 1 of a growth from the first point.
auto GeometryUtils::RunGrowth::StraightRun::GrowAll() -> Next {
    region_.Clear();
    prev_ = At(0);
    orderFailed_ = false;
    Next step = Next::Grow;
    for (std::int32_t k = 1; k < count_ && step == Next::Grow; ++k) step = Grow(k);
    return step == Next::Grow ? CloseComplete() : step;
}

auto GeometryUtils::RunGrowth::StraightRun::Fit() -> const Result& {
    for (;;) {
        // Runs of two points (also after a restart) are joined directly.
        if (count_ <= 2) {
            TwoPointRun();
            return result_;
        }
        if (GrowAll() == Next::Finished) return result_;
        hasEnd_ = false;
    }
}

double GeometryUtils::GetMaxDeviationFromLine(const std::vector<WPoint>& points,
                                              std::int32_t first,
                                              std::int32_t count,
                                              const Point& a,
                                              const Point& b,
                                              std::int32_t* index) {
    *index = -1;
    if (points.empty() || first < 0 || count <= 0) return 0.0;
    if (static_cast<std::int64_t>(points.size()) < static_cast<std::int64_t>(first) + count) return 0.0;

    double maximum = 0.0;
    std::int32_t maximumAt = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const WPoint& p = points[static_cast<std::size_t>(first) + static_cast<std::size_t>(i)];
        const double coords[6] = {a.x, a.y, b.x, b.y, p.x, p.y};
        double distance = 0.0;
        if (!GetDeviation(coords, &distance)) return 0.0;  // a and b coincide: no line to measure against
        const double relative = RelativeDeviation(distance, p.w);
        if (i == 0 || relative > maximum) {
            maximum = relative;
            maximumAt = i;
        }
    }
    *index = first + maximumAt;
    return maximum;
}

bool GeometryUtils::GetDeviationFromLineParameters(const Point& a,
                                                   const Point& b,
                                                   const std::vector<WPoint>& points,
                                                   std::int32_t first,
                                                   std::int32_t count,
                                                   double* smallest,
                                                   double* largest,
                                                   std::int32_t* smallestIndex,
                                                   std::int32_t* largestIndex) {
    if (first < 0 || count < 0) return false;
    if (static_cast<std::int64_t>(points.size()) < static_cast<std::int64_t>(first) + count) return false;
    double la = 0.0, lb = 0.0, lc = 0.0;
    if (!GetLineParameters(a.x, a.y, b.x, b.y, &la, &lb, &lc)) return false;

    bool found = false;
    double lo = 0.0, hi = 0.0;
    std::int32_t loAt = 0, hiAt = 0;
    for (std::int32_t i = first; i < first + count; ++i) {
        const WPoint& p = points[static_cast<std::size_t>(i)];
        double distance = 0.0;
        if (!GetDeviation(la, lb, lc, p.x, p.y, &distance)) continue;
        if (!found) {
            found = true;
            lo = hi = distance;
            loAt = hiAt = i;
            continue;
        }
        if (distance < lo) {
            lo = distance;
            loAt = i;
        }
        if (distance > hi) {
            hi = distance;
            hiAt = i;
        }
    }
    // Without a single measured point there are no extremes to report.
    if (!found) return false;
    *smallest = lo;
    *largest = hi;
    *smallestIndex = loAt;
    *largestIndex = hiAt;
    return true;
}

bool GeometryUtils::GetDeviationFromLineParameters(const Point& a,
                                                   const Point& b,
                                                   const std::vector<WPoint>& points,
                                                   std::int32_t first,
                                                   std::int32_t count,
                                                   std::vector<std::int32_t>* indices) {
    double smallest = 0.0, largest = 0.0;
    std::int32_t nearest = 0, farthest = 0;
    if (!GetDeviationFromLineParameters(a, b, points, first, count, &smallest, &largest, &nearest, &farthest)) {
        return false;
    }
    indices->push_back(std::min(nearest, farthest));
    if (nearest != farthest) indices->push_back(std::max(nearest, farthest));
    return true;
}

bool GeometryUtils::IsValidLineOrder(const Point& a, const Point& b, const Point& c) {
    const double ab2 = GetDist2(a, b);
    const double ac2 = GetDist2(a, c);
    const double bc2 = GetDist2(b, c);
    if (ab2 >= ac2) return false;  // c does not lie farther from a than b
    return bc2 + ab2 - ac2 < 0;    // obtuse angle at b: c lies beyond b, not off to the side
}

ErrorCode GeometryUtils::GetFittingLine(const std::vector<WPoint>& points,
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
                                        const ProgressBase& progress) {
    if (count < 2 || first < 0) return ErrorCode::InvalidInput;
    if (static_cast<std::int64_t>(points.size()) < static_cast<std::int64_t>(first) + count) {
        return ErrorCode::InvalidInput;
    }
    *stopReason = ErrorCode::Success;

    RunGrowth::StraightRun run(
        points, first, count, hasStart, *start, hasEnd, *end, shrinkOnExcess, keepPoints, progress);
    const RunGrowth::StraightRun::Result& result = run.Fit();
    if (result.error != ErrorCode::Success) return result.error;
    *pointCount = result.count;
    if (result.writesSegment) {
        *start = result.segment.start;
        *end = result.segment.end;
    }
    *maxDeviation = result.deviation;
    *maxDeviationIndex = result.index;
    if (result.orderStop) *stopReason = ErrorCode::SelfIntersection;
    return ErrorCode::Success;
}

}  // namespace ZuvUz
