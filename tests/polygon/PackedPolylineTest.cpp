// Packed polylines: record layout, group lookup, orientation and area, and the rejection of
// malformed layouts by every reader of the format.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace ZuvUz {
namespace {

using Private = GeometryUtilsTestAccess;
using Coords = std::vector<double>;
using Indices = std::vector<std::int32_t>;

// Pi to fourteen decimals, used as the end angle of the arc record in the rounded orientation
// case.
constexpr double kPiD = 3.14159265358979;
// The magnitude of kMin32 is 2^31, which no int32 can hold, so kMin32 tests how each reader takes
// magnitudes.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Positive values select point records: type 0, a stride of 2 doubles. Zero and negative values,
// down to kMin32, select arc records: type 1, a stride of 8.
TEST(PolylineParam, SignOfIndexValueSelectsRecordLayout) {
    struct Case {
        std::int32_t value;
        std::int32_t type;
        std::int32_t increment;
    };
    const Case cases[] = {
        {1, 0, 2}, {2, 0, 2}, {8, 0, 2}, {kMax32, 0, 2}, {0, 1, 8}, {-1, 1, 8}, {-12, 1, 8}, {kMin32, 1, 8}};
    for (const Case& c : cases) {
        // Both fields start at -5, a value no case expects, so a field the call leaves unwritten
        // fails the checks below.
        PolylineParam param{-5, -5};
        EXPECT_TRUE(Private::GetPolylineParam(c.value, &param));
        EXPECT_EQ(param.type, c.type) << c.value;
        EXPECT_EQ(param.increment, c.increment) << c.value;
        // GetIncrement must report the same stride as GetPolylineParam, as an unsigned count.
        EXPECT_EQ(Private::GetIncrement(c.value), static_cast<std::uint32_t>(c.increment)) << c.value;
    }
}

// Group ends are the magnitudes of the indices, counted cumulatively into the coordinates, and a
// position belongs to the first group whose end is greater than it. With {4, -12, 14} the groups
// cover [0,4), [4,12) and [12,14), so position 12 gives group 2, while 14, equal to the last end,
// lies in no group.
TEST(IndicesIndex, FindsFirstGroupEndingAfterPosition) {
    const Indices indices{4, -12, 14};
    struct Case {
        std::uint32_t position;
        bool found;
        std::uint32_t group;
    };
    const Case cases[] = {{0, true, 0},
                          {3, true, 0},
                          {4, true, 1},
                          {11, true, 1},
                          {12, true, 2},
                          {13, true, 2},
                          {14, false, 0},
                          {0xFFFFFFFFu, false, 0}};
    for (const Case& c : cases) {
        // The sentinel 99 shows that a failed lookup leaves the output untouched.
        std::uint32_t group = 99;
        EXPECT_EQ(Private::GetIndicesIndex(indices, c.position, &group), c.found) << c.position;
        EXPECT_EQ(group, c.found ? c.group : 99u) << c.position;
    }
    std::uint32_t group = 99;
    // With no groups nothing is found, not even position 0.
    EXPECT_FALSE(Private::GetIndicesIndex(Indices{}, 0, &group));
    EXPECT_EQ(group, 99u);
    // The magnitude of the most negative value is 2^31, compared without overflow.
    EXPECT_TRUE(Private::GetIndicesIndex(Indices{kMin32}, 0x7FFFFFFFu, &group));
    EXPECT_EQ(group, 0u);
}

struct OrientationCase {
    const char* name;
    Coords coords;
    Indices indices;
    PolyOrientation expected;
};

// At the lowest vertex, the turn from the previous to the next distinct vertex decides, wrapping
// around the ends. In "both neighbours right", (1,2) -> (0,0) -> (2,1) has cross product 3, a left
// turn, so the outline is counter-clockwise. Collinear neighbours off the vertical give Clockwise,
// a vertical line or a single point gives Degenerate, and no groups give Undetermined.
TEST(PolyOrientation, DecidedAtTheLowestVertex) {
    // A rounded side: two point records then an arc record whose vertex is the lowest one.
    const Coords rounded{0, 0, 2, 0, 2, 2, 1, 2, 1, 1, 0, kPiD};
    // In the arc-group case, {-24, 26} reads arc records starting at (5,5), (0,0) and (9,3), then
    // the point (-3,7). The other arc fields, all 9, are not vertices, so (0,0) is lowest, between
    // (5,5) and (9,3).
    const OrientationCase cases[] = {
        {"ccw square, lowest is the first of two with y 0",
         {0, 0, 1, 0, 1, 1, 0, 1},
         {8},
         PolyOrientation::CounterClockwise},
        {"cw square", {0, 0, 0, 1, 1, 1, 1, 0}, {8}, PolyOrientation::Clockwise},
        {"both neighbours right, slopes 2 and 0.5", {0, 0, 2, 1, 1, 2}, {6}, PolyOrientation::CounterClockwise},
        {"both neighbours right, reversed", {0, 0, 1, 2, 2, 1}, {6}, PolyOrientation::Clockwise},
        {"both neighbours left", {0, 0, -1, 2, -2, 1}, {6}, PolyOrientation::CounterClockwise},
        {"equal slopes give clockwise", {0, 0, 1, 1, 2, 2}, {6}, PolyOrientation::Clockwise},
        {"three records on one vertical line", {0, 1, 0, 0, 0, 2}, {6}, PolyOrientation::Degenerate},
        {"a single record", {3, 4}, {2}, PolyOrientation::Degenerate},
        {"lowest is the last record, next is the first", {1, 1, 2, 3, 0, 0}, {6}, PolyOrientation::CounterClockwise},
        {"lowest is the last record, mirrored", {2, 3, 1, 1, 0, 0}, {6}, PolyOrientation::Clockwise},
        {"lowest in the middle of an arc group",
         {5, 5, 9, 9, 9, 9, 9, 9, 0, 0, 9, 9, 9, 9, 9, 9, 9, 3, 9, 9, 9, 9, 9, 9, -3, 7},
         {-24, 26},
         PolyOrientation::CounterClockwise},
        {"previous vertex is an arc record", rounded, {4, -12}, PolyOrientation::CounterClockwise},
        {"no groups", {0, 0, 1, 0, 1, 1}, {}, PolyOrientation::Undetermined},
        // Repeats of the lowest vertex are passed over to its nearest distinct neighbours.
        {"cw triangle with its first vertex repeated as a record",
         {0, 0, 1, 2, 2, 1, 0, 0},
         {8},
         PolyOrientation::Clockwise},
        {"ccw triangle with a doubled lowest vertex",
         {1, 2, 0, 0, 0, 0, 0, 0, 2, 1},
         {10},
         PolyOrientation::CounterClockwise},
        {"all records at one point", {3, 3, 3, 3, 3, 3}, {6}, PolyOrientation::Degenerate},
    };
    for (const OrientationCase& c : cases) {
        EXPECT_EQ(Private::GetPolyOrientation(c.coords, c.indices), c.expected) << c.name;
    }
}

// Layouts that would make a reader step outside the coordinates, or that are not a sequence of
// whole records.
struct MalformedCase {
    const char* name;
    Coords coords;
    Indices indices;
};

std::vector<MalformedCase> MalformedLayouts() {
    // Ten doubles: four point records plus the closing vertex. The point cases fail on their
    // indices alone, and the two arc cases have arrays long enough for their stated ends, so they
    // fail only on the stride.
    const Coords square{0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    return {
        {"last end beyond the coordinates", {0, 0, 1, 0, 1, 1}, {8}},
        {"last end far beyond", square, {kMax32 - 1}},
        {"most negative value", square, {kMin32}},
        {"ends that shrink", square, {6, 4}},
        {"ends that repeat (empty group)", square, {4, 4, 8}},
        {"empty first group", square, {0, 8}},
        {"odd point group", square, {3}},
        {"point group ending mid-record", square, {4, 7}},
        {"arc group not a multiple of eight", Coords(20, 0.5), {-12}},
        {"second group not whole", Coords(30, 0.5), {4, -14}},
    };
}

// Every reader must refuse each layout without side effects. Orientation is Undetermined, and the
// other two calls return InvalidInput, leave their outputs at the seeded 42.0 and true, and leave
// the coordinates unchanged.
TEST(PackedLayout, MalformedIndicesAreRejectedByEveryReader) {
    for (MalformedCase& c : MalformedLayouts()) {
        EXPECT_EQ(Private::GetPolyOrientation(c.coords, c.indices), PolyOrientation::Undetermined) << c.name;
        double area = 42.0;
        EXPECT_EQ(GeometryUtils::GetArea(c.coords, c.indices, &area), ErrorCode::InvalidInput) << c.name;
        EXPECT_EQ(area, 42.0) << c.name;
        // A copy is taken before the call so the test can confirm that the self-intersection check
        // leaves the coordinates as they were.
        const Coords before = c.coords;
        bool intersects = true;
        EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(c.coords, c.indices, &intersects), ErrorCode::InvalidInput)
            << c.name;
        EXPECT_TRUE(intersects) << c.name;
        EXPECT_EQ(c.coords, before) << c.name;
    }
}

// Three point records end at 6 and one double follows, half a closing vertex. PointRecords shows
// GetArea ignoring extra doubles after a whole closing vertex, but this layout is rejected by both
// area and self-intersection.
TEST(PackedLayout, HalfAClosingVertexIsRejected) {
    Coords coords{0, 0, 4, 0, 0, 4, 0};
    const Indices indices{6};
    double area = 42.0;
    EXPECT_EQ(GeometryUtils::GetArea(coords, indices, &area), ErrorCode::InvalidInput);
    EXPECT_EQ(area, 42.0);
    bool intersects = true;
    EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(coords, indices, &intersects), ErrorCode::InvalidInput);
    EXPECT_TRUE(intersects);
    EXPECT_EQ(coords.size(), 7u);
    // Orientation reads record vertices only, so the stray double does not matter there.
    EXPECT_EQ(Private::GetPolyOrientation(coords, indices), PolyOrientation::CounterClockwise);
}

// Area is signed with clockwise positive, so the counter-clockwise unit square gives -1. The
// closing vertex is optional, splitting into groups changes nothing, the opposite lobes of a
// bow-tie cancel, and empty indices succeed with 0.
TEST(PackedArea, PointRecords) {
    struct Case {
        const char* name;
        Coords coords;
        Indices indices;
        double expected;
    };
    const Case cases[] = {
        {"ccw unit square with closing vertex", {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, {8}, -1.0},
        {"ccw unit square without closing vertex", {0, 0, 1, 0, 1, 1, 0, 1}, {8}, -1.0},
        {"cw unit square", {0, 0, 0, 1, 1, 1, 1, 0, 0, 0}, {8}, 1.0},
        {"same square cut into two point groups", {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, {4, 8}, -1.0},
        {"extra doubles after the closing vertex are ignored", {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 7, 7, 7}, {8}, -1.0},
        {"bow-tie: the two lobes cancel", {0, 0, 4, 4, 4, 0, 0, 4, 0, 0}, {8}, 0.0},
        {"empty indices", {}, {}, 0.0},
    };
    for (const Case& c : cases) {
        double area = 42.0;
        ASSERT_EQ(GeometryUtils::GetArea(c.coords, c.indices, &area), ErrorCode::Success) << c.name;
        // Exact comparison holds here because every expected value is a small, exactly
        // representable number.
        EXPECT_EQ(area, c.expected) << c.name;
    }
}

// An arc record from (x0, y0) about centre c to the next vertex (x1, y1), in the given direction.
void AppendArc(Coords* coords, double x0, double y0, double cx, double cy, double dir, double x1, double y1) {
    // The radius comes from the start vertex only; the end vertex enters through its angle alone.
    const double r = std::hypot(x0 - cx, y0 - cy);
    // Record layout: start vertex, centre, radius, direction, then the start and end angles from
    // atan2, both in (-pi, pi]. The angles alone do not give the sweep; dir picks the way round.
    const Coords record{x0, y0, cx, cy, r, dir, std::atan2(y0 - cy, x0 - cx), std::atan2(y1 - cy, x1 - cx)};
    coords->insert(coords->end(), record.begin(), record.end());
}

// Expected areas are negative for counter-clockwise outlines, following the clockwise-positive
// sign of GetArea.
TEST(PackedArea, MixedPointAndArcRecordsGiveTheTrueArea) {
    const double pi = std::acos(-1.0);
    struct Case {
        const char* name;
        Coords coords;
        Indices indices;
        double expected;
    };
    std::vector<Case> cases;
    {
        // 2 x 2 square, ccw, whose top side is replaced by a half disc bulging upwards.
        Coords c{0, 0, 2, 0};
        // The arc runs from (2,2) at angle 0 counter-clockwise to (0,2) at angle pi, passing over
        // (1,3). That gives the square's 4 plus a half disc of radius 1, pi/2. Indices {4, -12,
        // 14} mean two points, one arc record and one point.
        AppendArc(&c, 2, 2, 1, 2, 1.0, 0, 2);
        c.insert(c.end(), {0, 2});
        cases.push_back({"square with a half disc on top", c, {4, -12, 14}, -(4.0 + pi / 2)});
    }
    {
        // The same outline with the half disc cut into the square instead (clockwise arc).
        Coords c{0, 0, 2, 0};
        // Same angles, but going clockwise from 0 to pi passes through (1,1), inside the square,
        // so the half disc is subtracted.
        AppendArc(&c, 2, 2, 1, 2, -1.0, 0, 2);
        c.insert(c.end(), {0, 2});
        cases.push_back({"square with a half disc cut out", c, {4, -12, 14}, -(4.0 - pi / 2)});
    }
    {
        // Three quarters of a unit disc about (3, 5) closed through the centre: the arc spans
        // more than a half turn, which only dir can tell.
        Coords c{3, 5};
        // Going from (4,5) at angle 0 counter-clockwise to (3,4) at angle -pi/2 sweeps 3pi/2. The
        // quarter turn the other way has the same two angles.
        AppendArc(&c, 4, 5, 3, 5, 1.0, 3, 4);
        cases.push_back({"three-quarter disc, ccw", c, {2, -10}, -0.75 * pi});
    }
    {
        Coords c{3, 5};
        // Reversed: going clockwise from -pi/2 back to 0 also sweeps 3pi/2, and this clockwise
        // outline gives a positive area.
        AppendArc(&c, 3, 4, 3, 5, -1.0, 4, 5);
        cases.push_back({"three-quarter disc, cw", c, {2, -10}, 0.75 * pi});
    }
    {
        // A full circle of two arc records, far from the origin.
        Coords c;
        // Two half circles of radius 2 about (1000, 1000) form one arc group, {-16}, with area
        // 4pi. Coordinates near 1000 make large products whose sums would lose digits.
        AppendArc(&c, 1002, 1000, 1000, 1000, 1.0, 998, 1000);
        AppendArc(&c, 998, 1000, 1000, 1000, 1.0, 1002, 1000);
        cases.push_back({"circle of two arcs", c, {-16}, -4.0 * pi});
    }
    for (const Case& c : cases) {
        double area = 42.0;
        ASSERT_EQ(GeometryUtils::GetArea(c.coords, c.indices, &area), ErrorCode::Success) << c.name;
        // The tolerance is relative to the expected area, allowing for rounding in pi and atan2.
        EXPECT_NEAR(area, c.expected, 1e-9 * std::fabs(c.expected)) << c.name;
    }
}

}  // namespace
}  // namespace ZuvUz
