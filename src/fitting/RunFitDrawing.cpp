// The curve to draw from the library's curve: pinned ends, rounded coordinates, and arcs that
// firmware would draw wrongly (or a caller does not want) replaced by segments or halves.

#include <algorithm>
#include <cmath>

#include "RunFitInternal.h"

namespace ZuvUz::detail::runfit {

namespace {

// Three points closer to collinear than this (|cross| / (|a| |b|)) define no circle.
constexpr double kCollinear = 1e-12;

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

// Whether firmware that draws arcs in chords (RunFitOptions::firmwareSegmentLength) would miss
// one of the points from `first` to `last` with this arc.
bool ChordsMiss(const Point& start,
                const Elem& arc,
                const std::vector<WPoint>& points,
                std::int32_t first,
                std::int32_t last,
                const RunFitOptions& o) {
    if (!(o.firmwareSegmentLength > 0.0)) return false;
    for (std::int32_t i = first; i <= last; ++i) {
        const WPoint& p = points[static_cast<std::size_t>(i)];
        const double d = RunFitting::ChordsDistance(start, arc, At(p), o.firmwareSegmentLength, o.firmwareMinSegments);
        if (!(d <= p.w * (1.0 + kToleranceSlack))) return true;
    }
    return false;
}

}  // namespace

// The drawn curve (see the header): pinned, rounded, firmware-safe.
void Drawn(std::vector<Elem>* curveIn,
           std::vector<GU::PointRange>* covered,
           const std::vector<WPoint>& points,
           const Point& first,
           const Point& last,
           bool pin,
           const RunFitOptions& o,
           std::vector<Elem>* outOut,
           std::vector<GU::PointRange>* spare) {
    std::vector<Elem>& curve = *curveIn;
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
    std::vector<Elem>& out = *outOut;
    std::vector<GU::PointRange>& ranges = *spare;
    out.clear();
    ranges.assign(1, covered->front());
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
        // Sweep(s, arc), from the angles just worked out.
        const double sweep = drawn::Turn(arc.arc.startAngle, arc.arc.endAngle, arc.arc.dir > 0.0);
        const double r = arc.arc.radius;
        const bool endOnStart = s.x == arc.arc.end.x && s.y == arc.arc.end.y;
        // The sweep before rounding matters only for an arc whose end came onto its start.
        const double sweep0 = endOnStart ? Sweep(s0, e) : 0.0;
        // An arc whose end coincides with its start is a full circle to firmware; a long one is
        // drawn as two halves, a short one (next to nothing) as a segment.
        if (endOnStart && sweep0 > 1.0) {
            const Point mid = ArcMiddle(s0, e);
            const Point m = o.grid > 0.0 ? Rounded(mid, o.grid) : mid;
            const Elem firstHalf = ArcFrom(s, c, m, e.arc.dir);
            const double halfLength = Dist(s0, e.arc.center) * sweep0 / 2.0;
            std::int32_t split = range.first;
            const DrawnElement before(s0, e);
            for (std::int32_t i = range.first + 1; i < range.last; ++i) {
                double t = 0.0;
                before.Distance(At(points[static_cast<std::size_t>(i)]), &t);
                if (t <= halfLength) split = i;
            }
            if (split == range.first) split = range.first + 1;
            if (split >= range.last) {
                out.push_back(Segment(e.arc.end));  // too few points to share out: nothing to draw round
                continue;
            }
            const Elem secondHalf = ArcFrom(m, c, arc.arc.end, e.arc.dir);
            if (!ChordsMiss(s, firstHalf, points, range.first, split, o) &&
                !ChordsMiss(m, secondHalf, points, split, range.last, o)) {
                ranges.back().last = split;
                out.push_back(firstHalf);
                out.push_back(secondHalf);
                ranges.push_back({split, range.last});
                continue;
            }
            // Chords of the halves miss a point: straight through the points, below.
        }
        const double sagitta = r * (1.0 - std::cos(std::min(sweep, kFullTurn / 2.0) / 2.0));
        if (!(endOnStart && sweep0 > 1.0) && (endOnStart || (o.grid > 0.0 && sagitta < o.grid / 2.0))) {
            out.push_back(Segment(e.arc.end));  // no arc worth the name
            continue;
        }
        if (endOnStart || r > o.maxArcRadius || r * sweep < o.minArcLength || sweep < o.minArcSweep ||
            ChordsMiss(s, arc, points, range.first, range.last, o)) {
            // An arc the caller does not want: its chord when that is as close as the arc is
            // likely to be, otherwise straight through the input points it stands for.
            double w = HUGE_VAL;
            for (std::int32_t i = range.first; i <= range.last; ++i)
                w = std::min(w, points[static_cast<std::size_t>(i)].w);
            if ((sagitta <= w / 4.0 && !endOnStart) || range.last - range.first < 2) {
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
        if (o.firmwareSegmentLength > 0.0 &&
            drawn::ChordCount(r, sweep, o.firmwareSegmentLength, o.firmwareMinSegments) == 1) {
            out.push_back(Segment(e.arc.end));  // what that firmware draws: say so
            continue;
        }
        out.push_back(arc);
    }
    covered->swap(ranges);
}

}  // namespace ZuvUz::detail::runfit
