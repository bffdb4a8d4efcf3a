// Fits of points far from the origin (survey coordinates in a national grid: millions of metres,
// millimetre tolerances). A success must hold every point within its tolerance at any such
// magnitude, in every strategy. Each curve is measured here in extended precision with this
// file's own distance code, so that neither the library's rounding nor its checks can vouch
// for themselves.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Elem = GU::Elem;
using Range = GU::PointRange;
using Strategy = GU::FittingStrategy;
using Real = long double;

const Strategy kStrategies[] = {Strategy::LineOrArc, Strategy::LinesJoinedByArcs, Strategy::SingleArc};

// A point may exceed its tolerance by this share of it: the rounding of a result that is
// meant to sit on the limit.
constexpr Real kSlack = 1e-9L;

const Real kPiLD = std::acos(Real(-1));
const double kPi = std::acos(-1.0);

const char* Name(Strategy s) {
    switch (s) {
        case Strategy::LineOrArc:
            return "LineOrArc";
        case Strategy::LinesJoinedByArcs:
            return "LinesJoinedByArcs";
        case Strategy::SingleArc:
            return "SingleArc";
    }
    return "?";
}

// ---------------------------------------------------------------- extended-precision measure

Real Hypot(Real x, Real y) {
    return std::sqrt(x * x + y * y);
}

Real WrapTurn(Real a) {
    Real r = std::fmod(a, 2 * kPiLD);
    if (r < 0) r += 2 * kPiLD;
    return r;
}

// Distance of p from the piece `e` that starts at `from`, as drawn: a segment between the two
// stored ends, or an arc over the sweep of its stored angles (equal angles: the full circle).
Real DistanceToPiece(const GU::Point& from, const Elem& e, const WPoint& p) {
    const Real px = p.x, py = p.y;
    if (e.type == 0) {
        const Real ax = from.x, ay = from.y;
        const Real dx = Real(e.arc.end.x) - ax, dy = Real(e.arc.end.y) - ay;
        const Real len2 = dx * dx + dy * dy;
        Real t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
        t = std::clamp(t, Real(0), Real(1));
        return Hypot(px - (ax + t * dx), py - (ay + t * dy));
    }
    const Real cx = e.arc.center.x, cy = e.arc.center.y, r = e.arc.radius;
    const Real start = e.arc.startAngle, end = e.arc.endAngle;
    const bool ccw = e.arc.dir > 0;
    Real sweep = WrapTurn(ccw ? end - start : start - end);
    if (sweep == 0) sweep = 2 * kPiLD;
    const Real angle = std::atan2(py - cy, px - cx);
    if (WrapTurn(ccw ? angle - start : start - angle) <= sweep) return std::fabs(Hypot(px - cx, py - cy) - r);
    return std::min(Hypot(px - (cx + r * std::cos(start)), py - (cy + r * std::sin(start))),
                    Hypot(px - (cx + r * std::cos(end)), py - (cy + r * std::sin(end))));
}

Real Relative(Real distance, double w) {
    if (w == 0.0) return distance == 0 ? 0 : std::numeric_limits<Real>::infinity();
    return distance / w;
}

// Relative distance of every point from the pieces that stand for it (the better of two at a
// shared end); -1 for a point no piece stands for.
std::vector<Real> PointDeviations(const std::vector<WPoint>& pts,
                                  const std::vector<Elem>& curve,
                                  const std::vector<Range>& ranges) {
    std::vector<Real> best(pts.size(), -1);
    for (std::size_t k = 1; k < curve.size() && k < ranges.size(); ++k) {
        for (std::int32_t i = ranges[k].first; i <= ranges[k].last; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const Real d = Relative(DistanceToPiece(curve[k - 1].arc.end, curve[k], pts[at]), pts[at].w);
            if (best[at] < 0 || d < best[at]) best[at] = d;
        }
    }
    return best;
}

struct Fit {
    ErrorCode rc = ErrorCode::Success;
    std::vector<Elem> curve;
    std::vector<Range> ranges;
    double dev = -99.0;
    std::int32_t index = -99;
};

Fit FitWith(const std::vector<WPoint>& pts, Strategy s) {
    Fit f;
    f.rc = GU::CreateFittingCurve(pts, s, &f.curve, &f.ranges, &f.dev, &f.index, nullptr, 100);
    return f;
}

// Empty when the successful fit holds every point: each within its tolerance of a piece that
// stands for it, the ranges covering every point. Otherwise the worst point.
std::string Breach(const std::vector<WPoint>& pts, const Fit& f) {
    std::ostringstream out;
    if (f.ranges.size() != f.curve.size()) {
        out << f.ranges.size() << " ranges for " << f.curve.size() << " elements";
        return out.str();
    }
    const std::vector<Real> dev = PointDeviations(pts, f.curve, f.ranges);
    for (std::size_t i = 0; i < dev.size(); ++i) {
        if (dev[i] < 0) {
            out << "point " << i << " has no piece";
            return out.str();
        }
        if (dev[i] > 1 + kSlack) {
            out.precision(6);
            out << "point " << i << " lies " << static_cast<double>(dev[i]) << " w off its piece";
            return out.str();
        }
    }
    return {};
}

// The single arc reports the largest radial distance of a point from its circle, in
// coordinate units. Empty when that agrees with the distance in extended precision to a small
// share of the tolerances; a circle double precision cannot place would not.
std::string SingleArcDeviationBreach(const std::vector<WPoint>& pts, const Fit& f) {
    const Elem& arc = f.curve.back();
    Real largest = 0;
    double smallestW = pts[0].w;
    for (const WPoint& p : pts) {
        largest = std::max(
            largest,
            std::fabs(Hypot(Real(p.x) - arc.arc.center.x, Real(p.y) - arc.arc.center.y) - Real(arc.arc.radius)));
        smallestW = std::min(smallestW, p.w);
    }
    // Three points lie on their circle by construction and report 0.
    if (pts.size() == 3 ? largest <= 1e-3L * smallestW : std::fabs(largest - Real(f.dev)) <= 1e-3L * smallestW) {
        return {};
    }
    std::ostringstream out;
    out.precision(17);
    out << "reported deviation " << f.dev << ", in extended precision " << static_cast<double>(largest);
    return out.str();
}

std::string Describe(const std::vector<WPoint>& pts) {
    std::ostringstream out;
    out.precision(17);
    for (const WPoint& p : pts) out << p.x << " " << p.y << " " << p.w << "\n";
    return out.str();
}

// ---------------------------------------------------------------- generated paths

// A walk that turns by up to `maxTurn` at each point, steps just beyond the spacing the entry
// accepts, started at (x0, y0); tolerances drawn per point within a factor 3 of `w`.
std::vector<WPoint> Walk(std::mt19937& rng, int n, double x0, double y0, double w, double maxTurn) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<WPoint> pts;
    double heading = 2.0 * kPi * unit(rng);
    double x = x0, y = y0;
    for (int i = 0; i < n; ++i) {
        const double wi = w * (1.0 + 2.0 * unit(rng));
        if (i > 0) {
            heading += maxTurn * (2.0 * unit(rng) - 1.0);
            const double step = 1.5 * (wi + pts.back().w) * (1.05 + 2.0 * unit(rng));
            x += step * std::cos(heading);
            y += step * std::sin(heading);
        }
        pts.push_back(WPoint{x, y, wi});
    }
    return pts;
}

// Points near an arc of radius `r` about a centre placed at (x0, y0), noise up to half of
// each point's tolerance, spaced as the entry accepts.
std::vector<WPoint> NoisyArc(std::mt19937& rng, int n, double x0, double y0, double w, double r) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double step = 4.5 * 3.0 * w / r;  // angle between points, beyond the spacing limit
    const double a0 = 2.0 * kPi * unit(rng);
    std::vector<WPoint> pts;
    for (int i = 0; i < n; ++i) {
        const double wi = w * (1.0 + 2.0 * unit(rng));
        const double a = a0 + step * i;
        const double noise = 0.5 * wi * (2.0 * unit(rng) - 1.0);
        pts.push_back(WPoint{x0 + (r + noise) * std::cos(a), y0 + (r + noise) * std::sin(a), wi});
    }
    return pts;
}

struct Generated {
    std::string name;
    std::vector<WPoint> points;
};

// Short and long paths at offsets up to 1e7 in both coordinates, tolerances from 1e-4 to 1.
std::vector<Generated> GeneratedPaths() {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double offsets[] = {0.0, 1e3, 1e5, 1e6, 3e6, 1e7};
    std::vector<Generated> paths;
    for (int c = 0; c < 900; ++c) {
        const double offset = offsets[c % 6];
        const double x0 = offset * (unit(rng) < 0.5 ? -1.0 : 1.0) * (0.5 + 0.5 * unit(rng));
        const double y0 = offset * (unit(rng) < 0.5 ? -1.0 : 1.0) * (0.5 + 0.5 * unit(rng));
        const double w = std::pow(10.0, -4.0 + 4.0 * unit(rng));
        const bool isLong = c % 15 == 0;
        const int n = isLong ? 40 + static_cast<int>(160 * unit(rng)) : 3 + static_cast<int>(5 * unit(rng));
        std::ostringstream name;
        name << (isLong ? "long " : "short ");
        if (c % 3 == 2) {
            const double r = w * std::pow(10.0, 1.0 + 3.0 * unit(rng));
            name << "arc r " << r;
            paths.push_back({name.str() + "", NoisyArc(rng, n, x0 - r, y0, w, r)});
        } else {
            name << "walk";
            paths.push_back({name.str(), Walk(rng, n, x0, y0, w, c % 3 == 0 ? 0.3 : 1.2)});
        }
        paths.back().name += " at " + std::to_string(x0) + ", w " + std::to_string(w);
    }
    return paths;
}

TEST(FarFromOrigin, NoStrategySucceedsWithAPointOutside) {
    const std::vector<Generated> paths = GeneratedPaths();
    for (const Strategy s : kStrategies) {
        int successes = 0;
        int breaches = 0;
        for (const Generated& g : paths) {
            const Fit f = FitWith(g.points, s);
            if (f.rc != ErrorCode::Success) continue;
            ++successes;
            std::string breach = Breach(g.points, f);
            if (breach.empty() && s == Strategy::SingleArc) breach = SingleArcDeviationBreach(g.points, f);
            if (!breach.empty() && ++breaches <= 3) {
                ADD_FAILURE() << Name(s) << " on " << g.name << ": " << breach << "\n" << Describe(g.points);
            }
        }
        EXPECT_EQ(breaches, 0) << Name(s);
        // The chains fit every such path (a polyline through the points always holds them);
        // the single arc fits the arcs among them at least.
        if (s == Strategy::SingleArc) {
            EXPECT_GE(successes, static_cast<int>(paths.size()) / 4) << Name(s);
        } else {
            EXPECT_EQ(successes, static_cast<int>(paths.size())) << Name(s);
        }
    }
}

// Line-or-arc reports the largest relative deviation of its pieces; at any magnitude it is the
// deviation the points have, up to rounding of the pieces, and never above the limit.
TEST(FarFromOrigin, LineOrArcReportsTheDeviationItReaches) {
    for (const Generated& g : GeneratedPaths()) {
        const Fit f = FitWith(g.points, Strategy::LineOrArc);
        ASSERT_EQ(f.rc, ErrorCode::Success) << g.name;
        EXPECT_LE(f.dev, 1.0 + 1e-9) << g.name << "\n" << Describe(g.points);
    }
}

// ---------------------------------------------------------------- fixtures

struct Fixture {
    const char* name;
    std::vector<WPoint> points;
};

// Three-point paths in national-grid metres that line-or-arc once returned as a success with
// points 10.6 w (reporting 26.2) and 3.13 w off their segments. Both fit soundly at the origin.
std::vector<Fixture> SurveyFixtures() {
    const double wB = 0.009228213937640357;
    return {
        {"A",
         {{794197.2741106476, 7411840.020115073, 0.0008023905300882137},
          {794197.2751568131, 7411840.017113205, 0.00032845455802011525},
          {794197.2772398102, 7411840.016518809, 0.0010585167907425537}}},
        {"B",
         {{3299263.2641760665, 5899077.473317275, wB},
          {3299263.273775364, 5899077.509421506, wB},
          {3299263.3095864654, 5899077.520062326, wB}}},
    };
}

TEST(FarFromOrigin, SurveyFixturesHoldEveryPointInEveryStrategy) {
    for (const Fixture& fx : SurveyFixtures()) {
        for (const Strategy s : kStrategies) {
            SCOPED_TRACE(std::string(fx.name) + " / " + Name(s));
            const Fit f = FitWith(fx.points, s);
            ASSERT_EQ(f.rc, ErrorCode::Success);
            EXPECT_EQ(Breach(fx.points, f), "");
            if (s == Strategy::LineOrArc) {
                EXPECT_LE(f.dev, 1.0);
                EXPECT_GE(f.index, 0);
            }
        }
    }
}

// The same shapes moved back next to the origin fit as they did far from it: the strategies
// work on the points' differences, so the element counts agree.
TEST(FarFromOrigin, MovingThePointsKeepsTheShapeOfTheFit) {
    std::mt19937 rng(7);
    for (int c = 0; c < 40; ++c) {
        const std::vector<WPoint> near = Walk(rng, 60, 0.0, 0.0, 0.01, 0.4);
        std::vector<WPoint> far = near;
        for (WPoint& p : far) {
            p.x += 4e6;
            p.y -= 6e6;
        }
        for (const Strategy s : {Strategy::LineOrArc, Strategy::LinesJoinedByArcs}) {
            const Fit a = FitWith(near, s);
            const Fit b = FitWith(far, s);
            ASSERT_EQ(a.rc, ErrorCode::Success);
            ASSERT_EQ(b.rc, ErrorCode::Success);
            EXPECT_EQ(Breach(far, b), "");
            // Rounding of the moved points may tip a run by a point now and then, never more.
            EXPECT_NEAR(static_cast<double>(a.curve.size()), static_cast<double>(b.curve.size()), 2.0) << Name(s);
        }
    }
}

// A point of tolerance 0 must lie on its piece exactly. Line-or-arc once drew its line a
// rounding's width off such a point and reported 0.0 for it; the single arc drew a circle past
// it. The chain now passes through the point, and the single arc finds no circle.
TEST(FarFromOrigin, ZeroTolerancePointsLieOnTheCurveExactly) {
    const std::vector<WPoint> pts{{0, 0, 0.1}, {1, 0.05, 0}, {2, 0, 0.1}, {3, 0, 0.1}};
    for (const Strategy s : {Strategy::LineOrArc, Strategy::LinesJoinedByArcs}) {
        SCOPED_TRACE(Name(s));
        const Fit f = FitWith(pts, s);
        ASSERT_EQ(f.rc, ErrorCode::Success);
        EXPECT_EQ(Breach(pts, f), "");
        const std::vector<Real> dev = PointDeviations(pts, f.curve, f.ranges);
        EXPECT_EQ(dev[1], 0);
    }
    const Fit arc = FitWith(pts, Strategy::SingleArc);
    EXPECT_EQ(arc.rc, ErrorCode::NoCircleFits);
    EXPECT_TRUE(arc.curve.empty());
}

}  // namespace
