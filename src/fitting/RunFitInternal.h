#pragma once
// What the run fit's parts share: the curve to draw from the library's curve (RunFitDrawing.cpp),
// the measure of a piece against its points and its polyline (RunFitCheck.cpp), and the few
// helpers both use. The failure policy itself is in RunFit.cpp.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DrawnGeometry.h"
#include "RunFit.h"

namespace ZuvUz::detail::runfit {

using GU = GeometryUtils;
using drawn::Dist;
using drawn::DrawnElement;
using drawn::Elem;
using drawn::kToleranceSlack;
using drawn::Point;
using drawn::Sweep;

inline Elem Segment(const Point& end) {
    Elem e{};
    e.type = kElemSegment;
    e.arc.end = end;
    return e;
}

inline Point Rounded(const Point& p, double grid) {
    return {std::round(p.x / grid) * grid, std::round(p.y / grid) * grid};
}

inline Point At(const WPoint& p) {
    return {p.x, p.y};
}

// Turns the library's curve into the curve to draw: pinned ends, rounded coordinates, and arcs
// that firmware would draw wrongly replaced by segments or halves.
// `covered` is updated in step with the curve (a halved arc's points are shared out between
// the halves at the middle of its sweep). `curve` (changed where the ends are pinned) and
// `out` are distinct; `spare` is storage the ranges are built in, swapped with `covered`.
void Drawn(std::vector<Elem>* curve,
           std::vector<GU::PointRange>* covered,
           const std::vector<WPoint>& points,
           const Point& first,
           const Point& last,
           bool pin,
           const RunFitOptions& o,
           std::vector<Elem>* out,
           std::vector<GU::PointRange>* spare);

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

// The directions of an arc's points f to l from its centre, as a measure already found them:
// point f's, then those of f + 1 to l one after the other.
struct KnownAngles {
    double first = 0.0;
    const double* rest = nullptr;
};

// Whether element `e`, as drawn, stays within `w` of the input polyline from point f to point l:
// -1 when it does, otherwise the first polyline segment (from point j to j + 1) a sample strays
// from. `angles` (may be null) spares an arc working out its points' directions again.
std::int32_t StrayFromPolyline(const DrawnElement& e,
                               const std::vector<WPoint>& pts,
                               std::int32_t f,
                               std::int32_t l,
                               double w,
                               const KnownAngles* angles = nullptr);

// True when arc `e` certainly leaves the input polyline from point f to point l by more than `w`,
// so that StrayFromPolyline would find it stray too: a point of the arc halfway (in angle)
// between the two points of the longest move lies farther from every move than that function's
// samples can miss. False says nothing.
bool BulgesFromPolyline(
    const DrawnElement& e, const std::vector<WPoint>& pts, std::int32_t f, std::int32_t l, double w);

// Measures the points of a piece against its drawn curve (and, when asked, the curve against the
// input polyline). What each element contributes is kept apart (its first point, its other
// points), so that redrawing a few elements re-measures only the points they cover. Covered
// ranges are in run indices.
class RunCheck {
public:
    RunCheck(const std::vector<WPoint>& points, std::int32_t a, std::int32_t b) : points_(&points) { Reset(a, b); }
    RunCheck() = default;

    // Starts afresh on other points, keeping the storage (one check kept from run to run).
    void Reset(const std::vector<WPoint>& points, std::int32_t a, std::int32_t b) {
        points_ = &points;
        Reset(a, b);
    }

    // Starts afresh for points a to b, keeping the storage (a check made again and again).
    void Reset(std::int32_t a, std::int32_t b) {
        a_ = a;
        b_ = b;
        const auto n = static_cast<std::size_t>(std::int64_t{b} - a + 1);
        fromStart_.assign(n, HUGE_VAL);
        fromEnd_.assign(n, HUGE_VAL);
        outOfOrder_.assign(n, 0);
        angleStart_.assign(n, 0.0);
        angleEnd_.assign(n, 0.0);
    }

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
        if (elements_.size() < kTo) elements_.resize(kTo);
        for (std::size_t k = kFrom; k < kTo; ++k) {
            DrawnElement& element = elements_[k];
            if (!element.Is(curve[k - 1].arc.end, curve[k])) element = DrawnElement(curve[k - 1].arc.end, curve[k]);
            double reach = -HUGE_VAL;  // furthest position along the element so far
            double reachW = 0.0;
            for (std::int32_t i = covered[k].first; i <= covered[k].last; ++i) {
                const WPoint& p = (*points_)[static_cast<std::size_t>(i)];
                double t = 0.0, angle = 0.0;
                const double d = element.Distance(At(p), &t, &angle);
                if (i == covered[k].first) {
                    *Slot(fromStart_, i) = d;
                    *Slot(angleStart_, i) = angle;
                } else {
                    *Slot(fromEnd_, i) = d;
                    *Slot(angleEnd_, i) = angle;
                    // Within one element the points must advance; a step back within both
                    // tolerances is noise, not a reversal.
                    *Slot(outOfOrder_, i) = t < reach - (p.w + reachW) ? 1 : 0;
                }
                if (t > reach) reach = t, reachW = p.w;
            }
        }
    }

    // Element k of a curve as drawn, worked out already (the caller knows its angles, see
    // DrawnElement::WithKnownAngles): the measure and the check take it from here rather than
    // working it out again.
    void Keep(std::size_t k, const DrawnElement& element) {
        if (elements_.size() <= k) elements_.resize(k + 1);
        elements_[k] = element;
    }

    // Every element of a curve straight from Drawn, whose arcs carry the angles of their own
    // start and end, kept as above.
    void KeepDrawn(const std::vector<Elem>& curve) {
        for (std::size_t k = 1; k < curve.size(); ++k)
            Keep(k, DrawnElement::WithKnownAngles(curve[k - 1].arc.end, curve[k]));
    }

    // Element k of `curve` as the last measure drew it, or drawn afresh when that measure did not
    // draw it from the same start (a redraw moves the elements after it along).
    DrawnElement Element(const std::vector<Elem>& curve, std::size_t k) const {
        const Point& start = curve[k - 1].arc.end;
        if (k < elements_.size() && elements_[k].Is(start, curve[k])) return elements_[k];
        return DrawnElement(start, curve[k]);
    }

    // The first failure in the order of the points (then of the elements, for the polyline);
    // `followsPath` has one flag per element: elements already found to follow the polyline are
    // not checked again.
    Verdict Check(const std::vector<Elem>& curve,
                  const std::vector<GU::PointRange>& covered,
                  const std::vector<char>& kept,
                  double polylineTolerance,
                  std::vector<char>* followsPath) const;

    // Whether every element starts where the one before ends and reaches further, from the
    // first point to at most the last: then each point's two measures come from one element
    // each, and measuring some elements again leaves the others' as they were.
    bool Tiles(const std::vector<GU::PointRange>& covered) const {
        for (std::size_t k = 1; k < covered.size(); ++k) {
            const std::int32_t start = k == 1 ? a_ : covered[k - 1].last;
            if (covered[k].first != start || !(covered[k].last > covered[k].first) || covered[k].last > b_) {
                return false;
            }
        }
        return true;
    }

    // The largest distance / w of the points each element stands for, as measured: possible
    // when every element starts where the one before ends and reaches further (as drawn curves
    // do), so that no element's measure was overwritten by another's. False otherwise.
    bool ElementDeviations(const std::vector<GU::PointRange>& covered, std::vector<double>* deviation) const {
        if (!Tiles(covered)) return false;
        deviation->assign(covered.size(), 0.0);
        for (std::size_t k = 1; k < covered.size(); ++k) {
            for (std::int32_t i = covered[k].first; i <= covered[k].last; ++i) {
                const auto u = static_cast<std::size_t>(i - a_);
                const double d = i == covered[k].first ? fromStart_[u] : fromEnd_[u];
                const double w = (*points_)[static_cast<std::size_t>(i)].w;
                (*deviation)[k] = std::max((*deviation)[k], w > 0.0 ? d / w : (d > 0.0 ? HUGE_VAL : 0.0));
            }
        }
        return true;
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

    const std::vector<WPoint>* points_ = nullptr;
    std::int32_t a_ = 0, b_ = -1;
    std::vector<double> fromStart_;  // distance of each point from the element it starts
    std::vector<double> fromEnd_;    // from the element it ends or lies inside
    std::vector<char> outOfOrder_;   // behind an earlier point of that element
    // For arcs, each point's direction from the centre of the element it starts (ends or lies
    // inside): the path check needs them again.
    std::vector<double> angleStart_, angleEnd_;
    // The elements as drawn for the measure, by their index in the curve measured: the check
    // after it needs them again.
    std::vector<DrawnElement> elements_;
};

}  // namespace ZuvUz::detail::runfit
