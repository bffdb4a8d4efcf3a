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
// the halves at the middle of its sweep).
std::vector<Elem> Drawn(std::vector<Elem> curve,
                        std::vector<GU::PointRange>* covered,
                        const std::vector<WPoint>& points,
                        const Point& first,
                        const Point& last,
                        bool pin,
                        const RunFitOptions& o);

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

// Whether element `e`, as drawn, stays within `w` of the input polyline from point f to point l:
// -1 when it does, otherwise the first polyline segment (from point j to j + 1) a sample strays
// from.
std::int32_t StrayFromPolyline(
    const DrawnElement& e, const std::vector<WPoint>& pts, std::int32_t f, std::int32_t l, double w);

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
                  std::vector<char>* followsPath) const;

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

}  // namespace ZuvUz::detail::runfit
