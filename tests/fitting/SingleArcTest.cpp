// The single-arc strategy: the three-point circle, the estimate with dropped points, the first
// fit, the full-circle answer and the refinement, checked against recomputed deviations.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "CurveChecker.h"
#include "FittingScenarios.h"
#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Elem = GU::Elem;
using ZuvUz::testsupport::CheckChain;
using ZuvUz::testsupport::DescribeCurve;
using ZuvUz::testsupport::DeviationKind;
using ZuvUz::testsupport::MeasureCover;
using ZuvUz::testsupport::PathBuilder;

const double kPiTest = std::acos(-1.0);

struct Fitted {
    ErrorCode rc = ErrorCode::Success;
    std::vector<Elem> curve;
    double dev = -99.0;
    std::int32_t index = -99;
};

Fitted FitSingle(const std::vector<WPoint>& pts, std::vector<Elem> curve = {}) {
    Fitted f;
    f.curve = std::move(curve);
    f.rc = GU::CreateFittingCurve(pts, GU::FittingStrategy::SingleArc, &f.curve, &f.dev, &f.index, nullptr, 100);
    return f;
}

// Largest |distance from the centre - radius| over all points, recomputed here.
double RadialWorst(const std::vector<WPoint>& pts, const Elem& arc) {
    double worst = 0.0;
    for (const WPoint& p : pts) {
        worst = std::max(worst, std::fabs(std::hypot(p.x - arc.arc.center.x, p.y - arc.arc.center.y) - arc.arc.radius));
    }
    return worst;
}

// A successful result is a start element and one arc; the reported deviation is the absolute
// radial one of the returned circle over every input point; the index is always -1.
void ExpectSoundSingleArc(const std::vector<WPoint>& pts, const Fitted& f) {
    ASSERT_EQ(f.rc, ErrorCode::Success);
    ASSERT_EQ(f.curve.size(), 2u);
    EXPECT_EQ(f.curve[0].type, 0);
    EXPECT_EQ(f.curve[1].type, 1);
    const auto chain = CheckChain(f.curve, 1e-7);
    EXPECT_TRUE(chain.ok) << chain.problem << "\n" << DescribeCurve(f.curve);
    EXPECT_EQ(f.index, -1);
    EXPECT_NEAR(f.dev, RadialWorst(pts, f.curve[1]), 1e-9 * f.curve[1].arc.radius);
}

TEST(SingleArc, ThreePointsGiveTheirCircleExactly) {
    const std::vector<WPoint> pts{{10, 0, 0.1}, {0, 10, 0.1}, {-10, 0, 0.1}};
    const Fitted f = FitSingle(pts);
    ASSERT_EQ(f.rc, ErrorCode::Success);
    ASSERT_EQ(f.curve.size(), 2u);
    EXPECT_EQ(f.curve[0].arc.end.x, 10.0);
    EXPECT_EQ(f.curve[1].arc.end.x, -10.0);
    EXPECT_NEAR(f.curve[1].arc.center.x, 0.0, 1e-12);
    EXPECT_NEAR(f.curve[1].arc.center.y, 0.0, 1e-12);
    EXPECT_NEAR(f.curve[1].arc.radius, 10.0, 1e-12);
    EXPECT_EQ(f.curve[1].arc.dir, 1.0);
    EXPECT_NEAR(f.curve[1].arc.startAngle, 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(f.curve[1].arc.endAngle), kPiTest, 1e-12);
    EXPECT_EQ(f.dev, 0.0);
    EXPECT_EQ(f.index, -1);

    const std::vector<WPoint> cw{{-10, 0, 0.1}, {0, 10, 0.1}, {10, 0, 0.1}};
    EXPECT_EQ(FitSingle(cw).curve.at(1).arc.dir, -1.0);
}

TEST(SingleArc, ThreeCollinearPointsFailUntouched) {
    const Fitted f = FitSingle({{0, 0, 0.1}, {1, 1, 0.1}, {2, 2, 0.1}});
    EXPECT_EQ(f.rc, ErrorCode::InvalidInput);
    EXPECT_TRUE(f.curve.empty());
    EXPECT_EQ(f.dev, -99.0);
    EXPECT_EQ(f.index, -99);
}

TEST(SingleArc, ThreePointsWithoutRepresentableCircleFailUntouched) {
    // Found by fuzzing: the circle through these overflows, and the fit once reported success
    // with a NaN centre and radius.
    const Fitted f = FitSingle({{1, 0, 0}, {0, -1e300, 0}, {1, -1e300, 0}});
    EXPECT_EQ(f.rc, ErrorCode::InvalidInput);
    EXPECT_TRUE(f.curve.empty());
}

TEST(SingleArc, NoisyArcGivesOneArcNearTheTruth) {
    const auto pts = PathBuilder(0, 0, 0.3, 1, 0.1).Arc(15, 20).Noise(0.05, 4).Points();
    const Fitted f = FitSingle(pts);
    ExpectSoundSingleArc(pts, f);
    EXPECT_NEAR(f.curve[1].arc.radius, 15.0, 0.3);
    EXPECT_LE(f.dev, 0.05 + 1e-9);
    // Ends at the points of the circle nearest the first and last input points.
    const auto cover = MeasureCover(pts, f.curve, DeviationKind::Absolute);
    EXPECT_TRUE(cover.reachesEnd);
    EXPECT_LE(cover.worst, f.dev + 1e-9);
}

TEST(SingleArc, ClosedRingGivesAFullCircleStartingNearTheFirstPoint) {
    const auto pts = PathBuilder(0, 0, 0, 1, 0.05).Arc(10, 62).Points();
    const Fitted f = FitSingle(pts);
    ExpectSoundSingleArc(pts, f);
    const Elem& arc = f.curve[1];
    EXPECT_EQ(arc.arc.startAngle, arc.arc.endAngle);
    EXPECT_EQ(arc.arc.end.x, f.curve[0].arc.end.x);
    EXPECT_EQ(arc.arc.end.y, f.curve[0].arc.end.y);
    EXPECT_NEAR(arc.arc.center.x, 0.0, 1e-6);
    EXPECT_NEAR(arc.arc.center.y, 10.0, 1e-6);
    EXPECT_NEAR(arc.arc.radius, 10.0, 1e-6);
    EXPECT_NEAR(std::hypot(f.curve[0].arc.end.x - pts[0].x, f.curve[0].arc.end.y - pts[0].y), 0.0, 1e-6);
}

TEST(SingleArc, PointsDroppedByTheEstimateStillCountInTheDeviation) {
    // Pairs of points very close together on the circle: the estimate drops one of each pair
    // from the first fit, but the refinement and the reported deviation use every point.
    std::vector<WPoint> pts;
    for (int i = 0; i <= 12; ++i) {
        const double a = (10.0 * i) * kPiTest / 180.0;
        pts.push_back({20.0 * std::cos(a), 20.0 * std::sin(a), 0.1});
        if (i == 4 || i == 8) {
            const double b = a + 0.2 * kPiTest / 180.0;
            pts.push_back({20.05 * std::cos(b), 20.05 * std::sin(b), 0.1});  // slightly outside
        }
    }
    double bound = 0.0, radius = 0.0;
    GU::Point centre{};
    std::vector<std::int32_t> outliers;
    ASSERT_TRUE(Private::GetEstimatedDeviationForCircle(pts, &bound, &outliers, &centre, &radius));
    ASSERT_FALSE(outliers.empty());

    const Fitted f = FitSingle(pts);
    ExpectSoundSingleArc(pts, f);
    EXPECT_GT(f.dev, 0.0);  // the off points pull the circle: it cannot be exact any more
    EXPECT_LE(f.dev, 0.05);
}

// Twelve points exactly on the circle of radius 25 about the origin, from 10 degrees in steps of
// 10, tolerances 0.6, 0.2, 0.2, 0.6, ...; after the fifth, a point 0.05 off it in x and y (0.07
// off the circle, a little behind it along the arc) with tolerance 0.2. The estimate's bound
// (a sagitta of 4.5) dropped all but three points, and the arc over them failed with "no circle
// fits", although the circle itself holds every point.
std::vector<WPoint> EasyArc() {
    std::vector<WPoint> pts;
    for (int i = 0; i < 12; ++i) {
        const double a = (10.0 + 10.0 * i) * kPiTest / 180.0;
        pts.push_back({25.0 * std::cos(a), 25.0 * std::sin(a), (i % 4 == 0 || i % 4 == 3) ? 0.6 : 0.2});
        if (i == 4) pts.push_back({pts.back().x + 0.05, pts.back().y + 0.05, 0.2});
    }
    return pts;
}

// Relative distance of every point from the arc as drawn, in extended precision.
long double WorstRelativeToArc(const std::vector<WPoint>& pts, const Elem& arc) {
    long double worst = 0;
    for (const WPoint& p : pts) {
        const long double dx = static_cast<long double>(p.x) - arc.arc.center.x;
        const long double dy = static_cast<long double>(p.y) - arc.arc.center.y;
        const long double d = std::fabs(std::sqrt(dx * dx + dy * dy) - arc.arc.radius);
        worst = std::max(worst, d / p.w);
    }
    return worst;
}

TEST(SingleArc, HoldsAnEasyArcWithMixedTolerancesAndACrowdedPoint) {
    const std::vector<WPoint> pts = EasyArc();
    const Fitted f = FitSingle(pts);
    ExpectSoundSingleArc(pts, f);
    EXPECT_NEAR(f.curve[1].arc.radius, 25.0, 0.1);
    EXPECT_LE(WorstRelativeToArc(pts, f.curve[1]), 1.0L);
    const auto cover = MeasureCover(pts, f.curve, DeviationKind::Relative);
    EXPECT_LE(cover.worst, 1.0 + 1e-9);
    EXPECT_TRUE(cover.reachesEnd);
}

// Nine points swinging 1.42 to either side of a straight line, tolerance 0.6249: the fit once
// returned a full circle of radius 7.4e16 with a reported deviation of 0.0, where in exact
// arithmetic the points lie 8.4 w off it. Double precision cannot place such a circle within
// the points' reach, and no circle holds them: no fit.
TEST(SingleArc, RefusesACircleDoublePrecisionCannotPlace) {
    const double w = 0.6249;
    const std::vector<WPoint> zigzag{{1.0875408444358508, -0.9147262950164502, w},
                                     {1.0069912374464152, 3.4049675851580603, w},
                                     {5.2766050082003826, 4.0657562852667697, w},
                                     {5.1960554012109474, 8.3854501654412807, w},
                                     {9.4656691719649153, 9.0462388655499897, w},
                                     {9.3851195649754793, 13.3659327457245, w},
                                     {13.654733335729446, 14.026721445833211, w},
                                     {13.57418372874001, 18.346415326007719, w},
                                     {17.843797499493977, 19.00720402611643, w}};
    const Fitted f = FitSingle(zigzag);
    EXPECT_EQ(f.rc, ErrorCode::NoCircleFits) << DescribeCurve(f.curve);
    EXPECT_TRUE(f.curve.empty());
}

// Arcs that one circle holds with room to spare (each point at most half its tolerance off
// it), clean or noisy, with tolerances that differ from point to point and extra points
// crowded next to others: the strategy finds a circle, which holds every point in extended
// precision, and reports the radial distance that circle keeps.
TEST(SingleArc, FindsTheArcWheneverOneHoldsEveryPointWithMargin) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int fitted = 0;
    const int cases = 400;
    for (int c = 0; c < cases; ++c) {
        const double cx = 200.0 * (unit(rng) - 0.5), cy = 200.0 * (unit(rng) - 0.5);
        const double r = 5.0 + 495.0 * unit(rng);
        const double w0 = r * (0.001 + 0.02 * unit(rng));
        const double sweep = (20.0 + 280.0 * unit(rng)) * kPiTest / 180.0;
        const int n = 8 + static_cast<int>(50 * unit(rng));
        const double a0 = 2.0 * kPiTest * unit(rng);
        const double turn = unit(rng) < 0.5 ? 1.0 : -1.0;
        const double noise = c % 3 == 0 ? 0.0 : 0.5;
        std::vector<WPoint> pts;
        for (int i = 0; i < n; ++i) {
            const double a = a0 + turn * sweep * i / (n - 1);
            const double w =
                c % 2 == 1 ? w0 * ((i % 4 == 0 || i % 4 == 3) ? 1.0 : 1.0 / 3.0) : w0 * (0.2 + 0.8 * unit(rng));
            const double rr = r + noise * w * (2.0 * unit(rng) - 1.0);
            pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a), w});
            if (unit(rng) < 0.15) {
                // A crowded point, closer to the last than their tolerances, still near the circle.
                const double d = 0.3 * w * unit(rng), t = 2.0 * kPiTest * unit(rng);
                const WPoint q{pts.back().x + d * std::cos(t), pts.back().y + d * std::sin(t), w};
                if (std::fabs(std::hypot(q.x - cx, q.y - cy) - r) <= 0.8 * w) pts.push_back(q);
            }
        }
        SCOPED_TRACE(c);
        const Fitted f = FitSingle(pts);
        if (f.rc != ErrorCode::Success) continue;
        ++fitted;
        ExpectSoundSingleArc(pts, f);
        EXPECT_LE(WorstRelativeToArc(pts, f.curve[1]), 1.0L + 1e-9L);
        // An arc ends on the last point; a first fit over part of the points answers with the
        // full circle.
        if (f.curve[1].arc.startAngle != f.curve[1].arc.endAngle) {
            EXPECT_TRUE(MeasureCover(pts, f.curve, DeviationKind::Absolute).reachesEnd);
        }
    }
    EXPECT_EQ(fitted, cases);
}

TEST(SingleArc, ReplacesACallersCurve) {
    const auto pts = PathBuilder(0, 0, 0.3, 1, 0.1).Arc(15, 12).Points();
    std::vector<Elem> previous(2, Elem{0, GU::Arc{GU::Point{-7, -7}, {}, 0, 0, 0, 0}});
    const Fitted f = FitSingle(pts, previous);
    ExpectSoundSingleArc(pts, f);
    EXPECT_NE(f.curve[0].arc.end.x, -7.0);
}

}  // namespace
