// What a caller relies on after a successful fit, for every strategy: the ranges of input
// points each element stands for tile the input, and every point lies within its tolerance of
// the element that stands for it, as drawn. Each result is confirmed by the independent curve
// checker, which knows nothing of the library's own deviation code.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CurveChecker.h"
#include "FittingScenarios.h"
#include "GeometryUtils.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Elem = GU::Elem;
using Range = GU::PointRange;
using Strategy = GU::FittingStrategy;
using ZuvUz::testsupport::CheckChain;
using ZuvUz::testsupport::CountOutside;
using ZuvUz::testsupport::CurveLength;
using ZuvUz::testsupport::DescribeCurve;
using ZuvUz::testsupport::DistanceToPiece;
using ZuvUz::testsupport::MeasureCover;
using ZuvUz::testsupport::PathBuilder;
using ZuvUz::testsupport::PolylineLength;
using ZuvUz::testsupport::RoadAlignment;
using ZuvUz::testsupport::StraightRunOverTolerance;

const Strategy kStrategies[] = {Strategy::LineOrArc, Strategy::LinesJoinedByArcs, Strategy::SingleArc};

// Rounding of the fitted geometry, relative to a point's tolerance.
constexpr double kRoundingSlack = 1e-9;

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

struct CoveredFit {
    ErrorCode rc = ErrorCode::Success;
    std::vector<Elem> curve;
    std::vector<Range> ranges;
    double dev = -99.0;
    std::int32_t index = -99;
};

CoveredFit FitCovered(const std::vector<WPoint>& pts, Strategy s) {
    CoveredFit f;
    f.rc = GU::CreateFittingCurve(pts, s, &f.curve, &f.ranges, &f.dev, &f.index, nullptr, 100);
    return f;
}

// Relative distance of point i from element k (k >= 1) as drawn.
double RelativeDistance(const std::vector<WPoint>& pts, const std::vector<Elem>& curve, std::size_t k, std::int32_t i) {
    const WPoint& p = pts[static_cast<std::size_t>(i)];
    const double d = DistanceToPiece(curve[k - 1].arc.end, curve[k], GU::Point{p.x, p.y});
    return p.w > 0.0 ? d / p.w : (d == 0.0 ? 0.0 : std::numeric_limits<double>::infinity());
}

// The first breach of the covered-range contract, or an empty string.
std::string CheckRanges(const std::vector<WPoint>& pts, const std::vector<Elem>& curve, const std::vector<Range>& r) {
    std::ostringstream out;
    const auto n = static_cast<std::int32_t>(pts.size());
    if (r.size() != curve.size()) {
        out << r.size() << " ranges for " << curve.size() << " elements";
        return out.str();
    }
    if (r.empty() || r[0].first != 0 || r[0].last != 0) return "the start element does not stand for point 0";
    for (std::size_t k = 1; k < r.size(); ++k) {
        if (r[k].first != r[k - 1].last || r[k].last <= r[k].first || r[k].last >= n) {
            out << "range " << k << " {" << r[k].first << ", " << r[k].last << "} does not follow {" << r[k - 1].first
                << ", " << r[k - 1].last << "}";
            return out.str();
        }
    }
    if (r.back().last != n - 1) return "the ranges stop before the last point";
    for (std::size_t k = 1; k < r.size(); ++k) {
        for (std::int32_t i = r[k].first + 1; i < r[k].last; ++i) {
            const double d = RelativeDistance(pts, curve, k, i);
            if (d > 1.0 + kRoundingSlack) {
                out << "point " << i << " lies at " << d << " w from element " << k;
                return out.str();
            }
        }
        // A shared end point may belong to either neighbour; the first and last points have one.
        const std::int32_t shared = r[k].last;
        double d = RelativeDistance(pts, curve, k, shared);
        if (k + 1 < r.size()) d = std::min(d, RelativeDistance(pts, curve, k + 1, shared));
        if (d > 1.0 + kRoundingSlack) {
            out << "end point " << shared << " lies at " << d << " w from elements " << k << " and " << k + 1;
            return out.str();
        }
    }
    const double d0 = RelativeDistance(pts, curve, 1, 0);
    if (d0 > 1.0 + kRoundingSlack) {
        out << "point 0 lies at " << d0 << " w from element 1";
        return out.str();
    }
    return {};
}

struct Case {
    const char* name;
    std::vector<WPoint> points;
};

std::vector<Case> CoveredCases() {
    std::vector<Case> cases;
    cases.push_back({"road", RoadAlignment(150, 0.1, 7)});
    cases.push_back({"arc", PathBuilder(0.0, 0.0, 0.2, 1.0, 0.05).Arc(20.0, 30).Points()});
    cases.push_back({"corner", PathBuilder(0.0, 0.0, 0.0, 1.0, 0.05).Straight(10).Arc(-3.0, 4).Straight(10).Points()});
    cases.push_back({"noisy arc", PathBuilder(5.0, 1.0, 1.0, 0.7, 0.1).Arc(-15.0, 40).Noise(0.05, 3).Points()});
    cases.push_back({"two points", {WPoint{0, 0, 0.1}, WPoint{3, 1, 0.1}}});
    cases.push_back({"three points", {WPoint{0, 0, 0.1}, WPoint{1, 1, 0.1}, WPoint{2, 0, 0.1}}});
    return cases;
}

TEST(CoveredRanges, TileTheInputAndHoldEveryPointWithinTolerance) {
    for (const Case& c : CoveredCases()) {
        for (const Strategy s : kStrategies) {
            SCOPED_TRACE(std::string(c.name) + " / " + Name(s));
            const CoveredFit f = FitCovered(c.points, s);
            if (f.rc != ErrorCode::Success) {
                EXPECT_TRUE(f.ranges.empty()) << "a failure appends no ranges";
                continue;
            }
            ASSERT_TRUE(CheckChain(f.curve).ok) << CheckChain(f.curve).problem;
            const std::string problem = CheckRanges(c.points, f.curve, f.ranges);
            EXPECT_TRUE(problem.empty()) << problem << "\n" << DescribeCurve(f.curve);
        }
    }
}

TEST(CoveredRanges, SameResultAsTheCallWithoutRanges) {
    const std::vector<WPoint> road = RoadAlignment(120, 0.1, 11);
    for (const Strategy s : kStrategies) {
        SCOPED_TRACE(Name(s));
        const CoveredFit with = FitCovered(road, s);
        std::vector<Elem> curve;
        double dev = -99.0;
        std::int32_t index = -99;
        const ErrorCode rc = GU::CreateFittingCurve(road, s, &curve, &dev, &index, nullptr, 100);
        ASSERT_EQ(rc, with.rc);
        EXPECT_EQ(DescribeCurve(curve), DescribeCurve(with.curve));
        EXPECT_EQ(dev, with.dev);
        EXPECT_EQ(index, with.index);
        // A null range vector is the plain call.
        std::vector<Elem> nullCurve;
        EXPECT_EQ(GU::CreateFittingCurve(road, s, &nullCurve, nullptr, &dev, &index, nullptr, 100), rc);
        EXPECT_EQ(DescribeCurve(nullCurve), DescribeCurve(curve));
    }
}

TEST(CoveredRanges, FailureAppendsNothing) {
    // Too close together for the strategies that check spacing; collinear for the single arc.
    const std::vector<WPoint> close = {WPoint{0, 0, 1}, WPoint{0.5, 0, 1}, WPoint{5, 0, 1}};
    const std::vector<WPoint> collinear = {WPoint{0, 0, 0.1}, WPoint{1, 0, 0.1}, WPoint{2, 0, 0.1}};
    for (const Strategy s : kStrategies) {
        SCOPED_TRACE(Name(s));
        const CoveredFit f = FitCovered(s == Strategy::SingleArc ? collinear : close, s);
        EXPECT_NE(f.rc, ErrorCode::Success);
        EXPECT_TRUE(f.ranges.empty());
    }
}

// ---------------------------------------------------------------- generated inputs

std::vector<WPoint> Pts(std::initializer_list<std::pair<double, double>> xy, double w) {
    std::vector<WPoint> pts;
    for (const auto& [x, y] : xy) pts.push_back(WPoint{x, y, w});
    return pts;
}

// A walk that turns by a random angle at every point, its steps just beyond the spacing the
// entry accepts (1.5 x the sum of the two tolerances).
std::vector<WPoint> TurningWalk(int n, double w, double maxTurn, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> turn(-maxTurn, maxTurn);
    std::uniform_real_distribution<double> stretch(1.05, 2.5);
    std::vector<WPoint> pts{WPoint{0.0, 0.0, w}};
    double heading = 0.0;
    for (int i = 1; i < n; ++i) {
        heading += turn(rng);
        const double step = 3.0 * w * stretch(rng);
        pts.push_back(WPoint{pts.back().x + step * std::cos(heading), pts.back().y + step * std::sin(heading), w});
    }
    return pts;
}

// Points along a straight line that swing from side to side by `amplitude`.
std::vector<WPoint> ZigZag(int n, double w, double amplitude, double spacing) {
    std::vector<WPoint> pts;
    for (int i = 0; i < n; ++i) pts.push_back(WPoint{i * spacing, (i % 2 == 0 ? 1.0 : -1.0) * amplitude, w});
    return pts;
}

// An arc of `count` points about (cx, cy), from `startDeg` in steps of `stepDeg`, each moved
// by up to `noise` in a random direction.
std::vector<WPoint> NoisyArc(double cx,
                             double cy,
                             double r,
                             double startDeg,
                             double stepDeg,
                             int count,
                             double w,
                             double noise,
                             std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> offset(0.0, noise);
    std::uniform_real_distribution<double> direction(-3.14159, 3.14159);
    const double degree = std::acos(-1.0) / 180.0;
    std::vector<WPoint> pts;
    for (int i = 0; i < count; ++i) {
        const double a = (startDeg + stepDeg * i) * degree;
        const double d = noise > 0.0 ? offset(rng) : 0.0;
        const double t = noise > 0.0 ? direction(rng) : 0.0;
        pts.push_back(WPoint{cx + r * std::cos(a) + d * std::cos(t), cy + r * std::sin(a) + d * std::sin(t), w});
    }
    return pts;
}

// The small inputs on which the fits once returned success with points far outside.
std::vector<Case> MinimalCases() {
    return {
        {"straight bridge past a bump", Pts({{0, 0}, {1, 0.01}, {2, 0.2}, {3, 0}, {4, 0}, {5, 0}}, 0.025)},
        {"shortened bridge then a bend",
         Pts({{0, 0}, {1, 0.01}, {2, -0.5}, {3, 0}, {4, 1}, {4, 2}, {4.3, 3}, {4.6, 4}}, 0.025)},
        {"tail arc starting past a point", Pts({{1, 0}, {0.866, -0.5}, {0, 1}, {-1, 0}}, 0.025)},
        {"tail arc sweeping the long way", Pts({{54.205, 11.605}, {56.291, 11.463}, {56.107, 11.262}}, 0.025)},
        {"straight run over tolerance", StraightRunOverTolerance()},
        // An infill run of a sliced part (anisoprint_part_prusaslicer252.gcode from the MIT-licensed
        // pyGCodeDecode repository of FAST-LB): a bridging arc whose region cannot be built
        // failed the whole request.
        {"infill bridge without a region",
         Pts({{143.839, 111.059},
              {143.184, 110.404},
              {142.599, 110.404},
              {143.656, 111.461},
              {143.656, 112.046},
              {142.014, 110.404},
              {141.428, 110.404},
              {143.656, 112.632},
              {143.656, 113.217},
              {140.843, 110.404},
              {140.344, 110.404},
              {140.344, 110.492},
              {143.679, 113.826},
              {143.712, 114.272},
              {143.757, 114.490},
              {140.344, 111.077},
              {140.344, 111.663},
              {144.316, 115.634}},
             0.025)},
        // Three points 0.14 apart and almost in line: their circle has a radius of 5.8e12, and
        // rounding alone puts it more than the tolerance off the middle point.
        {"three points nearly in line", Pts({{23.925, 51.755}, {23.923, 51.612}, {23.921, 51.469}}, 0.025)},
        {"exact arc", NoisyArc(40.0, -25.0, 60.0, -30.0, 8.0, 13, 0.4, 0.0, 1)},
        {"arc with noise 0.1", NoisyArc(40.0, -25.0, 60.0, -30.0, 8.0, 13, 0.4, 0.1, 2)},
    };
}

std::vector<Case> GeneratedCases() {
    std::vector<Case> cases = MinimalCases();
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        cases.push_back({"turning walk", TurningWalk(40, 0.025, 0.3 + 0.1 * seed, seed)});
        if (seed % 2 == 0) {
            cases.push_back({"noisy road", RoadAlignment(60 + 10 * static_cast<int>(seed), 0.05, seed)});
        }
        cases.push_back(
            {"noisy arc", NoisyArc(1.0, 2.0, 5.0 + seed, 10.0 * seed, 4.0 + seed % 5, 20, 0.05, 0.9 * 0.05, seed)});
    }
    cases.push_back({"zig-zag", ZigZag(30, 0.1, 0.09, 0.5)});
    cases.push_back({"zig-zag, dense", ZigZag(30, 0.1, 0.09, 0.31)});
    cases.push_back({"zig-zag, tilted walk", ZigZag(25, 0.05, 0.045, 0.16)});
    return cases;
}

// Success must mean every point within its tolerance of the curve as drawn, visited in order,
// up to the last point, with no piece that loops round: the curve is no longer than a sane
// multiple of the input's own length. Failure must be an error code with nothing appended.
// Returns how many inputs the strategy fitted, so that no test passes on failures alone.
int ExpectSoundOnGeneratedInputs(Strategy s) {
    int successes = 0;
    for (const Case& c : GeneratedCases()) {
        SCOPED_TRACE(std::string(c.name) + " / " + Name(s));
        const CoveredFit f = FitCovered(c.points, s);
        if (f.rc != ErrorCode::Success) {
            EXPECT_TRUE(f.ranges.empty());
            continue;
        }
        ++successes;
        EXPECT_TRUE(CheckChain(f.curve).ok) << CheckChain(f.curve).problem;
        const auto cover = MeasureCover(c.points, f.curve, ZuvUz::testsupport::DeviationKind::Relative);
        EXPECT_EQ(CountOutside(c.points, f.curve), 0)
            << "worst " << cover.worst << " w at point " << cover.worstPoint << "\n"
            << DescribeCurve(f.curve);
        EXPECT_TRUE(cover.reachesEnd) << DescribeCurve(f.curve);
        // One arc through all points in order is as long as their circle makes it (three
        // points of a hairpin lie on a small circle the long way round); pieces of the
        // other strategies each follow a short stretch of the input.
        if (s != Strategy::SingleArc) {
            EXPECT_LE(CurveLength(f.curve), 1.5 * PolylineLength(c.points)) << DescribeCurve(f.curve);
        }
        const std::string problem = CheckRanges(c.points, f.curve, f.ranges);
        EXPECT_TRUE(problem.empty()) << problem << "\n" << DescribeCurve(f.curve);
        if (s == Strategy::LineOrArc) {
            EXPECT_LE(f.dev, 1.0 + kRoundingSlack);
        }
    }
    return successes;
}

TEST(SoundFits, LineOrArc) {
    // Both chains always fit these inputs: a finer piece is always left.
    EXPECT_EQ(ExpectSoundOnGeneratedInputs(Strategy::LineOrArc), static_cast<int>(GeneratedCases().size()));
}

TEST(SoundFits, LinesJoinedByArcs) {
    // Both chains always fit these inputs: a finer piece is always left.
    EXPECT_EQ(ExpectSoundOnGeneratedInputs(Strategy::LinesJoinedByArcs), static_cast<int>(GeneratedCases().size()));
}

TEST(SoundFits, SingleArc) {
    // Only the arcs among the inputs fit one circle.
    EXPECT_GE(ExpectSoundOnGeneratedInputs(Strategy::SingleArc), 12);
}

// ---------------------------------------------------------------- the minimal failing inputs

const Case& MinimalCase(const char* name) {
    static const std::vector<Case> cases = MinimalCases();
    for (const Case& c : cases) {
        if (std::string(c.name) == name) return c;
    }
    throw std::invalid_argument(name);
}

// Each of these once came back as success with points far outside or with an arc the long way
// round: a straight bridge nobody checked (8 w), a bridge shortened and then left unfinished
// (20 w, 22 w), a tail arc starting 30 degrees past a point (20.7 w), a tail arc of 260 degrees.
TEST(SoundFitsRegression, LinesJoinedByArcsBridgesHoldTheirPoints) {
    const char* names[] = {"straight bridge past a bump",
                           "shortened bridge then a bend",
                           "tail arc starting past a point",
                           "tail arc sweeping the long way"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Case& c = MinimalCase(name);
        const CoveredFit f = FitCovered(c.points, Strategy::LinesJoinedByArcs);
        ASSERT_EQ(f.rc, ErrorCode::Success);
        EXPECT_EQ(CountOutside(c.points, f.curve), 0) << DescribeCurve(f.curve);
        EXPECT_TRUE(CheckRanges(c.points, f.curve, f.ranges).empty()) << DescribeCurve(f.curve);
        EXPECT_LE(CurveLength(f.curve), 1.1 * PolylineLength(c.points)) << DescribeCurve(f.curve);
        EXPECT_EQ(f.dev, -1.0);
        EXPECT_EQ(f.index, -1);
    }
}

TEST(SoundFitsRegression, LinesJoinedByArcsNeverFailsOnABridge) {
    const Case& c = MinimalCase("infill bridge without a region");
    const CoveredFit f = FitCovered(c.points, Strategy::LinesJoinedByArcs);
    ASSERT_EQ(f.rc, ErrorCode::Success);
    EXPECT_EQ(CountOutside(c.points, f.curve), 0) << DescribeCurve(f.curve);
    EXPECT_TRUE(CheckRanges(c.points, f.curve, f.ranges).empty()) << DescribeCurve(f.curve);
}

// The straight run from point 3 could not be written in one parameter plane and the fit fell
// back on the chord of the run so far without measuring it: success with 2.697 w at point 5.
TEST(SoundFitsRegression, LineOrArcShortensAStraightRunUntilItHolds) {
    const Case& c = MinimalCase("straight run over tolerance");
    const CoveredFit f = FitCovered(c.points, Strategy::LineOrArc);
    ASSERT_EQ(f.rc, ErrorCode::Success);
    EXPECT_LE(f.dev, 1.0);
    EXPECT_EQ(CountOutside(c.points, f.curve), 0) << DescribeCurve(f.curve);
    EXPECT_TRUE(CheckRanges(c.points, f.curve, f.ranges).empty()) << DescribeCurve(f.curve);
}

// An exact arc failed with "no circle fits": the refinement started from a region fit far
// off (radius 337 for 60) and gave up when no radius held the points about its first step.
TEST(SoundFitsRegression, SingleArcRefinesFromTheBetterStartingCircle) {
    const Case& exact = MinimalCase("exact arc");
    const CoveredFit f = FitCovered(exact.points, Strategy::SingleArc);
    ASSERT_EQ(f.rc, ErrorCode::Success);
    ASSERT_EQ(f.curve.size(), 2u);
    EXPECT_LT(f.dev, 1e-9);
    EXPECT_NEAR(f.curve[1].arc.center.x, 40.0, 1e-9);
    EXPECT_NEAR(f.curve[1].arc.center.y, -25.0, 1e-9);
    EXPECT_NEAR(f.curve[1].arc.radius, 60.0, 1e-9);

    const Case& noisy = MinimalCase("arc with noise 0.1");
    const CoveredFit g = FitCovered(noisy.points, Strategy::SingleArc);
    ASSERT_EQ(g.rc, ErrorCode::Success);
    // The true circle keeps every point within the noise; the refined one does no worse.
    EXPECT_LE(g.dev, 0.1);
    EXPECT_EQ(CountOutside(noisy.points, g.curve), 0) << DescribeCurve(g.curve);
}

// A circle that leaves points outside their own tolerance is no single-arc fit, and the
// caller's curve comes back as it was.
TEST(SoundFitsRegression, SingleArcFailsRatherThanMissAPoint) {
    const std::vector<WPoint> corner =
        PathBuilder(0.0, 0.0, 0.0, 1.0, 0.05).Straight(10).Arc(-3.0, 4).Straight(10).Points();
    std::vector<Elem> curve(1, Elem{0, GU::Arc{GU::Point{-7, -7}, {}, 0, 0, 0, 0}});
    std::vector<Range> ranges;
    double dev = -99.0;
    std::int32_t index = -99;
    EXPECT_EQ(GU::CreateFittingCurve(corner, Strategy::SingleArc, &curve, &ranges, &dev, &index, nullptr, 100),
              ErrorCode::NoCircleFits);
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].arc.end.x, -7.0);
    EXPECT_TRUE(ranges.empty());

    const Case& nearlyInLine = MinimalCase("three points nearly in line");
    const CoveredFit f = FitCovered(nearlyInLine.points, Strategy::SingleArc);
    EXPECT_EQ(f.rc, ErrorCode::InvalidInput) << DescribeCurve(f.curve);
    EXPECT_TRUE(f.curve.empty());
}

}  // namespace
