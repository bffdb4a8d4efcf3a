// The single-arc strategy: the three-point circle, the estimate with dropped points, the first
// fit, the full-circle answer and the refinement, checked against recomputed deviations.

#include <algorithm>
#include <cmath>
#include <cstdint>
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

TEST(SingleArc, ReplacesACallersCurve) {
    const auto pts = PathBuilder(0, 0, 0.3, 1, 0.1).Arc(15, 12).Points();
    std::vector<Elem> previous(2, Elem{0, GU::Arc{GU::Point{-7, -7}, {}, 0, 0, 0, 0}});
    const Fitted f = FitSingle(pts, previous);
    ExpectSoundSingleArc(pts, f);
    EXPECT_NE(f.curve[0].arc.end.x, -7.0);
}

}  // namespace
