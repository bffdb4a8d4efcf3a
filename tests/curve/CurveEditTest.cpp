/*
 * Tests for building and editing a curve held as a vector of Elem, where type 0 is a segment, type
 * 1 an arc and every other type is refused. The helpers build elements directly (MakeArc),
 * pre-fill outputs with values no operation produces (Sentinel), and compare elements byte for
 * byte (SameBytes, SameCurve). Together they show both that an edit writes the expected values and
 * that a refused call leaves curves and outputs exactly as they were. The SmallCurve fixture gives
 * the tail operations a three-element curve to work on, and the split tests check how arc angles
 * wrap.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"

namespace {

using ZuvUz::Point2D;
using GU = ZuvUz::GeometryUtils;
using Elem = GU::Elem;
using Point = GU::Point;

// The expected values in the exact half-turn and wrap checks are built from these literals, so
// they must match the constants the library wraps with. kPi is slightly below atan2's pi
// (3.141592653589793).
constexpr double kPi = 3.14159265358979;
constexpr double kTwoPi = 6.28318530717958;
// Positions recomputed with sin/cos agree with the stored ones to a few ulps of the radius.
constexpr double kPosTol = 1e-12;

// Byte-exact comparison: "unchanged" must include padding-free doubles and signed zeros.
bool SameBytes(const Elem& a, const Elem& b) {
    // The type is compared as a field and only the arc struct by memcmp, so any padding after the
    // 32-bit type stays out of the comparison. +0.0 and -0.0 count as different here.
    return a.type == b.type && std::memcmp(&a.arc, &b.arc, sizeof(a.arc)) == 0;
}

// Lets a refused edit be checked against a copy taken before the call: same length and every
// element byte-identical.
bool SameCurve(const std::vector<Elem>& a, const std::vector<Elem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameBytes(a[i], b[i])) return false;
    }
    return true;
}

// An element filled with values no operation produces, to see whether outputs were written.
Elem Sentinel() {
    // Type 77 is neither 0 nor 1, so the sentinel is itself an invalid element.
    Elem e;
    e.type = 77;
    e.arc = {{-9.5, -9.5}, {-9.5, -9.5}, -9.5, -9.5, -9.5, -9.5};
    return e;
}

// Builds an arc without AddArc, so the angles are exactly the ones given. The end point is derived
// from endAngle so that it lies on the circle. The struct has no start point; the start comes from
// whatever element precedes it.
Elem MakeArc(Point center, double radius, double startAngle, double endAngle, double dir) {
    Elem e{};
    e.type = 1;
    e.arc.center = center;
    e.arc.radius = radius;
    e.arc.dir = dir;
    e.arc.startAngle = startAngle;
    e.arc.endAngle = endAngle;
    e.arc.end = {center.x + radius * std::cos(endAngle), center.y + radius * std::sin(endAngle)};
    return e;
}

// A small curve: start point, a segment, a clockwise quarter arc.
class SmallCurve : public ::testing::Test {
protected:
    // The first AddSegm only gives the start point (0, 0). The arc runs clockwise from (2, 0)
    // around (2, -1), so its start angle is atan2(1, 0) and its end angle is atan2(0, 1) = 0.
    void SetUp() override {
        GU::AddSegm(&curve, {0.0, 0.0});
        GU::AddSegm(&curve, {2.0, 0.0});
        GU::AddArc(&curve, {2.0, 0.0}, {3.0, -1.0}, {2.0, -1.0}, 1.0, true);
    }
    std::vector<Elem> curve;
};

// The first element of a curve is a segment whose end is the start point.
TEST(CurveBuild, SegmentThenArcFormsTwoElementCurve) {
    std::vector<Elem> curve;
    EXPECT_TRUE(GU::AddSegm(&curve, {1.0, 2.0}));
    EXPECT_TRUE(GU::AddArc(&curve, {1.0, 2.0}, {3.0, 4.0}, {3.0, 2.0}, 2.0, false));
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[0].type, 0);
    EXPECT_EQ(curve[0].arc.end.x, 1.0);
    EXPECT_EQ(curve[0].arc.end.y, 2.0);

    const GU::Arc& arc = curve[1].arc;
    EXPECT_EQ(curve[1].type, 1);
    EXPECT_EQ(arc.end.x, 3.0);
    EXPECT_EQ(arc.end.y, 4.0);
    EXPECT_EQ(arc.center.x, 3.0);
    EXPECT_EQ(arc.center.y, 2.0);
    EXPECT_EQ(arc.radius, 2.0);
    // Passing false for the clockwise flag stores dir +1.
    EXPECT_EQ(arc.dir, 1.0);
    // The centre is (3, 2) and the start is (1, 2), so the offset is (-2, 0).
    EXPECT_EQ(arc.startAngle, std::atan2(0.0, -2.0));  // exactly atan2's pi, not the library's literal
    EXPECT_EQ(arc.endAngle, std::atan2(2.0, 0.0));

    Point end{};
    EXPECT_TRUE(GU::GetElemPoint(&curve, &end));
    EXPECT_EQ(end.x, 3.0);
    EXPECT_EQ(end.y, 4.0);
}

// Here the points lie at distance 1 from the centre, yet radius 5 is stored.
TEST(CurveBuild, ArcStoresRadiusAndDirectionUnchecked) {
    // The radius is not compared with the points, and clockwise gives dir -1.
    std::vector<Elem> curve;
    GU::AddArc(&curve, {1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}, 5.0, true);
    EXPECT_EQ(curve[0].arc.radius, 5.0);
    EXPECT_EQ(curve[0].arc.dir, -1.0);
    EXPECT_EQ(curve[0].arc.startAngle, 0.0);
    EXPECT_EQ(curve[0].arc.endAngle, std::atan2(1.0, 0.0));
}

// Each tail operation fails on an empty curve and must leave its output and the curve unwritten.
TEST(CurveTail, EmptyCurveReportsFalseAndWritesNothing) {
    std::vector<Elem> curve;
    Elem removed = Sentinel();
    EXPECT_FALSE(GU::RemoveElem(&curve, &removed));
    EXPECT_TRUE(SameBytes(removed, Sentinel()));

    Point p{-9.5, -9.5};
    EXPECT_FALSE(GU::GetElemPoint(&curve, &p));
    EXPECT_EQ(p.x, -9.5);
    EXPECT_EQ(p.y, -9.5);

    EXPECT_FALSE(GU::ReplaceElem(&curve, Elem{}));
    EXPECT_TRUE(curve.empty());
}

// Only types 0 and 1 have an end point, so any other type on the tail makes GetElemPoint fail
// without writing p.
TEST(CurveTail, LastElementWithInvalidTypeHasNoEndPoint) {
    for (std::int32_t type : {2, -1, 77}) {
        SCOPED_TRACE(type);
        std::vector<Elem> curve;
        GU::AddSegm(&curve, {0.0, 0.0});
        Elem bad{};
        bad.type = type;
        bad.arc.end = {4.0, 4.0};
        curve.push_back(bad);
        Point p{-9.5, -9.5};
        EXPECT_FALSE(GU::GetElemPoint(&curve, &p));
        EXPECT_EQ(p.x, -9.5);
    }
}

// After removal the curve ends with the segment, so the end point reported is the segment's (2,
// 0).
TEST_F(SmallCurve, RemoveElemReturnsLastElementAndShortensCurve) {
    const Elem last = curve.back();
    Elem removed = Sentinel();
    EXPECT_TRUE(GU::RemoveElem(&curve, &removed));
    EXPECT_TRUE(SameBytes(removed, last));
    ASSERT_EQ(curve.size(), 2u);
    Point p{};
    ASSERT_TRUE(GU::GetElemPoint(&curve, &p));
    EXPECT_EQ(p.x, 2.0);
    EXPECT_EQ(p.y, 0.0);
}

// The elements are cleared while the capacity stays the same, so the curve can be rebuilt without
// reallocating.
TEST_F(SmallCurve, DeleteKeepsStorage) {
    const size_t capacity = curve.capacity();
    GU::DeleteFittingCurve(&curve);
    EXPECT_TRUE(curve.empty());
    EXPECT_EQ(curve.capacity(), capacity);
}

// Each case gives the direction passed in and the value stored: negative becomes -1, while zero
// (including -0.0) and positive become +1.
TEST_F(SmallCurve, ReplaceWithArcRecomputesAnglesAndNormalisesDirection) {
    struct Case {
        double dir;
        double storedDir;
    };
    // The new arc runs from (2, 0) around (3, 0) to (3, 1). That gives a start angle of atan2(0,
    // -1) and an end angle of atan2(1, 0), whatever angles were passed.
    for (const Case& c : {Case{-0.5, -1.0}, Case{0.0, 1.0}, Case{-0.0, 1.0}, Case{3.0, 1.0}, Case{-7.0, -1.0}}) {
        SCOPED_TRACE(c.dir);
        std::vector<Elem> edited = curve;
        Elem arc{};
        arc.type = 1;
        arc.arc.end = {3.0, 1.0};
        arc.arc.center = {3.0, 0.0};
        arc.arc.radius = 1.0;
        arc.arc.dir = c.dir;
        arc.arc.startAngle = 123.0;  // ignored: recomputed from the points
        arc.arc.endAngle = -456.0;
        ASSERT_TRUE(GU::ReplaceElem(&edited, arc));
        ASSERT_EQ(edited.size(), curve.size());
        const GU::Arc& stored = edited.back().arc;
        EXPECT_EQ(stored.dir, c.storedDir);
        // The arc starts where the element before it ends, (2, 0).
        EXPECT_EQ(stored.startAngle, std::atan2(0.0, -1.0));
        EXPECT_EQ(stored.endAngle, std::atan2(1.0, 0.0));
        EXPECT_EQ(stored.end.x, 3.0);
        EXPECT_EQ(stored.end.y, 1.0);
        EXPECT_TRUE(SameBytes(edited[1], curve[1]));
    }
}

// The replacement carries arc fields left over from MakeArc. Only the type and the end are
// checked, since a segment uses nothing else.
TEST_F(SmallCurve, ReplaceWithSegmentKeepsOnlyTheEnd) {
    Elem seg = MakeArc({1.0, 1.0}, 1.0, 0.5, 1.5, 1.0);
    seg.type = 0;
    seg.arc.end = {5.0, 6.0};
    ASSERT_TRUE(GU::ReplaceElem(&curve, seg));
    EXPECT_EQ(curve.back().type, 0);
    EXPECT_EQ(curve.back().arc.end.x, 5.0);
    EXPECT_EQ(curve.back().arc.end.y, 6.0);
}

// Type 2 is refused before anything changes, and the tail arc survives byte for byte.
TEST_F(SmallCurve, ReplaceWithInvalidTypeLeavesCurveUnchanged) {
    const std::vector<Elem> before = curve;
    Elem bad{};
    bad.type = 2;
    EXPECT_FALSE(GU::ReplaceElem(&curve, bad));
    EXPECT_TRUE(SameCurve(curve, before));
}

// The argument aliases the tail that ReplaceElem removes, so it must be read before the removal.
// The stored dir -1 shows that the clockwise arc came through.
TEST_F(SmallCurve, ReplaceWithLastElementItselfIsSafe) {
    // The new element is a reference into the vector being edited.
    const std::vector<Elem> before = curve;
    ASSERT_TRUE(GU::ReplaceElem(&curve, curve.back()));
    ASSERT_EQ(curve.size(), before.size());
    EXPECT_EQ(curve.back().arc.end.x, before.back().arc.end.x);
    EXPECT_EQ(curve.back().arc.startAngle, before.back().arc.startAngle);
    EXPECT_EQ(curve.back().arc.dir, -1.0);
}

TEST(CurveReplace, OnlyElementAcceptsSegmentButNotArc) {
    std::vector<Elem> curve;
    GU::AddSegm(&curve, {1.0, 1.0});
    const std::vector<Elem> before = curve;

    // An arc has no start point to come from: refused, and the removed element is restored.
    EXPECT_FALSE(GU::ReplaceElem(&curve, MakeArc({0.0, 0.0}, 1.0, 0.0, 1.0, 1.0)));
    EXPECT_TRUE(SameCurve(curve, before));

    Elem seg{};
    seg.type = 0;
    seg.arc.end = {7.0, 8.0};
    // A segment needs no start point, so it can replace the only element.
    EXPECT_TRUE(GU::ReplaceElem(&curve, seg));
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].arc.end.x, 7.0);
    EXPECT_EQ(curve[0].arc.end.y, 8.0);
}

// The arc would start at the end of the type-5 element, which has none.
TEST(CurveReplace, ArcAfterInvalidElementIsRefusedAndCurveRestored) {
    std::vector<Elem> curve;
    GU::AddSegm(&curve, {0.0, 0.0});
    Elem bad{};
    bad.type = 5;
    curve.push_back(bad);
    GU::AddSegm(&curve, {1.0, 0.0});
    const std::vector<Elem> before = curve;
    EXPECT_FALSE(GU::ReplaceElem(&curve, MakeArc({0.0, 0.0}, 1.0, 0.0, 1.0, -1.0)));
    EXPECT_TRUE(SameCurve(curve, before));
}

// The segment's centre holds (1, 1) from MakeArc and must come out unshifted. For an arc, (1, 1) +
// (1.5, -2) = (2.5, -1).
TEST(ShiftElem, MovesEndAndCentreOnly) {
    const Point2D<double> shift{1.5, -2.0};
    Elem seg = MakeArc({1.0, 1.0}, 2.0, 0.25, 1.0, 1.0);
    seg.type = 0;
    Elem out = Sentinel();
    ASSERT_TRUE(GU::ShiftElem(seg, shift, &out));
    Elem expected = seg;
    expected.arc.end.x += 1.5;
    expected.arc.end.y -= 2.0;
    EXPECT_TRUE(SameBytes(out, expected));  // a segment's centre is not its business

    const Elem arc = MakeArc({1.0, 1.0}, 2.0, 0.25, 1.0, -1.0);
    ASSERT_TRUE(GU::ShiftElem(arc, shift, &out));
    expected = arc;
    expected.arc.end.x += 1.5;
    expected.arc.end.y -= 2.0;
    expected.arc.center = {2.5, -1.0};
    EXPECT_TRUE(SameBytes(out, expected));

    // An invalid type is refused before out is written.
    Elem bad = arc;
    bad.type = 3;
    out = Sentinel();
    EXPECT_FALSE(GU::ShiftElem(bad, shift, &out));
    EXPECT_TRUE(SameBytes(out, Sentinel()));
}

// GetArcLength uses only radius, direction and angles, and a shift keeps these, so the lengths
// must match exactly.
TEST(ShiftElem, ShiftedCurveKeepsItsShapeAndMeasures) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    for (int round = 0; round < 200; ++round) {
        const Elem arc = MakeArc(
            {coord(rng), coord(rng)}, 1.0 + std::fabs(coord(rng)), angle(rng), angle(rng), round % 2 ? 1.0 : -1.0);
        const Point2D<double> shift{coord(rng), coord(rng)};
        Elem out{};
        ASSERT_TRUE(GU::ShiftElem(arc, shift, &out));
        EXPECT_EQ(GU::GetArcLength(out.arc), GU::GetArcLength(arc.arc));
        // The shifted end still lies on the shifted circle.
        EXPECT_NEAR(std::hypot(out.arc.end.x - out.arc.center.x, out.arc.end.y - out.arc.center.y),
                    out.arc.radius,
                    kPosTol * 100);
    }
}

// Fewer than two parts and an invalid type are each refused, and none of the parts array is
// written.
TEST(SplitElem, RefusesFewerThanTwoPartsOrInvalidType) {
    Elem parts[3] = {Sentinel(), Sentinel(), Sentinel()};
    Elem seg{};
    seg.arc.end = {2.0, 4.0};
    for (int n : {1, 0, -4}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(GU::SplitElem(seg, n, {0.0, 0.0}, parts));
    }
    Elem bad = seg;
    bad.type = -1;
    EXPECT_FALSE(GU::SplitElem(bad, 3, {0.0, 0.0}, parts));
    for (const Elem& p : parts) EXPECT_TRUE(SameBytes(p, Sentinel()));
}

// Elem{} has type 0, so this is a segment. From (0, 0) to (2, 4) in two steps, the first piece
// ends at (1, 2), and the last piece is the original element unchanged.
TEST(SplitElem, SegmentIntoEqualSteps) {
    Elem seg{};
    seg.arc.end = {2.0, 4.0};
    Elem parts[2];
    ASSERT_TRUE(GU::SplitElem(seg, 2, {0.0, 0.0}, parts));
    EXPECT_EQ(parts[0].type, 0);
    EXPECT_EQ(parts[0].arc.end.x, 1.0);
    EXPECT_EQ(parts[0].arc.end.y, 2.0);
    EXPECT_TRUE(SameBytes(parts[1], seg));

    // Random segments: the pieces are collinear, evenly spaced and end exactly at the end.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-100.0, 100.0);
    for (int round = 0; round < 200; ++round) {
        const Point2D<double> start{coord(rng), coord(rng)};
        seg.arc.end = {coord(rng), coord(rng)};
        const int n = 2 + round % 7;
        std::vector<Elem> pieces(static_cast<size_t>(n));
        ASSERT_TRUE(GU::SplitElem(seg, n, start, pieces.data()));
        EXPECT_TRUE(SameBytes(pieces.back(), seg));
        for (int k = 1; k < n; ++k) {
            const double t = static_cast<double>(k) / n;
            // Piece k - 1 ends at fraction k/n of the way from start to end.
            EXPECT_NEAR(pieces[k - 1].arc.end.x, start.x + t * (seg.arc.end.x - start.x), 1e-12 * 100);
            EXPECT_NEAR(pieces[k - 1].arc.end.y, start.y + t * (seg.arc.end.y - start.y), 1e-12 * 100);
        }
    }
}

// The counter-clockwise sweep is -2 + 2π - 3 ≈ 1.283, so each half is ≈ 0.642. Then 3 + 0.642 ≈
// 3.642 exceeds π and is wrapped once to ≈ -2.642.
TEST(SplitElem, CounterClockwiseArcAcrossCutWrapsOnce) {
    const Elem arc = MakeArc({0.0, 0.0}, 2.0, 3.0, -2.0, 1.0);
    Elem parts[2];
    ASSERT_TRUE(GU::SplitElem(arc, 2, {0.0, 0.0}, parts));
    const double theta1 = 3.0 + (kTwoPi - 5.0) / 2 - kTwoPi;  // about -2.64
    EXPECT_NEAR(parts[0].arc.endAngle, theta1, 1e-15);
    EXPECT_EQ(parts[0].arc.startAngle, 3.0);
    EXPECT_NEAR(parts[0].arc.end.x, 2.0 * std::cos(theta1), kPosTol);
    EXPECT_NEAR(parts[0].arc.end.y, 2.0 * std::sin(theta1), kPosTol);
    EXPECT_EQ(parts[1].arc.startAngle, parts[0].arc.endAngle);
    EXPECT_EQ(parts[1].arc.endAngle, -2.0);
    EXPECT_EQ(parts[1].arc.end.x, arc.arc.end.x);
    EXPECT_EQ(parts[1].arc.end.y, arc.arc.end.y);
    for (const Elem& p : parts) {
        EXPECT_EQ(p.arc.dir, 1.0);
        EXPECT_EQ(p.arc.radius, 2.0);
    }
}

// Clockwise quarter steps from 0.5 give -1.07 and -2.64. The third is 0.5 - 4.71 ≈ -4.21, wrapped
// to ≈ 2.07. The last piece ends on the original 0.5.
TEST(SplitElem, EqualAnglesSplitAFullCircle) {
    const Elem circle = MakeArc({1.0, -1.0}, 3.0, 0.5, 0.5, -1.0);
    EXPECT_EQ(GU::GetArcLength(circle.arc), 0.0);  // measured as empty ...
    Elem parts[4];
    ASSERT_TRUE(GU::SplitElem(circle, 4, {0.0, 0.0}, parts));  // ... but split as a whole turn
    const double expected[4] = {0.5 - kTwoPi / 4, 0.5 - kTwoPi / 2, 0.5 - 3 * kTwoPi / 4 + kTwoPi, 0.5};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(parts[k].arc.endAngle, expected[k], 1e-14);
        EXPECT_NEAR(GU::GetArcLength(parts[k].arc), 3.0 * kTwoPi / 4, 1e-12);
    }
}

// With dir -1 the step is downwards, giving exactly -kPi, which is also left unwrapped.
TEST(SplitElem, HalfTurnLandsExactlyOnTheBoundaryUnwrapped) {
    // A full circle from angle 0 in two pieces steps by exactly the library's pi; an angle equal
    // to the boundary is kept as it is, on either side.
    struct Case {
        double dir;
        double expected;
    };
    for (const Case& c : {Case{1.0, kPi}, Case{-1.0, -kPi}}) {
        SCOPED_TRACE(c.dir);
        const Elem circle = MakeArc({0.0, 0.0}, 1.0, 0.0, 0.0, c.dir);
        Elem parts[2];
        ASSERT_TRUE(GU::SplitElem(circle, 2, {0.0, 0.0}, parts));
        EXPECT_EQ(parts[0].arc.endAngle, c.expected);
        EXPECT_EQ(parts[1].arc.startAngle, c.expected);
    }
}

// Random arcs in both directions are split into 2 to 10 pieces. The pieces must chain angle to
// angle, keep their end angles near [-π, π], and each take an equal share of the length.
TEST(SplitElem, ArcPiecesChainAndAddUpToTheArc) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-100.0, 100.0);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    int checked = 0;
    for (int round = 0; round < 500; ++round) {
        const double dir = round % 2 ? 1.0 : -1.0;
        const double radius = 0.5 + std::fabs(coord(rng));
        const Elem arc = MakeArc({coord(rng), coord(rng)}, radius, angle(rng), angle(rng), dir);
        const double swept = GU::GetArcAngleRad(arc.arc);
        // A sweep near 0 or near a full turn would make the pieces tiny. It could also be read as
        // the other case, since equal angles split as a whole turn.
        if (swept < 0.1 || swept > kTwoPi - 0.1) continue;  // keep away from empty pieces
        ++checked;
        const int n = 2 + round % 9;
        std::vector<Elem> pieces(static_cast<size_t>(n));
        ASSERT_TRUE(GU::SplitElem(arc, n, {0.0, 0.0}, pieces.data()));
        double total = 0.0;
        for (int k = 0; k < n; ++k) {
            const GU::Arc& p = pieces[k].arc;
            EXPECT_EQ(pieces[k].type, 1);
            EXPECT_EQ(p.center.x, arc.arc.center.x);
            EXPECT_EQ(p.dir, dir);
            EXPECT_EQ(p.startAngle, k == 0 ? arc.arc.startAngle : pieces[k - 1].arc.endAngle);
            EXPECT_GT(p.endAngle, -kPi - 1e-15);
            EXPECT_LE(p.endAngle, kPi + 1e-15);
            // The end point agrees with the stored end angle.
            EXPECT_NEAR(p.end.x, p.center.x + radius * std::cos(p.endAngle), kPosTol * radius * 10);
            EXPECT_NEAR(p.end.y, p.center.y + radius * std::sin(p.endAngle), kPosTol * radius * 10);
            EXPECT_NEAR(GU::GetArcLength(p), swept * radius / n, 1e-10 * radius);
            total += GU::GetArcLength(p);
        }
        // Brace order follows the Arc fields: end, centre, radius, dir, start angle, end angle.
        // The last piece must be the original arc, except that it starts where the previous piece
        // ends.
        EXPECT_TRUE(SameBytes(
            Elem{1, {arc.arc.end, arc.arc.center, radius, dir, pieces[n - 1].arc.startAngle, arc.arc.endAngle}},
            pieces[n - 1]));
        EXPECT_NEAR(total, GU::GetArcLength(arc.arc), 1e-10 * radius);
    }
    // Without this, the filter above could skip nearly every round and the test would still pass.
    EXPECT_GT(checked, 400);
}

// Splitting the 0 to 1.5 counter-clockwise arc into three gives end angles 0.5, 1.0 and 1.5.
// Reading storage[0] after overwriting it would shift every later piece.
TEST(SplitElem, InPlaceSplitUsesTheOriginalElement) {
    // The first output slot is the element itself: the pieces must still come from the original.
    Elem storage[3];
    storage[0] = MakeArc({0.0, 0.0}, 1.0, 0.0, 1.5, 1.0);
    const Elem original = storage[0];
    ASSERT_TRUE(GU::SplitElem(storage[0], 3, {0.0, 0.0}, storage));
    EXPECT_NEAR(storage[0].arc.endAngle, 0.5, 1e-15);
    EXPECT_NEAR(storage[1].arc.endAngle, 1.0, 1e-15);
    EXPECT_EQ(storage[2].arc.endAngle, original.arc.endAngle);
}

}  // namespace
