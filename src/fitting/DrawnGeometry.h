#pragma once
// The curve as drawn, for every check that measures points against it: a segment between its
// ends; an arc of radius |start - centre| from its start over its sweep in its own direction,
// closed by a segment to its end point when rounding left the end off that radius.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "GeometryTypes.h"
#include "GeometryUtils.h"
#include "Numeric.h"

namespace ZuvUz::detail::drawn {

using Point = GeometryUtils::Point;
using Elem = GeometryUtils::Elem;

// A point counts as inside its tolerance of the curve as drawn up to this relative excess: the
// rounding of the fitted geometry and of the distance itself, never a real miss.
inline constexpr double kToleranceSlack = 1e-9;

// An angle brought into [0, 2 pi).
inline double Wrap(double a) {
    // fmod gives a itself, exactly, below a full turn: the case of every difference of two atan2
    // angles, so the call is left out there.
    if (!(std::fabs(a) < kFullTurn)) a = std::fmod(a, kFullTurn);
    if (a < 0.0) a += kFullTurn;
    return a;
}

// std::remainder(a, kFullTurn), the angle brought into [-pi, pi], without the library call for
// the difference of two atan2 angles (at most a full turn either way, run for every point of
// the path check): there the quotient rounds to -1, 0 or 1 (a tie at a half turn to 0), and a
// minus a full turn is exact for a between a half and a whole turn, so the result is the same
// bit for bit. A whole turn itself is left to the library, whose zero takes the sign of a.
inline double Centred(double a) {
    constexpr double kHalfTurn = kFullTurn / 2.0;
    const double m = std::fabs(a);
    if (m <= kHalfTurn) return a;
    if (m < kFullTurn) return a > 0.0 ? a - kFullTurn : a + kFullTurn;
    return std::remainder(a, kFullTurn);  // a whole turn or further, or not a number
}

// Plain square roots rather than std::hypot: these run for every point and every sample of the
// checks, and the run fit's callers keep coordinates far from overflow or underflow.
inline double Dist(const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Where the foot of p lies on the line through s and e: 0 at s, 1 at e, beyond either end outside
// 0 to 1; 0 when the ends coincide.
inline double SegmentParameter(const Point& s, const Point& e, const Point& p) {
    const double dx = e.x - s.x, dy = e.y - s.y;
    const double len2 = dx * dx + dy * dy;
    return len2 > 0.0 ? ((p.x - s.x) * dx + (p.y - s.y) * dy) / len2 : 0.0;
}

// Squared distance from p to the segment s-e, and the parameter (0 to 1) of its nearest point.
inline double SquaredDistanceToSegment(const Point& s, const Point& e, const Point& p, double* t) {
    const double dx = e.x - s.x, dy = e.y - s.y;
    *t = std::clamp(SegmentParameter(s, e, p), 0.0, 1.0);
    // The end itself where the foot is there: s + (e - s) need not round back to e, and a point of
    // zero tolerance on the end must measure 0.
    const bool atEnd = *t == 1.0;
    const double ox = p.x - (atEnd ? e.x : s.x + *t * dx), oy = p.y - (atEnd ? e.y : s.y + *t * dy);
    return ox * ox + oy * oy;
}

inline double DistanceToSegment(const Point& s, const Point& e, const Point& p, double* param) {
    double t = 0.0;
    const double d2 = SquaredDistanceToSegment(s, e, p, &t);
    if (param != nullptr) *param = t * Dist(s, e);
    return std::sqrt(d2);
}

// The angle turned from angle `from` to angle `to` in the direction of travel, in [0, 2 pi).
inline double Turn(double from, double to, bool ccw) {
    return ccw ? Wrap(to - from) : Wrap(from - to);
}

// Chords firmware without true arcs draws an arc of radius r and `sweep` with: one per segment
// length (rounded down), at least minSegmentsPerTurn a full turn (pro rata, rounded up), at least
// one; capped at a million, beyond which the drawing is the arc for any tolerance worth checking.
inline std::int64_t ChordCount(double r, double sweep, double segmentLength, std::int32_t minSegmentsPerTurn) {
    constexpr double kMostChords = 1e6;
    const double byLength = std::floor(r * sweep / segmentLength);
    const double byTurn = std::ceil(static_cast<double>(minSegmentsPerTurn) * sweep / kFullTurn);
    return static_cast<std::int64_t>(std::min(kMostChords, std::max({byLength, byTurn, 1.0})));
}

// Where a point lies against an arc drawn over its sweep (see ArcDistance).
struct ArcFoot {
    double distance = 0.0;  // from the arc
    double turned = 0.0;    // angle from the arc's start to the point's direction, in [0, 2 pi)
    bool beyond = false;    // outside the sweep: the nearer end is the nearest point of the arc
    bool atStart = false;   // beyond, and the start is that end
    double angle = 0.0;     // the point's direction from the centre, as atan2 gives it
};

// Where p lies against the arc about c of radius r that turns `sweep` in its direction from the
// point s at angle a0 to the point e.
inline ArcFoot ArcDistance(
    const Point& c, double r, double a0, double sweep, bool ccw, const Point& s, const Point& e, const Point& p) {
    ArcFoot foot;
    foot.angle = std::atan2(p.y - c.y, p.x - c.x);
    foot.turned = Turn(a0, foot.angle, ccw);
    if (foot.turned <= sweep) {
        foot.distance = std::fabs(Dist(p, c) - r);
        return foot;
    }
    const double ds = Dist(p, s), de = Dist(p, e);
    foot.beyond = true;
    foot.atStart = ds < de;
    foot.distance = std::min(ds, de);
    return foot;
}

// Sweep of an arc from `start` to its end in its direction, in [0, 2 pi).
inline double Sweep(const Point& start, const Elem& e) {
    const double a0 = std::atan2(start.y - e.arc.center.y, start.x - e.arc.center.x);
    const double a1 = std::atan2(e.arc.end.y - e.arc.center.y, e.arc.end.x - e.arc.center.x);
    return Turn(a0, a1, e.arc.dir > 0.0);
}

// An element as drawn from its start, with what every distance to it needs worked out once:
// a segment between its ends; an arc of radius |start - centre| over its sweep in its
// direction, closed by a segment to its end point when rounding left the end off that radius.
class DrawnElement {
public:
    DrawnElement(const Point& start, const Elem& elem) : s_(start), end_(elem.arc.end), arc_(elem.type == kElemArc) {
        if (!arc_) return;
        // Sweep(start, elem), with the start's angle worked out once for both.
        SetArc(elem,
               std::atan2(start.y - elem.arc.center.y, start.x - elem.arc.center.x),
               std::atan2(end_.y - elem.arc.center.y, end_.x - elem.arc.center.x));
    }

    // The element as drawn from `start` when its angles are already at hand: an arc's startAngle
    // and endAngle must be exactly what atan2 gives for `start` and its end about its centre, as
    // they are for an arc just drawn from that start, and the element is then the one the
    // constructor above makes, for two atan2 calls less.
    static DrawnElement WithKnownAngles(const Point& start, const Elem& elem) {
        DrawnElement e;
        e.s_ = start;
        e.end_ = elem.arc.end;
        e.arc_ = elem.type == kElemArc;
        if (e.arc_) e.SetArc(elem, elem.arc.startAngle, elem.arc.endAngle);
        return e;
    }

    // A segment from the origin to itself: storage to overwrite.
    DrawnElement() = default;

    // Whether this is element `elem` drawn from `start`: everything the constructor reads is
    // the same, so the element it would make is this one.
    bool Is(const Point& start, const Elem& elem) const {
        const bool arc = elem.type == kElemArc;
        if (arc != arc_ || !Same(start, s_) || !Same(elem.arc.end, end_)) return false;
        return !arc || (Same(elem.arc.center, c_) && elem.arc.dir == dir_);
    }

    // Distance of p from the element; `param` (may be null) gets the position of the foot point
    // along it.
    // `angle` (may be null) gets, for an arc, the point's direction from the centre.
    double Distance(const Point& p, double* param, double* angle = nullptr) const {
        if (!arc_) return DistanceToSegment(s_, end_, p, param);
        const ArcFoot foot = ArcDistance(c_, r_, a0_, sweep_, dir_ > 0.0, s_, arcEnd_, p);
        if (angle != nullptr) *angle = foot.angle;
        double d = foot.distance;
        double t = !foot.beyond ? r_ * foot.turned : (foot.atStart ? 0.0 : r_ * sweep_);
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
    static bool Same(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

    void SetArc(const Elem& elem, double a0, double a1) {
        c_ = elem.arc.center;
        dir_ = elem.arc.dir;
        r_ = Dist(s_, c_);
        a0_ = a0;
        sweep_ = Turn(a0_, a1, dir_ > 0.0);
        const double a = a0_ + dir_ * sweep_;
        arcEnd_ = {c_.x + r_ * std::cos(a), c_.y + r_ * std::sin(a)};
    }

    Point s_{}, end_{}, c_{}, arcEnd_{};
    bool arc_ = false;
    double dir_ = 0.0, r_ = 0.0, sweep_ = 0.0, a0_ = 0.0;
};

}  // namespace ZuvUz::detail::drawn
