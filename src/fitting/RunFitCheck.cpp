// The measure of a piece of the run fit: every point against the drawn curve, in order, and,
// when asked, the curve against the input polyline.

#include <algorithm>
#include <cmath>

#include "RunFitInternal.h"

namespace ZuvUz::detail::runfit {

namespace {

using drawn::SquaredDistanceToSegment;

// The path check never steps along an element by less than its tolerance over this.
constexpr double kPathMinStepDivisor = 16.0;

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
bool ArcFollowsPolyline(const DrawnElement& e,
                        const std::vector<WPoint>& pts,
                        std::int32_t f,
                        std::int32_t l,
                        double limit,
                        const KnownAngles* angles) {
    const Point& c = e.Centre();
    const double r = e.Radius(), sweep = e.SweepAngle(), a0 = e.StartAngle();
    double previousAngle = 0.0, previousRho = 0.0;
    for (std::int32_t j = f; j <= l; ++j) {
        const WPoint& p = pts[static_cast<std::size_t>(j)];
        const double rho = Dist(At(p), c);
        // The angle along the sweep, in (-pi, pi] around the start for the first point.
        const double direction = angles == nullptr ? std::atan2(p.y - c.y, p.x - c.x)
                                 : j == f          ? angles->first
                                                   : angles->rest[j - f - 1];
        double angle = e.Direction() * (direction - a0);
        angle = drawn::Centred(angle);
        if (j > f) {
            while (angle < previousAngle - kFullTurn / 2.0) angle += kFullTurn;
            const double step = angle - previousAngle;
            if (!(step >= 0.0 && step <= kFullTurn / 4.0)) return false;
            const double outward = std::max(rho, previousRho) - r;
            // Past the limit outward (or not a number) fails whatever the inward bound: the
            // cosine is left out then.
            if (!(outward <= limit)) return false;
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

}  // namespace

// Whether element `e`, as drawn, stays within `w` of the input polyline from point f to
// point l. The distance to the polyline changes by no more than the distance travelled along the
// element, so a sample at distance d vouches for the next w - d of the element: the samples step
// by that much (never less than w / 16, which bounds the overshoot between them by w / 32).
// Element and polyline advance together, so each sample is measured against a few segments near
// the last nearest one.
// Returns -1 when it does, otherwise the first polyline segment (from point j to j + 1) a sample
// strays from.
std::int32_t StrayFromPolyline(const DrawnElement& e,
                               const std::vector<WPoint>& pts,
                               std::int32_t f,
                               std::int32_t l,
                               double w,
                               const KnownAngles* angles) {
    const double limit = w * (1.0 + kToleranceSlack);
    if (e.IsArc() ? ArcFollowsPolyline(e, pts, f, l, limit, angles)
                  : SegmentFollowsPolyline(e.Start(), e.End(), pts, f, l, limit)) {
        return -1;
    }
    const double length = e.Length();
    const double minStep = w / kPathMinStepDivisor;
    // Squared distances: only compared with each other and with the squared tolerance.
    auto segDist = [&](std::int32_t j, const Point& q) {
        double t = 0.0;
        return SquaredDistanceToSegment(
            At(pts[static_cast<std::size_t>(j)]), At(pts[static_cast<std::size_t>(j) + 1]), q, &t);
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

// StrayFromPolyline vouches for every point of the element up to limit + minStep / 2 of the
// polyline (a sample at distance d vouches for the next limit - d along it, and samples are never
// closer than minStep); a point of the arc farther than that from every move, with a further
// minStep / 2 for rounding, is one it cannot pass.
bool BulgesFromPolyline(
    const DrawnElement& e, const std::vector<WPoint>& pts, std::int32_t f, std::int32_t l, double w) {
    if (!e.IsArc() || !(w > 0.0) || l - f < 1) return false;
    std::int32_t longest = f;
    double longest2 = -1.0;
    for (std::int32_t j = f; j < l; ++j) {
        const WPoint& p = pts[static_cast<std::size_t>(j)];
        const WPoint& q = pts[static_cast<std::size_t>(j) + 1];
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double length2 = dx * dx + dy * dy;
        if (length2 > longest2) longest2 = length2, longest = j;
    }
    const Point& c = e.Centre();
    const bool ccw = e.Direction() > 0.0;
    const WPoint& p = pts[static_cast<std::size_t>(longest)];
    const WPoint& q = pts[static_cast<std::size_t>(longest) + 1];
    const double tp = drawn::Turn(e.StartAngle(), std::atan2(p.y - c.y, p.x - c.x), ccw);
    const double tq = drawn::Turn(e.StartAngle(), std::atan2(q.y - c.y, q.x - c.x), ccw);
    if (!(tp <= tq && tq <= e.SweepAngle())) return false;
    const Point at = e.PointAt(e.Radius() * (tp + tq) / 2.0);
    const double beyond = w * (1.0 + kToleranceSlack) + w / kPathMinStepDivisor;
    for (std::int32_t j = f; j < l; ++j) {
        double t = 0.0;
        const double d2 = SquaredDistanceToSegment(
            At(pts[static_cast<std::size_t>(j)]), At(pts[static_cast<std::size_t>(j) + 1]), at, &t);
        if (!(d2 > beyond * beyond)) return false;
    }
    return true;
}

Verdict RunCheck::Check(const std::vector<Elem>& curve,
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
        const WPoint& p = (*points_)[static_cast<std::size_t>(i)];
        const double d = Distance(i);
        const double rel = p.w > 0.0 ? d / p.w : (d > 0.0 ? HUGE_VAL : 0.0);
        if (rel > v.maxRelative) v.maxRelative = rel, v.maxIndex = i;
        const bool bad = !(d <= p.w * (1.0 + kToleranceSlack)) || outOfOrder_[static_cast<std::size_t>(i - a_)] != 0;
        if (bad && v.split < 0 && !v.failed) fail(i);
    }
    if (v.split >= 0 || v.failed || !(polylineTolerance > 0.0)) return v;
    // The directions the measure found are each element's own where the elements tile the piece.
    const bool tiles = Tiles(covered);
    for (std::size_t k = 1; k < curve.size(); ++k) {
        const GU::PointRange r = covered[k];
        char& follows = (*followsPath)[k];
        std::int32_t stray = -1;
        if (follows == 0) {
            KnownAngles angles;
            if (tiles) {
                angles.first = angleStart_[static_cast<std::size_t>(r.first - a_)];
                angles.rest = angleEnd_.data() + (r.first + 1 - a_);
            }
            stray = StrayFromPolyline(
                Element(curve, k), *points_, r.first, r.last, polylineTolerance, tiles ? &angles : nullptr);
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

}  // namespace ZuvUz::detail::runfit
