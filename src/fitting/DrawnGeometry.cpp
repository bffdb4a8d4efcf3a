// The curve as drawn, for callers outside the library: reports, writers and tests measure with
// the very routine the run fit's checks use.

#include "DrawnGeometry.h"

#include "RunFit.h"

namespace ZuvUz {

double RunFitting::DrawnDistance(const GeometryUtils::Point& start,
                                 const GeometryUtils::Elem& elem,
                                 const GeometryUtils::Point& p,
                                 double* param) {
    return detail::drawn::DrawnElement(start, elem).Distance(p, param);
}

double RunFitting::DrawnSweep(const GeometryUtils::Point& start, const GeometryUtils::Elem& elem) {
    return detail::drawn::Sweep(start, elem);
}

double RunFitting::ChordsDistance(const GeometryUtils::Point& start,
                                  const GeometryUtils::Elem& elem,
                                  const GeometryUtils::Point& p,
                                  double segmentLength,
                                  std::int32_t minSegmentsPerTurn) {
    using detail::drawn::Dist;
    using detail::drawn::DistanceToSegment;
    if (elem.type != kElemArc) return DrawnDistance(start, elem, p, nullptr);
    const GeometryUtils::Point& c = elem.arc.center;
    const double r = Dist(start, c);
    const double sweep = detail::drawn::Sweep(start, elem);
    const std::int64_t n = detail::drawn::ChordCount(r, sweep, segmentLength, minSegmentsPerTurn);
    const double a0 = std::atan2(start.y - c.y, start.x - c.x);
    const double step = elem.arc.dir * sweep / static_cast<double>(n);
    auto vertex = [&](std::int64_t k) {
        if (k <= 0) return start;
        if (k >= n) return elem.arc.end;
        const double a = a0 + step * static_cast<double>(k);
        return GeometryUtils::Point{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    };
    auto chord = [&](std::int64_t k) {  // chord k runs from vertex k to vertex k + 1
        return DistanceToSegment(vertex(k), vertex(k + 1), p, nullptr);
    };
    // The chord under p's angle and its neighbours; off the sweep, the first and the last.
    const double off = detail::drawn::Turn(a0, std::atan2(p.y - c.y, p.x - c.x), elem.arc.dir > 0.0);
    if (!(off <= sweep) || !(sweep > 0.0)) return std::min(chord(0), chord(n - 1));
    const auto k = std::min(n - 1, static_cast<std::int64_t>(off / sweep * static_cast<double>(n)));
    double d = chord(k);
    if (k > 0) d = std::min(d, chord(k - 1));
    if (k + 1 < n) d = std::min(d, chord(k + 1));
    return d;
}

}  // namespace ZuvUz
