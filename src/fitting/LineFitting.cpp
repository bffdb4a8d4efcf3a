#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "GeometryUtils.h"
#include "Numeric.h"
#include "fitting/RegionPlacement.h"

namespace ZuvUz {

namespace {

using detail::Magnitude;
using detail::Place;
using detail::Placement;
using detail::PrepareZoneTriangle;
using detail::ZoneTriangle;

// A line region is the intersection of the zones of every pair of a run; each overlap can cut a
// triangle into several, so the triangle count grows with the run. Past this size the region is
// rebuilt from the few points that bind the line instead of being intersected further.
constexpr std::size_t kMaxLineRegionTriangles = 78125;

// A relative deviation above this leaves some point outside its tolerance.
constexpr double kToleranceLimit = 1.0;

// Relative deviation of a point at distance `distance` with tolerance `w`. A zero tolerance
// would give 0/0 for a point on the line; such a point is within tolerance, any other is not.
double RelativeDeviation(double distance, double w) {
    if (w == 0.0) return distance == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    return distance / w;
}

}  // namespace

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
        const WPoint& p = points[static_cast<std::size_t>(first + i)];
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

    struct Segment {
        Point start, end;
    };
    // The best segment found in the other parameter plane, kept while the plane is switched.
    struct Attempt {
        std::int32_t count = -1;  // -1: none
        Segment segment{};
        double deviation = 0.0;
    };
    enum class Next { Grow, Restart, Finished };

    // The growth of one straight run with its restarts. A local class shares the member
    // function's access to the private zone operations.
    struct Run {
        Run(const std::vector<WPoint>& points_,
            std::int32_t first_,
            bool hasStart_,
            const Point& start_,
            bool shrinkOnExcess_,
            std::vector<std::int32_t>* keepPoints_,
            const ProgressBase& progress_,
            std::int32_t count_,
            bool hasEnd_,
            const Point& end_)
            : p(points_),
              first(first_),
              hasStart(hasStart_),
              start(start_),
              shrinkOnExcess(shrinkOnExcess_),
              keepPoints(keepPoints_),
              progress(progress_),
              count(count_),
              hasEnd(hasEnd_),
              end(end_) {}

        const std::vector<WPoint>& p;
        const std::int32_t first;
        const bool hasStart;
        const Point start;
        const bool shrinkOnExcess;
        std::vector<std::int32_t>* const keepPoints;
        const ProgressBase& progress;

        std::int32_t count;
        bool hasEnd;      // only the first growth may use the caller's end: every restart moves it
        const Point end;  // the caller's end, as given
        bool axesFixed = false;
        bool transposed = false;  // chosen by the first zone of the run, then carried along
        bool orderFailed = false;
        Attempt firstAttempt;
        WPoint prev{};
        // Working storage reused by every step and restart, so the growth allocates only while a
        // region is larger than any before it.
        std::vector<Triangle> region, next, pair;
        std::vector<ZoneTriangle> zone;
        std::vector<std::int32_t> kept;

        // A restart over fewer points repeats the first steps of the growth before it exactly:
        // every step depends only on the region and prev before it, the plane and keepPoints.
        // Shortening a run one point at a time therefore needs the regions of that growth in
        // reverse order, which are rebuilt from a few saved states instead of from the first
        // point each time (a regrowth per point made such runs cubic in their length).
        struct Saved {
            std::int32_t step;  // region and prev as they were after this step
            std::vector<Triangle> region;
            WPoint prev;
        };
        struct History {
            bool valid = false;
            bool transposed = false;         // the plane of every zone of the growth
            std::vector<std::int32_t> keep;  // keepPoints as the growth found them
            std::int32_t steps = 0;          // steps 1 ... steps all went on growing
            std::int32_t firstReduce = 0;    // first step that read keepPoints (0: none)
            std::vector<bool> reported;      // reported[k]: step k reported progress (false past the end)
            std::vector<Saved> saved;        // ascending steps; step 0 is the first point alone
        } history;
        bool replaying = false;   // re-running recorded steps: no progress, nothing recorded
        bool regionLost = false;  // a rebuild stopped halfway: region is no step's region

        // Result, written to the caller's outputs only once the run has succeeded.
        ErrorCode error = ErrorCode::Success;
        std::int32_t resultCount = 0;
        Segment result{};
        double resultDeviation = 0.0;
        std::int32_t resultIndex = -1;
        bool resultWritesSegment = true;
        bool resultOrderStop = false;

        const WPoint& At(std::int32_t offset) const { return p[static_cast<std::size_t>(first + offset)]; }
        static Point Pos(const WPoint& q) { return Point{q.x, q.y}; }

        bool OptimalSegment(const WPoint& last, bool fixedEnd, Segment* segment) const {
            double sx = 0.0, sy = 0.0, ex = 0.0, ey = 0.0;
            if (!GetOptimalLineSegment(&region,
                                       At(0).x,
                                       At(0).y,
                                       last.x,
                                       last.y,
                                       transposed,
                                       hasStart,
                                       start,
                                       fixedEnd,
                                       fixedEnd ? end : Pos(last),
                                       &sx,
                                       &sy,
                                       &ex,
                                       &ey)) {
                return false;
            }
            *segment = Segment{{sx, sy}, {ex, ey}};
            return true;
        }

        double Deviation(std::int32_t covered, const Segment& s, std::int32_t* index) const {
            return GetMaxDeviationFromLine(p, first, covered, s.start, s.end, index);
        }

        Next Restart(std::int32_t newCount) {
            count = newCount;
            return Next::Restart;
        }

        // Two points are joined directly (or to the fixed ends); no tolerance check is made.
        Next TwoPointRun() {
            resultCount = 2;
            result.start = hasStart ? start : Pos(At(0));
            result.end = hasEnd ? end : Pos(At(1));
            resultDeviation = Deviation(2, result, &resultIndex);
            keepPoints->clear();
            SetProgressState(progress, first + 2);
            return Next::Finished;
        }

        // Measures a chosen segment over `covered` points and settles the run on it. Above the
        // tolerance the run is retried with `shrinkCount` points when the caller asked for that,
        // else the inner points that bind the line are handed back for the caller's next attempt.
        Next Settle(std::int32_t covered, const Segment& s, bool mayShrink, std::int32_t shrinkCount, bool orderStop) {
            std::int32_t index = -1;
            const double deviation = Deviation(covered, s, &index);
            if (deviation > kToleranceLimit && covered > 2) {
                if (mayShrink && shrinkOnExcess) {
                    keepPoints->clear();
                    return Restart(shrinkCount);
                }
                if (!GetDeviationFromLineParameters(s.start, s.end, p, first + 1, covered - 2, keepPoints)) {
                    error = ErrorCode::InvalidInput;
                    return Next::Finished;
                }
            } else {
                keepPoints->clear();
            }
            resultCount = covered;
            result = s;
            resultDeviation = deviation;
            resultIndex = index;
            resultOrderStop = orderStop && orderFailed;
            SetProgressState(progress, first + covered);
            return Next::Finished;
        }

        // The run stopped before point k: it covers points 0 ... k - 1.
        Next CloseStopped(std::int32_t k) {
            if (firstAttempt.count >= k && firstAttempt.deviation <= kToleranceLimit) {
                return Settle(firstAttempt.count, firstAttempt.segment, true, k, true);
            }
            if (k == 2) {
                hasEnd = false;
                return TwoPointRun();
            }
            Segment s;
            if (!OptimalSegment(prev, false, &s)) return Restart(k - 1);
            return Settle(k, s, true, k, true);
        }

        // Every point was consumed.
        Next CloseComplete() {
            if (region.empty()) {  // no pair gave a zone
                resultCount = 0;
                resultDeviation = 0.0;
                resultIndex = -1;
                resultWritesSegment = false;
                return Next::Finished;
            }
            Segment s;
            if (OptimalSegment(prev, hasEnd, &s)) {
                std::int32_t index = -1;
                const double deviation = Deviation(count, s, &index);
                if (deviation <= kToleranceLimit) {
                    resultCount = count;
                    result = s;
                    resultDeviation = deviation;
                    resultIndex = index;
                    keepPoints->clear();
                    SetProgressState(progress, first + count);
                    return Next::Finished;
                }
            }
            // Shortened whatever shrinkOnExcess says: a complete run never reports keepPoints.
            return Restart(count - 1);
        }

        // The zone of (prev, point k) cannot be written in this parameter plane. The run so far is
        // compared with the best one found in the other plane; the plane is switched at most
        // until both have been tried for the same stretch of points.
        Next ParameterisationFailure(std::int32_t k) {
            Segment s;
            if (OptimalSegment(prev, false, &s)) {
                std::int32_t index = -1;
                const double deviation = Deviation(k, s, &index);
                if (firstAttempt.count < 0) {
                    firstAttempt = Attempt{k, s, deviation};
                    transposed = !transposed;
                    return Restart(count);
                }
                if (firstAttempt.count == k) {
                    // Both attempts measured alike: against their own segment over the same k points.
                    return Settle(k, firstAttempt.deviation < deviation ? firstAttempt.segment : s, false, k, false);
                }
                if (firstAttempt.count < k) return Settle(k, s, false, k, false);
                const std::int32_t longer = firstAttempt.count;
                firstAttempt = Attempt{};
                transposed = !transposed;
                return Restart(longer);
            }
            if (firstAttempt.count > k - 1) {
                return Settle(firstAttempt.count, firstAttempt.segment, false, firstAttempt.count, false);
            }
            // Runs of two points or fewer are joined directly on the restart; nothing to save.
            if (firstAttempt.count < 0 && k - 1 >= 2) {
                Attempt chord;
                chord.count = k - 1;
                chord.segment = Segment{hasStart ? start : Pos(At(0)), Pos(At(k - 2))};
                std::int32_t index = -1;
                chord.deviation = Deviation(k - 1, chord.segment, &index);
                firstAttempt = chord;
                transposed = !transposed;
            }
            return Restart(k - 1);
        }

        // The tolerance discs of prev and point k overlap: the run ends with point k included.
        Next ZoneFailure(std::int32_t k, const WPoint& cur) {
            Segment s;
            if (k == 1) {
                s = Segment{hasStart ? start : Pos(At(0)), Pos(At(1))};
            } else if (!OptimalSegment(cur, false, &s)) {
                return Restart(k - 1);
            }
            return Settle(k + 1, s, true, k, false);
        }

        // Rebuilds a region that grew too large from the chain first point, kept points, cur.
        Next Reduce(std::int32_t k, const WPoint& cur) {
            if (k - 1 <= 1) {
                Segment s;
                std::int32_t index = -1;
                if (OptimalSegment(prev, false, &s) && Deviation(k, s, &index) <= kToleranceLimit) {
                    return Settle(k, s, true, k, true);
                }
                return Restart(k - 1);
            }
            double nearestDistance = 0.0, farthestDistance = 0.0;
            std::int32_t nearest = 0, farthest = 0;
            if (!GetDeviationFromLineParameters(Pos(At(0)),
                                                Pos(cur),
                                                p,
                                                first + 1,
                                                k - 1,
                                                &nearestDistance,
                                                &farthestDistance,
                                                &nearest,
                                                &farthest)) {
                error = ErrorCode::InvalidInput;
                return Next::Finished;
            }
            if (!replaying && history.firstReduce == 0) history.firstReduce = k;
            kept.clear();
            for (const std::int32_t index : *keepPoints) {
                if (index >= first + 1 && index <= first + k - 1) kept.push_back(index);
            }
            kept.push_back(nearest);
            kept.push_back(farthest);
            std::sort(kept.begin(), kept.end());
            kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

            regionLost = true;
            region.clear();
            WPoint chainPrev = At(0);
            for (std::size_t i = 0; i <= kept.size(); ++i) {
                const WPoint& q = i < kept.size() ? p[static_cast<std::size_t>(kept[i])] : cur;
                if (q.x == chainPrev.x && q.y == chainPrev.y) {
                    chainPrev = q;
                    continue;
                }
                if (GetLineTriangles(chainPrev, q, &axesFixed, &transposed, &pair) != ErrorCode::Success) {
                    if (!shrinkOnExcess) {
                        error = ErrorCode::InvalidInput;
                        return Next::Finished;
                    }
                    keepPoints->clear();
                    return Restart(k);
                }
                if (region.empty()) {
                    region.assign(pair.begin(), pair.end());
                } else {
                    Intersect();
                    if (next.empty()) return Restart(k);
                    region.swap(next);
                }
                chainPrev = q;
            }
            regionLost = false;
            ReportStep(k);
            prev = cur;
            return Next::Grow;
        }

        // next = the union of the overlaps of every region triangle with every triangle of pair,
        // in that order. Most region triangles lie well inside one zone triangle and well outside
        // the other; for those the overlap is known without the full test (the triangle itself,
        // or nothing), which keeps long runs fast. Only triangles near a zone edge get the test.
        void Intersect() {
            next.clear();
            zone.clear();
            for (const Triangle& t : pair) zone.push_back(PrepareZoneTriangle(t));
            for (const Triangle& r : region) {
                const double rMagnitude = Magnitude(r);
                for (const ZoneTriangle& z : zone) {
                    switch (Place(r, rMagnitude, z)) {
                        case Placement::Inside:
                            next.push_back(r);
                            break;
                        case Placement::Outside:
                            break;
                        case Placement::Unclear:
                            GetOverlapping(r, z.t, &next);
                            break;
                    }
                }
            }
        }

        // Adds point k to the run.
        Next Grow(std::int32_t k) {
            const WPoint& cur = At(k);
            if (k >= 2 && !IsValidLineOrder(Pos(At(0)), Pos(prev), Pos(cur))) return Restart(k);

            const ErrorCode zoneCode = GetLineTriangles(prev, cur, &axesFixed, &transposed, &pair);
            if (zoneCode == ErrorCode::NoLineZone) return ParameterisationFailure(k);
            if (zoneCode != ErrorCode::Success) return ZoneFailure(k, cur);
            if (pair.empty()) return Next::Grow;  // cur is passed over: prev stays, no progress

            if (k == 1 || region.empty()) {
                region.assign(pair.begin(), pair.end());
            } else {
                // The preceding input point differs from prev only after a passed-over point.
                orderFailed = !IsValidLineOrder(Pos(At(0)), Pos(At(k - 1)), Pos(cur));
                const bool tooLarge = !orderFailed && region.size() > kMaxLineRegionTriangles;
                if (!orderFailed && !tooLarge) Intersect();
                if (tooLarge) return Reduce(k, cur);
                if (orderFailed || next.empty()) return CloseStopped(k);
                region.swap(next);
            }
            ReportStep(k);
            prev = cur;
            return Next::Grow;
        }

        void ReportStep(std::int32_t k) {
            if (replaying) return;
            SetProgressState(progress, first + k);
            // Grown as steps report, not sized to the run: a run may stop long before its count.
            history.reported.resize(static_cast<std::size_t>(k) + 1);
            history.reported[static_cast<std::size_t>(k)] = true;
        }

        // Steps 1 ... count - 1 of a fresh growth, recorded for the restarts after it.
        Next GrowAll() {
            history.valid = true;
            history.keep.assign(keepPoints->begin(), keepPoints->end());
            history.steps = 0;
            history.firstReduce = 0;
            history.reported.clear();
            history.saved.clear();
            region.clear();
            prev = At(0);
            orderFailed = false;
            regionLost = false;
            Next step = Next::Grow;
            for (std::int32_t k = 1; k < count && step == Next::Grow; ++k) {
                step = Grow(k);
                if (step != Next::Grow) break;
                if (k == 1) history.transposed = transposed;
                history.steps = k;
            }
            if (step == Next::Grow) step = CloseComplete();
            // A run that stopped early and is retried over the points it grew through needs
            // exactly the region of the last step, which is still at hand.
            if (step == Next::Restart && !regionLost && history.steps > 0 && count - 1 == history.steps) {
                history.saved.push_back(Saved{history.steps, std::move(region), prev});
            }
            return step;
        }

        // Whether a growth of the current count would repeat recorded steps only.
        bool CanReplay() const {
            const std::int32_t last = count - 1;
            if (!history.valid || last < 1 || last > history.steps) return false;
            if (!axesFixed || transposed != history.transposed) return false;
            const bool readsKeep = history.firstReduce != 0 && history.firstReduce <= last;
            return !readsKeep || *keepPoints == history.keep;
        }

        // Sets region and prev to their state after recorded step `last`, from the nearest saved
        // state before it. On the way it saves states at halving distances below `last`, so that
        // walking down one step at a time costs a few steps per point rather than a regrowth.
        // Returns what the last step run returned: Grow, as recorded steps repeat exactly.
        Next RestoreStep(std::int32_t last) {
            auto& saved = history.saved;
            while (!saved.empty() && saved.back().step > last) saved.pop_back();
            std::int32_t k = 0;
            if (saved.empty()) {
                region.clear();
                prev = At(0);
            } else if (saved.back().step == last) {
                // The walk goes on below `last`, so this state is needed no more.
                region = std::move(saved.back().region);
                prev = saved.back().prev;
                saved.pop_back();
                k = last;
            } else {
                region = saved.back().region;
                prev = saved.back().prev;
                k = saved.back().step;
            }
            replaying = true;
            std::int32_t lastSaved = k;
            Next step = Next::Grow;
            for (++k; k <= last && step == Next::Grow; ++k) {
                step = Grow(k);
                if (step == Next::Grow && k < last && 2 * (last - k) <= last - lastSaved) {
                    saved.push_back(Saved{k, region, prev});
                    lastSaved = k;
                }
            }
            replaying = false;
            return step;
        }

        // A growth of count points served from the record: the same progress, the same region.
        Next ReplayAll() {
            const std::int32_t last = count - 1;
            // A step that did not repeat has settled the run as a fresh growth would have.
            const Next step = RestoreStep(last);
            if (step != Next::Grow) return step;
            orderFailed = false;
            if (progress.state != nullptr) {
                const auto reported = static_cast<std::int32_t>(history.reported.size());
                for (std::int32_t k = 1; k <= last && k < reported; ++k) {
                    if (history.reported[static_cast<std::size_t>(k)]) SetProgressState(progress, first + k);
                }
            }
            return CloseComplete();
        }

        void Fit() {
            for (;;) {
                // Runs of two points (also after a restart) are joined directly.
                if (count <= 2) {
                    TwoPointRun();
                    return;
                }
                const Next step = CanReplay() ? ReplayAll() : GrowAll();
                if (step == Next::Finished) return;
                hasEnd = false;
            }
        }
    };

    Run run(points, first, hasStart, *start, shrinkOnExcess, keepPoints, progress, count, hasEnd, *end);
    run.Fit();
    if (run.error != ErrorCode::Success) return run.error;

    *pointCount = run.resultCount;
    if (run.resultWritesSegment) {
        *start = run.result.start;
        *end = run.result.end;
    }
    *maxDeviation = run.resultDeviation;
    *maxDeviationIndex = run.resultIndex;
    if (run.resultOrderStop) *stopReason = ErrorCode::SelfIntersection;
    return ErrorCode::Success;
}

}  // namespace ZuvUz
