// Fitting of one run: close points left out and checked afterwards, covered ranges carried back to
// the caller's indices, and every point measured against the curve as drawn. Ranges still to fit
// wait on an explicit stack (not recursion), so a long run with many splits cannot overflow it.

#include "RunFit.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace geomfit {

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Point = GU::Point;
using Elem = GU::Elem;

constexpr std::int32_t kSegment = 0;
constexpr std::int32_t kArc = 1;
const double kTwoPi = 2.0 * std::acos(-1.0);
// Distances are compared with the tolerance up to this relative slack, for rounding in the
// distance computation itself.
constexpr double kToleranceSlack = 1e-9;
// Three points closer to collinear than this (|cross| / (|a| |b|)) define no circle.
constexpr double kCollinear = 1e-12;
// The path check never steps along an element by less than its tolerance over this.
constexpr double kPathMinStepDivisor = 16.0;

double Wrap(double a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    return a;
}

// Plain square roots rather than std::hypot: these run for every point and every sample of the
// checks, and coordinates of printed parts are far from overflow or underflow.
double Dist(const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Squared distance from p to the segment s-e, and the parameter (0 to 1) of its nearest point.
double SquaredDistanceToSegment(const Point& s, const Point& e, const Point& p, double* t) {
    const double dx = e.x - s.x, dy = e.y - s.y;
    const double len2 = dx * dx + dy * dy;
    *t = std::clamp(len2 > 0.0 ? ((p.x - s.x) * dx + (p.y - s.y) * dy) / len2 : 0.0, 0.0, 1.0);
    const double ox = p.x - (s.x + *t * dx), oy = p.y - (s.y + *t * dy);
    return ox * ox + oy * oy;
}

double DistanceToSegment(const Point& s, const Point& e, const Point& p, double* param) {
    double t = 0.0;
    const double d2 = SquaredDistanceToSegment(s, e, p, &t);
    if (param != nullptr) *param = t * Dist(s, e);
    return std::sqrt(d2);
}

// Sweep of an arc from `start` to its end in its direction, in [0, 2 pi).
double Sweep(const Point& start, const Elem& e) {
    const double a0 = std::atan2(start.y - e.arc.center.y, start.x - e.arc.center.x);
    const double a1 = std::atan2(e.arc.end.y - e.arc.center.y, e.arc.end.x - e.arc.center.x);
    return e.arc.dir > 0.0 ? Wrap(a1 - a0) : Wrap(a0 - a1);
}

Elem Segment(const Point& end) {
    Elem e{};
    e.type = kSegment;
    e.arc.end = end;
    return e;
}

// Re-derives an arc's radius and angles from its start, centre and end, keeping its direction.
Elem ArcFrom(const Point& start, const Point& center, const Point& end, double dir) {
    Elem e{};
    e.type = kArc;
    e.arc.end = end;
    e.arc.center = center;
    e.arc.radius = Dist(start, center);
    e.arc.dir = dir;
    e.arc.startAngle = std::atan2(start.y - center.y, start.x - center.x);
    e.arc.endAngle = std::atan2(end.y - center.y, end.x - center.x);
    return e;
}

// The point halfway along an arc's sweep.
Point ArcMiddle(const Point& start, const Elem& e) {
    const double a0 = std::atan2(start.y - e.arc.center.y, start.x - e.arc.center.x);
    const double a = a0 + e.arc.dir * Sweep(start, e) / 2.0;
    const double r = Dist(start, e.arc.center);
    return {e.arc.center.x + r * std::cos(a), e.arc.center.y + r * std::sin(a)};
}

// The arc through start, middle and end, or the segment when the three are (nearly) collinear.
Elem ThroughThree(const Point& s, const Point& m, const Point& e) {
    const double ax = m.x - s.x, ay = m.y - s.y, bx = e.x - s.x, by = e.y - s.y;
    const double cross = ax * by - ay * bx;
    const double scale = std::hypot(ax, ay) * std::hypot(bx, by);
    if (!(std::fabs(cross) > kCollinear * scale)) return Segment(e);
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
    const Point c{s.x + (by * a2 - ay * b2) / (2.0 * cross), s.y + (ax * b2 - bx * a2) / (2.0 * cross)};
    return ArcFrom(s, c, e, cross > 0.0 ? 1.0 : -1.0);
}

// An element as drawn from its start, with what every distance to it needs worked out once:
// a segment between its ends; an arc of radius |start - centre| over its sweep in its
// direction, closed by a segment to its end point when rounding left the end off that radius.
class DrawnElement {
public:
    DrawnElement(const Point& start, const Elem& elem) : s_(start), end_(elem.arc.end), arc_(elem.type == kArc) {
        if (!arc_) return;
        c_ = elem.arc.center;
        dir_ = elem.arc.dir;
        r_ = Dist(start, c_);
        sweep_ = Sweep(start, elem);
        a0_ = std::atan2(start.y - c_.y, start.x - c_.x);
        const double a1 = a0_ + dir_ * sweep_;
        arcEnd_ = {c_.x + r_ * std::cos(a1), c_.y + r_ * std::sin(a1)};
    }

    // Distance of p from the element; `param` (may be null) gets the position of the foot point
    // along it.
    double Distance(const Point& p, double* param) const {
        if (!arc_) return DistanceToSegment(s_, end_, p, param);
        const double ap = std::atan2(p.y - c_.y, p.x - c_.x);
        const double off = dir_ > 0.0 ? Wrap(ap - a0_) : Wrap(a0_ - ap);
        double d, t;
        if (off <= sweep_) {
            d = std::fabs(Dist(p, c_) - r_);
            t = r_ * off;
        } else {
            const double ds = Dist(p, s_), de = Dist(p, arcEnd_);
            d = std::min(ds, de);
            t = ds < de ? 0.0 : r_ * sweep_;
        }
        // Rounding can leave the end point slightly off the radius; firmware closes that gap
        // straight.
        double tc = 0.0;
        const double dc = DistanceToSegment(arcEnd_, end_, p, &tc);
        if (dc < d) d = dc, t = r_ * sweep_ + tc;
        if (param != nullptr) *param = t;
        return d;
    }

    bool IsArc() const { return arc_; }
    const Point& Start() const { return s_; }
    const Point& End() const { return end_; }
    const Point& Centre() const { return c_; }
    double Direction() const { return dir_; }
    double Radius() const { return r_; }
    double SweepAngle() const { return sweep_; }
    double StartAngle() const { return a0_; }
    // The length along the element, and the point at `pos` along it (0 to the length); for an
    // arc, the closing segment that rounding may have left is not counted.
    double Length() const { return arc_ ? r_ * sweep_ : Dist(s_, end_); }
    Point PointAt(double pos) const {
        if (arc_) {
            const double a = a0_ + dir_ * (r_ > 0.0 ? pos / r_ : 0.0);
            return {c_.x + r_ * std::cos(a), c_.y + r_ * std::sin(a)};
        }
        const double length = Length();
        const double t = length > 0.0 ? pos / length : 0.0;
        return {s_.x + t * (end_.x - s_.x), s_.y + t * (end_.y - s_.y)};
    }

private:
    Point s_, end_, c_{}, arcEnd_{};
    bool arc_;
    double dir_ = 0.0, r_ = 0.0, sweep_ = 0.0, a0_ = 0.0;
};

Point Rounded(const Point& p, double grid) {
    return {std::round(p.x / grid) * grid, std::round(p.y / grid) * grid};
}

Point At(const WPoint& p) {
    return {p.x, p.y};
}

// Turns the library's curve into the curve to draw: pinned ends, rounded coordinates, and arcs
// that firmware would draw wrongly replaced by segments or halves.
// `covered` is updated in step with the curve (a halved arc's points are shared out between
// the halves at the middle of its sweep).
std::vector<Elem> Drawn(std::vector<Elem> curve,
                        std::vector<GU::PointRange>* covered,
                        const std::vector<WPoint>& points,
                        const Point& first,
                        const Point& last,
                        bool pin,
                        const RunFitOptions& o) {
    const std::size_t n = curve.size();
    if (pin) {
        const Point oldStart = curve[0].arc.end;
        if (curve[1].type == kArc) {
            curve[1] = ThroughThree(first, ArcMiddle(oldStart, curve[1]), n == 2 ? last : curve[1].arc.end);
        }
        if (n > 2 && curve[n - 1].type == kArc) {
            const Point s = curve[n - 2].arc.end;
            curve[n - 1] = ThroughThree(s, ArcMiddle(s, curve[n - 1]), last);
        }
        curve[0].arc.end = first;
        curve[n - 1].arc.end = last;
    }
    std::vector<Elem> out;
    std::vector<GU::PointRange> ranges{covered->front()};
    out.reserve(n + 2);
    out.push_back(curve[0]);
    if (o.grid > 0.0) out[0].arc.end = Rounded(out[0].arc.end, o.grid);
    for (std::size_t k = 1; k < n; ++k) {
        Elem e = curve[k];
        const GU::PointRange range = (*covered)[k];
        ranges.push_back(range);
        const Point s = out.back().arc.end;
        const Point s0 = curve[k - 1].arc.end;  // the start before rounding
        if (o.grid > 0.0) e.arc.end = Rounded(e.arc.end, o.grid);
        if (e.type != kArc) {
            out.push_back(Segment(e.arc.end));
            continue;
        }
        Point c = e.arc.center;
        if (o.grid > 0.0) c = Rounded(c, o.grid);
        Elem arc = ArcFrom(s, c, e.arc.end, e.arc.dir);
        const double sweep = Sweep(s, arc);
        const double r = arc.arc.radius;
        const bool endOnStart = s.x == arc.arc.end.x && s.y == arc.arc.end.y;
        const double sweep0 = Sweep(s0, e);
        // An arc whose end coincides with its start is a full circle to firmware; a long one is
        // drawn as two halves, a short one (next to nothing) as a segment.
        if (endOnStart && sweep0 > 1.0) {
            const Point mid = ArcMiddle(s0, e);
            const Point m = o.grid > 0.0 ? Rounded(mid, o.grid) : mid;
            const Elem firstHalf = ArcFrom(s, c, m, e.arc.dir);
            const double halfLength = Dist(s0, e.arc.center) * sweep0 / 2.0;
            std::int32_t split = range.first;
            for (std::int32_t i = range.first + 1; i < range.last; ++i) {
                double t = 0.0;
                DistanceToDrawnElement(s0, e, At(points[static_cast<std::size_t>(i)]), &t);
                if (t <= halfLength) split = i;
            }
            if (split == range.first) split = range.first + 1;
            if (split >= range.last) {
                out.push_back(Segment(e.arc.end));  // too few points to share out: nothing to draw round
                continue;
            }
            ranges.back().last = split;
            out.push_back(firstHalf);
            out.push_back(ArcFrom(m, c, arc.arc.end, e.arc.dir));
            ranges.push_back({split, range.last});
            continue;
        }
        const double sagitta = r * (1.0 - std::cos(std::min(sweep, kTwoPi / 2.0) / 2.0));
        if (endOnStart || (o.grid > 0.0 && sagitta < o.grid / 2.0)) {
            out.push_back(Segment(e.arc.end));  // no arc worth the name
            continue;
        }
        if (r > o.maxArcRadius || r * sweep < o.minArcLength || sweep < o.minArcSweep) {
            // An arc the caller does not want: its chord when that is as close as the arc is
            // likely to be, otherwise straight through the input points it stands for.
            double w = HUGE_VAL;
            for (std::int32_t i = range.first; i <= range.last; ++i)
                w = std::min(w, points[static_cast<std::size_t>(i)].w);
            if (sagitta <= w / 4.0 || range.last - range.first < 2) {
                out.push_back(Segment(e.arc.end));
                continue;
            }
            ranges.back().last = range.first + 1;
            for (std::int32_t i = range.first + 1; i < range.last; ++i) {
                const WPoint& p = points[static_cast<std::size_t>(i)];
                out.push_back(Segment(o.grid > 0.0 ? Rounded(At(p), o.grid) : At(p)));
                if (i > range.first + 1) ranges.push_back({i - 1, i});
            }
            out.push_back(Segment(e.arc.end));
            ranges.push_back({range.last - 1, range.last});
            continue;
        }
        out.push_back(arc);
    }
    *covered = std::move(ranges);
    return out;
}

struct Verdict {
    std::int32_t split = -1;    // an inner point of the piece to split at, when it failed there
    bool splitAtClose = false;  // that point was left out of the fit for spacing
    bool failed = false;        // failed where no split helps (at the piece's ends)
    // The elements to redraw for that failure: the one holding the point (or leaving the
    // polyline), both around a point where two meet.
    std::size_t firstElement = 0, lastElement = 0;
    double maxRelative = -1.0;
    std::int32_t maxIndex = -1;
};

// A bound that settles most segments without sampling: when the points f to l, projected on the
// segment s-e, advance along it, every point of the segment between two projections is as close
// to the polyline as the farther of the two points is to the segment's line, and before the
// first (after the last) projection no farther than s (e) is from that point. True when that
// bound is within `limit`; false says nothing.
bool SegmentFollowsPolyline(
    const Point& s, const Point& e, const std::vector<WPoint>& pts, std::int32_t f, std::int32_t l, double limit) {
    const double dx = e.x - s.x, dy = e.y - s.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0)) return false;
    const double ux = dx / length, uy = dy / length;
    if (Dist(s, At(pts[static_cast<std::size_t>(f)])) > limit ||
        Dist(e, At(pts[static_cast<std::size_t>(l)])) > limit) {
        return false;
    }
    double along = -HUGE_VAL;
    for (std::int32_t j = f; j <= l; ++j) {
        const WPoint& p = pts[static_cast<std::size_t>(j)];
        const double t = (p.x - s.x) * ux + (p.y - s.y) * uy;
        const double h = (p.y - s.y) * ux - (p.x - s.x) * uy;
        if (t < along || !(std::fabs(h) <= limit)) return false;
        along = t;
    }
    return true;
}

// The same for an arc of radius r from angle a0 over `sweep`: when the points advance along the
// sweep in steps below a quarter turn, every point of the arc at an angle between two of them is
// within max(rho_max - r, r - rho_min cos(step / 2)) of the segment joining them (rho: their
// distances from the centre; the segment's distance from the centre along any ray between them
// lies in [rho_min cos(step / 2), rho_max]); before the first point it is within the arc length
// to it plus that point's radial offset, and likewise after the last.
bool ArcFollowsPolyline(
    const DrawnElement& e, const std::vector<WPoint>& pts, std::int32_t f, std::int32_t l, double limit) {
    const Point& c = e.Centre();
    const double r = e.Radius(), sweep = e.SweepAngle(), a0 = e.StartAngle();
    double previousAngle = 0.0, previousRho = 0.0;
    for (std::int32_t j = f; j <= l; ++j) {
        const WPoint& p = pts[static_cast<std::size_t>(j)];
        const double rho = Dist(At(p), c);
        // The angle along the sweep, in (-pi, pi] around the start for the first point.
        double angle = e.Direction() * (std::atan2(p.y - c.y, p.x - c.x) - a0);
        angle = std::remainder(angle, kTwoPi);
        if (j > f) {
            while (angle < previousAngle - kTwoPi / 2.0) angle += kTwoPi;
            const double step = angle - previousAngle;
            if (!(step >= 0.0 && step <= kTwoPi / 4.0)) return false;
            const double outward = std::max(rho, previousRho) - r;
            const double inward = r - std::min(rho, previousRho) * std::cos(step / 2.0);
            if (!(std::max(outward, inward) <= limit)) return false;
        } else if (angle > 0.0 && !(r * angle + std::fabs(rho - r) <= limit)) {
            return false;
        }
        previousAngle = angle;
        previousRho = rho;
    }
    return previousAngle >= sweep || r * (sweep - previousAngle) + std::fabs(previousRho - r) <= limit;
}

// Whether element `e`, as drawn, stays within `w` of the input polyline from point f to
// point l. The distance to the polyline changes by no more than the distance travelled along the
// element, so a sample at distance d vouches for the next w - d of the element: the samples step
// by that much (never less than w / 16, which bounds the overshoot between them by w / 32).
// Element and polyline advance together, so each sample is measured against a few segments near
// the last nearest one.
// Returns -1 when it does, otherwise the first polyline segment (from point j to j + 1) a sample
// strays from.
std::int32_t StrayFromPolyline(
    const DrawnElement& e, const std::vector<WPoint>& pts, std::int32_t f, std::int32_t l, double w) {
    const double limit = w * (1.0 + kToleranceSlack);
    if (e.IsArc() ? ArcFollowsPolyline(e, pts, f, l, limit)
                  : SegmentFollowsPolyline(e.Start(), e.End(), pts, f, l, limit)) {
        return -1;
    }
    const double length = e.Length();
    const double minStep = w / kPathMinStepDivisor;
    // Squared distances: only compared with each other and with the squared tolerance.
    auto segDist = [&](std::int32_t j, const Point& q) {
        double t = 0.0;
        return SquaredDistanceToSegment(
            At(pts[static_cast<std::size_t>(j)]), At(pts[static_cast<std::size_t>(j + 1)]), q, &t);
    };
    std::int32_t j = f;  // segment j runs from point j to point j + 1
    for (double pos = 0.0;;) {
        const Point at = e.PointAt(pos);
        double d = segDist(j, at);
        while (j + 1 < l) {
            const double next = segDist(j + 1, at);
            if (!(next <= d)) break;
            ++j;
            d = next;
        }
        // The segments around j can only bring the sample closer; they matter only when it is
        // not already close enough to segment j, which is rare.
        if (!(d <= limit * limit)) {
            for (std::int32_t k = std::max(f, j - 2); k < std::min(l, j + 4); ++k) d = std::min(d, segDist(k, at));
            if (!(d <= limit * limit)) return j;
        }
        if (pos >= length) return -1;
        pos = std::min(length, pos + std::max(limit - std::sqrt(d), minStep));
    }
}

// Measures the points of a piece against its drawn curve (and, when asked, the curve against the
// input polyline). What each element contributes is kept apart (its first point, its other
// points), so that redrawing a few elements re-measures only the points they cover. Covered
// ranges are in run indices.
class PieceCheck {
public:
    PieceCheck(const std::vector<WPoint>& points, std::int32_t a, std::int32_t b)
        : points_(points),
          a_(a),
          b_(b),
          fromStart_(static_cast<std::size_t>(b - a + 1), HUGE_VAL),
          fromEnd_(fromStart_),
          outOfOrder_(static_cast<std::size_t>(b - a + 1), 0) {}

    // Measures the points of elements kFrom to kTo - 1, after forgetting what the elements
    // before them said of the points f to l (the stretch they now cover).
    void Measure(const std::vector<Elem>& curve,
                 const std::vector<GU::PointRange>& covered,
                 std::size_t kFrom,
                 std::size_t kTo) {
        const std::int32_t f = covered[kFrom].first, l = covered[kTo - 1].last;
        std::fill(Slot(fromStart_, f), Slot(fromStart_, l), HUGE_VAL);
        std::fill(Slot(fromEnd_, f + 1), Slot(fromEnd_, l + 1), HUGE_VAL);
        std::fill(Slot(outOfOrder_, f + 1), Slot(outOfOrder_, l + 1), 0);
        for (std::size_t k = kFrom; k < kTo; ++k) {
            const DrawnElement element(curve[k - 1].arc.end, curve[k]);
            double reach = -HUGE_VAL;  // furthest position along the element so far
            double reachW = 0.0;
            for (std::int32_t i = covered[k].first; i <= covered[k].last; ++i) {
                const WPoint& p = points_[static_cast<std::size_t>(i)];
                double t = 0.0;
                const double d = element.Distance(At(p), &t);
                if (i == covered[k].first) {
                    *Slot(fromStart_, i) = d;
                } else {
                    *Slot(fromEnd_, i) = d;
                    // Within one element the points must advance; a step back within both
                    // tolerances is noise, not a reversal.
                    *Slot(outOfOrder_, i) = t < reach - (p.w + reachW) ? 1 : 0;
                }
                if (t > reach) reach = t, reachW = p.w;
            }
        }
    }

    // The first failure in the order of the points (then of the elements, for the polyline);
    // `followsPath` has one flag per element: elements already found to follow the polyline are
    // not checked again.
    Verdict Check(const std::vector<Elem>& curve,
                  const std::vector<GU::PointRange>& covered,
                  const std::vector<char>& kept,
                  double polylineTolerance,
                  std::vector<char>* followsPath) const {
        Verdict v;
        auto fail = [&](std::int32_t at) {
            if (at > a_ && at < b_) {
                v.split = at;
                v.splitAtClose = kept[static_cast<std::size_t>(at)] == 0;
                // Element k covers covered[k].first to covered[k].last; neighbours share their ends.
                std::size_t k = 1;
                while (covered[k].last < at) ++k;
                v.firstElement = v.lastElement = k;
                if (covered[k].last == at && k + 1 < covered.size()) v.lastElement = k + 1;
            } else {
                v.failed = true;
            }
        };
        for (std::int32_t i = a_; i <= b_; ++i) {
            const WPoint& p = points_[static_cast<std::size_t>(i)];
            const double d = Distance(i);
            const double rel = p.w > 0.0 ? d / p.w : (d > 0.0 ? HUGE_VAL : 0.0);
            if (rel > v.maxRelative) v.maxRelative = rel, v.maxIndex = i;
            const bool bad =
                !(d <= p.w * (1.0 + kToleranceSlack)) || outOfOrder_[static_cast<std::size_t>(i - a_)] != 0;
            if (bad && v.split < 0 && !v.failed) fail(i);
        }
        if (v.split >= 0 || v.failed || !(polylineTolerance > 0.0)) return v;
        for (std::size_t k = 1; k < curve.size(); ++k) {
            const GU::PointRange r = covered[k];
            char& follows = (*followsPath)[k];
            std::int32_t stray = -1;
            if (follows == 0) {
                stray = StrayFromPolyline(
                    DrawnElement(curve[k - 1].arc.end, curve[k]), points_, r.first, r.last, polylineTolerance);
                follows = stray < 0 ? char{1} : char{0};
            }
            if (follows != 0) continue;
            // Split at an end of the segment strayed from, inside the element's stretch; or at
            // one of the element's ends inside the piece. The element after it is redrawn too,
            // so that the fit from the split can reach as far as it did.
            std::int32_t at = r.first > a_ ? r.first : r.last;
            if (stray > r.first) {
                at = stray;
            } else if (stray + 1 < r.last) {
                at = stray + 1;
            }
            fail(at);
            v.firstElement = k;
            v.lastElement = k + 1 < curve.size() ? k + 1 : k;
            break;
        }
        return v;
    }

    double Distance(std::int32_t i) const {
        const auto u = static_cast<std::size_t>(i - a_);
        return std::min(fromStart_[u], fromEnd_[u]);
    }

private:
    template <typename T>
    typename std::vector<T>::iterator Slot(std::vector<T>& v, std::int32_t i) {
        return v.begin() + (i - a_);
    }

    const std::vector<WPoint>& points_;
    std::int32_t a_, b_;
    std::vector<double> fromStart_;  // distance of each point from the element it starts
    std::vector<double> fromEnd_;    // from the element it ends or lies inside
    std::vector<char> outOfOrder_;   // behind an earlier point of that element
};

class RunFitter {
public:
    RunFitter(const std::vector<WPoint>& points, const RunFitOptions& o, RunFitResult* r, ZuvUz::ExecutionState* s)
        : points_(points), options_(o), result_(r), state_(s), kept_(points.size(), 0) {
        fitPoints_ = points;
        if (o.grid > 0.0) {
            // Leave room for rounding: the fit aims inside the tolerance by one grid step.
            for (WPoint& p : fitPoints_) p.w = p.w > 2.0 * o.grid ? p.w - o.grid : p.w / 2.0;
        }
    }

    void Run() {
        const auto n = static_cast<std::int32_t>(points_.size());
        result_->distance.assign(points_.size(), 0.0);
        if (n == 0) return;
        std::vector<std::pair<std::int32_t, std::int32_t>> todo{{0, n - 1}};
        while (!todo.empty()) {
            const auto [a, b] = todo.back();
            todo.pop_back();
            FitRange(a, b, &todo);
        }
    }

private:
    void Raw(std::int32_t a, std::int32_t b) {
        Record(a, std::vector<double>(static_cast<std::size_t>(b - a + 1), 0.0));
        RunPiece piece;
        piece.first = a;
        piece.last = b;
        result_->pieces.push_back(std::move(piece));
    }

    // Distances of a piece about to be added, starting at point a; the point it shares with the
    // piece before keeps the smaller of its two distances.
    void Record(std::int32_t a, const std::vector<double>& d) {
        const bool shared = !result_->pieces.empty() && result_->pieces.back().last == a;
        for (std::size_t i = 0; i < d.size(); ++i) {
            double& slot = result_->distance[static_cast<std::size_t>(a) + i];
            slot = i == 0 && shared ? std::min(slot, d[i]) : d[i];
        }
    }

    // The library's fit of points a to b, drawn (rounded, firmware-safe). With `pin` the curve
    // starts at `first` (point a when null) and ends at `last` (the last point reached when
    // null). `end` gets the last point reached: before b when the fit stopped early. False when
    // the library refuses.
    bool FitDrawn(std::int32_t a,
                  std::int32_t b,
                  bool pin,
                  const Point* first,
                  const Point* last,
                  std::vector<Elem>* drawn,
                  std::vector<GU::PointRange>* covered,
                  std::int32_t* end) {
        // Keep the ends; leave out every point too close to the last one kept. The last point
        // stays, so a kept point too close to it gives way instead.
        std::vector<std::int32_t> idx{a};
        for (std::int32_t i = a + 1; i < b; ++i) {
            if (GU::IsPointValidToFit(FitPoint(idx.back()), FitPoint(i))) idx.push_back(i);
        }
        while (idx.size() > 1 && !GU::IsPointValidToFit(FitPoint(idx.back()), FitPoint(b))) idx.pop_back();
        idx.push_back(b);
        for (std::int32_t i = a; i <= b; ++i) kept_[static_cast<std::size_t>(i)] = 0;
        for (std::int32_t i : idx) kept_[static_cast<std::size_t>(i)] = 1;

        std::vector<Elem> curve;
        if (idx.size() == 2) {
            // Nothing between the ends but close points: one segment, checked like any fit.
            curve = {Segment(At(points_[static_cast<std::size_t>(a)])),
                     Segment(At(points_[static_cast<std::size_t>(b)]))};
            *covered = {{0, 0}, {0, 1}};
        } else {
            std::vector<WPoint> sub;
            sub.reserve(idx.size());
            for (std::int32_t i : idx) sub.push_back(FitPoint(i));
            double dev = 0.0;
            std::int32_t devIndex = -1;
            const ErrorCode code =
                GU::CreateFittingCurve(sub, options_.strategy, &curve, covered, &dev, &devIndex, state_, 100);
            if (code != ErrorCode::Success || curve.size() < 2 || covered->size() != curve.size()) return false;
        }
        for (GU::PointRange& r : *covered) {
            r.first = idx[static_cast<std::size_t>(r.first)];
            r.last = idx[static_cast<std::size_t>(r.last)];
        }
        *end = covered->back().last;
        const Point from = first != nullptr ? *first : At(points_[static_cast<std::size_t>(a)]);
        const Point to = last != nullptr ? *last : At(points_[static_cast<std::size_t>(*end)]);
        *drawn = Drawn(std::move(curve), covered, points_, from, to, pin, options_);
        return true;
    }

    // Redraws the elements a failed check names, in place: their stretch of points is fitted
    // again in two halves that meet exactly at the failing point (or in the middle, for an
    // element that left the polyline), with the stretch's drawn start and end kept, so that
    // the rest of the piece stands as it is. A stretch of one move becomes a segment. False
    // when nothing can be redrawn there (the caller then splits the whole piece).
    bool Redraw(const Verdict& v,
                std::vector<Elem>* drawn,
                std::vector<GU::PointRange>* covered,
                std::vector<char>* followsPath) {
        const std::size_t k0 = v.firstElement, k1 = v.lastElement;
        if (k0 < 1 || k1 < k0) return false;
        const std::int32_t f = (*covered)[k0].first, l = (*covered)[k1].last;
        const Point s = (*drawn)[k0 - 1].arc.end, e = (*drawn)[k1].arc.end;
        std::vector<Elem> elems{Segment(s)};
        std::vector<GU::PointRange> ranges{{f, f}};
        if (l - f < 2) {
            if (k0 == k1 && (*drawn)[k0].type != kArc) return false;
            elems.push_back(Segment(e));
            ranges.push_back({f, l});
        } else {
            const std::int32_t m = v.split > f && v.split < l ? v.split : (f + l) / 2;
            const Point at = At(points_[static_cast<std::size_t>(m)]);
            const Point mid = options_.grid > 0.0 ? Rounded(at, options_.grid) : at;
            for (const auto& [from, to, pf, pl] : {std::tuple{f, m, s, mid}, std::tuple{m, l, mid, e}}) {
                std::vector<Elem> part;
                std::vector<GU::PointRange> partCovered;
                std::int32_t end = -1;
                if (to - from < 2) {
                    part = {Segment(pf), Segment(pl)};
                    partCovered = {{from, from}, {from, to}};
                } else if (!FitDrawn(from, to, true, &pf, &pl, &part, &partCovered, &end) || end != to) {
                    return false;
                }
                elems.insert(elems.end(), part.begin() + 1, part.end());
                ranges.insert(ranges.end(), partCovered.begin() + 1, partCovered.end());
            }
        }
        const auto at = static_cast<std::ptrdiff_t>(k0), past = static_cast<std::ptrdiff_t>(k1 + 1);
        drawn->erase(drawn->begin() + at, drawn->begin() + past);
        drawn->insert(drawn->begin() + at, elems.begin() + 1, elems.end());
        covered->erase(covered->begin() + at, covered->begin() + past);
        covered->insert(covered->begin() + at, ranges.begin() + 1, ranges.end());
        followsPath->erase(followsPath->begin() + at, followsPath->begin() + past);
        followsPath->insert(followsPath->begin() + at, elems.size() - 1, 0);
        return true;
    }

    void FitRange(std::int32_t a, std::int32_t b, std::vector<std::pair<std::int32_t, std::int32_t>>* todo) {
        if (b - a < 2) return Raw(a, b);
        std::vector<Elem> drawn;
        std::vector<GU::PointRange> covered;
        std::int32_t end = -1;  // before b when the fit stopped early
        if (!FitDrawn(a, b, options_.pinEnds, nullptr, nullptr, &drawn, &covered, &end)) {
            ++result_->failedPieces;
            return Raw(a, b);
        }
        std::vector<char> followsPath(drawn.size(), 0);
        PieceCheck check(points_, a, end);
        check.Measure(drawn, covered, 1, drawn.size());
        Verdict v = check.Check(drawn, covered, kept_, options_.polylineTolerance, &followsPath);
        // Where the drawn curve fails, redraw just the elements concerned; every redraw shortens
        // the stretches it fits, and the count is bounded besides.
        for (std::int32_t redraws = 0; v.split >= 0 && redraws <= end - a; ++redraws) {
            ++(v.splitAtClose ? result_->closeSplits : result_->splits);
            const std::size_t before = drawn.size();
            if (!Redraw(v, &drawn, &covered, &followsPath)) break;
            check.Measure(drawn, covered, v.firstElement, v.lastElement + 1 + drawn.size() - before);
            v = check.Check(drawn, covered, kept_, options_.polylineTolerance, &followsPath);
        }
        if (v.split >= 0) {
            // Fit the two sides separately, with the failing point as their common end: a
            // left-out point the curve misses, or where rounding or the polyline check failed.
            ++(v.splitAtClose ? result_->closeSplits : result_->splits);
            if (end < b) todo->push_back({end, b});
            todo->push_back({v.split, end});
            todo->push_back({a, v.split});
            return;
        }
        if (v.failed) {
            ++result_->failedPieces;
            Raw(a, end);
        } else {
            for (std::int32_t i = a; i <= end; ++i)
                result_->closePoints += kept_[static_cast<std::size_t>(i)] == 0 ? 1 : 0;
            if (v.maxRelative > result_->maxRelativeDeviation) {
                result_->maxRelativeDeviation = v.maxRelative;
                result_->maxDeviationIndex = v.maxIndex;
            }
            RunPiece piece;
            piece.first = a;
            piece.last = end;
            piece.fitted = true;
            std::vector<double> distance;
            for (std::int32_t i = a; i <= end; ++i) distance.push_back(check.Distance(i));
            Record(a, distance);
            piece.curve = std::move(drawn);
            piece.covered = std::move(covered);
            result_->pieces.push_back(std::move(piece));
        }
        if (end < b) todo->push_back({end, b});
    }

    WPoint FitPoint(std::int32_t i) const { return fitPoints_[static_cast<std::size_t>(i)]; }

    const std::vector<WPoint>& points_;
    std::vector<WPoint> fitPoints_;
    const RunFitOptions& options_;
    RunFitResult* result_;
    ZuvUz::ExecutionState* state_;
    std::vector<char> kept_;
};

}  // namespace

double DistanceToDrawnElement(const Point& start, const Elem& elem, const Point& p, double* param) {
    return DrawnElement(start, elem).Distance(p, param);
}

void FitRun(const std::vector<WPoint>& points,
            const RunFitOptions& options,
            RunFitResult* result,
            ZuvUz::ExecutionState* executionState) {
    *result = RunFitResult{};
    RunFitter(points, options, result, executionState).Run();
}

}  // namespace geomfit
