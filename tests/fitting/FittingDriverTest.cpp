// The fitting entry: validation order and error codes, the two-point answer, progress, and the
// line-or-arc strategy end to end, every result confirmed by the independent curve checker.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CurveChecker.h"
#include "FittingScenarios.h"
#include "GeometryUtils.h"
#include "RecordingState.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::ExecutionState;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Elem = GU::Elem;
using Strategy = GU::FittingStrategy;
using ZuvUz::testsupport::CheckChain;
using ZuvUz::testsupport::DescribeCurve;
using ZuvUz::testsupport::DeviationKind;
using ZuvUz::testsupport::MeasureCover;
using ZuvUz::testsupport::PathBuilder;
using ZuvUz::testsupport::RoadAlignment;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Reported deviations are measured against the element's carrier line or circle; the checker
// measures against the bounded piece, so allow rounding only.
constexpr double kDevSlack = 1e-9;

using ZuvUz::testsupport::RecordingState;

struct FitResult {
    ErrorCode rc = ErrorCode::Success;
    std::vector<Elem> curve;
    double dev = -99.0;
    std::int32_t index = -99;
};

FitResult Fit(const std::vector<WPoint>& pts, Strategy s, ExecutionState* state = nullptr, std::int32_t end = 100) {
    FitResult r;
    r.rc = GU::CreateFittingCurve(pts, s, &r.curve, &r.dev, &r.index, state, end);
    return r;
}

std::vector<std::int32_t> Types(const std::vector<Elem>& curve) {
    std::vector<std::int32_t> t;
    for (std::size_t i = 1; i < curve.size(); ++i) t.push_back(curve[i].type);
    return t;
}

// Everything a successful line-or-arc fit promises, confirmed without the library's own
// deviation code: a connected chain, every point within the reported deviation of its piece
// (pieces taken in order), the reported index a point that really is that far, and the end.
void ExpectSoundLineOrArcFit(const std::vector<WPoint>& pts, const FitResult& r) {
    ASSERT_EQ(r.rc, ErrorCode::Success);
    const auto chain = CheckChain(r.curve, 1e-7);
    ASSERT_TRUE(chain.ok) << chain.problem << "\n" << DescribeCurve(r.curve);
    const auto cover = MeasureCover(pts, r.curve, DeviationKind::Relative);
    EXPECT_LE(cover.worst, r.dev + kDevSlack) << DescribeCurve(r.curve);
    EXPECT_LE(r.dev, 1.0 + kDevSlack);
    EXPECT_TRUE(cover.reachesEnd) << DescribeCurve(r.curve);
    ASSERT_GE(r.index, 0);
    ASSERT_LT(r.index, static_cast<std::int32_t>(pts.size()));
    // The curve starts at (the projection of) the first point.
    const Elem& start = r.curve.front();
    EXPECT_LE(std::hypot(start.arc.end.x - pts[0].x, start.arc.end.y - pts[0].y), pts[0].w * (1.0 + 1e-9));
}

// ------------------------------------------------------------------------------ validation

TEST(IsPointValidToFit, PointsMustBeFartherThanOneAndAHalfTimesTheirTolerances) {
    struct Case {
        const char* name;
        WPoint a, b;
        bool valid;
    } const cases[] = {
        {"ExactlyAtLimit", {0, 0, 1}, {3, 0, 1}, false},
        {"JustBeyond", {0, 0, 1}, {3.0000001, 0, 1}, true},
        {"Diagonal345", {0, 0, 1}, {1.8, 2.4, 1}, false},  // distance 3 = 1.5 * 2
        {"Coincident", {1, 1, 0}, {1, 1, 0}, false},
        {"ZeroTolerancesApart", {0, 0, 0}, {1e-100, 0, 0}, true},
        {"NaNCoordinate", {kNaN, 0, 1}, {0, 0, 1}, true},
        {"NaNTolerance", {0, 0, kNaN}, {0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GU::IsPointValidToFit(c.a, c.b), c.valid);
    }
}

TEST(CreateFittingCurve, RejectsInvalidInputInOrderWithoutTouchingOutputs) {
    const std::vector<WPoint> good{{0, 0, 0.1}, {1, 0, 0.1}, {2, 0.5, 0.1}, {3, 1.5, 0.1}};
    auto with = [&good](std::size_t i, WPoint p) {
        auto v = good;
        v[i] = p;
        return v;
    };
    struct Case {
        const char* name;
        std::vector<WPoint> pts;
        Strategy strategy;
        ErrorCode expected;
    } const cases[] = {
        {"NoPoints", {}, Strategy::LineOrArc, ErrorCode::InvalidInput},
        {"OnePoint", {{0, 0, 1}}, Strategy::LineOrArc, ErrorCode::InvalidInput},
        {"SingleArcTwoPoints", {{0, 0, 1}, {10, 0, 1}}, Strategy::SingleArc, ErrorCode::InvalidInput},
        {"UnknownStrategyThreePoints", {{0, 0, 0.1}, {1, 0, 0.1}, {2, 1, 0.1}}, Strategy(7), ErrorCode::InvalidInput},
        {"NaNx", with(2, {kNaN, 0.5, 0.1}), Strategy::LineOrArc, ErrorCode::InvalidInput},
        {"InfY", with(1, {1, kInf, 0.1}), Strategy::LinesJoinedByArcs, ErrorCode::InvalidInput},
        {"NaNw", with(3, {3, 1.5, kNaN}), Strategy::SingleArc, ErrorCode::InvalidInput},
        {"InfW", with(0, {0, 0, kInf}), Strategy::LineOrArc, ErrorCode::InvalidInput},
        {"NegativeW", with(1, {1, 0, -0.1}), Strategy::LineOrArc, ErrorCode::InvalidInput},
        // Non-finite input is caught before the spacing and the two-point answer.
        {"NaNBeforeSpacing", {{0, 0, 1}, {0, 0, 1}, {kNaN, 0, 1}}, Strategy::LineOrArc, ErrorCode::InvalidInput},
        {"NaNTwoPoints", {{0, 0, 1}, {kNaN, 5, 1}}, Strategy::LineOrArc, ErrorCode::InvalidInput},
        // Spacing comes before the strategy value is looked at.
        {"TooCloseAtLimit", {{0, 0, 1}, {3, 0, 1}}, Strategy::LineOrArc, ErrorCode::PointsTooClose},
        {"TooCloseLater", with(3, {2.1, 0.5, 0.1}), Strategy::LinesJoinedByArcs, ErrorCode::PointsTooClose},
        {"TooCloseUnknownStrategy", with(3, {2.1, 0.5, 0.1}), Strategy(7), ErrorCode::PointsTooClose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Elem> curve;
        double dev = -42.0;
        std::int32_t index = -42;
        EXPECT_EQ(GU::CreateFittingCurve(c.pts, c.strategy, &curve, &dev, &index, nullptr, 100), c.expected);
        EXPECT_TRUE(curve.empty());
        EXPECT_EQ(dev, -42.0);
        EXPECT_EQ(index, -42);
    }
}

TEST(CreateFittingCurve, NullCurveIsRejectedBeforeAnythingElse) {
    double dev = -42.0;
    std::int32_t index = -42;
    RecordingState state;
    const std::vector<WPoint> twoClose{{0, 0, 1}, {0, 0, 1}};
    EXPECT_EQ(GU::CreateFittingCurve(twoClose, Strategy::LineOrArc, nullptr, &dev, &index, &state, 100),
              ErrorCode::InvalidInput);
    EXPECT_EQ(GU::CreateFittingCurve({}, Strategy::SingleArc, nullptr, &dev, &index, &state, 100),
              ErrorCode::InvalidInput);
    EXPECT_EQ(dev, -42.0);
    EXPECT_TRUE(state.values.empty());
}

TEST(CreateFittingCurve, SingleArcSkipsTheSpacingCheck) {
    // Three close points on a circle: too close for the other strategies, a circle for this one.
    const std::vector<WPoint> pts{{1, 0, 1}, {0, 1, 1}, {-1, 0, 1}};
    EXPECT_EQ(Fit(pts, Strategy::LineOrArc).rc, ErrorCode::PointsTooClose);
    EXPECT_EQ(Fit(pts, Strategy::SingleArc).rc, ErrorCode::Success);
}

TEST(CreateFittingCurve, TwoPointsGiveOneSegmentForAnyStrategyButSingleArc) {
    const std::vector<WPoint> pts{{1, 2, 0.1}, {4, 6, 0.2}};
    for (std::int32_t s : {0, 1, 7, -1}) {
        SCOPED_TRACE(s);
        RecordingState state;
        const FitResult r = Fit(pts, Strategy(s), &state);
        ASSERT_EQ(r.rc, ErrorCode::Success);
        ASSERT_EQ(r.curve.size(), 2u);
        EXPECT_EQ(r.curve[0].type, 0);
        EXPECT_EQ(r.curve[0].arc.end.x, 1.0);
        EXPECT_EQ(r.curve[0].arc.end.y, 2.0);
        EXPECT_EQ(r.curve[1].type, 0);
        EXPECT_EQ(r.curve[1].arc.end.x, 4.0);
        EXPECT_EQ(r.curve[1].arc.end.y, 6.0);
        EXPECT_EQ(r.dev, 0.0);
        EXPECT_EQ(r.index, -1);
        EXPECT_TRUE(state.values.empty());  // answered before any run fitter
    }
}

TEST(CreateFittingCurve, ZeroTolerancesAreValidInput) {
    // w = 0 is not negative: the entry accepts it and the fit decides.
    std::vector<WPoint> pts = PathBuilder(0, 0, 0.2, 1.0, 0.0).Straight(6).Points();
    const FitResult r = Fit(pts, Strategy::LineOrArc);
    EXPECT_EQ(r.rc, ErrorCode::Success);
    EXPECT_TRUE(CheckChain(r.curve, 1e-7).ok);
}

// ------------------------------------------------------------------------------ line-or-arc

struct ShapeCase {
    const char* name;
    std::vector<WPoint> pts;
    std::vector<std::int32_t> types;  // element types after the start element
};

std::vector<ShapeCase> LineOrArcShapes() {
    return {
        {"Collinear", PathBuilder(0, 0, 0.4, 1.0, 0.1).Straight(20).Points(), {0}},
        {"OneCircle", PathBuilder(0, 0, 0.4, 1.0, 0.1).Arc(20, 20).Points(), {1}},
        {"ClockwiseCircle", PathBuilder(5, -3, 2.0, 1.0, 0.1).Arc(-12, 20).Points(), {1}},
        {"LineArcLine", PathBuilder(0, 0, 0.4, 1.0, 0.1).Straight(10).Arc(8, 10).Straight(10).Points(), {0, 1, 0}},
        {"LineArcLineNoisy",
         PathBuilder(0, 0, -1.0, 1.0, 0.1).Straight(10).Arc(-8, 10).Straight(10).Noise(0.03, 5).Points(),
         {0, 1, 0}},
    };
}

TEST(LineOrArc, KnownShapesGiveTheirElements) {
    for (const ShapeCase& c : LineOrArcShapes()) {
        SCOPED_TRACE(c.name);
        const FitResult r = Fit(c.pts, Strategy::LineOrArc);
        ExpectSoundLineOrArcFit(c.pts, r);
        EXPECT_EQ(Types(r.curve), c.types) << DescribeCurve(r.curve);
    }
}

TEST(LineOrArc, ArcDirectionAndAnglesFollowTheTurn) {
    const auto left = PathBuilder(0, 0, 0.0, 1.0, 0.1).Arc(10, 12).Points();
    const auto right = PathBuilder(0, 0, 0.0, 1.0, 0.1).Arc(-10, 12).Points();
    const FitResult l = Fit(left, Strategy::LineOrArc);
    const FitResult r = Fit(right, Strategy::LineOrArc);
    ASSERT_EQ(Types(l.curve), std::vector<std::int32_t>{1});
    ASSERT_EQ(Types(r.curve), std::vector<std::int32_t>{1});
    EXPECT_EQ(l.curve[1].arc.dir, 1.0);
    EXPECT_EQ(r.curve[1].arc.dir, -1.0);
    EXPECT_NEAR(l.curve[1].arc.radius, 10.0, 0.2);
    EXPECT_NEAR(l.curve[1].arc.center.x, 0.0, 0.2);
    EXPECT_NEAR(l.curve[1].arc.center.y, 10.0, 0.2);
    EXPECT_NEAR(r.curve[1].arc.center.y, -10.0, 0.2);
}

TEST(LineOrArc, LongerStraightRunWinsAndTheNextRunStartsOnItsLastPoint) {
    // A straight run of 20 points, then a sharp bend: the first element is the segment, and the
    // piece after it starts exactly where the segment ends.
    const auto pts = PathBuilder(0, 0, 0.0, 1.0, 0.1).Straight(19).Arc(4, 6).Points();
    const FitResult r = Fit(pts, Strategy::LineOrArc);
    ExpectSoundLineOrArcFit(pts, r);
    ASSERT_GE(r.curve.size(), 3u);
    EXPECT_EQ(r.curve[1].type, 0);
    // The segment ends on the last straight point or the first points of the bend, which still
    // lie on the tangent within tolerance; the chain check has shown the next piece starts there.
    const GU::Point end = r.curve[1].arc.end;
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (std::hypot(pts[i].x - end.x, pts[i].y - end.y) < std::hypot(pts[nearest].x - end.x, pts[nearest].y - end.y))
            nearest = i;
    }
    EXPECT_GE(nearest, 19u);
    EXPECT_LE(nearest, 21u);
    EXPECT_LE(std::hypot(pts[nearest].x - end.x, pts[nearest].y - end.y), pts[nearest].w);
}

TEST(LineOrArc, OnATieTheArcWinsWhenItIsNotWorse) {
    // Four points on a gentle circle whose straight run and circular run both cover all four,
    // the arc a little closer to them (found by search: such ties are rare, and both fits sit
    // near the tolerance). The strategy must append the arc and report the arc's deviation.
    const double w = 0.141469;
    const std::vector<WPoint> pts{{-0.034337239910411335, 0.03467561735744204, w},
                                  {1.9865250104326839, 0.11472937282769054, w},
                                  {3.9490920347976153, 0.46876042275526769, w},
                                  {5.8786639224665276, 1.1011418731932698, w}};
    const auto n = static_cast<std::int32_t>(pts.size());
    const GU::ProgressBase progress{nullptr, 100, n};

    // The tie itself, as the strategy's own run fitters see it.
    GU::Point lineStart{pts[0].x, pts[0].y};
    GU::Point lineEnd{pts[3].x, pts[3].y};
    std::int32_t lineCount = 0;
    double lineDev = 0.0;
    std::int32_t lineIdx = -1;
    std::vector<std::int32_t> keep;
    ErrorCode stop = ErrorCode::Success;
    ASSERT_EQ(Private::GetFittingLine(pts,
                                      0,
                                      n,
                                      false,
                                      &lineStart,
                                      false,
                                      &lineEnd,
                                      true,
                                      &lineCount,
                                      &lineDev,
                                      &lineIdx,
                                      &keep,
                                      &stop,
                                      progress),
              ErrorCode::Success);
    GU::Point arcStart{pts[0].x, pts[0].y};
    GU::Point arcEnd{pts[3].x, pts[3].y};
    GU::Point center{0.0, 0.0};
    std::vector<GU::Triangle> region;
    int arcCount = 0;
    double radius = 0.0;
    bool ccw = false;
    double arcDev = 0.0;
    int arcIdx = -1;
    ASSERT_EQ(Private::GetFittingCircle2(pts,
                                         0,
                                         n,
                                         n,
                                         false,
                                         &arcStart,
                                         false,
                                         &arcEnd,
                                         &region,
                                         &arcCount,
                                         &center,
                                         &radius,
                                         &ccw,
                                         &arcDev,
                                         &arcIdx,
                                         progress),
              ErrorCode::Success);
    ASSERT_EQ(lineCount, n);
    ASSERT_EQ(arcCount, n);
    ASSERT_LE(lineDev, 1.0);
    ASSERT_LE(arcDev, lineDev);

    const FitResult r = Fit(pts, Strategy::LineOrArc);
    ExpectSoundLineOrArcFit(pts, r);
    EXPECT_EQ(Types(r.curve), std::vector<std::int32_t>{1}) << DescribeCurve(r.curve);
    EXPECT_EQ(r.dev, arcDev);
    EXPECT_EQ(r.curve.back().arc.radius, radius);
}

TEST(LineOrArc, NonEmptyCurveGetsNoSecondStartElement) {
    const auto pts = PathBuilder(0, 0, 0.4, 1.0, 0.1).Straight(10).Arc(8, 10).Straight(10).Points();
    const FitResult fresh = Fit(pts, Strategy::LineOrArc);
    ASSERT_EQ(fresh.rc, ErrorCode::Success);

    std::vector<Elem> curve{Elem{0, GU::Arc{GU::Point{-50, -50}, {}, 0, 0, 0, 0}}};
    double dev = 0.0;
    std::int32_t index = 0;
    ASSERT_EQ(GU::CreateFittingCurve(pts, Strategy::LineOrArc, &curve, &dev, &index, nullptr, 100), ErrorCode::Success);
    // The caller's element stays first and the fitted pieces follow without a start element.
    ASSERT_EQ(curve.size(), fresh.curve.size());
    EXPECT_EQ(curve[0].arc.end.x, -50.0);
    for (std::size_t i = 1; i < curve.size(); ++i) {
        EXPECT_EQ(curve[i].type, fresh.curve[i].type);
        EXPECT_EQ(curve[i].arc.end.x, fresh.curve[i].arc.end.x);
        EXPECT_EQ(curve[i].arc.end.y, fresh.curve[i].arc.end.y);
    }
    EXPECT_EQ(dev, fresh.dev);
    EXPECT_EQ(index, fresh.index);
}

TEST(LineOrArc, GeneratedRoadsAreCoveredWithinTolerance) {
    // Straight, left arc, straight, right arc ... with noise of half the tolerance.
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(seed);
        const auto pts = RoadAlignment(60 + 10 * static_cast<int>(seed), 0.1, seed);
        const FitResult r = Fit(pts, Strategy::LineOrArc);
        ExpectSoundLineOrArcFit(pts, r);
        EXPECT_GE(r.curve.size(), 3u);  // at least the straight and the first arc
    }
}

// ------------------------------------------------------------------------------ progress

// Every value the progress rule can produce for `total` points and `end`.
std::set<std::int32_t> ProgressValues(std::int32_t total, std::int32_t end) {
    std::set<std::int32_t> values;
    for (std::int32_t position = 0; position <= total + 1; ++position) {
        const std::int32_t remaining = total - position;
        std::int32_t v = remaining > 0 ? end - (remaining * 100) / total : end;
        if (v == 0) v = 1;
        values.insert(v);
    }
    return values;
}

TEST(Progress, ReportsOnlyValuesOfTheRuleAndEndsAtProgressEnd) {
    const auto pts = PathBuilder(0, 0, 0.4, 1.0, 0.1).Straight(10).Arc(8, 10).Straight(10).Points();
    for (std::int32_t end : {100, 1000, 37}) {
        SCOPED_TRACE(end);
        for (Strategy s : {Strategy::LineOrArc, Strategy::LinesJoinedByArcs, Strategy::SingleArc}) {
            SCOPED_TRACE(static_cast<int>(s));
            RecordingState state;
            const FitResult r = Fit(pts, s, &state, end);
            if (r.rc != ErrorCode::Success) continue;  // SingleArc may find no circle here
            // The single-arc fit reports only while its first circle fit grows.
            if (s != Strategy::SingleArc) {
                ASSERT_FALSE(state.values.empty());
            }
            const auto allowed = ProgressValues(static_cast<std::int32_t>(pts.size()), end);
            for (std::int32_t v : state.values) EXPECT_TRUE(allowed.count(v)) << v;
            if (s != Strategy::SingleArc) {
                EXPECT_EQ(*std::max_element(state.values.begin(), state.values.end()), end);
            }
        }
    }
}

TEST(Progress, StepsBackWhenARunIsShortened) {
    // A straight run over noisy points grows past where one segment holds them; it is closed
    // shorter, and reports where it ends, behind the steps it grew.
    // Points 4 w apart, each moved across the line by up to 1.3 w.
    std::vector<WPoint> pts;
    for (int i = 0; i < 90; ++i) {
        const double along = 0.4 * i, side = 0.13 * std::sin(1.7 * i);
        pts.push_back(
            {along * std::cos(0.4) - side * std::sin(0.4), along * std::sin(0.4) + side * std::cos(0.4), 0.1});
    }
    RecordingState state;
    ASSERT_EQ(Fit(pts, Strategy::LineOrArc, &state, 1000).rc, ErrorCode::Success);
    bool steppedBack = false;
    for (std::size_t i = 1; i < state.values.size(); ++i) steppedBack |= state.values[i] < state.values[i - 1];
    EXPECT_TRUE(steppedBack);
}

// Each step of a growth is reported once: a run that is shortened, handed back its binding
// points or shrunk does not report the steps it already made again, and a run closed on its last
// step does not report the end twice. A position can still come up to three times in a row: a
// straight run's last step, its close one point shorter, and the first step of the next run. Over collinear, arc and
// mixed inputs, with the default end and with a caller's stage that ends at 1000 (starting at 900).
TEST(Progress, ReportsEachGrowthStepOnce) {
    struct Case {
        const char* name;
        std::vector<WPoint> pts;
    };
    const Case cases[] = {
        {"Collinear", PathBuilder(0, 0, 0.0, 1.0, 0.1).Straight(5).Points()},
        {"LongCollinear", PathBuilder(100000, 0, 0.4, 1.0, 0.1).Straight(60).Points()},
        {"Arc", PathBuilder(0, 0, 0.4, 1.0, 0.1).Arc(8, 20).Points()},
        {"Mixed", PathBuilder(0, 0, 0.4, 1.0, 0.1).Straight(10).Arc(8, 10).Straight(10).Points()},
        {"NoisyStraight", PathBuilder(0, 0, 0.4, 1.0, 0.1).Straight(90).Noise(0.15, 7).Points()},
        {"Road", RoadAlignment(100, 0.1, 42)},
    };
    // At most 100 points: with the default end every position then has a value of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Strategy s : {Strategy::LineOrArc, Strategy::LinesJoinedByArcs, Strategy::SingleArc}) {
            SCOPED_TRACE(static_cast<int>(s));
            for (std::int32_t end : {100, 1000}) {
                SCOPED_TRACE(end);
                RecordingState state;
                if (Fit(c.pts, s, &state, end).rc != ErrorCode::Success) continue;
                for (std::size_t i = 3; i < state.values.size(); ++i) {
                    EXPECT_FALSE(state.values[i] == state.values[i - 1] && state.values[i] == state.values[i - 2] &&
                                 state.values[i] == state.values[i - 3])
                        << "at report " << i;
                }
                // The end is reached once, by the step that covers the last point.
                if (s != Strategy::SingleArc) {
                    ASSERT_GE(state.values.size(), 2u);
                    EXPECT_EQ(state.values.back(), end);
                    EXPECT_NE(state.values[state.values.size() - 2], end);
                }
            }
        }
    }
    // Six collinear points: five steps of one straight run, then the run closed at the last point.
    const auto collinear = PathBuilder(0, 0, 0.0, 1.0, 0.1).Straight(5).Points();
    RecordingState state;
    ASSERT_EQ(Fit(collinear, Strategy::LineOrArc, &state).rc, ErrorCode::Success);
    EXPECT_EQ(state.values, (std::vector<std::int32_t>{17, 34, 50, 67, 84, 100}));
    RecordingState staged;
    ASSERT_EQ(Fit(collinear, Strategy::LineOrArc, &staged, 1000).rc, ErrorCode::Success);
    EXPECT_EQ(staged.values, (std::vector<std::int32_t>{917, 934, 950, 967, 984, 1000}));
}

// ------------------------------------------------------------------------------ robustness

TEST(CreateFittingCurve, OddButValidInputNeverBreaksTheChain) {
    // Huge offsets, tiny tolerances, zero tolerances, duplicates far apart, back-and-forth.
    const std::vector<std::vector<WPoint>> inputs{
        PathBuilder(1e7, -1e7, 1.0, 1.0, 1e-6).Straight(5).Arc(3, 6).Points(),
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}},
        {{0, 0, 0.1}, {1, 0, 0.1}, {0, 0, 0.1}, {1, 0, 0.1}, {0, 0, 0.1}, {1, 0, 0.1}},
        {{0, 0, 0.1}, {10, 0, 0.1}, {10, 10, 0.1}, {0, 10, 0.1}, {0, 0, 0.1}, {10, 0, 0.1}},
        {{0, 0, 1e-300}, {1e-200, 0, 1e-300}, {2e-200, 1e-200, 1e-300}, {3e-200, 3e-200, 1e-300}},
        // Found by fuzzing: every zone of these is degenerate, so the region stays a triangle list
        // whose pieces multiplied at each point; the fit took minutes before that list was bounded.
        {{1e15, 1e-300, 0},
         {1e6, 3.14159265358979, 1},
         {-1e300, 13.139609011009327, 1},
         {-1e300, 23.139609011009327, 0.99998689539292285},
         {-1e300, 15.963138422774033, 0.14117647058823529},
         {-1e300, 8.7866678345387399, 0.14117647058823529},
         {-1e300, 1.6101972463034455, 0.14117647058823529},
         {-1e300, -5.5662733419318489, 0.14117647058823529},
         {-1e300, -12.978038047814202, 0.13722425699234009},
         {-1e300, -20.389802753696557, 0.12941176470588237},
         {-1e300, -27.801567459578912, 0.12941176470588237},
         {-1e300, -35.213332164679102, 0.12941176472043428},
         {-1e300, -42.625096870561457, 0.12941176470588237},
         {-1e300, -50.036861576443812, 0.12941176470588237},
         {-1e300, 0, 0}},
        // Also found by fuzzing: points 1e15 apart leave the zones convex but the overlaps never tile
        // their hull, with the same effect.
        {{0, 1000000, 0},
         {9.9999999953617191, 1000009.999722247, 1},
         {1000000000000000, 1000019.999722247, 1},
         {1000000000000010, 1000029.9994218396, 1},
         {1000000000000020, 1000039.9994218396, 1},
         {1000000000000030, 1000049.9994218396, 1},
         {1000000000000040, 1000059.9994218396, 1},
         {1000000000000050, 1000069.9994218396, 1},
         {1000000000000060, 1000079.9994218396, 1},
         {1000000000000070, 1000089.9994218396, 1},
         {1000000000000080, 1000099.9994218396, 1},
         {1000000000000090, 1000109.9994218396, 1},
         {1000000000000100, 1000119.9994218396, 1},
         {1000000000000110, 1000129.9994218396, 1},
         {0, 1000139.9994218396, 1},
         {10, 1000149.9994218396, 1},
         {19.999999995352344, 1000159.9994218396, 1},
         {29.296874995352344, 1000169.9994218396, 0.9999999925494194},
         {1.7906708964728178e+308, 1000179.9994218396, 0.99998474121144221}},
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (Strategy s : {Strategy::LineOrArc, Strategy::LinesJoinedByArcs, Strategy::SingleArc}) {
            SCOPED_TRACE(testing::Message() << "input " << i << " strategy " << static_cast<int>(s));
            const FitResult r = Fit(inputs[i], s);
            if (r.rc != ErrorCode::Success) continue;
            const auto chain = CheckChain(r.curve, 1e-6);
            EXPECT_TRUE(chain.ok) << chain.problem << "\n" << DescribeCurve(r.curve);
        }
    }
}

}  // namespace

TEST(CreateFittingCurve, OverflowingArithmeticFailsInsteadOfReturningNaN) {
    // Found by fuzzing: finite coordinates this large overflow inside the line zones, and the fit
    // once returned a curve of NaNs with success.
    const std::vector<WPoint> pts{{-10, -7.7244626888615137e+306, 1},
                                  {0, -7.7244626888615137e+306, 1},
                                  {10, -7.7244626888615137e+306, 1},
                                  {20, -7.7244626888615137e+306, 1},
                                  {30, -7.7244626888615137e+306, 1},
                                  {40, -7.7244626888615137e+306, 2.3282889548628671e-10}};
    const std::vector<Elem> callers{Elem{0, {{7, 7}, {0, 0}, 0, 0, 0, 0}}};
    for (Strategy s : {Strategy::LineOrArc, Strategy::LinesJoinedByArcs}) {
        SCOPED_TRACE(static_cast<int>(s));
        std::vector<Elem> curve = callers;
        double dev = -99.0;
        std::int32_t index = -99;
        const ErrorCode rc = GU::CreateFittingCurve(pts, s, &curve, &dev, &index, nullptr, 100);
        if (rc == ErrorCode::Success) {
            EXPECT_FALSE(std::isnan(dev));
            EXPECT_TRUE(CheckChain(curve, 1e-6).ok) << DescribeCurve(curve);
        } else {
            EXPECT_EQ(curve.size(), 1u);
            EXPECT_EQ(curve[0].arc.end.x, 7.0);
            EXPECT_EQ(dev, -99.0);
        }
    }
}

namespace {

// A straight track as surveys give it: points 4 w apart, each moved across the line by up to
// 0.9 w. A straight run grows far past the one it keeps, so the walk keeps its pair zones.
std::vector<WPoint> NoisyStraightTrack(int n, double x0, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> across(-0.09, 0.09);
    const double c = std::cos(0.4), s = std::sin(0.4);
    std::vector<WPoint> pts;
    for (int i = 0; i < n; ++i) {
        const double along = 0.4 * i;
        const double off = across(rng);
        pts.push_back(WPoint{x0 + along * c - off * s, along * s + off * c, 0.1});
    }
    return pts;
}

// Every number a fit returns, bit for bit.
std::string FitFingerprint(const std::vector<WPoint>& pts, Strategy s, ExecutionState* state = nullptr) {
    std::vector<Elem> curve;
    std::vector<GU::PointRange> covered;
    double dev = -99.0;
    std::int32_t index = -99;
    const ErrorCode code = GU::CreateFittingCurve(pts, s, &curve, &covered, &dev, &index, state, 100);
    std::string bytes;
    auto add = [&bytes](const auto& v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); };
    add(code), add(dev), add(index);
    for (const Elem& e : curve) {
        add(e.type), add(e.arc.end.x), add(e.arc.end.y), add(e.arc.center.x), add(e.arc.center.y);
        add(e.arc.radius), add(e.arc.dir), add(e.arc.startAngle), add(e.arc.endAngle);
    }
    for (const GU::PointRange& r : covered) add(r.first), add(r.last);
    return bytes;
}

}  // namespace

// The fits of one thread lend each other their working storage. Whatever an earlier fit, longer
// or shorter, of another strategy or frame, left in it, a fit gives what it gives on a thread of
// its own; and a fit started from a progress callback in the middle of another leaves the outer
// fit's storage alone.
TEST(CreateFittingCurve, ResultsDoNotDependOnTheFitsBefore) {
    struct Case {
        std::vector<WPoint> points;
        Strategy strategy;
    };
    const std::vector<Case> cases = {
        {NoisyStraightTrack(400, 0.0, 7), Strategy::LineOrArc},
        {RoadAlignment(200, 0.1, 3), Strategy::LineOrArc},
        {ZuvUz::testsupport::StraightRunOverTolerance(), Strategy::LineOrArc},
        {NoisyStraightTrack(300, 100000.0, 11), Strategy::LineOrArc},  // worked in a moved frame
        {PathBuilder(5.0, 5.0, 0.0, 1.0, 0.05).Arc(8.0, 12).Straight(6).Points(), Strategy::LineOrArc},
        {RoadAlignment(120, 0.1, 5), Strategy::LinesJoinedByArcs},
        {PathBuilder(0.0, 0.0, 1.0, 1.0, 0.05).Arc(-6.0, 9).Points(), Strategy::SingleArc},
        {NoisyStraightTrack(40, 20.0, 13), Strategy::LineOrArc},
    };
    std::vector<std::string> fresh(cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::thread([&] { fresh[k] = FitFingerprint(cases[k].points, cases[k].strategy); }).join();
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const std::size_t at = pass == 0 ? k : cases.size() - 1 - k;
            EXPECT_EQ(FitFingerprint(cases[at].points, cases[at].strategy), fresh[at]) << "case " << at;
        }
    }
    struct FitsAgain : ExecutionState {
        std::function<void()> fit;
        int calls = 0;
        void SetProgress(std::int32_t) override {
            if (calls++ % 50 == 0) fit();
        }
    } state;
    state.fit = [&] { EXPECT_EQ(FitFingerprint(cases[1].points, cases[1].strategy), fresh[1]); };
    EXPECT_EQ(FitFingerprint(cases[0].points, cases[0].strategy, &state), fresh[0]);
    EXPECT_GT(state.calls, 0);
}
