#pragma once
// Independent checks of a fitted curve, for tests, the command-line tool's tests and the fuzz
// targets. Nothing here calls the library: distances, arc sweeps and angles are recomputed
// from the element records with their own formulas, so a fault in the library's deviation
// code cannot hide itself.
//
//   CheckChain(curve)                     -> is the curve a well-formed connected chain?
//   MeasureCover(points, curve, kind)     -> how far do the points lie from the chain, when
//                                            consecutive points are assigned to pieces in order?
//   CountOutside(points, curve)           -> how many points lie outside their tolerance under
//                                            the best such assignment?
//   CurveLength(curve), PolylineLength()  -> lengths as drawn, to catch curves that loop round

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "GeometryUtils.h"

namespace ZuvUz::testsupport {

using CPoint = GeometryUtils::Point;
using CElem = GeometryUtils::Elem;

inline const double kCheckerPi = std::acos(-1.0);
inline const double kCheckerTwoPi = 2.0 * std::acos(-1.0);

inline double Dist(const CPoint& a, const CPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Angle difference reduced to [0, 2 pi).
inline double Wrap2Pi(double a) {
    double r = std::fmod(a, kCheckerTwoPi);
    if (r < 0.0) r += kCheckerTwoPi;
    return r;
}

// Sweep of an arc piece in its direction of travel, in (0, 2 pi]; equal angles mean a full circle.
inline double ArcSweep(const CElem& e) {
    const double raw = e.arc.dir > 0.0 ? e.arc.endAngle - e.arc.startAngle : e.arc.startAngle - e.arc.endAngle;
    const double s = Wrap2Pi(raw);
    return s == 0.0 ? kCheckerTwoPi : s;
}

inline CPoint ArcPointAt(const CElem& e, double angle) {
    return CPoint{e.arc.center.x + e.arc.radius * std::cos(angle), e.arc.center.y + e.arc.radius * std::sin(angle)};
}

// Distance from p to the piece `e` that starts at `from`.
inline double DistanceToPiece(const CPoint& from, const CElem& e, const CPoint& p) {
    if (e.type == 0) {
        const double dx = e.arc.end.x - from.x;
        const double dy = e.arc.end.y - from.y;
        const double len2 = dx * dx + dy * dy;
        if (len2 == 0.0) return Dist(p, from);
        double t = ((p.x - from.x) * dx + (p.y - from.y) * dy) / len2;
        t = std::clamp(t, 0.0, 1.0);
        return Dist(p, CPoint{from.x + t * dx, from.y + t * dy});
    }
    const double angle = std::atan2(p.y - e.arc.center.y, p.x - e.arc.center.x);
    const double offset = e.arc.dir > 0.0 ? Wrap2Pi(angle - e.arc.startAngle) : Wrap2Pi(e.arc.startAngle - angle);
    if (offset <= ArcSweep(e)) return std::fabs(Dist(p, e.arc.center) - e.arc.radius);
    return std::min(Dist(p, ArcPointAt(e, e.arc.startAngle)), Dist(p, ArcPointAt(e, e.arc.endAngle)));
}

struct ChainReport {
    bool ok = true;
    std::string problem;  // first defect found, empty when ok
};

// A chain is: element 0 of type 0 holding the start; every element of type 0 or 1 with finite
// fields; every arc with a positive radius, dir +-1, its start (the previous end) and its end on
// its circle, and its angles those of these two points. `relTol` scales with the radius.
inline ChainReport CheckChain(const std::vector<CElem>& curve, double relTol = 1e-9) {
    ChainReport report;
    auto fail = [&report](std::size_t i, const std::string& what) {
        std::ostringstream s;
        s << "element " << i << ": " << what;
        report.ok = false;
        report.problem = s.str();
        return report;
    };
    if (curve.empty()) return fail(0, "empty curve");
    if (curve[0].type != 0) return fail(0, "start element is not type 0");
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const CElem& e = curve[i];
        if (!std::isfinite(e.arc.end.x) || !std::isfinite(e.arc.end.y)) return fail(i, "end is not finite");
        if (e.type == 0) continue;
        if (e.type != 1) return fail(i, "type is neither 0 nor 1");
        const GeometryUtils::Arc& a = e.arc;
        if (!(std::isfinite(a.center.x) && std::isfinite(a.center.y) && std::isfinite(a.radius) &&
              std::isfinite(a.startAngle) && std::isfinite(a.endAngle))) {
            return fail(i, "arc field is not finite");
        }
        if (!(a.radius > 0.0)) return fail(i, "radius not positive");
        if (a.dir != 1.0 && a.dir != -1.0) return fail(i, "dir is not +1 or -1");
        const CPoint from = curve[i - 1].arc.end;
        const double tol = relTol * std::max(1.0, a.radius);
        if (std::fabs(Dist(from, a.center) - a.radius) > tol) return fail(i, "start (previous end) is off the circle");
        if (std::fabs(Dist(a.end, a.center) - a.radius) > tol) return fail(i, "end is off the circle");
        const double angleTol = tol / a.radius * 4.0 + 1e-12;
        const double s = std::atan2(from.y - a.center.y, from.x - a.center.x);
        const double t = std::atan2(a.end.y - a.center.y, a.end.x - a.center.x);
        auto near = [angleTol](double u, double v) {
            const double d = Wrap2Pi(u - v);
            return d <= angleTol || kCheckerTwoPi - d <= angleTol;
        };
        if (!near(s, a.startAngle)) return fail(i, "startAngle is not the angle of the previous end");
        if (!near(t, a.endAngle)) return fail(i, "endAngle is not the angle of the end");
    }
    return report;
}

enum class DeviationKind {
    Relative,  // distance divided by the point's w (0 on the curve, +inf off it for w = 0)
    Absolute,  // distance in coordinate units
};

struct CoverReport {
    double worst = 0.0;       // smallest possible largest deviation over an in-order assignment
    int worstPoint = -1;      // a point attaining it in the best assignment
    bool reachesEnd = false;  // the chain's last end lies within tolerance of the last point
};

// Assigns every point to one piece so that the piece index never decreases along the points,
// minimising the largest deviation (a bottleneck path, O(points x pieces)). Points beyond the
// chain's reach therefore count: a curve that stops early shows a large deviation.
inline CoverReport MeasureCover(const std::vector<WPoint>& points,
                                const std::vector<CElem>& curve,
                                DeviationKind kind) {
    CoverReport report;
    if (points.empty() || curve.size() < 2) return report;
    const std::size_t pieces = curve.size() - 1;
    auto deviation = [&](std::size_t i, std::size_t k) {
        const CPoint p{points[i].x, points[i].y};
        const double d = DistanceToPiece(curve[k].arc.end, curve[k + 1], p);
        if (kind == DeviationKind::Absolute) return d;
        if (points[i].w > 0.0) return d / points[i].w;
        return d == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    };
    // best[k]: smallest bottleneck of points 0..i with point i on piece k; parent for the argmax.
    std::vector<double> best(pieces);
    std::vector<std::vector<int>> from(points.size(), std::vector<int>(pieces, -1));
    for (std::size_t k = 0; k < pieces; ++k) best[k] = deviation(0, k);
    for (std::size_t i = 1; i < points.size(); ++i) {
        double runMin = std::numeric_limits<double>::infinity();
        int runArg = 0;
        std::vector<double> next(pieces);
        for (std::size_t k = 0; k < pieces; ++k) {
            if (best[k] < runMin) {
                runMin = best[k];
                runArg = static_cast<int>(k);
            }
            next[k] = std::max(deviation(i, k), runMin);
            from[i][k] = runArg;
        }
        best.swap(next);
    }
    std::size_t k = static_cast<std::size_t>(std::min_element(best.begin(), best.end()) - best.begin());
    report.worst = best[k];
    // Walk back to find a point that attains the bottleneck.
    for (std::size_t i = points.size(); i-- > 0;) {
        if (deviation(i, k) == report.worst) {
            report.worstPoint = static_cast<int>(i);
            break;
        }
        if (i > 0) k = static_cast<std::size_t>(from[i][k]);
    }
    const WPoint& lastPoint = points.back();
    const double endGap = Dist(curve.back().arc.end, CPoint{lastPoint.x, lastPoint.y});
    report.reachesEnd = endGap <= lastPoint.w * (1.0 + 1e-9);
    return report;
}

// Fewest points lying outside their tolerance over all in-order assignments of points to
// pieces, as MeasureCover assigns them; the same walk with a count instead of a bottleneck, in
// memory of one row of pieces, so that long real inputs can be checked too. A curve that stops
// early leaves the points beyond its reach outside.
inline int CountOutside(const std::vector<WPoint>& points, const std::vector<CElem>& curve, double slack = 1e-9) {
    if (points.empty()) return 0;
    if (curve.size() < 2) return static_cast<int>(points.size());
    const std::size_t pieces = curve.size() - 1;
    auto outside = [&](std::size_t i, std::size_t k) {
        const CPoint p{points[i].x, points[i].y};
        return DistanceToPiece(curve[k].arc.end, curve[k + 1], p) > points[i].w * (1.0 + slack) ? 1 : 0;
    };
    std::vector<int> best(pieces);
    for (std::size_t k = 0; k < pieces; ++k) best[k] = outside(0, k);
    for (std::size_t i = 1; i < points.size(); ++i) {
        int runMin = std::numeric_limits<int>::max();
        for (std::size_t k = 0; k < pieces; ++k) {
            runMin = std::min(runMin, best[k]);
            best[k] = runMin + outside(i, k);
        }
    }
    return *std::min_element(best.begin(), best.end());
}

// Length of the curve as drawn: segments between their ends, arcs over their sweeps.
inline double CurveLength(const std::vector<CElem>& curve) {
    double length = 0.0;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const CElem& e = curve[i];
        length += e.type == 1 ? e.arc.radius * ArcSweep(e) : Dist(curve[i - 1].arc.end, e.arc.end);
    }
    return length;
}

// Length of the polyline through the points.
inline double PolylineLength(const std::vector<WPoint>& points) {
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    }
    return length;
}

// One line for a failure message: the curve's elements.
inline std::string DescribeCurve(const std::vector<CElem>& curve) {
    std::ostringstream s;
    s.precision(17);
    for (const CElem& e : curve) {
        s << (e.type == 1 ? "A" : "S") << "(" << e.arc.end.x << "," << e.arc.end.y << ")";
        if (e.type == 1)
            s << "[c=" << e.arc.center.x << "," << e.arc.center.y << " r=" << e.arc.radius << " dir=" << e.arc.dir
              << "]";
        s << " ";
    }
    return s.str();
}

}  // namespace ZuvUz::testsupport
