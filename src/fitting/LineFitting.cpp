// Straight runs: the straight run of the run-growth engine, GetFittingLine around it, and the
// measurements of a segment against the run's tolerances.
//
// A straight run grows pair zone by pair zone; its region (the lines through every pair's
// tolerance discs) is one convex polygon of the line-parameter plane. The segment is chosen in it
// and measured over every point; above the tolerance the run is shortened, and closed on the
// region its growth already had at the shorter length.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "CurveElements.h"
#include "GeometryUtils.h"
#include "Numeric.h"
#include "fitting/FittingInternal.h"
#include "fitting/RunGrowth.h"
#include "zones/PermissibleZonesInternal.h"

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
    if (!region_->CenterForLine(hasStart_, start_, fixedEnd, end, transposed_, &uv)) return false;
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

// A point whose distance from the segment's line exceeds its tolerance makes the largest
// deviation exceed it too, so one such point decides a rejection as the full measure would.
bool GeometryUtils::RunGrowth::StraightRun::WitnessExceeds(std::int32_t covered, const Segment& s) const {
    for (const std::int32_t index : witnesses_) {
        if (index < first_ || index >= first_ + covered) continue;
        const WPoint& p = p_[static_cast<std::size_t>(index)];
        const double coords[6] = {s.start.x, s.start.y, s.end.x, s.end.y, p.x, p.y};
        double distance = 0.0;
        if (GetDeviation(coords, &distance) && RelativeDeviation(distance, p.w) > kToleranceLimit) return true;
    }
    return false;
}

void GeometryUtils::RunGrowth::StraightRun::AddWitness(std::int32_t index) {
    if (index < 0) return;
    for (const std::int32_t known : witnesses_) {
        if (known == index) return;
    }
    witnesses_[nextWitness_] = index;
    nextWitness_ = (nextWitness_ + 1) % kWitnesses;
}

auto GeometryUtils::RunGrowth::StraightRun::Restart(std::int32_t newCount) -> Next {
    count_ = newCount;
    return Next::Restart;
}

// The growth in the other plane starts again from the first point: the regions kept so far
// belong to this plane.
void GeometryUtils::RunGrowth::StraightRun::SwitchPlane() {
    switched_ = true;
    transposed_ = !transposed_;
    history_.Clear(transposed_);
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
    const bool shrinks = mayShrink && shrinkOnExcess_ && covered > 2;
    if (shrinks && WitnessExceeds(covered, s)) {
        keepPoints_->clear();
        return Restart(shrinkCount);
    }
    std::int32_t index = -1;
    const double deviation = Deviation(covered, s, &index);
    pendingShrink_ = -1;
    if (deviation > kToleranceLimit && covered > 2) {
        AddWitness(index);
        if (shrinks) {
            keepPoints_->clear();
            return Restart(shrinkCount);
        }
        if (!GetDeviationFromLineParameters(s.start, s.end, p_, first_ + 1, covered - 2, keepPoints_)) {
            result_.error = ErrorCode::InvalidInput;
            return Next::Finished;
        }
        if (mayShrink) pendingShrink_ = shrinkCount;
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
    if (region_->Empty()) {  // no pair gave a zone
        result_.count = 0;
        result_.deviation = 0.0;
        result_.index = -1;
        result_.writesSegment = false;
        return Next::Finished;
    }
    Segment s;
    if (OptimalSegment(prev_, hasEnd_, &s) && !WitnessExceeds(count_, s)) {
        std::int32_t index = -1;
        const double deviation = Deviation(count_, s, &index);
        if (!(deviation <= kToleranceLimit)) AddWitness(index);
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
            SwitchPlane();
            return Restart(count_);
        }
        if (firstAttempt_.count == k) {
            // Both attempts measured alike: against their own segment over the same k points.
            return Settle(k, firstAttempt_.deviation < deviation ? firstAttempt_.segment : s, false, k, false);
        }
        if (firstAttempt_.count < k) return Settle(k, s, false, k, false);
        const std::int32_t longer = firstAttempt_.count;
        firstAttempt_ = Attempt{};
        SwitchPlane();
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
        SwitchPlane();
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

// The zone of the pair (point k - 1, point k) into zone_: Success, NoLineZone (not writable in
// this plane), or another code when the zone cannot be formed or divided.
bool GeometryUtils::RunGrowth::StraightRun::ZoneOf(std::int32_t k, ErrorCode* code) {
    if (pairZones_ != nullptr) return pairZones_->Build(first_ + k, &axesFixed_, &transposed_, &zone_, code);
    return BuildZone(At(k - 1), At(k), &axesFixed_, &transposed_, &zone_, code);
}

bool GeometryUtils::RunGrowth::BuildZone(
    const WPoint& from, const WPoint& to, bool* axesFixed, bool* transposed, Zone* zone, ErrorCode* code) {
    Point2D<double> quad[4];
    *code = GetLinePolygon(from, to, axesFixed, transposed, quad);
    // A zone that cannot be divided into triangles fails as its triangulation would.
    return *code == ErrorCode::Success && zone->Prepare(quad, 4);
}

ErrorCode GeometryUtils::RunGrowth::PairZones::PlaneZone(Entry* entry, bool transposed, Zone* zone, bool* prepared) {
    Plane& plane = entry->planes[transposed ? 1 : 0];
    if (plane.known && plane.convex) {
        zone->n = 4;
        std::copy(plane.v, plane.v + 4, zone->v);
        zone->convex = true;
        zone->clockwise = plane.clockwise;
        zone->triangles.clear();
        *prepared = true;
        return ErrorCode::Success;
    }
    if (plane.known && plane.code != ErrorCode::Success) return plane.code;
    bool fixed = true;
    bool form = transposed;
    Point2D<double> quad[4];
    plane.known = true;
    plane.convex = false;  // not what the pair that held this slot before had
    plane.code = detail::LineZoneFromTouchPoints(entry->rect, &fixed, &form, quad);
    if (plane.code != ErrorCode::Success) return plane.code;
    *prepared = zone->Prepare(quad, 4);
    plane.convex = *prepared && zone->convex;
    if (plane.convex) {
        plane.clockwise = zone->clockwise;
        std::copy(zone->v, zone->v + 4, plane.v);
    }
    return ErrorCode::Success;
}

bool GeometryUtils::RunGrowth::PairZones::Build(
    std::int32_t index, bool* axesFixed, bool* transposed, Zone* zone, ErrorCode* code) {
    const auto i = static_cast<std::size_t>(index);
    const std::vector<WPoint>& p = *p_;
    if (!keeping_) return BuildZone(p[i - 1], p[i], axesFixed, transposed, zone, code);
    Entry* entry = &unkept_;
    if (index >= base_ && index - base_ < kSpan) {
        if (entries_.empty()) entries_.resize(std::min<std::size_t>(kSpan, p.size()));
        entry = &entries_[static_cast<std::size_t>(index % kSpan)];
    }
    if (entry->index != index) {
        entry->index = index;
        entry->planes[0].known = entry->planes[1].known = false;
        entry->rectOk = GetPermissibleRect(p[i - 1], p[i], entry->rect);
    }
    if (!entry->rectOk) {
        *code = ErrorCode::InvalidInput;
        return false;
    }
    // The plane is chosen by the first zone of a run, and switched once if that zone cannot be
    // written in it, as the zone builder chooses it.
    const bool chooses = !*axesFixed;
    if (chooses) {
        *axesFixed = true;
        const double* r = entry->rect;
        // The side P0-P3 of the touch points, as the builder measures it.
        *transposed = std::fabs(r[1] - r[7]) > std::fabs(r[6] - r[0]);
    }
    bool prepared = false;
    *code = PlaneZone(entry, *transposed, zone, &prepared);
    if (chooses && *code == ErrorCode::NoLineZone) {
        *transposed = !*transposed;
        *code = PlaneZone(entry, *transposed, zone, &prepared);
    }
    // A zone that cannot be divided into triangles fails as its triangulation would.
    return *code == ErrorCode::Success && prepared;
}

bool GeometryUtils::RunGrowth::PairZones::NoLineZoneFirst(std::int32_t index, bool transposed) {
    std::vector<std::uint32_t>& first = firstFailure_[transposed ? 1 : 0];
    const std::size_t n = p_->size();
    if (first.empty()) first.assign(n + 1, kUnknown);
    first[n] = static_cast<std::uint32_t>(2 * n);
    // Tries the zones of the pairs not yet known from `index` on, up to the first that fails or
    // is known; the answer then holds for every pair tried.
    std::size_t i = static_cast<std::size_t>(std::max<std::int32_t>(index, 1));
    const std::size_t from = i;
    std::uint32_t answer = first[i];
    for (; answer == kUnknown; answer = first[++i]) {
        bool fixed = true;
        bool plane = transposed;
        ErrorCode code = ErrorCode::Success;
        if (!Build(static_cast<std::int32_t>(i), &fixed, &plane, &scanZone_, &code)) {
            answer = static_cast<std::uint32_t>(2 * i + (code == ErrorCode::NoLineZone ? 1 : 0));
            first[i] = answer;
            break;
        }
    }
    for (std::size_t k = from; k < i; ++k) first[k] = answer;
    return (answer & 1u) != 0;
}

void GeometryUtils::RunGrowth::PairZones::Reset(const std::vector<WPoint>& points) {
    p_ = &points;
    base_ = 0;
    keeping_ = false;
    firstFailure_[0].clear();
    firstFailure_[1].clear();
    extent_ = -1.0;
    entries_.clear();
    unkept_ = Entry{};
}

void GeometryUtils::RunGrowth::PairZones::Trim(std::size_t points) {
    for (std::vector<std::uint32_t>& first : firstFailure_) {
        if (first.capacity() > points + 1) std::vector<std::uint32_t>().swap(first);
    }
}

double GeometryUtils::RunGrowth::PairZones::Extent() {
    if (extent_ < 0.0) {
        double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
        const std::vector<WPoint>& points = *p_;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const WPoint& p = points[i];
            minX = i == 0 ? p.x : std::min(minX, p.x);
            maxX = i == 0 ? p.x : std::max(maxX, p.x);
            minY = i == 0 ? p.y : std::min(minY, p.y);
            maxY = i == 0 ? p.y : std::max(maxY, p.y);
        }
        extent_ = std::hypot(maxX - minX, maxY - minY);
    }
    return extent_;
}

void GeometryUtils::RunGrowth::LinePencil::Start(const Point& through, double extent) {
    through_ = through;
    extent_ = extent;
    hasReference_ = false;
    empty_ = false;
}

// A line through the fixed point at angle t from the point's own direction (angle f, distance r)
// passes at r |sin(t - f)|: within tolerance w for t in f +- asin(w / r), modulo a half turn.
// Each interval is widened by a margin m; a line outside it passes at least r m cos(asin(w / r)
// + m) >= 1.7 w m beyond w (r >= 2 w). The largest relative deviation of a point, measured
// against any segment from the fixed point of length L, errs by about 8 eps r (r + L) / w^2 (law
// of cosines: the squared distance is a difference of squares of that size); the margin is eight
// times that, L taken as twice the extent, and a point whose margin exceeds 0.01 is skipped. With
// r >= 2 w every interval lies within a third of a half turn of the point's direction, so once the
// first one is taken no interval's turn by a half turn meets what is left.
void GeometryUtils::RunGrowth::LinePencil::Add(const WPoint& p) {
    if (empty_) return;
    const double dx = p.x - through_.x;
    const double dy = p.y - through_.y;
    const double w = p.w;
    const double r = std::hypot(dx, dy);
    if (!(w > 0.0) || !(r >= 2.0 * w) || !std::isfinite(r)) return;
    constexpr double kEps = std::numeric_limits<double>::epsilon();
    const double margin = 1e-9 + 64.0 * kEps * r * (r + 2.0 * extent_) / (w * w);
    if (!(margin <= 1e-2)) return;
    const double half = std::asin(w / r) + margin;
    if (!hasReference_) {
        hasReference_ = true;
        ux_ = dx / r;
        uy_ = dy / r;
        lo_ = -half;
        hi_ = half;
        return;
    }
    constexpr double kQuarter = 1.5707963267948966;
    constexpr double kHalf = 3.141592653589793;
    double f = std::atan2(ux_ * dy - uy_ * dx, ux_ * dx + uy_ * dy);
    if (f > kQuarter) {
        f -= kHalf;
    } else if (f <= -kQuarter) {
        f += kHalf;
    }
    lo_ = std::max(lo_, f - half);
    hi_ = std::min(hi_, f + half);
    if (lo_ > hi_) empty_ = true;
}

// Adds point k to the run.
auto GeometryUtils::RunGrowth::StraightRun::Grow(std::int32_t k) -> Next {
    const WPoint& cur = At(k);
    if (k >= 2 && !IsValidLineOrder(XYOf(At(0)), XYOf(prev_), XYOf(cur))) return Restart(k);
    if (pencilOn_) {
        pencil_.Add(cur);
        // Every run of more than k points is refused by its measure. Whatever ends this growth
        // later (its region running empty, a pair out of order or without a zone, the end of
        // the input), the run is then shortened down to here, except by a pair that switches
        // the plane.
        if (k >= 2 && pencil_.Empty()) {
            pencilOn_ = false;
            if (!pairZones_->NoLineZoneFirst(first_ + k, transposed_)) return Restart(k);
        }
    }

    ErrorCode zoneCode = ErrorCode::Success;
    if (!ZoneOf(k, &zoneCode)) {
        return zoneCode == ErrorCode::NoLineZone ? ParameterisationFailure(k) : ZoneFailure(k, cur);
    }
    // The plane of a growth from scratch, known only when no switch came before its first zone.
    if (!freshPlaneKnown_ && !switched_) {
        freshPlaneKnown_ = true;
        freshPlane_ = transposed_;
        history_.Clear(transposed_);
    }

    if (k == 1 || region_->Empty()) {
        region_->Set(zone_);
    } else {
        // prev is the preceding input point here (every grown step moves it on by one), so the
        // order of the first point, point k - 1 and point k was found valid above.
        orderFailed_ = false;
        next_->AssignIntersection(*region_, zone_);  // the run may stop here and still needs the region before it
        if (next_->Empty()) return CloseStopped(k);
        std::swap(region_, next_);
    }
    history_.Record(k, *region_);
    SetProgressState(progress_, first_ + k);
    prev_ = cur;
    return Next::Grow;
}

// Steps 1 ... count - 1 of a growth from the first point. When this plane's growth has already
// made those steps (a restart that shortens the run), their region is restored instead.
auto GeometryUtils::RunGrowth::StraightRun::GrowAll() -> Next {
    orderFailed_ = false;
    const std::int32_t steps = count_ - 1;
    if (steps >= 1 && steps <= history_.Grown() && history_.Plane() == transposed_) {
        history_.Restore(steps, this, region_);
        prev_ = At(steps);
        return CloseComplete();
    }
    region_->Clear();
    prev_ = At(0);
    pencilOn_ = stopWithoutLine_ && hasStart_ && !hasEnd_ && !switched_ && firstAttempt_.count < 0;
    if (pencilOn_) {
        const WPoint& p0 = At(0);
        pencil_.Start(start_, pairZones_->Extent() + std::hypot(p0.x - start_.x, p0.y - start_.y));
        pencil_.Add(p0);
    }
    Next step = Next::Grow;
    for (std::int32_t k = 1; k < count_ && step == Next::Grow; ++k) step = Grow(k);
    return step == Next::Grow ? CloseComplete() : step;
}

auto GeometryUtils::RunGrowth::StraightRun::Loop() -> const Result& {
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

auto GeometryUtils::RunGrowth::StraightRun::Fit() -> const Result& {
    return Loop();
}

auto GeometryUtils::RunGrowth::StraightRun::ShrinkInstead() -> const Result& {
    shrinkOnExcess_ = true;
    if (result_.error != ErrorCode::Success || pendingShrink_ < 0) return result_;
    keepPoints_->clear();
    result_ = Result{};
    count_ = pendingShrink_;
    pendingShrink_ = -1;
    hasEnd_ = false;
    return Loop();
}

auto GeometryUtils::RunGrowth::StraightRun::FitShorter(std::int32_t count) -> const Result& {
    shrinkOnExcess_ = true;
    result_ = Result{};
    firstAttempt_ = Attempt{};
    pendingShrink_ = -1;
    count_ = count;
    hasEnd_ = callerHasEnd_;
    // A fresh fit settles on the plane of its first step; a growth kept in another plane does
    // not stand for it.
    if (!freshPlaneKnown_ || history_.Plane() != freshPlane_ || count - 1 > history_.Grown()) {
        axesFixed_ = false;
        transposed_ = false;
        freshPlaneKnown_ = false;
        switched_ = false;
        history_.Clear(false);
    } else {
        transposed_ = freshPlane_;
    }
    return Loop();
}

void GeometryUtils::RunGrowth::KeptPolygons::Generation::Start(std::int32_t g) {
    number = g;
    vertices.clear();
    ends.clear();
    clockwise.clear();
}

void GeometryUtils::RunGrowth::StraightRun::StepHistory::Clear(bool plane) {
    kept_->recent.Start(-1);
    kept_->older.Start(-1);
    grown_ = 0;
    plane_ = plane;
    checkpoints_.clear();
    block_.clear();
    blockFirst_ = 0;
}

GeometryUtils::RunGrowth::StraightRun::StepHistory::StepHistory(StraightStorage* storage)
    : first_(&storage->first), kept_(&storage->kept) {
    kept_->recent.Start(-1);
    kept_->older.Start(-1);
}

auto GeometryUtils::RunGrowth::StraightRun::Take(PairZones* pairZones, std::unique_ptr<StraightStorage>* own)
    -> StraightStorage* {
    // Runs outside a walk (a single line fit, the lines of the lines-and-arcs strategy) share
    // the thread's storage.
    thread_local StraightStorage threadStorage;
    StraightStorage* storage = pairZones != nullptr ? &pairZones->Spare() : &threadStorage;
    if (storage->lent) {
        *own = std::make_unique<StraightStorage>();
        storage = own->get();
    }
    storage->lent = true;
    return storage;
}

void GeometryUtils::RunGrowth::StraightRun::StepHistory::Record(std::int32_t step, const Region& region) {
    if (step != grown_ + 1) return;  // a step replayed or grown again after a restart
    grown_ = step;
    const std::int32_t generation = (step - 1) / kWindow;
    KeptPolygons::Generation& recent = kept_->recent;
    if (generation != recent.number) {
        std::swap(kept_->older, recent);
        recent.Start(generation);
    }
    bool clockwise = false;
    const bool kept = region.AppendPolygon(&recent.vertices, &clockwise);
    recent.ends.push_back(static_cast<std::uint32_t>(recent.vertices.size()));
    recent.clockwise.push_back(kept ? static_cast<unsigned char>(clockwise) : 2);
    if (step == 1) {
        first_->AssignShape(region);
    } else if (step % kCheckpointSpacing == 0) {
        checkpoints_.emplace_back();
        checkpoints_.back().AssignShape(region);
    }
}

void GeometryUtils::RunGrowth::StraightRun::StepHistory::Restore(std::int32_t step, StraightRun* run, Region* region) {
    const std::int32_t generation = (step - 1) / kWindow;
    for (const KeptPolygons::Generation* g : {&kept_->recent, &kept_->older}) {
        if (g->number != generation) continue;
        const auto at = static_cast<std::size_t>((step - 1) % kWindow);
        if (g->clockwise[at] > 1) break;
        const std::uint32_t begin = at == 0 ? 0 : g->ends[at - 1];
        region->AssignPolygon(g->vertices.data() + begin, static_cast<int>(g->ends[at] - begin), g->clockwise[at] == 1);
        return;
    }
    const std::int32_t inBlock = step - blockFirst_;
    if (blockFirst_ > 0 && inBlock >= 0 && inBlock < static_cast<std::int32_t>(block_.size())) {
        region->AssignShape(block_[static_cast<std::size_t>(inBlock)]);
        return;
    }
    const std::int32_t base = std::max<std::int32_t>(1, step / kCheckpointSpacing * kCheckpointSpacing);
    const Region& from = base == 1 ? *first_ : checkpoints_[static_cast<std::size_t>(base / kCheckpointSpacing - 1)];
    if (base == step) {
        region->AssignShape(from);
        return;
    }
    // Replays steps base + 1 ... step exactly as they were grown: every one of them added its zone.
    block_.resize(static_cast<std::size_t>(step - base));
    blockFirst_ = base + 1;
    region->AssignShape(from);
    for (std::int32_t k = base + 1; k <= step; ++k) {
        ErrorCode code = ErrorCode::Success;
        run->ZoneOf(k, &code);
        region->Intersect(run->zone_);
        block_[static_cast<std::size_t>(k - blockFirst_)].AssignShape(*region);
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
