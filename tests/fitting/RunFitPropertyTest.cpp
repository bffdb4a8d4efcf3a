// Properties of the run fit over generated families of real-data trouble: coordinates far from
// the origin, tiny and mixed tolerances, crowded points closer than the fit accepts, noise. Every
// result must tile the input with its pieces and ranges and hold every original point within its
// tolerance of the curve as drawn. The curve is measured here in extended precision with this
// file's own distance code, so that the run fit's checks cannot vouch for themselves.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunFit.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::RunFitOptions;
using ZuvUz::RunFitResult;
using ZuvUz::RunFitting;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Elem = GU::Elem;
using Strategy = GU::FittingStrategy;
using Real = long double;

// A point may exceed its tolerance by this share of it: the rounding of a result that is meant
// to sit on the limit.
constexpr Real kSlack = 1e-9L;
const Real kPiLD = std::acos(Real(-1));

Real Hypot(Real x, Real y) {
    return std::sqrt(x * x + y * y);
}

Real SegmentDistance(Real ax, Real ay, Real bx, Real by, Real px, Real py) {
    const Real dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const Real t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, Real(0), Real(1)) : Real(0);
    return Hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Distance of p from element e drawn from `from`: a segment between its ends; an arc of radius
// |from - centre| from `from` over the turn to its end in its direction, closed by a segment to
// the stored end where that is off the radius.
Real DrawnDistance(const GU::Point& from, const Elem& e, const WPoint& p) {
    const Real px = p.x, py = p.y, sx = from.x, sy = from.y, ex = e.arc.end.x, ey = e.arc.end.y;
    if (e.type == ZuvUz::kElemSegment) return SegmentDistance(sx, sy, ex, ey, px, py);
    const Real cx = e.arc.center.x, cy = e.arc.center.y;
    const Real r = Hypot(sx - cx, sy - cy);
    const Real a0 = std::atan2(sy - cy, sx - cx);
    const Real sign = e.arc.dir > 0 ? 1 : -1;
    auto turn = [&](Real a) {
        Real t = std::fmod(sign * (a - a0), 2 * kPiLD);
        return t < 0 ? t + 2 * kPiLD : t;
    };
    const Real sweep = turn(std::atan2(ey - cy, ex - cx));
    const Real a1 = a0 + sign * sweep;
    const Real arcEndX = cx + r * std::cos(a1), arcEndY = cy + r * std::sin(a1);
    Real d = turn(std::atan2(py - cy, px - cx)) <= sweep
                 ? std::fabs(Hypot(px - cx, py - cy) - r)
                 : std::min(Hypot(px - sx, py - sy), Hypot(px - arcEndX, py - arcEndY));
    return std::min(d, SegmentDistance(arcEndX, arcEndY, ex, ey, px, py));
}

// How closely the run fit's own figures (relative to w) must agree with this file's: double
// rounding of coordinates of this magnitude, over the smallest tolerance of the stretch.
Real Agreement(const std::vector<WPoint>& pts, std::size_t first, std::size_t last) {
    Real magnitude = 1, w = HUGE_VALL;
    for (std::size_t i = first; i <= last; ++i) {
        magnitude = std::max<Real>(magnitude, std::fabs(pts[i].x) + std::fabs(pts[i].y));
        w = std::min<Real>(w, pts[i].w);
    }
    return 1e-9L + 256 * std::numeric_limits<double>::epsilon() * magnitude / std::max<Real>(w, 1e-300L);
}

// Empty when the result tiles the input and holds every point of a fitted piece within its
// tolerance (the better of two elements at a shared end); otherwise what is wrong.
std::string Breach(const std::vector<WPoint>& pts, const RunFitResult& r) {
    std::ostringstream out;
    const auto n = static_cast<std::int32_t>(pts.size());
    if (r.pieces.empty() || r.pieces.front().first != 0 || r.pieces.back().last != n - 1) {
        return "the pieces do not span the input";
    }
    if (r.distance.size() != pts.size()) return "one distance per point expected";
    std::vector<Real> best(pts.size(), -1);
    for (std::size_t k = 0; k < r.pieces.size(); ++k) {
        const ZuvUz::RunPiece& piece = r.pieces[k];
        if (k > 0 && piece.first != r.pieces[k - 1].last)
            out << "piece " << k << " does not start where the last ends; ";
        if (!(piece.first < piece.last) && n > 1) out << "piece " << k << " is empty; ";
        if (!piece.fitted) continue;
        if (piece.curve.size() < 2 || piece.covered.size() != piece.curve.size() ||
            piece.deviation.size() != piece.curve.size()) {
            out << "piece " << k << ": " << piece.curve.size() << " elements, " << piece.covered.size() << " ranges, "
                << piece.deviation.size() << " deviations; ";
            continue;
        }
        if (piece.covered[0].first != piece.first || piece.covered[0].last != piece.first ||
            piece.covered.back().last != piece.last) {
            out << "piece " << k << ": ranges do not span it; ";
        }
        for (std::size_t e = 1; e < piece.curve.size(); ++e) {
            const GU::PointRange range = piece.covered[e];
            if (range.first != piece.covered[e - 1].last || !(range.first < range.last)) {
                out << "piece " << k << " element " << e << ": ranges do not tile; ";
                continue;
            }
            Real worst = 0;
            for (std::int32_t i = range.first; i <= range.last; ++i) {
                const auto u = static_cast<std::size_t>(i);
                const Real d = DrawnDistance(piece.curve[e - 1].arc.end, piece.curve[e], pts[u]);
                best[u] = best[u] < 0 ? d : std::min(best[u], d);
                worst = std::max(worst, pts[u].w > 0 ? d / pts[u].w : (d > 0 ? HUGE_VALL : Real(0)));
            }
            if (std::fabs(worst - piece.deviation[e]) > Agreement(pts, range.first, range.last)) {
                out << "piece " << k << " element " << e << ": deviation " << piece.deviation[e] << ", measured "
                    << static_cast<double>(worst) << "; ";
            }
        }
    }
    for (std::size_t u = 0; u < pts.size(); ++u) {
        if (best[u] < 0) continue;  // in an unfitted stretch: kept as measured
        if (best[u] > pts[u].w * (1 + kSlack)) {
            out << "point " << u << " lies " << static_cast<double>(best[u]) << " from the curve, w " << pts[u].w
                << "; ";
        }
        if (std::fabs(best[u] - r.distance[u]) > Agreement(pts, u, u) * pts[u].w) {
            out << "point " << u << ": distance " << r.distance[u] << ", measured " << static_cast<double>(best[u])
                << "; ";
        }
    }
    return out.str();
}

// A wandering path of lines and bends with noise, `spacing` apart on average.
std::vector<WPoint> Walk(std::mt19937& rng,
                         int n,
                         double x0,
                         double y0,
                         double w,
                         double spacing,
                         double noise,
                         bool mixedW,
                         double closeShare) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<WPoint> pts;
    double x = x0, y = y0, heading = unit(rng) * 6.0, turn = 0.0;
    for (int i = 0; i < n; ++i) {
        const double wi = mixedW ? w * (0.2 + 4.8 * unit(rng)) : w;
        pts.push_back({x + (unit(rng) - 0.5) * 2.0 * noise * wi, y + (unit(rng) - 0.5) * 2.0 * noise * wi, wi});
        if (unit(rng) < 0.1) turn = unit(rng) < 0.4 ? 0.0 : (unit(rng) - 0.5) * 0.5;
        heading += turn;
        // Some steps crowd the next point onto this one: closer than the fit accepts.
        const double step = unit(rng) < closeShare ? unit(rng) * 2.0 * wi : spacing * (0.5 + unit(rng));
        x += step * std::cos(heading);
        y += step * std::sin(heading);
    }
    return pts;
}

struct Family {
    const char* name;
    double x0, y0, w, spacing, noise;
    bool mixedW;
    double closeShare;
};

const Family kFamilies[] = {
    {"near the origin, noisy", 0.0, 0.0, 0.05, 1.0, 0.9, false, 0.0},
    {"national grid, millimetres", 606981.0, 5749732.0, 0.002, 0.5, 0.5, false, 0.0},
    {"ten million, noisy", 1e7, -1e7, 0.01, 2.0, 0.9, false, 0.0},
    {"tiny tolerances", 1000.0, 2000.0, 1e-5, 0.01, 0.5, false, 0.0},
    {"mixed tolerances", 5e5, 5e6, 0.05, 1.0, 0.7, true, 0.0},
    {"crowded pairs", 0.0, 0.0, 0.05, 1.0, 0.5, false, 0.15},
    {"crowded, far away, mixed", 6e5, 5.7e6, 0.02, 0.5, 0.6, true, 0.2},
};

TEST(RunFitProperties, EveryPointWithinToleranceAndRangesTileTheInput) {
    std::mt19937 rng(2501);
    std::int32_t closeChecked = 0, fittedPieces = 0;
    for (const Family& family : kFamilies) {
        for (int sample = 0; sample < 6; ++sample) {
            const std::vector<WPoint> pts = Walk(rng,
                                                 8 + sample * 15,
                                                 family.x0,
                                                 family.y0,
                                                 family.w,
                                                 family.spacing,
                                                 family.noise,
                                                 family.mixedW,
                                                 family.closeShare);
            for (Strategy s : {Strategy::LineOrArc, Strategy::LinesJoinedByArcs, Strategy::SingleArc}) {
                RunFitOptions o;
                o.strategy = s;
                o.halveDownTo = sample % 2 == 0 ? 6 : 0;
                if (sample % 3 == 0) o.straightenAboveRadius = 50.0 * family.spacing;
                RunFitResult r;
                ASSERT_EQ(RunFitting::Fit(pts, o, &r, nullptr), ErrorCode::Success);
                EXPECT_EQ(Breach(pts, r), "")
                    << family.name << ", sample " << sample << ", strategy " << static_cast<int>(s);
                closeChecked += r.closePoints + r.closeSplits;
                for (const auto& p : r.pieces) fittedPieces += p.fitted ? 1 : 0;
            }
        }
    }
    // The families reach what they are meant to: close points checked, curves fitted.
    EXPECT_GT(closeChecked, 20) << closeChecked;
    EXPECT_GT(fittedPieces, 60) << fittedPieces;
}

TEST(RunFitProperties, RefusedClosePointsNameTheFirstPair) {
    const std::vector<WPoint> pts = {{0, 0, 0.1}, {1, 0, 0.1}, {1.2, 0, 0.1}, {2, 0, 0.1}, {3, 0, 0.1}};
    RunFitOptions o;
    o.closePoints = ZuvUz::ClosePointPolicy::Refuse;
    RunFitResult r;
    EXPECT_EQ(RunFitting::Fit(pts, o, &r, nullptr), ErrorCode::PointsTooClose);
    EXPECT_EQ(r.closePair, 1);
    o.closePoints = ZuvUz::ClosePointPolicy::CheckAfter;
    ASSERT_EQ(RunFitting::Fit(pts, o, &r, nullptr), ErrorCode::Success);
    EXPECT_EQ(r.closePair, -1);
    EXPECT_EQ(Breach(pts, r), "");
    EXPECT_EQ(r.closePoints, 1);
}

TEST(RunFitProperties, InvalidPointsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<WPoint>> cases = {
        {},
        {{0, 0, 0.1}, {nan, 0, 0.1}, {2, 0, 0.1}},
        {{0, 0, 0.1}, {1, HUGE_VAL, 0.1}, {2, 0, 0.1}},
        {{0, 0, 0.1}, {1, 0, -0.1}, {2, 0, 0.1}},
    };
    for (const auto& pts : cases) {
        RunFitResult r;
        EXPECT_EQ(RunFitting::Fit(pts, RunFitOptions{}, &r, nullptr), ErrorCode::InvalidInput);
    }
}

// A flat arc above the radius limit becomes its chord where the points allow; the result says so.
TEST(RunFitProperties, FlatArcsAreStraightenedWherePointsAllow) {
    std::vector<WPoint> pts;
    for (int i = 0; i <= 20; ++i) {
        const double a = -0.02 + 0.002 * i;
        pts.push_back({1000.0 * std::sin(a), 1000.0 * (1.0 - std::cos(a)), 0.5});
    }
    RunFitOptions o;
    o.strategy = Strategy::SingleArc;
    RunFitResult free, limited;
    ASSERT_EQ(RunFitting::Fit(pts, o, &free, nullptr), ErrorCode::Success);
    o.straightenAboveRadius = 500.0;
    ASSERT_EQ(RunFitting::Fit(pts, o, &limited, nullptr), ErrorCode::Success);
    EXPECT_EQ(free.arcsStraightened, 0);
    EXPECT_GT(limited.arcsStraightened, 0);
    EXPECT_EQ(Breach(pts, limited), "");
    for (const auto& p : limited.pieces) {
        for (std::size_t k = 1; k < p.curve.size(); ++k) {
            EXPECT_FALSE(p.curve[k].type == ZuvUz::kElemArc && p.curve[k].arc.radius > 500.0);
        }
    }
}

// The sweep of an arc as drawn: from its start to its end in its direction, whatever its stored
// angles say; an end on the start sweeps nothing.
TEST(RunFitProperties, DrawnSweepFollowsTheDirectionFromTheStart) {
    const double pi = std::acos(-1.0);
    auto arc = [](double ex, double ey, double dir) {
        Elem e{};
        e.type = ZuvUz::kElemArc;
        e.arc.end = {ex, ey};
        e.arc.center = {0.0, 0.0};
        e.arc.radius = 1.0;
        e.arc.dir = dir;
        return e;
    };
    struct Case {
        GU::Point start;
        Elem elem;
        double sweep;
    };
    const Case cases[] = {
        {{1.0, 0.0}, arc(0.0, 1.0, 1.0), pi / 2},
        {{1.0, 0.0}, arc(0.0, 1.0, -1.0), 3 * pi / 2},
        {{0.0, 1.0}, arc(1.0, 0.0, -1.0), pi / 2},
        {{-1.0, 0.0}, arc(1.0, 0.0, 1.0), pi},
        {{1.0, 0.0}, arc(1.0, 0.0, 1.0), 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(RunFitting::DrawnSweep(c.start, c.elem), c.sweep, 1e-15);
}

}  // namespace
