// The local frame of a fit and the last word on the curve a caller receives: every input point
// measured against the piece that stands for it, as drawn in the caller's coordinates, with the
// rounding of the measurement counted against the fit; and the repair of pieces that fail.

#include "ResultCheck.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "ApproximateAngle.h"
#include "CurveElements.h"
#include "DrawnGeometry.h"
#include "FittingInternal.h"
#include "Numeric.h"
#include "StrategyInternal.h"

namespace ZuvUz::detail {

namespace {

using Elem = GeometryUtils::Elem;
using Point = GeometryUtils::Point;
using PointRange = GeometryUtils::PointRange;

// Unit roundoff of a double: every operation below errs by at most this, relative to its result.
constexpr double kRoundoff = kEps * 0.5;
// Error bounds of the measurements, in units of the roundoff times the lengths involved. A few
// operations each contribute one unit; the factors leave room to spare.
constexpr double kSegmentErrorUnits = 16.0;
constexpr double kArcErrorUnits = 32.0;

// A circle is placed well enough when the rounding of every point's distance from it stays
// below this share of the point's tolerance.
constexpr double kDeterminedShare = 1e-3;

// The angle convention of a drawn arc is the geometric one (a full turn as atan2 measures it), not the library's
// rounded-down literal that decides its own cut cases.
using drawn::Turn;

bool SamePoint(const WPoint& p, const Point& q) {
    return p.x == q.x && p.y == q.y;
}

double ArcError(double rho, double radius) {
    return kArcErrorUnits * kRoundoff * (rho + radius);
}

PieceDistance MeasureSegment(const Point& from, const Point& to, const WPoint& p) {
    // A point that is an end of the piece (a repaired polyline's vertex) is on it exactly.
    if (SamePoint(p, from) || SamePoint(p, to)) return PieceDistance{0.0, 0.0};
    // Differences first: they are exact or nearly so where the coordinates are large, so the
    // rest of the arithmetic works on lengths of the size of the piece.
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double px = p.x - from.x;
    const double py = p.y - from.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > kTiny ? (px * dx + py * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    double ex = 0.0;
    double ey = 0.0;
    if (t >= 1.0) {
        ex = p.x - to.x;
        ey = p.y - to.y;
    } else {
        ex = px - t * dx;
        ey = py - t * dy;
    }
    const double distance = std::sqrt(ex * ex + ey * ey);
    const double scale = std::max({std::fabs(dx), std::fabs(dy), std::fabs(px), std::fabs(py)});
    return PieceDistance{distance, kSegmentErrorUnits * kRoundoff * (scale + distance)};
}

PieceDistance MeasureArc(const Elem& e, const WPoint& p) {
    const Point& c = e.arc.center;
    const double r = e.arc.radius;
    const double px = p.x - c.x;
    const double py = p.y - c.y;
    const double rho = std::sqrt(px * px + py * py);
    const double error = ArcError(rho, r);
    const bool ccw = e.arc.dir > 0.0;
    double sweep = Turn(e.arc.startAngle, e.arc.endAngle, ccw);
    if (sweep == 0.0) sweep = kFullTurn;
    if (IsTurnWithin(py, px, e.arc.startAngle, sweep, ccw, Turn)) return PieceDistance{std::fabs(rho - r), error};
    // Off the sweep: the nearer end, both taken relative to the centre.
    const double toStart = std::hypot(px - r * std::cos(e.arc.startAngle), py - r * std::sin(e.arc.startAngle));
    const double toEnd = std::hypot(px - r * std::cos(e.arc.endAngle), py - r * std::sin(e.arc.endAngle));
    return PieceDistance{std::min(toStart, toEnd), error};
}

bool IsPiece(const PointRange& r) {
    return r.last > r.first;
}

// Calls visit(i, distance) for every point i that piece j of the fit stands for.
template <class Visit>
void ForEachPiecePoint(const std::vector<WPoint>& points, const FittedCurve& fit, Visit visit) {
    const std::vector<Elem>& curve = *fit.curve;
    const std::vector<PointRange>& ranges = *fit.ranges;
    const auto n = static_cast<std::int32_t>(points.size());
    for (std::size_t j = 0; j < ranges.size(); ++j) {
        const std::size_t k = j;
        const PointRange& r = ranges[j];
        if (!IsPiece(r) || k == 0 || k >= curve.size() || r.first < 0 || r.last >= n) continue;
        const Point& from = curve[k - 1].arc.end;
        for (std::int32_t i = r.first; i <= r.last; ++i) {
            visit(i, MeasurePiece(from, curve[k], points[static_cast<std::size_t>(i)]));
        }
    }
}

std::vector<bool> HeldPoints(const std::vector<WPoint>& points, const FittedCurve& fit) {
    // A point no piece stands for (a fit that stopped early) is not claimed, so not outside.
    std::vector<bool> claimed(points.size(), false);
    std::vector<bool> held(points.size(), false);
    ForEachPiecePoint(points, fit, [&](std::int32_t i, const PieceDistance& d) {
        const auto at = static_cast<std::size_t>(i);
        claimed[at] = true;
        if (IsHeld(d, points[at])) held[at] = true;
    });
    for (std::size_t i = 0; i < points.size(); ++i) held[i] = held[i] || !claimed[i];
    return held;
}

// Rebuilds the fit from the strategy's own elements and ranges, the marked pieces replaced by
// segments through their input points.
void Rebuild(const std::vector<WPoint>& points,
             const std::vector<Elem>& elems,
             const std::vector<PointRange>& ranges,
             const std::vector<bool>& marked,
             bool fresh,
             const FittedCurve& fit) {
    std::vector<Elem>& curve = *fit.curve;
    std::vector<PointRange>& out = *fit.ranges;
    curve.clear();
    out.clear();
    std::size_t lastPiece = ranges.size();
    for (std::size_t j = 0; j < ranges.size(); ++j) {
        if (IsPiece(ranges[j])) lastPiece = j;
    }
    auto at = [&points](std::int32_t i) { return XYOf(points[static_cast<std::size_t>(i)]); };
    for (std::size_t j = 0; j < ranges.size();) {
        if (!marked[j]) {
            curve.push_back(elems[j]);
            out.push_back(ranges[j]);
            ++j;
            continue;
        }
        std::size_t end = j;
        while (end + 1 < ranges.size() && marked[end + 1]) ++end;
        const std::int32_t first = ranges[j].first;
        const std::int32_t last = ranges[end].last;
        // A replaced stretch at the start of a fresh curve starts on the first point itself.
        if (fresh && out.size() == 1) curve.back() = MakeSegmentElem(at(first));
        for (std::int32_t i = first + 1; i < last; ++i) {
            curve.push_back(MakeSegmentElem(at(i)));
            out.push_back(PointRange{i - 1, i});
        }
        const Point to = end == lastPiece ? at(last) : elems[end].arc.end;
        curve.push_back(MakeSegmentElem(to));
        out.push_back(PointRange{last - 1, last});
        j = end + 1;
    }
}

}  // namespace

LocalFrame::LocalFrame(const std::vector<WPoint>& points) {
    if (points.empty()) return;
    const Point o = XYOf(points.front());
    double extent = 0.0;
    for (const WPoint& p : points) {
        const double dx = std::fabs(p.x - o.x);
        const double dy = std::fabs(p.y - o.y);
        // Coordinates so far apart that their differences overflow keep the caller's frame:
        // the fit fails on them either way, and the entry reports that.
        if (!std::isfinite(dx) || !std::isfinite(dy)) return;
        extent = std::max({extent, dx, dy});
    }
    // Moving the points changes the rounding of every result; it is worth it only where the
    // points lie farther from the origin than from each other, and then gains digits in the
    // ratio of the two.
    if (std::max(std::fabs(o.x), std::fabs(o.y)) > extent) origin_ = o;
}

std::vector<WPoint> LocalFrame::ToLocal(const std::vector<WPoint>& points) const {
    std::vector<WPoint> local;
    ToLocal(points, &local);
    return local;
}

void LocalFrame::ToLocal(const std::vector<WPoint>& points, std::vector<WPoint>* local) const {
    local->clear();
    local->reserve(points.size());
    for (const WPoint& p : points) local->push_back(WPoint{p.x - origin_.x, p.y - origin_.y, p.w});
}

GeometryUtils::Elem LocalFrame::ToLocal(const Elem& e) const {
    Elem moved = e;
    moved.arc.end = Point{e.arc.end.x - origin_.x, e.arc.end.y - origin_.y};
    if (e.type == kArcElem) moved.arc.center = Point{e.arc.center.x - origin_.x, e.arc.center.y - origin_.y};
    return moved;
}

GeometryUtils::Elem LocalFrame::ToCallers(const Elem& e) const {
    Elem moved = e;
    moved.arc.end = Point{e.arc.end.x + origin_.x, e.arc.end.y + origin_.y};
    if (e.type == kArcElem) moved.arc.center = Point{e.arc.center.x + origin_.x, e.arc.center.y + origin_.y};
    return moved;
}

PieceDistance MeasurePiece(const Point& from, const Elem& e, const WPoint& p) {
    if (e.type == kArcElem) return MeasureArc(e, p);
    return MeasureSegment(from, e.arc.end, p);
}

PieceDistance MeasureRadial(const Elem& arc, const WPoint& p) {
    const double rho = Distance(p.x, p.y, arc.arc.center.x, arc.arc.center.y);
    return PieceDistance{std::fabs(rho - arc.arc.radius), ArcError(rho, arc.arc.radius)};
}

bool IsDeterminedArc(const std::vector<WPoint>& points, const Point& from, const Elem& arc, double* largestRadial) {
    if (arc.type != kArcElem || !(arc.arc.radius > kTiny)) return false;
    double largest = 0.0;
    for (const WPoint& p : points) {
        const PieceDistance radial = MeasureRadial(arc, p);
        if (!(radial.error <= kDeterminedShare * p.w)) return false;
        if (!IsHeld(MeasurePiece(from, arc, p), p)) return false;
        largest = std::max(largest, radial.distance);
    }
    *largestRadial = largest;
    return true;
}

bool IsHeld(const PieceDistance& d, const WPoint& p) {
    return IsWithin(d.distance + d.error, p);
}

double RelativeOf(const PieceDistance& d, const WPoint& p) {
    return RelativeDeviation(d.distance, p.w);
}

std::vector<std::int32_t> FindPointsOutside(const std::vector<WPoint>& points, const FittedCurve& fit) {
    const std::vector<bool> held = HeldPoints(points, fit);
    std::vector<std::int32_t> outside;
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (!held[i]) outside.push_back(static_cast<std::int32_t>(i));
    }
    return outside;
}

bool AllPointsHeld(const std::vector<WPoint>& points, const FittedCurve& fit) {
    // Short inputs, the common case, are marked on the stack: claimed (1), held (2).
    constexpr std::size_t kOnStack = 256;
    if (points.size() > kOnStack) return FindPointsOutside(points, fit).empty();
    unsigned char marks[kOnStack] = {};
    ForEachPiecePoint(points, fit, [&](std::int32_t i, const PieceDistance& d) {
        const auto at = static_cast<std::size_t>(i);
        marks[at] = static_cast<unsigned char>(marks[at] | (IsHeld(d, points[at]) ? 3 : 1));
    });
    return std::none_of(marks, marks + points.size(), [](unsigned char m) { return m == 1; });
}

void GetLargestRelativeDeviation(const std::vector<WPoint>& points,
                                 const FittedCurve& fit,
                                 double* deviation,
                                 std::int32_t* index) {
    // Each point counts with the piece that holds it best (a shared end point has two).
    std::vector<double> best(points.size(), -1.0);
    ForEachPiecePoint(points, fit, [&](std::int32_t i, const PieceDistance& d) {
        const auto at = static_cast<std::size_t>(i);
        const double rel = RelativeOf(d, points[at]);
        if (best[at] < 0.0 || rel < best[at]) best[at] = rel;
    });
    *deviation = -1.0;
    *index = -1;
    for (std::size_t i = 0; i < best.size(); ++i) {
        if (best[i] > *deviation) {
            *deviation = best[i];
            *index = static_cast<std::int32_t>(i);
        }
    }
}

bool RepairPiecesOutside(const std::vector<WPoint>& points, const FittedCurve& fit) {
    std::vector<bool> held = HeldPoints(points, fit);
    if (std::all_of(held.begin(), held.end(), [](bool h) { return h; })) return true;

    // The strategy's own result, which every rebuild starts from.
    const std::vector<Elem> elems = *fit.curve;
    const std::vector<PointRange> ranges = *fit.ranges;
    if (elems.size() != ranges.size()) return false;
    // The strategy's own start element, which a replaced first piece may move.
    const bool fresh = !ranges.empty() && !IsPiece(ranges[0]);
    std::vector<bool> marked(ranges.size(), false);

    for (;;) {
        bool grew = false;
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (held[i]) continue;
            const auto point = static_cast<std::int32_t>(i);
            // The pieces that stand for the point; if all are replaced already, the point is a
            // shared end whose neighbours must give way as well.
            std::size_t lo = ranges.size();
            std::size_t hi = 0;
            bool allMarked = true;
            // Ranges follow one another, so their last points never decrease.
            const auto from = std::lower_bound(
                ranges.begin(), ranges.end(), point, [](const PointRange& r, std::int32_t p) { return r.last < p; });
            for (auto j = static_cast<std::size_t>(from - ranges.begin()); j < ranges.size(); ++j) {
                if (ranges[j].first > point) break;
                if (!IsPiece(ranges[j])) continue;
                lo = std::min(lo, j);
                hi = std::max(hi, j);
                if (!marked[j]) {
                    marked[j] = true;
                    allMarked = false;
                    grew = true;
                }
            }
            if (lo == ranges.size() || !allMarked) continue;
            for (std::size_t j = lo; j-- > 0;) {
                if (!IsPiece(ranges[j])) continue;
                if (!marked[j]) grew = true;
                marked[j] = true;
                break;
            }
            for (std::size_t j = hi + 1; j < ranges.size(); ++j) {
                if (!marked[j]) grew = true;
                marked[j] = true;
                break;
            }
        }
        if (!grew) return false;
        Rebuild(points, elems, ranges, marked, fresh, fit);
        held = HeldPoints(points, fit);
        if (std::all_of(held.begin(), held.end(), [](bool h) { return h; })) return true;
    }
}

}  // namespace ZuvUz::detail
