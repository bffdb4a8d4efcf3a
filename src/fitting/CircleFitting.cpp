// Circular runs over convex centre regions: the circle run of the run-growth engine and the three
// circle-fitting members, which are thin loops around it.
//
// Notation: a run is points[first] ... points[first + count - 1]. Its working set (IndexedPoint)
// stands for the run in the triples whose centre zones are intersected; the region's centroid is
// the circle's centre and the radius comes from the interval every point of the run admits.
// A run grows one point at a time, so an attempt costs a fixed amount of work: one clip of a small
// polygon (none once the run is long: successive zones then hold the region, which is proved
// without visiting it), and the radius interval bounded about a reference centre, visited in full
// only when the bound cannot decide; only the accepted fit is measured over every point.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "CurveElements.h"
#include "GeometryUtils.h"
#include "Numeric.h"
#include "fitting/FittingInternal.h"
#include "fitting/RunGrowth.h"

namespace ZuvUz {

namespace {

using detail::Distance;
using detail::IsRunInside;
using detail::RelativeDeviation;
using detail::XYOf;
using Point = GeometryUtils::Point;
using IndexedPoint = GeometryUtils::IndexedPoint;

// Rounding allowance of the cached radius interval, relative to the values compared: far above
// the few ulps by which a computed distance can miss the exact one, far below any tolerance.
constexpr double kIntervalRounding = 1e-12;

// Steps of a circular run after its fresh build before a zone's hold on the region is proved
// rather than clipped: the zones of a young or short run cut its region at most steps, and
// proving first would only add to each clip (measured on arcs of 1 000 to 100 000 points and
// on road alignments of short arcs; 64 to 256 differ by under 0.2 %).
constexpr int kProofSteps = 128;

// Margin of the proofs of RegionSupport, in units of the rounding of the magnitudes they bound.
constexpr double kSupportRounding = 16.0 * detail::kEps;

// Rounding allowance of the witness of a fresh build, per clip put off, in units of the largest
// coordinate that clip computes with: a clip moves the region's boundary by a few units of
// rounding of those coordinates (the sides, the crossings, the flat-vertex test), far less.
constexpr double kWitnessRounding = 256.0 * detail::kEps;

// Zones that the fresh build before must have taken before failing for a build to put clips off:
// short builds save little, and where the build then gets through, every clip is made anyway.
constexpr int kDeferAfterZones = 16;

// How long a circular run's growth goes on through points that look straight (see GrowCircle).
constexpr std::int64_t kGiveUpFactor = 3;
constexpr std::int64_t kGiveUpMargin = 32;

}  // namespace

ErrorCode GeometryUtils::RunGrowth::CircleRun::BuildTriple(int a, int b, int c, bool hasEnd, const Point& end) {
    bool startUsed = false;
    bool endUsed = false;
    double coords[6];
    const Point unused{0.0, 0.0};
    TriPointsCoordsToArray(&set_,
                           a,
                           b,
                           c,
                           hasStart_,
                           hasStart_ ? start_ : unused,
                           hasEnd,
                           hasEnd ? end : unused,
                           &startUsed,
                           &endUsed,
                           coords);
    Point2D<double> raw[kMaxZoneVertices];
    int n = 0;
    const ErrorCode code = GetCirclePolygon(WPoint{coords[0], coords[1], set_[static_cast<std::size_t>(a)].w},
                                            WPoint{coords[2], coords[3], set_[static_cast<std::size_t>(b)].w},
                                            WPoint{coords[4], coords[5], set_[static_cast<std::size_t>(c)].w},
                                            startUsed,
                                            endUsed,
                                            0,
                                            &n,
                                            raw);
    if (code != ErrorCode::Success) return code;
    return zone_.Prepare(raw, n) ? ErrorCode::Success : ErrorCode::InvalidInput;
}

namespace {

std::uint64_t Bits(double a) {
    std::uint64_t x = 0;
    std::memcpy(&x, &a, sizeof x);
    return x;
}

// Zero exactly when the two points are the same to the bit, index included. Without branches:
// whether the build before took the same triple is a coin toss for the branch predictor.
std::uint64_t Difference(const IndexedPoint& a, const IndexedPoint& b) {
    return (Bits(a.x) ^ Bits(b.x)) | (Bits(a.y) ^ Bits(b.y)) | (Bits(a.w) ^ Bits(b.w)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(a.index ^ b.index));
}

}  // namespace

// The zone depends only on the three points and on the run's fixed start (used for position 0);
// the fixed end is used only for the last position, which such triples leave out.
ErrorCode GeometryUtils::RunGrowth::CircleRun::BuildTripleKept(int a, int b, int c) {
    const std::size_t slot = static_cast<std::size_t>(c % kKeptZones);
    if (keptZones_.size() <= slot) keptZones_.resize(slot + 1);
    KeptZone& kept = keptZones_[slot];
    const IndexedPoint* set = set_.data();
    const IndexedPoint points[3] = {set[a], set[b], set[c]};
    if (kept.valid &&
        (Difference(kept.p[0], points[0]) | Difference(kept.p[1], points[1]) | Difference(kept.p[2], points[2])) == 0) {
        if (kept.code == ErrorCode::Success) zone_ = kept.zone;
        return kept.code;
    }
    const Point unused{0.0, 0.0};
    kept.code = BuildTriple(a, b, c, false, unused);
    for (int i = 0; i < 3; ++i) kept.p[i] = points[i];
    kept.valid = true;
    if (kept.code == ErrorCode::Success) kept.zone = zone_;
    return kept.code;
}

namespace {

double Magnitude(const Point& p) {
    return std::max(std::fabs(p.x), std::fabs(p.y));
}

// A lower bound of how far w lies inside the half-plane on the left of a -> b: its side as the
// clip evaluates it, over |dx| + |dy| (no less than the edge's length). Negative when outside,
// NaN when undefined.
double Room(const Point& a, const Point& b, const Point& w) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return (dx * (w.y - a.y) - dy * (w.x - a.x)) / (std::fabs(dx) + std::fabs(dy));
}

}  // namespace

// The witness of the region as it is: the mean of its vertices, known when it lies deeper inside
// every edge than the rounding of the coordinates. The region lies within every zone clipped so
// far, so the witness lies at least as deep inside each of them.
void GeometryUtils::RunGrowth::CircleRun::FindWitness() {
    witnessKnown_ = false;
    const std::vector<Point>* polygon = region_.Polygon();
    if (polygon == nullptr || polygon->size() < 3) return;
    const std::size_t m = polygon->size();
    double sx = 0.0, sy = 0.0;
    for (const Point& p : *polygon) {
        sx += p.x;
        sy += p.y;
    }
    const Point w{sx / static_cast<double>(m), sy / static_cast<double>(m)};
    double room = std::numeric_limits<double>::infinity();
    double magnitude = Magnitude(w);
    for (std::size_t i = 0; i < m; ++i) {
        const Point& a = (*polygon)[i];
        const double r = Room(a, (*polygon)[i + 1 == m ? 0 : i + 1], w);
        if (!(r >= room)) room = r;  // a NaN stays
        magnitude = std::max(magnitude, Magnitude(a));
    }
    witness_ = w;
    witnessRoom_ = room;
    witnessScale_ = magnitude;
    witnessBudget_ = magnitude;
    witnessKnown_ = room > kWitnessRounding * witnessBudget_;
}

// Whether the zone may be put off: the witness lies inside it deeper than the rounding of every
// clip put off so far and of this one.
bool GeometryUtils::RunGrowth::CircleRun::WitnessHolds() {
    if (!witnessKnown_ || !zone_.convex) return false;
    double room = witnessRoom_;
    double magnitude = witnessScale_;
    for (int i = 0; i < zone_.n; ++i) {
        const Point& a = zone_.v[i];
        const double r = Room(a, zone_.v[i + 1 == zone_.n ? 0 : i + 1], witness_);
        if (!(r >= room)) room = r;
        magnitude = std::max(magnitude, Magnitude(a));
    }
    const double budget = witnessBudget_ + magnitude;
    if (!(room > kWitnessRounding * budget)) return false;
    witnessRoom_ = room;
    witnessBudget_ = budget;
    return true;
}

// The zones put off, clipped in their order as the build would have clipped them; false when
// the region runs empty.
bool GeometryUtils::RunGrowth::CircleRun::ClipPending() {
    const std::size_t count = pendingCount_;
    pendingCount_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const bool clip = region_.Polygon() != nullptr && pending_[i].convex;
        region_.Intersect(pending_[i]);
        RegionChanged(clip);
        if (region_.Empty()) return false;
    }
    return true;
}

// The region of the triples k = 1 ... (n - 1) / 2, each unmirrored and mirrored, of the working set.
//
// With deferred clips, a zone that holds the witness (a point deep inside the region and inside
// every zone put off before it) is not clipped at once but kept in order. The clips put off can
// then not empty the region: each moves its boundary by no more than its rounding, and the
// witness lies deeper than all of that. A build that fails on a later triple ends with that
// triple's code, as it would after clipping them, and its region is not read; one that gets
// through clips them in order, so its region is the one built without deferral, to the bit. While
// a run still looks straight, every length builds afresh and fails on some triple, and most of
// the zones before it hold the region: their clips, most of the work, are never made.
ErrorCode GeometryUtils::RunGrowth::CircleRun::BuildFresh(bool hasEnd, const Point& end) {
    const int n = static_cast<int>(set_.size());
    region_.Clear();
    // Positions are marked with the number of this build, so that a build which fails on its
    // first triples (as on nearly straight runs, attempt after attempt) costs no pass over them.
    if (used_.size() < static_cast<std::size_t>(n)) used_.resize(static_cast<std::size_t>(n), 0);
    if (++build_ == 0) {  // the counter wrapped: old marks could match again
        std::fill(used_.begin(), used_.end(), 0);
        build_ = 1;
    }
    const std::uint32_t mark = build_;
    RegionChanged(false);
    steps_ = 0;
    pendingCount_ = 0;
    witnessKnown_ = false;
    const bool defer = deferClips_ && lastFailedZones_ >= kDeferAfterZones;
    int zones = 0;
    lastFailedZones_ = 0;
    for (int k = 1; k <= (n - 1) / 2; ++k) {
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            int a = 0, b = 0, c = 0;
            detail::GetTriPointsIndices(k, n, mirrored, &a, &b, &c);
            // A triple of positions all taken already adds little.
            std::uint32_t* used = used_.data();
            if (used[a] == mark && used[b] == mark && used[c] == mark) continue;
            used[a] = used[b] = used[c] = mark;
            const ErrorCode built =
                keepZones_ && a == 0 && c + 1 < n ? BuildTripleKept(a, b, c) : BuildTriple(a, b, c, hasEnd, end);
            if (built != ErrorCode::Success) {
                lastFailedZones_ = zones;
                return built;
            }
            ++zones;
            if ((k == 1 && mirrored == 0) || region_.Empty()) {
                region_.Set(zone_);
                RegionChanged(false);
                if (defer) FindWitness();
            } else if (defer && WitnessHolds()) {
                if (pending_.size() <= pendingCount_) {
                    pending_.push_back(zone_);
                } else {
                    pending_[pendingCount_] = zone_;
                }
                ++pendingCount_;
            } else {
                if (!ClipPending()) return ErrorCode::NoCircleFits;
                const bool clip = region_.Polygon() != nullptr && zone_.convex;
                region_.Intersect(zone_);
                RegionChanged(clip);
                if (region_.Empty()) return ErrorCode::NoCircleFits;
                if (defer) FindWitness();
            }
        }
    }
    return ClipPending() ? ErrorCode::Success : ErrorCode::NoCircleFits;
}

// Notation of the bound: v = c - c0 is the move from the reference centre, a = p - c0 for a
// point p at distance d = |a|, u = a / d, t = v.u. Then |p - c| = sqrt((d - t)^2 + |v|^2 - t^2),
// so d - t <= |p - c| <= d - t + |v|^2 / (2 (d - |v|)) (the latter for d > |v|), besides
// |d - |p - c|| <= |v|. With u = cos * axis + sin * (axis turned left), t lies within the bounds
// that the ranges of cos and sin over the points give.
bool GeometryUtils::RunGrowth::RadiusBound::Rebuild(const std::vector<WPoint>& points,
                                                    int first,
                                                    int count,
                                                    const Point& center) {
    count_ = 0;
    if (!IsRunInside(points, first, count)) return false;
    center_ = center;
    // The axis points at the run's middle point, so that the directions spread to both sides.
    const WPoint& middle = points[static_cast<std::size_t>(first) + static_cast<std::size_t>(count / 2)];
    const double length = Distance(middle.x, middle.y, center.x, center.y);
    axis_ = length > 0.0 ? Point{(middle.x - center.x) / length, (middle.y - center.y) / length} : Point{1.0, 0.0};
    cosLo_ = sinLo_ = 1.0;
    cosHi_ = sinHi_ = -1.0;
    nearest_ = std::numeric_limits<double>::infinity();
    // The interval as GetRadiusRange computes it, the same distances in the same order.
    for (int j = 0; j < count; ++j) {
        const WPoint& p = points[static_cast<std::size_t>(first) + static_cast<std::size_t>(j)];
        if (j == 0) {
            const double d = Distance(p.x, p.y, center.x, center.y);
            min_ = d - p.w;
            max_ = d + p.w;
        }
        Add(p);
        if (min_ > max_) return false;
    }
    count_ = count;
    return true;
}

void GeometryUtils::RunGrowth::RadiusBound::Extend(const std::vector<WPoint>& points, int first, int count) {
    for (; count_ < count; ++count_) Add(points[static_cast<std::size_t>(first) + static_cast<std::size_t>(count_)]);
}

void GeometryUtils::RunGrowth::RadiusBound::Add(const WPoint& p) {
    const double dx = p.x - center_.x;
    const double dy = p.y - center_.y;
    const double d = Distance(p.x, p.y, center_.x, center_.y);
    if (d - p.w > min_) min_ = d - p.w;
    if (d + p.w < max_) max_ = d + p.w;
    if (d < nearest_) nearest_ = d;
    if (!(d > 0.0)) {  // no direction: every one
        cosLo_ = sinLo_ = -1.0;
        cosHi_ = sinHi_ = 1.0;
        return;
    }
    const double cosine = (dx * axis_.x + dy * axis_.y) / d;
    const double sine = (dy * axis_.x - dx * axis_.y) / d;
    cosLo_ = std::min(cosLo_, cosine);
    cosHi_ = std::max(cosHi_, cosine);
    sinLo_ = std::min(sinLo_, sine);
    sinHi_ = std::max(sinHi_, sine);
}

bool GeometryUtils::RunGrowth::RadiusBound::Admits(const Point& center, bool hasFixed, double fixedRadius) const {
    const double vx = center.x - center_.x;
    const double vy = center.y - center_.y;
    const double shift = Distance(center, center_);
    const double along = vx * axis_.x + vy * axis_.y;
    const double across = vy * axis_.x - vx * axis_.y;
    const double tLo = std::min(along * cosLo_, along * cosHi_) + std::min(across * sinLo_, across * sinHi_);
    const double tHi = std::max(along * cosLo_, along * cosHi_) + std::max(across * sinLo_, across * sinHi_);
    const double second =
        nearest_ > shift ? shift * shift / (2.0 * (nearest_ - shift)) : std::numeric_limits<double>::infinity();
    // How far the lower end can rise and the upper end fall; the rounding of the directions and
    // of the move is far below the allowance, which is that of the computed distances.
    const double up = std::min(shift, second - tLo);
    const double down = std::min(shift, tHi);
    const double rounding = kIntervalRounding * (shift + std::fabs(min_) + std::fabs(max_));
    const double lowest = min_ + up + rounding;
    const double highest = max_ - down - rounding;
    return hasFixed ? (lowest <= fixedRadius && fixedRadius <= highest) : lowest <= highest;
}

void GeometryUtils::RunGrowth::CircleRun::AssignRegion(const std::vector<Triangle>& triangles) {
    region_.Assign(triangles);
    RegionChanged(false);
}

void GeometryUtils::RunGrowth::CircleRun::RegionChanged(bool clipped) {
    regionClipped_ = clipped;
    support_.Clear();
    centerKnown_ = false;
}

// Notation: d = b - a (as the clip computes it), c the reference point, q = p - c for a vertex p.
// The clip's side of p is d x (p - a) = d x (c - a) + d x q, and for a kept direction d0,
// d x q >= least(d0) - |d - d0|_1 * reach, as |u x v| <= |u|_1 * max(|v.x|, |v.y|). Every term
// is below span = |d|_1 * (max(|c.x - a.x|, |c.y - a.y|) + reach) or the drift |d - d0|_1 * reach,
// and the clip's evaluation, this one's and the kept least miss the exact values by under 16
// units of rounding (half an epsilon each) of those together; the proof asks for twice that.
bool GeometryUtils::RunGrowth::RegionSupport::Holds(const std::vector<Point>& polygon,
                                                    const Point& a,
                                                    const Point& b,
                                                    int slot) {
    if (!known_) {
        double xmin = polygon.front().x, xmax = xmin, ymin = polygon.front().y, ymax = ymin;
        for (const Point& p : polygon) {
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
        }
        center_ = Point{xmin + (xmax - xmin) * 0.5, ymin + (ymax - ymin) * 0.5};
        reach_ = std::max(std::max(center_.x - xmin, xmax - center_.x), std::max(center_.y - ymin, ymax - center_.y));
        for (Direction& kept : slots_) kept.known = false;
        known_ = true;
    }
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double cx = center_.x - a.x;
    const double cy = center_.y - a.y;
    const double atCenter = dx * cy - dy * cx;
    const double span = (std::fabs(dx) + std::fabs(dy)) * (std::max(std::fabs(cx), std::fabs(cy)) + reach_);
    Direction& kept = slots_[slot];
    if (kept.known) {
        const double drift = (std::fabs(dx - kept.dx) + std::fabs(dy - kept.dy)) * reach_;
        if (atCenter + kept.least - drift > kSupportRounding * (span + drift)) return true;
    }
    // This direction's own least value, kept for the edges that follow it.
    double least = std::numeric_limits<double>::infinity();
    for (const Point& p : polygon) least = std::min(least, dx * (p.y - center_.y) - dy * (p.x - center_.x));
    kept = Direction{true, dx, dy, least};
    return atCenter + least > kSupportRounding * span;
}

// The clip (ClipToConvex) leaves a polygon as it is when every vertex is on the inner side of
// every zone edge; it then only tests the area, which the polygon passed when it was last clipped.
bool GeometryUtils::RunGrowth::CircleRun::ZoneHoldsRegion() {
    if (!regionClipped_ || !zone_.convex) return false;
    const std::vector<Point>* polygon = region_.Polygon();
    if (polygon == nullptr || polygon->empty()) return false;
    for (int i = 0; i < zone_.n; ++i) {
        if (!support_.Holds(*polygon, zone_.v[i], zone_.v[i + 1 == zone_.n ? 0 : i + 1], i)) return false;
    }
    return true;
}

bool GeometryUtils::RunGrowth::CircleRun::RegionCenter(Point* center) {
    if (!centerKnown_) {
        centerFound_ = region_.Center(&center_);
        centerKnown_ = true;
    }
    *center = center_;
    return centerFound_;
}

bool GeometryUtils::RunGrowth::CircleRun::IntervalAdmits(int count, const Point& c, bool hasFixed, double fixedRadius) {
    if (cacheValid_) {
        cache_.Extend(points_, first_, count);
        if (cache_.Admits(c, hasFixed, fixedRadius)) return true;
    }
    // Undecided: the interval over every point about this centre, which becomes the reference.
    RadiusBound fresh;
    if (!fresh.Rebuild(points_, first_, count, c)) return false;
    cacheValid_ = true;
    cache_ = fresh;
    const double r = hasFixed ? fixedRadius : (fresh.Min() + fresh.Max()) * 0.5;
    return !(fresh.Min() > r || r > fresh.Max());
}

// The fit about a region centre as measured over every point: with both ends fixed the centre
// moves onto their bisector so both lie on the circle and the interval is checked again there.
ErrorCode GeometryUtils::RunGrowth::CircleRun::Exact(
    int count, Point* center, bool hasEnd, const Point& end, Measured* out) const {
    Point c = *center;
    double rmin = 0.0;
    double rmax = 0.0;
    double r = 0.0;
    if (!GetRadiusRange(points_, first_, count, c.x, c.y, -1.0, &rmin, &rmax)) return ErrorCode::NoCircleFits;
    if (hasStart_ && hasEnd) {
        Point moved{0.0, 0.0};
        if (!AdjustCenter(start_, end, c, &moved)) return ErrorCode::NoCircleFits;
        c = moved;
        if (!GetRadiusRange(points_, first_, count, c.x, c.y, -1.0, &rmin, &rmax)) return ErrorCode::NoCircleFits;
        r = Distance(c, start_);
    } else if (hasStart_) {
        r = Distance(c, start_);
    } else if (hasEnd) {
        r = Distance(c, end);
    } else {
        r = (rmin + rmax) * 0.5;
    }
    if (rmin > r || r > rmax) return ErrorCode::NoCircleFits;
    Point s = start_;
    Point e = end;
    if (!hasStart_ && !GetNearestPointOnCircle(c, r, XYOf(points_[static_cast<std::size_t>(first_)]), &s)) {
        return ErrorCode::InvalidInput;
    }
    if (!hasEnd &&
        !GetNearestPointOnCircle(
            c, r, XYOf(points_[static_cast<std::size_t>(first_) + static_cast<std::size_t>(count - 1)]), &e)) {
        return ErrorCode::InvalidInput;
    }
    *center = c;
    if (out != nullptr) {
        out->start = s;
        out->end = e;
        out->center = c;
        out->radius = r;
    }
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::RunGrowth::CircleRun::Attempt(int count, bool fresh, bool hasEnd, const Point& end) {
    if (count < 3 || !IsRunInside(points_, first_, count)) return ErrorCode::InvalidInput;
    const WPoint& firstIn = points_[static_cast<std::size_t>(first_)];
    const WPoint& lastIn = points_[static_cast<std::size_t>(first_) + static_cast<std::size_t>(count - 1)];
    const Triangle spread{{XYOf(firstIn),
                           XYOf(points_[static_cast<std::size_t>(first_) + static_cast<std::size_t>(count / 2)]),
                           XYOf(lastIn)}};
    const double area = GetArea(spread);
    if (area == 0.0) return ErrorCode::InvalidInput;  // no turning direction along a line

    // The run's last point joins the working set; on failure the set goes back to its size.
    const std::size_t before = set_.size();
    if (set_.empty()) {
        // Every point of the run. A set of every point that failed is kept aside for this: runs
        // that fail attempt after attempt (and start afresh each time) only add their new points.
        set_.swap(everyPoint_);
        if (set_.size() > static_cast<std::size_t>(count)) set_.resize(static_cast<std::size_t>(count));
        for (int i = static_cast<int>(set_.size()); i < count; ++i) {
            const WPoint& p = points_[static_cast<std::size_t>(first_) + static_cast<std::size_t>(i)];
            set_.push_back(IndexedPoint{p.x, p.y, p.w, first_ + i});
        }
    } else {
        set_.front() = IndexedPoint{firstIn.x, firstIn.y, firstIn.w, first_};
        set_.push_back(IndexedPoint{lastIn.x, lastIn.y, lastIn.w, first_ + count - 1});
    }
    const ErrorCode code = [&] {
        if (fresh) return BuildFresh(hasEnd, end);
        const int n = static_cast<int>(set_.size());
        const ErrorCode built = BuildTriple(0, (n - 1) / 2, n - 1, hasEnd, end);
        if (built != ErrorCode::Success) return built;
        if (!(++steps_ > kProofSteps && ZoneHoldsRegion())) {
            const bool clip = region_.Polygon() != nullptr && zone_.convex;
            region_.Intersect(zone_);
            RegionChanged(clip);
        }
        return region_.Empty() ? ErrorCode::NoCircleFits : ErrorCode::Success;
    }();
    Point c{0.0, 0.0};
    ErrorCode result = code;
    if (result == ErrorCode::Success && !RegionCenter(&c)) result = ErrorCode::InvalidInput;
    if (result == ErrorCode::Success) {
        // The ends are projected onto the circle; that fails only for an end closer to the centre
        // than half the radius, possible only with tolerances of that size, which are measured
        // in full as are both fixed ends.
        const bool measureInFull = (hasStart_ && hasEnd) || Distance(XYOf(firstIn), c) < 2.0 * firstIn.w ||
                                   Distance(XYOf(lastIn), c) < 2.0 * lastIn.w;
        if (measureInFull) {
            result = Exact(count, &c, hasEnd, end, nullptr);
        } else {
            const bool hasFixed = hasStart_ || hasEnd;
            const double fixedRadius = hasStart_ ? Distance(c, start_) : (hasEnd ? Distance(c, end) : 0.0);
            if (!IntervalAdmits(count, c, hasFixed, fixedRadius)) result = ErrorCode::NoCircleFits;
        }
    }
    if (result != ErrorCode::Success) {
        if (before == 0) {
            everyPoint_.swap(set_);
            set_.clear();
        } else {
            set_.resize(before);
        }
        return result;
    }
    fit_ = Fit{count, c, area < 0.0, hasEnd, hasEnd ? end : Point{0.0, 0.0}};
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::RunGrowth::CircleRun::Measure(const Fit& fit, Measured* out) const {
    Point c = fit.center;
    const ErrorCode code = Exact(fit.count, &c, fit.hasEnd, fit.end, out);
    if (code != ErrorCode::Success) return code;
    // Over every input point of the run, not only the working set. Ties keep the first point.
    double worst = 0.0;
    int worstIndex = first_;
    for (int i = 0; i < fit.count; ++i) {
        const WPoint& p = points_[static_cast<std::size_t>(first_) + static_cast<std::size_t>(i)];
        const double dev = RelativeDeviation(std::fabs(out->radius - Distance(XYOf(p), c)), p.w);
        if (i == 0 || dev > worst) {
            worst = dev;
            worstIndex = first_ + i;
        }
    }
    out->maxDeviation = worst;
    out->maxDeviationIndex = worstIndex;
    return ErrorCode::Success;
}

void GeometryUtils::RunGrowth::CircleRun::WriteFit(const Fit& fit,
                                                   const Measured& m,
                                                   Point* start,
                                                   Point* end,
                                                   int* pointCount,
                                                   Point* center,
                                                   double* radius,
                                                   bool* ccw,
                                                   double* maxDeviation,
                                                   int* maxDeviationIndex) {
    *start = m.start;
    *end = m.end;
    *pointCount = fit.count;
    *center = m.center;
    *radius = m.radius;
    *ccw = fit.ccw;
    *maxDeviation = m.maxDeviation;
    *maxDeviationIndex = m.maxDeviationIndex;
}

ErrorCode GeometryUtils::GetFittingCircleO(const std::vector<WPoint>& points,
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
                                           int* maxDeviationIndex) {
    *maxDeviationIndex = -1;
    RunGrowth::CircleRun run(points, first, hasStart, *start);
    run.WorkingSet() = *workingSet;
    // No region (null) or an empty one: the fit starts from scratch. A caller without use for
    // the centre region passes none, and gets none back as triangles.
    const bool fresh = region == nullptr || region->empty();
    if (!fresh) run.AssignRegion(*region);
    ErrorCode code = run.Attempt(count, fresh, hasEnd, *end);
    RunGrowth::CircleRun::Measured m;
    if (code == ErrorCode::Success) code = run.Measure(run.LastFit(), &m);
    if (region != nullptr && (fresh || !run.CurrentRegion().Empty())) {
        region->clear();
        run.CurrentRegion().AppendTriangles(region);
    }
    if (code != ErrorCode::Success) return code;
    RunGrowth::CircleRun::WriteFit(
        run.LastFit(), m, start, end, pointCount, center, radius, ccw, maxDeviation, maxDeviationIndex);
    workingSet->swap(run.WorkingSet());
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::GetFittingCircle2(const std::vector<WPoint>& points,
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
                                           const ProgressBase& progress) {
    return RunGrowth::GrowCircle(points,
                                 first,
                                 maxCount,
                                 startCount,
                                 hasStart,
                                 start,
                                 hasEnd,
                                 end,
                                 region,
                                 pointCount,
                                 center,
                                 radius,
                                 ccw,
                                 maxDeviation,
                                 maxDeviationIndex,
                                 progress,
                                 false);
}

ErrorCode GeometryUtils::RunGrowth::GrowCircle(const std::vector<WPoint>& points,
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
                                               const ProgressBase& progress,
                                               bool giveUpOnStraight) {
    // A caller without use for the centre region passes none: the region of every accepted step
    // is then neither saved nor handed out as triangles.
    if (region != nullptr) region->clear();
    if (startCount > maxCount) return ErrorCode::InvalidInput;

    RunGrowth::CircleRun run(points, first, hasStart, *start);
    RunGrowth::CircleRun::Fit saved;  // the fit handed back when a later attempt fails
    RunGrowth::Region savedRegion;
    bool accepted = false;
    Point localEnd = hasEnd ? *end : Point{0.0, 0.0};
    const std::int64_t size = static_cast<std::int64_t>(points.size());
    std::int64_t length = startCount;
    int tested = 2;
    bool fresh = true;
    bool lastSucceeded = false;
    bool endedOnError = false;
    ErrorCode error = ErrorCode::Success;
    // The first length of the current stretch of attempts that found no turning direction.
    std::int64_t straightSince = 0;

    while (length <= maxCount) {
        // Without a region to hand out, the region of a failed fresh build is never read, and
        // clips may be put off. That pays where builds fail length after length (the points
        // still look straight), not where the first build gets through.
        run.DeferClips(region == nullptr && straightSince != 0);
        error = run.Attempt(static_cast<int>(length), fresh, hasEnd, localEnd);
        if (error == ErrorCode::Success) {
            const RunGrowth::CircleRun::Fit& fit = run.LastFit();
            // The new points must follow each other along the arc, in steps below a quarter
            // turn; the first attempt also checks the step from the run's first point.
            const Point origin = XYOf(points[first]);
            const bool skipFirstStep = length != startCount;
            bool ordered = true;
            for (int i = tested; i < fit.count && ordered; ++i) {
                ordered = IsValidArcOrder(
                    fit.center, fit.ccw, origin, XYOf(points[first + i - 1]), XYOf(points[first + i]), skipFirstStep);
            }
            if (!ordered || (accepted && fit.ccw != saved.ccw)) {
                error = ErrorCode::SelfIntersection;
                endedOnError = true;
                break;
            }
            fresh = false;
            straightSince = 0;
            tested = fit.count;
            ++length;
            lastSucceeded = true;
            if (length <= maxCount) {
                accepted = true;
                saved = fit;
                if (region != nullptr) savedRegion.AssignShape(run.CurrentRegion());
                if (first + length == size && hasEnd) {
                    localEnd = *end;
                } else if (first + length - 1 < size) {
                    localEnd = XYOf(points[first + length - 1]);
                }
            }
            // The points this step covers. Steps that fail report nothing, so the fit handed back
            // is always the last one reported and is not reported again at the end.
            SetProgressState(progress, first + fit.count);
            continue;
        }
        lastSucceeded = false;
        if (error != ErrorCode::InconsistentDirection) {
            endedOnError = true;
            break;
        }
        // No single turning direction for some triple: carry on from scratch with one more
        // point, unless the last points turn back along the chord.
        if (!IsValidLineOrder(
                XYOf(points[first]), XYOf(points[first + length - 2]), XYOf(points[first + length - 1]))) {
            error = ErrorCode::SelfIntersection;
            endedOnError = true;
            break;
        }
        if (straightSince == 0) straightSince = length;
        tested = static_cast<int>(length);
        ++length;
        fresh = true;
        // The walk grows from the length of the straight run, so such a stretch begins at no
        // fewer points than a line held. Points that a circle holds beyond that show its bend
        // within about twice that length: the sagitta grows with the square of the chord, so it
        // is four times as deep there, far beyond what the tolerances hide (the most seen on the
        // test sets and real tracks is 1.9 times). Three times, and a margin for short runs, is
        // where the search is given up; the result is then that of an attempt failed at the
        // maximum (the last accepted fit, or none). From a start of a few points this can give
        // up too early, as after a long straight stretch into a gentle bend; the walk never
        // starts there. The attempts from one start stay a multiple of the run finally kept,
        // which keeps the walk linear.
        if (giveUpOnStraight && length > kGiveUpFactor * straightSince + kGiveUpMargin) break;
    }

    // The fit handed back: the last attempt when it succeeded, else the last one accepted.
    const bool useLast = !endedOnError && lastSucceeded;
    if (!useLast && !accepted) {
        if (endedOnError && region != nullptr) run.CurrentRegion().AppendTriangles(region);
        return error;
    }
    const RunGrowth::CircleRun::Fit& fit = useLast ? run.LastFit() : saved;
    RunGrowth::CircleRun::Measured m;
    const ErrorCode measured = run.Measure(fit, &m);
    if (measured != ErrorCode::Success) return measured;
    RunGrowth::CircleRun::WriteFit(
        fit, m, start, end, pointCount, center, radius, ccw, maxDeviation, maxDeviationIndex);
    // After attempts that started from scratch and failed, no region stands for the fit.
    if (region != nullptr) {
        if (useLast) {
            run.CurrentRegion().AppendTriangles(region);
        } else if (endedOnError) {
            savedRegion.AppendTriangles(region);
        }
    }
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::GetFittingCircle1(const std::vector<WPoint>& points,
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
                                           int* maxDeviationIndex) {
    if (initialCount < minCount) return ErrorCode::NoCircleFits;
    *maxDeviationIndex = -1;  // every attempt starts by this, failed ones leave it

    Point localEnd = hasEnd ? *end : Point{0.0, 0.0};
    bool localHasEnd = hasEnd;
    std::int64_t length = initialCount;
    // Lengths that reach past the input fail at once; skip them as one failed attempt
    // (which also drops the fixed end) instead of reading past the input or counting down
    // through them one by one.
    const std::int64_t size = static_cast<std::int64_t>(points.size());
    const std::int64_t available = first >= 0 && first < size ? size - first : 0;
    if (length > available) {
        localHasEnd = false;
        length = available;
        if (length >= 1) localEnd = XYOf(points[first + length - 1]);
    }
    // Runs of fewer than three points cannot fit a circle.
    const std::int64_t lowest = minCount > 3 ? minCount : 3;

    RunGrowth::CircleRun run(points, first, hasStart, *start);
    while (length >= lowest) {
        run.WorkingSet().clear();
        ErrorCode code = run.Attempt(static_cast<int>(length), true, localHasEnd, localEnd);
        RunGrowth::CircleRun::Measured m;
        if (code == ErrorCode::Success) code = run.Measure(run.LastFit(), &m);
        if (code == ErrorCode::Success) {
            RunGrowth::CircleRun::WriteFit(
                run.LastFit(), m, start, end, pointCount, center, radius, ccw, maxDeviation, maxDeviationIndex);
            return ErrorCode::Success;
        }
        --length;
        localHasEnd = false;
        if (length >= 1) localEnd = XYOf(points[first + length - 1]);
    }
    return ErrorCode::NoCircleFits;
}

}  // namespace ZuvUz
