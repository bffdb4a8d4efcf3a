// The run fit: close points left out and checked afterwards, covered ranges carried back to the
// caller's indices, and every point measured against the curve as drawn. Ranges still to fit
// wait on an explicit stack (not recursion), so a long run with many splits cannot overflow it;
// what still fails is halved, and what cannot be fitted is kept as measured.

#include "RunFit.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "DrawnGeometry.h"

namespace ZuvUz {

namespace {

using GU = GeometryUtils;
using detail::drawn::Dist;
using detail::drawn::DrawnElement;
using detail::drawn::Elem;
using detail::drawn::kTwoPi;
using detail::drawn::Point;
using detail::drawn::SquaredDistanceToSegment;
using detail::drawn::Sweep;

// Distances are compared with the tolerance up to this relative slack, for rounding in the
// distance computation itself.
constexpr double kToleranceSlack = 1e-9;
// Three points closer to collinear than this (|cross| / (|a| |b|)) define no circle.
constexpr double kCollinear = 1e-12;
// The path check never steps along an element by less than its tolerance over this.
constexpr double kPathMinStepDivisor = 16.0;

Elem Segment(const Point& end) {
    Elem e{};
    e.type = kElemSegment;
    e.arc.end = end;
    return e;
}

// Re-derives an arc's radius and angles from its start, centre and end, keeping its direction.
Elem ArcFrom(const Point& start, const Point& center, const Point& end, double dir) {
    Elem e{};
    e.type = kElemArc;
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
        if (curve[1].type == kElemArc) {
            curve[1] = ThroughThree(first, ArcMiddle(oldStart, curve[1]), n == 2 ? last : curve[1].arc.end);
        }
        if (n > 2 && curve[n - 1].type == kElemArc) {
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
        if (e.type != kElemArc) {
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
                DrawnElement(s0, e).Distance(At(points[static_cast<std::size_t>(i)]), &t);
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
class RunCheck {
public:
    RunCheck(const std::vector<WPoint>& points, std::int32_t a, std::int32_t b)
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

// The largest distance / w of the points each element stands for, from the element as drawn.
std::vector<double> ElementDeviations(const std::vector<WPoint>& points,
                                      const std::vector<Elem>& curve,
                                      const std::vector<GU::PointRange>& covered) {
    std::vector<double> deviation(curve.size(), 0.0);
    for (std::size_t k = 1; k < curve.size() && k < covered.size(); ++k) {
        const DrawnElement element(curve[k - 1].arc.end, curve[k]);
        for (std::int32_t i = covered[k].first; i <= covered[k].last; ++i) {
            const WPoint& p = points[static_cast<std::size_t>(i)];
            const double d = element.Distance(At(p), nullptr);
            deviation[k] = std::max(deviation[k], p.w > 0.0 ? d / p.w : (d > 0.0 ? HUGE_VAL : 0.0));
        }
    }
    return deviation;
}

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
            if (k0 == k1 && (*drawn)[k0].type != kElemArc) return false;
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
        RunCheck check(points_, a, end);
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
            piece.deviation = ElementDeviations(points_, piece.curve, piece.covered);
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

// Fits points first..last of the run and appends the pieces to `r`. A stretch left unfitted is
// halved and each half fitted again, down to options.halveDownTo points, so that one bad element
// does not cost a whole run its fit.
void FitStretch(const std::vector<WPoint>& points,
                std::int32_t first,
                std::int32_t last,
                const RunFitOptions& options,
                ExecutionState* state,
                RunFitResult* r) {
    const std::vector<WPoint> part(points.begin() + first, points.begin() + last + 1);
    RunFitResult result;
    RunFitter(part, options, &result, state).Run();
    r->closePoints += result.closePoints;
    r->closeSplits += result.closeSplits;
    r->splits += result.splits;
    r->failedPieces += result.failedPieces;
    if (result.maxRelativeDeviation > r->maxRelativeDeviation) {
        r->maxRelativeDeviation = result.maxRelativeDeviation;
        r->maxDeviationIndex = first + result.maxDeviationIndex;
    }
    // One arc is what the single-arc strategy is asked for, so its runs are not halved.
    const bool halve = options.halveDownTo > 0 && options.strategy != GU::FittingStrategy::SingleArc;
    for (RunPiece& p : result.pieces) {
        const std::int32_t a = first + p.first, b = first + p.last;
        if (halve && !p.fitted && b - a + 1 >= options.halveDownTo) {
            ++r->halvings;
            const std::int32_t mid = a + (b - a) / 2;
            FitStretch(points, a, mid, options, state, r);
            FitStretch(points, mid, b, options, state, r);
            continue;
        }
        p.first = a;
        p.last = b;
        for (GU::PointRange& c : p.covered) c.first += first, c.last += first;
        // A point shared with the piece before keeps the smaller of its two distances.
        for (std::int32_t i = a; i <= b; ++i) {
            const double d = result.distance[static_cast<std::size_t>(i - first)];
            double& slot = r->distance[static_cast<std::size_t>(i)];
            slot = i == a && !r->pieces.empty() ? std::min(slot, d) : d;
        }
        r->pieces.push_back(std::move(p));
    }
}

// The single-arc strategy may answer with a full circle (its end on its start), which the checks,
// drawing arcs by their sweep, cannot take. A full circle is measured here: every angle is on it,
// so a point's distance is its distance from the circle.
bool TakeFullCircle(const std::vector<WPoint>& points, RunFitResult* r) {
    std::vector<Elem> curve;
    double dev = 0.0;
    std::int32_t devIndex = -1;
    if (GU::CreateFittingCurve(points, GU::FittingStrategy::SingleArc, &curve, &dev, &devIndex, nullptr, 100) !=
            ErrorCode::Success ||
        curve.size() != 2 || curve[1].type != kElemArc || curve[1].arc.startAngle != curve[1].arc.endAngle) {
        return false;
    }
    const Elem& circle = curve[1];
    std::vector<double> distance;
    double worst = -1.0;
    std::int32_t worstIndex = -1;
    for (const WPoint& p : points) {
        distance.push_back(
            std::fabs(std::hypot(p.x - circle.arc.center.x, p.y - circle.arc.center.y) - circle.arc.radius));
        if (!(distance.back() <= p.w)) return false;
        const double rel = p.w > 0.0 ? distance.back() / p.w : 0.0;
        if (rel > worst) worst = rel, worstIndex = static_cast<std::int32_t>(distance.size()) - 1;
    }
    RunPiece piece;
    piece.first = 0;
    piece.last = static_cast<std::int32_t>(points.size()) - 1;
    piece.fitted = true;
    piece.curve = std::move(curve);
    piece.covered = {{0, 0}, {0, piece.last}};
    piece.deviation = {0.0, worst};
    *r = RunFitResult{};
    r->pieces = {std::move(piece)};
    r->distance = std::move(distance);
    r->maxRelativeDeviation = worst;
    r->maxDeviationIndex = worstIndex;
    return true;
}

// An arc above the radius limit becomes the segment between its ends where every point it stands
// for stays within tolerance of that segment; otherwise the arc stays, since it is what fits.
void StraightenFlatArcs(const std::vector<WPoint>& points, double maxRadius, RunFitResult* r) {
    bool changed = false;
    for (RunPiece& piece : r->pieces) {
        for (std::size_t k = 1; piece.fitted && k < piece.curve.size(); ++k) {
            Elem& e = piece.curve[k];
            if (e.type != kElemArc || !(e.arc.radius > maxRadius) || k >= piece.covered.size()) continue;
            const Elem chord = Segment(e.arc.end);
            const DrawnElement drawn(piece.curve[k - 1].arc.end, chord);
            std::vector<double> d;
            bool inside = true;
            double worst = 0.0;
            for (std::int32_t i = piece.covered[k].first; inside && i <= piece.covered[k].last; ++i) {
                const WPoint& p = points[static_cast<std::size_t>(i)];
                d.push_back(drawn.Distance(At(p), nullptr));
                inside = d.back() <= p.w;
                worst = std::max(worst, p.w > 0.0 ? d.back() / p.w : 0.0);
            }
            if (!inside) continue;
            e = chord;
            piece.deviation[k] = worst;
            ++r->arcsStraightened;
            changed = true;
            // A point shared with a neighbour keeps the smaller of its two distances.
            for (std::size_t j = 0; j < d.size(); ++j) {
                const auto i = static_cast<std::size_t>(piece.covered[k].first) + j;
                const bool shared = j == 0 || j + 1 == d.size();
                r->distance[i] = shared ? std::min(r->distance[i], d[j]) : d[j];
            }
        }
    }
    if (!changed) return;
    r->maxRelativeDeviation = -1.0;
    r->maxDeviationIndex = -1;
    for (const RunPiece& piece : r->pieces) {
        for (std::int32_t i = piece.first; piece.fitted && i <= piece.last; ++i) {
            const WPoint& p = points[static_cast<std::size_t>(i)];
            const double d = r->distance[static_cast<std::size_t>(i)];
            const double rel = p.w > 0.0 ? d / p.w : (d > 0.0 ? HUGE_VAL : 0.0);
            if (rel > r->maxRelativeDeviation) r->maxRelativeDeviation = rel, r->maxDeviationIndex = i;
        }
    }
}

}  // namespace

ErrorCode RunFitting::Fit(const std::vector<WPoint>& points,
                          const RunFitOptions& options,
                          RunFitResult* result,
                          ExecutionState* executionState) {
    if (points.empty() || points.size() > static_cast<std::size_t>(INT32_MAX)) return ErrorCode::InvalidInput;
    for (const WPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.w) || p.w < 0.0) {
            return ErrorCode::InvalidInput;
        }
    }
    *result = RunFitResult{};
    if (options.closePoints == ClosePointPolicy::Refuse && options.strategy != GU::FittingStrategy::SingleArc) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            if (GU::IsPointValidToFit(points[i], points[i + 1])) continue;
            result->closePair = static_cast<std::int32_t>(i);
            return ErrorCode::PointsTooClose;
        }
    }
    const auto n = static_cast<std::int32_t>(points.size());
    result->distance.assign(points.size(), 0.0);
    FitStretch(points, 0, n - 1, options, executionState, result);
    const bool unfitted =
        std::none_of(result->pieces.begin(), result->pieces.end(), [](const RunPiece& p) { return p.fitted; });
    if (unfitted && options.acceptFullCircle && options.strategy == GU::FittingStrategy::SingleArc && n >= 3) {
        TakeFullCircle(points, result);
    }
    if (options.straightenAboveRadius < HUGE_VAL) StraightenFlatArcs(points, options.straightenAboveRadius, result);
    return ErrorCode::Success;
}

}  // namespace ZuvUz
