// The lines-joined-by-arcs strategy end to end: straight runs, bridged gaps, the tail and its
// fallbacks, each result checked by the independent curve checker.

#include <cmath>
#include <cstdint>
#include <utility>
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
using ZuvUz::testsupport::CheckChain;
using ZuvUz::testsupport::DescribeCurve;
using ZuvUz::testsupport::DeviationKind;
using ZuvUz::testsupport::MeasureCover;
using ZuvUz::testsupport::PathBuilder;
using ZuvUz::testsupport::RoadAlignment;

struct Fitted {
    std::vector<Elem> curve;
    std::vector<GU::PointRange> covered;  // the input points each element stands for
    std::vector<std::int32_t> types;      // after the start element
    double coverWorst = 0.0;              // largest relative deviation, pieces taken in order
};

// Fits, and asserts what every successful call promises: code 0, no deviation reported, a
// connected chain that reaches the last point.
Fitted FitJoined(const std::vector<WPoint>& pts) {
    Fitted f;
    double dev = 5.0;
    std::int32_t index = 5;
    const ErrorCode rc = GU::CreateFittingCurve(
        pts, GU::FittingStrategy::LinesJoinedByArcs, &f.curve, &f.covered, &dev, &index, nullptr, 100);
    EXPECT_EQ(rc, ErrorCode::Success);
    EXPECT_EQ(dev, -1.0);
    EXPECT_EQ(index, -1);
    const auto chain = CheckChain(f.curve, 1e-7);
    EXPECT_TRUE(chain.ok) << chain.problem << "\n" << DescribeCurve(f.curve);
    const auto cover = MeasureCover(pts, f.curve, DeviationKind::Relative);
    EXPECT_TRUE(cover.reachesEnd) << DescribeCurve(f.curve);
    f.coverWorst = cover.worst;
    for (std::size_t i = 1; i < f.curve.size(); ++i) f.types.push_back(f.curve[i].type);
    return f;
}

struct JoinedCase {
    const char* name;
    std::vector<WPoint> pts;
    std::vector<std::int32_t> types;
    bool withinTolerance;  // every point within its tolerance of the chain
};

std::vector<WPoint> StraightThen(WPoint last) {
    auto pts = PathBuilder(0, 0, 0, 1, 0.1).Straight(12).Points();
    pts.push_back(last);
    return pts;
}

// Straight, a zig-zag of three points at three tolerances, straight: the straight run after the
// zig-zag is split, and the gap between its parts holds exactly collinear points.
std::vector<WPoint> ZigZagBetweenStraights() {
    std::vector<WPoint> pts;
    for (int i = 0; i < 8; ++i) pts.push_back({double(i), 0.0, 0.1});
    for (int i = 0; i < 3; ++i) pts.push_back({8.0 + i, (i % 2 ? 0.3 : -0.3), 0.1});
    for (int i = 0; i < 8; ++i) pts.push_back({11.0 + i, 0.0, 0.1});
    return pts;
}

TEST(LinesJoinedByArcs, KnownShapes) {
    const JoinedCase cases[] = {
        {"OneLine", PathBuilder(0, 0, 0.7, 1, 0.1).Straight(20).Points(), {0}, true},
        // Two straight legs around a bend: segment, arc with both ends on the segments, segment.
        {"BridgedCorner", PathBuilder(0, 0, 0, 1, 0.1).Straight(12).Arc(3, 4).Straight(12).Points(), {0, 1, 0}, true},
        // The first straight run at the first point is too short: the gap starts at the first
        // point and the arc covers the bend from there.
        {"TightStart", PathBuilder(0, 0, 0, 1, 0.1).Arc(2.5, 4).Straight(12).Points(), {1, 0}, true},
        // The straight run would end on the last-but-one point: it is refitted one shorter
        // and the tail arc takes the last three points.
        {"TailArc", StraightThen({12.8, 0.6, 0.1}), {0, 1}, true},
        // The last point turns back on the line: the tail points are collinear, no arc fits,
        // and the rest becomes segments through the points.
        {"TailPolyline", StraightThen({11.5, 0.0, 0.1}), {0, 0, 0}, true},
        {"CollinearGap", ZigZagBetweenStraights(), {0, 1, 0, 0, 0, 0}, false},
    };
    for (const JoinedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Fitted f = FitJoined(c.pts);
        EXPECT_EQ(f.types, c.types) << DescribeCurve(f.curve);
        if (c.withinTolerance) {
            EXPECT_LE(f.coverWorst, 1.0 + 1e-9) << DescribeCurve(f.curve);
        }
    }
}

TEST(LinesJoinedByArcs, RefittedRunEndsBeforeTheTail) {
    const auto pts = StraightThen({12.8, 0.6, 0.1});
    const Fitted f = FitJoined(pts);
    ASSERT_GE(f.curve.size(), 3u);
    // The segment ends at point 11 of 13, not on the last-but-one point 12.
    EXPECT_NEAR(f.curve[1].arc.end.x, 11.0, 0.1);
    EXPECT_NEAR(f.curve[2].arc.end.x, 12.8, 0.1);
}

TEST(LinesJoinedByArcs, ArcsOfAGapEndExactlyOnTheNeighbouringSegments) {
    const auto pts = PathBuilder(0, 0, 0, 1, 0.1).Straight(12).Arc(3, 4).Straight(12).Points();
    const Fitted f = FitJoined(pts);
    ASSERT_EQ(f.types, (std::vector<std::int32_t>{0, 1, 0}));
    // The arc starts where the first segment ends (checked by the chain) and ends on the line
    // of the last segment: the last segment continues it without a kink of its own.
    const Elem& arc = f.curve[2];
    const Elem& last = f.curve[3];
    const double dx = last.arc.end.x - arc.arc.end.x;
    const double dy = last.arc.end.y - arc.arc.end.y;
    const double rx = arc.arc.end.x - arc.arc.center.x;
    const double ry = arc.arc.end.y - arc.arc.center.y;
    // Tangent continuity is not promised, but the segment must leave the arc forwards.
    EXPECT_GT(dx * (-ry * arc.arc.dir) + dy * (rx * arc.arc.dir), 0.0);
}

// Gaps between two straight runs (the first and last points lie on y = 0; x = index, w = 0.1)
// that the bridge cannot close with one piece: the points each element stands for show how it
// was closed.
struct BridgeCase {
    const char* name;
    std::vector<double> y;  // of every point
    std::vector<std::int32_t> types;
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;  // after the start element
};

TEST(LinesJoinedByArcs, GapsThatNoSinglePieceClosesAreBridgedPieceByPiece) {
    const std::vector<BridgeCase> cases{
        // An arc over points 3-5 holds them; the rest of the gap (5-6) is bridged after it.
        {"ShorterArcThenTheRest",
         {0, 0, 0, -0.25, 0.43, -0.14, 0.37, 0, 0, 0},
         {0, 1, 0, 0, 0, 0},
         {{0, 3}, {3, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}},
        // No arc and no segment holds three of the gap's points: a polyline through each.
        {"PolylineThroughEveryGapPoint",
         {0, 0, 0, -0.13, 0.10, 0.52, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0},
         {{0, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 12}}},
    };
    for (const BridgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WPoint> pts;
        for (std::size_t i = 0; i < c.y.size(); ++i) pts.push_back({double(i), c.y[i], 0.1});
        const Fitted f = FitJoined(pts);
        EXPECT_LE(f.coverWorst, 1.0 + 1e-9) << DescribeCurve(f.curve);
        EXPECT_EQ(f.types, c.types) << DescribeCurve(f.curve);
        const std::vector<Elem>& curve = f.curve;
        const std::vector<GU::PointRange>& covered = f.covered;
        std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
        for (std::size_t i = 1; i < covered.size(); ++i) ranges.emplace_back(covered[i].first, covered[i].last);
        EXPECT_EQ(ranges, c.ranges);
        // A polyline piece ends exactly on its input point.
        for (std::size_t i = 1; i < covered.size(); ++i) {
            if (covered[i].last - covered[i].first != 1 || covered[i].last > 5) continue;
            const WPoint& p = pts[static_cast<std::size_t>(covered[i].last)];
            EXPECT_EQ(curve[i].arc.end.x, p.x);
            EXPECT_EQ(curve[i].arc.end.y, p.y);
        }
    }
}

TEST(LinesJoinedByArcs, LastTwoPointsAfterAShorterTailArcGetASegmentFromItsEnd) {
    // Four extrusion moves: no straight run of three points holds, the tail's arc holds points
    // 0-2 only, and the last two points (2, 3) are then joined by a segment from the arc's end.
    const std::vector<WPoint> pts{
        {44.581, 40.728, 0.025}, {52.235, 33.074, 0.025}, {52.54, 32.212, 0.025}, {37.498, 47.254, 0.025}};
    const Fitted f = FitJoined(pts);
    EXPECT_EQ(f.types, (std::vector<std::int32_t>{1, 0})) << DescribeCurve(f.curve);
    const std::vector<Elem>& curve = f.curve;
    const std::vector<GU::PointRange>& covered = f.covered;
    ASSERT_EQ(covered.size(), 3u);
    EXPECT_EQ(covered[1].first, 0);
    EXPECT_EQ(covered[1].last, 2);
    EXPECT_EQ(covered[2].first, 2);
    EXPECT_EQ(covered[2].last, 3);
    EXPECT_EQ(curve.back().arc.end.x, pts.back().x);
    EXPECT_EQ(curve.back().arc.end.y, pts.back().y);
}

TEST(LinesJoinedByArcs, GeneratedRoadsGiveConnectedChainsToTheEnd) {
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(seed);
        const auto pts = RoadAlignment(70, 0.1, seed);
        const Fitted f = FitJoined(pts);
        EXPECT_GE(f.curve.size(), 3u);
    }
}

}  // namespace
