// Self-intersection of Elem curves and packed outlines, the area of Elem curves, and the curve
// walkers that skip zero-length elements.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace ZuvUz {
namespace {

using Private = GeometryUtilsTestAccess;
using Elem = GeometryUtils::Elem;
using Point = GeometryUtils::Point;
using Curve = std::vector<Elem>;
using Coords = std::vector<double>;
using Indices = std::vector<std::int32_t>;
using ElemIter = Curve::const_iterator;

// Builds a type 0 element with only its end point set, and the value-initialised rest left at
// zero. The tests use it both as a curve's opening start point and as a straight segment to that
// point.
Elem Segment(double x, double y) {
    Elem e{};
    e.type = 0;
    e.arc.end = {x, y};
    return e;
}

// Builds a type 1 arc element. The radius is derived from the end and the centre, so ArcTo(3, 4,
// 0, 0, ...) gets radius 5. The direction and both angles are stored exactly as passed, which lets
// tests supply angles that disagree with the end point.
Elem ArcTo(double x, double y, double cx, double cy, double dir, double startAngle, double endAngle) {
    Elem e{};
    e.type = 1;
    e.arc.end = {x, y};
    e.arc.center = {cx, cy};
    e.arc.radius = std::hypot(x - cx, y - cy);
    e.arc.dir = dir;
    e.arc.startAngle = startAngle;
    e.arc.endAngle = endAngle;
    return e;
}

// An arc from `from` to `to` about `c`, with the angles as AddArc computes them.
Elem ArcBetween(Point from, Point to, Point c, double dir) {
    // Both angles come from atan2 about c. For example, from (1, 0) to (-1, 0) about the origin
    // gives start 0 and end pi. `from` itself is not stored: the previous element's end must be
    // that point.
    return ArcTo(to.x, to.y, c.x, c.y, dir, std::atan2(from.y - c.y, from.x - c.x), std::atan2(to.y - c.y, to.x - c.x));
}

// A closed polygon as a curve: start at the first vertex, a segment to each further vertex and
// back to the first.
Curve PolygonCurve(const std::vector<Point>& vertices) {
    // The first element is the curve's start point and the last repeats it to close the outline,
    // so n vertices give n + 1 elements.
    Curve curve{Segment(vertices.front().x, vertices.front().y)};
    for (std::size_t k = 1; k < vertices.size(); ++k) curve.push_back(Segment(vertices[k].x, vertices[k].y));
    curve.push_back(Segment(vertices.front().x, vertices.front().y));
    return curve;
}

// Flattens the vertices into x, y pairs with one index equal to the coordinate count, so the whole
// outline is a single point group. For example, four vertices give eight values and indices {8}.
ErrorCode PackedCheck(const std::vector<Point>& vertices, bool* intersects) {
    Coords coords;
    for (const Point& p : vertices) coords.insert(coords.end(), {p.x, p.y});
    const Indices indices{static_cast<std::int32_t>(coords.size())};
    return GeometryUtils::CheckPolySelfIntersection(coords, indices, intersects);
}

// ------------------------------------------------------------------ walkers

TEST(CurveWalkers, ElementPointAndLengthRejectUnknownTypes) {
    // A segment, an arc ending at (3, 4), then a segment. `bad` differs only in its middle
    // element, which gets the unknown type 2.
    const Curve curve{Segment(1, 2), ArcTo(3, 4, 0, 0, 1, 0, 1), Segment(5, 6)};
    Curve bad = curve;
    bad[1].type = 2;

    // The point is preset to -1 so the checks can tell whether GetElemPoint wrote it.
    Point2D<double> point{-1, -1};
    EXPECT_EQ(Private::GetElemPoint(curve.cbegin() + 1, &point), ErrorCode::Success);
    EXPECT_EQ(point.x, 3.0);
    EXPECT_EQ(point.y, 4.0);
    point = {-1, -1};
    // On the unknown type the call fails and the preset point stays untouched.
    EXPECT_EQ(Private::GetElemPoint(bad.cbegin() + 1, &point), ErrorCode::InvalidInput);
    EXPECT_EQ(point.x, -1.0);

    bool zero = true;
    // From (1, 2) to the arc's end (3, 4) the step is clearly non-zero.
    EXPECT_EQ(Private::CheckLength(curve.cbegin(), curve.cbegin() + 1, &zero), ErrorCode::Success);
    EXPECT_FALSE(zero);
    // An unknown type is rejected whether it sits at the end or at the start of the checked span.
    EXPECT_EQ(Private::CheckLength(bad.cbegin(), bad.cbegin() + 1, &zero), ErrorCode::InvalidInput);
    EXPECT_EQ(Private::CheckLength(bad.cbegin() + 1, bad.cbegin() + 2, &zero), ErrorCode::InvalidInput);
}

TEST(CurveWalkers, ZeroLengthIsWithinTheSmallestNormalDouble) {
    struct Case {
        double dx, dy;
        bool zero;
    };
    // 1e-310 is subnormal and counts as zero. The bound given as the smallest normal double also
    // counts as zero, while 1e-300 in either axis does not. A NaN step is expected to count as
    // non-zero.
    const Case cases[] = {{0, 0, true},
                          {1e-310, -1e-310, true},
                          {2.2250738585072014e-308, 0, true},
                          {1e-300, 0, false},
                          {0, -1e-300, false},
                          {NAN, 0, false}};
    for (const Case& c : cases) {
        const Curve curve{Segment(5, 7), Segment(5 + c.dx, 7 + c.dy)};
        // Offsets are measured from the origin so that the step is exactly (dx, dy); added to 5 or
        // 7, a value like 1e-310 would round away.
        const Curve origin{Segment(0, 0), Segment(c.dx, c.dy)};
        // Preset to the opposite of the expected answer, so the check proves CheckLength wrote the
        // flag.
        bool zero = !c.zero;
        ASSERT_EQ(Private::CheckLength(origin.cbegin(), origin.cbegin() + 1, &zero), ErrorCode::Success);
        EXPECT_EQ(zero, c.zero) << c.dx << " " << c.dy;
        (void)curve;
    }
}

TEST(CurveWalkers, NextPieceSkipsRepeatedPointsAndStopsAtTheEnd) {
    // Indices 0 to 2 all sit at the origin, index 3 moves to (1, 0), and index 4 repeats it.
    const Curve curve{Segment(0, 0), Segment(0, 0), Segment(0, 0), Segment(1, 0), Segment(1, 0)};
    ElemIter next = curve.cend();
    const ElemIter from = curve.cbegin();
    // From index 0, the repeats at 1 and 2 are skipped and the walker lands on index 3, the first
    // point that differs.
    ASSERT_EQ(Private::GetNextIter(curve, from, &next), ErrorCode::Success);
    EXPECT_EQ(next - curve.cbegin(), 3);
    EXPECT_EQ(from, curve.cbegin());  // the start is not moved
    const ElemIter before = next;
    // From index 3 only a repeat remains before the end. The call fails and leaves `next` where it
    // was.
    EXPECT_EQ(Private::GetNextIter(curve, before, &next), ErrorCode::InvalidInput);  // only a repeat follows
    EXPECT_EQ(next, before);
    EXPECT_EQ(Private::GetNextIter(curve, curve.cend() - 1, &next), ErrorCode::InvalidInput);

    Curve bad = curve;
    // An unknown type inside the run of repeated points is rejected even though it would be
    // skipped.
    bad[2].type = 7;
    EXPECT_EQ(Private::GetNextIter(bad, bad.cbegin(), &next), ErrorCode::InvalidInput);
}

// ------------------------------------------------------------------ Elem curves

struct CurveCase {
    const char* name;
    Curve curve;
    // The code CheckPolySelfIntersection must return for `curve`.
    ErrorCode expected;
};

TEST(CurveSelfIntersection, PolygonCases) {
    const Curve triangle{Segment(0, 0), Segment(4, 0), Segment(0, 4), Segment(0, 0)};
    Curve unknownType = triangle;
    // An extra element of type 3 is appended after the closing point. The whole curve is still
    // expected to be rejected.
    unknownType.push_back(Segment(0, 0));
    unknownType.back().type = 3;
    Curve arcFirst = triangle;
    // Turning the start point into an arc makes the curve invalid, since the first element must be
    // a start point.
    arcFirst[0].type = 1;
    // The expectations show that an unclosed chain is accepted, while one or two pieces are
    // rejected. Touching, shared vertices, collinear overlap and folding back all count as
    // intersections, whereas a straight run through a vertex does not. In the last case, (4, 0)
    // back to (0, 0) retraces both earlier segments.
    const CurveCase cases[] = {
        {"empty", {}, ErrorCode::InvalidInput},
        {"all elements at the start point", {Segment(1, 1), Segment(1, 1), Segment(1, 1)}, ErrorCode::InvalidInput},
        {"one segment", {Segment(0, 0), Segment(1, 0)}, ErrorCode::InvalidInput},
        {"two segments", {Segment(0, 0), Segment(1, 0), Segment(0, 0)}, ErrorCode::InvalidInput},
        {"first element not a start point", arcFirst, ErrorCode::InvalidInput},
        {"unknown type after the last piece", unknownType, ErrorCode::InvalidInput},
        {"triangle", triangle, ErrorCode::Success},
        {"open chain of three segments",
         {Segment(0, 0), Segment(4, 0), Segment(4, 4), Segment(0, 4)},
         ErrorCode::Success},
        {"figure of eight", PolygonCurve({{0, 0}, {4, 4}, {4, 0}, {0, 4}}), ErrorCode::SelfIntersection},
        {"vertex touching a far edge",
         PolygonCurve({{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}),
         ErrorCode::SelfIntersection},
        {"two non-neighbouring vertices coincide",
         PolygonCurve({{0, 0}, {2, 2}, {4, 0}, {4, 4}, {2, 2}, {0, 4}}),
         ErrorCode::SelfIntersection},
        {"collinear overlap of non-neighbours",
         PolygonCurve({{0, 0}, {6, 0}, {6, 2}, {4, 2}, {4, 0}, {2, 0}, {2, -2}, {0, -2}}),
         ErrorCode::SelfIntersection},
        {"spike folding back on its neighbour", PolygonCurve({{0, 0}, {4, 0}, {2, 0}}), ErrorCode::SelfIntersection},
        {"straight run through a vertex is no fold",
         PolygonCurve({{0, 0}, {2, 0}, {4, 0}, {4, 4}}),
         ErrorCode::Success},
        {"closing segment running back over the first",
         PolygonCurve({{0, 0}, {2, 0}, {4, 0}}),
         ErrorCode::SelfIntersection},
    };
    for (const CurveCase& c : cases) {
        EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(c.curve), c.expected) << c.name;
    }
}

TEST(CurveSelfIntersection, RepeatedVerticesChangeNeitherResultNorArea) {
    const std::vector<Point> square{{0, 0}, {3, 0}, {3, 2}, {0, 2}};
    const std::vector<Point> bowTie{{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    // Runs once for a simple shape and once for a crossing one.
    for (const auto* shape : {&square, &bowTie}) {
        const Curve base = PolygonCurve(*shape);
        // The expected answers come from the unmodified curve. A bow tie's GetArea code is
        // therefore SelfIntersection rather than an area.
        const ErrorCode expected = GeometryUtils::CheckPolySelfIntersection(base);
        double baseArea = 0.0;
        const ErrorCode baseAreaCode = GeometryUtils::GetArea(base, &baseArea);
        for (std::size_t at = 0; at < base.size(); ++at) {
            for (int copies = 1; copies <= 2; ++copies) {
                Curve curve = base;
                // Inserting at at + 1 puts 1 or 2 copies of element at's end point right after it.
                // For the last index, this adds repeats after the closing point.
                curve.insert(curve.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                             static_cast<std::size_t>(copies),
                             Segment(base[at].arc.end.x, base[at].arc.end.y));
                EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(curve), expected) << at << " x" << copies;
                double area = 0.0;
                ASSERT_EQ(GeometryUtils::GetArea(curve, &area), baseAreaCode) << at;
                if (baseAreaCode == ErrorCode::Success) {
                    // Exact equality is required: repeated points must add exactly nothing to the
                    // area.
                    EXPECT_EQ(area, baseArea) << at;
                }

                std::vector<Point> vertices = *shape;
                // The curve has one more element than there are vertices, so the modulo maps the
                // closing element back to vertex 0. For the square, at = 4 repeats vertex 0.
                vertices.insert(vertices.begin() + static_cast<std::ptrdiff_t>(at % vertices.size()),
                                static_cast<std::size_t>(copies),
                                vertices[at % vertices.size()]);
                bool intersects = false;
                ASSERT_EQ(PackedCheck(vertices, &intersects), ErrorCode::Success);
                // The packed check must succeed and report a crossing exactly when the curve check
                // returned SelfIntersection.
                EXPECT_EQ(intersects, expected == ErrorCode::SelfIntersection) << "packed " << at;
            }
        }
    }
}

TEST(CurveArea, TrapezoidSumOfSimpleCurves) {
    double area = 42.0;
    ASSERT_EQ(GeometryUtils::GetArea(Curve{Segment(0, 0), Segment(4, 0), Segment(0, 4), Segment(0, 0)}, &area),
              ErrorCode::Success);
    // (0, 0) to (4, 0) to (0, 4) runs counterclockwise and yields -8, so counterclockwise outlines
    // have negative area here.
    EXPECT_EQ(area, -8.0);
    ASSERT_EQ(GeometryUtils::GetArea(PolygonCurve({{0, 0}, {0, 4}, {4, 0}}), &area), ErrorCode::Success);
    // The same triangle traversed clockwise yields +8.
    EXPECT_EQ(area, 8.0);

    // Unit disc of two half circles (ccw), and a 2 x 2 square with a half disc cut into its top.
    const double pi = std::acos(-1.0);
    // Two counterclockwise half circles of radius 1, so the expected area is -pi.
    const Curve disc{Segment(1, 0), ArcBetween({1, 0}, {-1, 0}, {0, 0}, 1.0), ArcBetween({-1, 0}, {1, 0}, {0, 0}, 1.0)};
    ASSERT_EQ(GeometryUtils::GetArea(disc, &area), ErrorCode::Success);
    // A tolerance is used because the arc contributions go through trigonometry.
    EXPECT_NEAR(area, -pi, 1e-12);
    // The arc about (1, 2) runs clockwise from (2, 2) to (0, 2), dipping into the square, so the
    // enclosed area is 4 - pi/2, negative for the counterclockwise outline.
    const Curve notch{
        Segment(0, 0), Segment(2, 0), Segment(2, 2), ArcBetween({2, 2}, {0, 2}, {1, 2}, -1.0), Segment(0, 0)};
    ASSERT_EQ(GeometryUtils::GetArea(notch, &area), ErrorCode::Success);
    EXPECT_NEAR(area, -(4.0 - pi / 2), 1e-12);
}

TEST(CurveArea, ErrorsLeaveTheAreaUnwritten) {
    const CurveCase cases[] = {
        {"empty", {}, ErrorCode::InvalidInput},
        {"figure of eight", PolygonCurve({{0, 0}, {4, 4}, {4, 0}, {0, 4}}), ErrorCode::SelfIntersection},
        {"two segments", {Segment(0, 0), Segment(1, 0), Segment(0, 0)}, ErrorCode::InvalidInput},
    };
    for (const CurveCase& c : cases) {
        // The 42 preset reveals any write; every listed case fails, so the area must stay 42.
        double area = 42.0;
        EXPECT_EQ(GeometryUtils::GetArea(c.curve, &area), c.expected) << c.name;
        EXPECT_EQ(area, 42.0) << c.name;
    }
}

TEST(CurveSelfIntersection, ArcContacts) {
    // Lens: two arcs whose circles meet exactly at the two shared vertices.
    const Curve lens{
        Segment(1, 0), ArcBetween({1, 0}, {-1, 0}, {0, -1}, 1.0), ArcBetween({-1, 0}, {1, 0}, {0, 1}, 1.0)};
    // Stadium: segments tangent to half circles, as a fit produces them.
    const Curve stadium{Segment(0, -1),
                        Segment(4, -1),
                        ArcBetween({4, -1}, {4, 1}, {4, 0}, 1.0),
                        Segment(0, 1),
                        ArcBetween({0, 1}, {0, -1}, {0, 0}, 1.0)};
    // Upper unit half circle, then a lower half circle about (0, 1.5) crossing it twice.
    const Curve crossingArcs{Segment(1, 0),
                             ArcBetween({1, 0}, {-1, 0}, {0, 0}, 1.0),
                             Segment(-1, 1.5),
                             ArcBetween({-1, 1.5}, {1, 1.5}, {0, 1.5}, 1.0),
                             Segment(1, 0)};
    // A segment that runs out of a half circle's end and cuts back through the same arc.
    const Curve cutBack{Segment(1, 0),
                        ArcBetween({1, 0}, {-1, 0}, {0, 0}, 1.0),
                        Segment(0.5, 2),
                        Segment(2, 2),
                        Segment(2, 0),
                        Segment(1, 0)};
    // Two neighbouring arcs on one circle that run back over each other.
    const Curve retrace{Segment(1, 0),
                        ArcBetween({1, 0}, {0, 1}, {0, 0}, 1.0),
                        ArcBetween({0, 1}, {0.6, 0.8}, {0, 0}, -1.0),
                        Segment(1, 0)};
    // The second arc turns back and crosses its neighbour away from the shared vertex.
    const double r2 = std::sqrt(4.25);
    // r2 is the distance from (1.5, 0) to (2, 2), since 0.5² + 2² = 4.25. The end point lies on
    // that circle at angle 0.3 rad.
    const Point end2{1.5 + r2 * std::cos(0.3), r2 * std::sin(0.3)};
    const Curve neighbourCross{Segment(0, 0),
                               Segment(2, 0),
                               ArcBetween({2, 0}, {2, 2}, {2, 1}, 1.0),
                               ArcBetween({2, 2}, end2, {1.5, 0}, -1.0),
                               Segment(4, -1),
                               Segment(0, -1),
                               Segment(0, 0)};
    const CurveCase cases[] = {
        {"lens of two arcs", lens, ErrorCode::Success},
        {"stadium", stadium, ErrorCode::Success},
        {"two arcs crossing twice", crossingArcs, ErrorCode::SelfIntersection},
        {"segment cutting back through its neighbouring arc", cutBack, ErrorCode::SelfIntersection},
        {"neighbouring arcs retracing one circle", retrace, ErrorCode::SelfIntersection},
        {"neighbouring arcs crossing away from their vertex", neighbourCross, ErrorCode::SelfIntersection},
    };
    for (const CurveCase& c : cases) {
        EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(c.curve), c.expected) << c.name;
    }
}

TEST(CurveSelfIntersection, AllowedArcContactDoesNotHideALaterCrossing) {
    // The first arc's stored end angle and the second arc's start angle overshoot their shared
    // vertex (1, 0) slightly, so the arc primitive reports that vertex as one contact of two
    // neighbours. A later segment crosses the first arc once; it must still be found.
    const double halfPi = std::acos(-1.0) / 2;
    // The first arc runs about the origin from (0, -1) to (1, 0), with end angle 1e-9 instead of
    // 0. The second runs about (1, 1) to (2, 1), with start angle -pi/2 - 1e-9. The segment from
    // (2, -2) to (0.5, -0.5) enters the unit circle.
    const Curve curve{Segment(0, -1),
                      ArcTo(1, 0, 0, 0, 1.0, -halfPi, 1e-9),
                      ArcTo(2, 1, 1, 1, 1.0, -halfPi - 1e-9, 0.0),
                      Segment(2, -2),
                      Segment(0.5, -0.5),
                      Segment(-1, -1.5),
                      Segment(0, -1)};
    EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(curve), ErrorCode::SelfIntersection);
    // This keeps the start point, both arcs and the segment to (2, -2), then returns through (-1,
    // -2). The overshooting contact at (1, 0) alone is accepted.
    Curve fixed(curve.begin(), curve.begin() + 4);  // the same arcs, closed around the unit circle
    fixed.push_back(Segment(-1, -2));
    fixed.push_back(Segment(0, -1));
    EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(fixed), ErrorCode::Success);
}

TEST(CurveSelfIntersection, DegenerateArcsAreInvalid) {
    // The arc's start and end angles are both 1.0, which makes it degenerate.
    Curve equalAngles{Segment(0, 0), Segment(4, 0), ArcTo(4, 4, 4, 2, 1.0, 1.0, 1.0), Segment(0, 4), Segment(0, 0)};
    EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(equalAngles), ErrorCode::InvalidInput);
    Curve zeroRadius{Segment(1, 0),
                     ArcBetween({1, 0}, {-1, 0}, {0, 0}, 1.0),
                     ArcBetween({-1, 0}, {1, 0}, {0, 0}, 1.0),
                     Segment(1, 0)};
    // Only the stored radius changes; ArcTo had computed 1.
    zeroRadius[2].arc.radius = 0.0;
    EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(zeroRadius), ErrorCode::InvalidInput);
}

// ------------------------------------------------------------------ packed outlines

TEST(PackedSelfIntersection, PolygonCases) {
    struct Case {
        const char* name;
        Coords coords;
        Indices indices;
        bool expected;
    };
    // A closing vertex is optional. Splitting one outline into several point groups does not
    // change the answer. A single point does not intersect, while two points fold back onto each
    // other.
    const Case cases[] = {
        {"triangle without closing vertex", {0, 0, 4, 0, 0, 4}, {6}, false},
        {"triangle with closing vertex", {0, 0, 4, 0, 0, 4, 0, 0}, {6}, false},
        {"bow-tie", {0, 0, 4, 4, 4, 0, 0, 4}, {8}, true},
        {"square in two point groups", {0, 0, 4, 0, 4, 4, 0, 4}, {4, 8}, false},
        {"square in four point groups", {0, 0, 4, 0, 4, 4, 0, 4}, {2, 4, 6, 8}, false},
        {"last record repeats the first vertex", {0, 0, 4, 0, 4, 4, 0, 4, 0, 0}, {10}, false},
        {"vertex touching a far edge", {0, 0, 4, 0, 4, 4, 2, 0, 0, 4}, {10}, true},
        {"single record", {1, 1}, {2}, false},
        {"two records fold onto each other", {0, 0, 1, 0}, {4}, true},
    };
    for (const Case& c : cases) {
        Coords coords = c.coords;
        // Preset to the opposite of the expected value so the check proves the flag was written.
        bool intersects = !c.expected;
        ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(coords, c.indices, &intersects), ErrorCode::Success)
            << c.name;
        EXPECT_EQ(intersects, c.expected) << c.name;
        EXPECT_EQ(coords, c.coords) << c.name;  // never modified, not even its capacity used
    }
}

// A record for an arc from `from` to `to` about `c`.
void AppendArcRecord(Coords* coords, Point from, Point to, Point c, double dir, double radius) {
    // The eight values are the start point, the centre, the radius, the direction, then the start
    // and end angles from atan2. The radius is passed separately from the geometry.
    coords->insert(coords->end(),
                   {from.x,
                    from.y,
                    c.x,
                    c.y,
                    radius,
                    dir,
                    std::atan2(from.y - c.y, from.x - c.x),
                    std::atan2(to.y - c.y, to.x - c.x)});
}

TEST(PackedSelfIntersection, ArcRecords) {
    // 2 x 2 square with its top side replaced by a half disc; ccw.
    Coords rounded{0, 0, 2, 0};
    // The record starts at (2, 2). In the indices {4, -12, 14}, the points end at 4, the arc
    // record ends at 12 and the final point ends at 14. As these tests use them, a positive entry
    // ends a point group and a negative one ends an arc record.
    AppendArcRecord(&rounded, {2, 2}, {0, 2}, {1, 2}, 1.0, 1.0);
    rounded.insert(rounded.end(), {0, 2});
    // A point group before an arc group: the edge from (1, 4) to (0.5, 0.5) enters the right half
    // disc about (0, 1) through its arc once, and ends inside it.
    Coords crossedOnce{0, 0, 2, 0, 2, 2, 1, 4, 0.5, 0.5};
    // Five points give 10 values and the record adds 8, hence the indices {10, -18}.
    AppendArcRecord(&crossedOnce, {0, 2}, {0, 0}, {0, 1}, -1.0, 1.0);
    // Two arcs whose circles overlap, each crossing the other twice.
    Coords twoArcs;
    // This is the upper unit half circle, with the record at values 0 to 8. Two points at 8 to 12
    // follow, then the arc about (0, 1.5) at 12 to 20, then one point, which gives {-8, 12, -20,
    // 22}.
    AppendArcRecord(&twoArcs, {1, 0}, {-1, 0}, {0, 0}, 1.0, 1.0);
    twoArcs.insert(twoArcs.end(), {-1, 0, -1, 1.5});
    AppendArcRecord(&twoArcs, {-1, 1.5}, {1, 1.5}, {0, 1.5}, 1.0, 1.0);
    twoArcs.insert(twoArcs.end(), {1, 1.5});

    struct Case {
        const char* name;
        Coords coords;
        Indices indices;
        ErrorCode code;
        bool intersects;
    };
    Coords zeroRadius = twoArcs;
    // Value 4 is the radius in the first record.
    zeroRadius[4] = 0.0;
    Coords equalAngles = rounded;
    // In `rounded` the record spans values 4 to 11, so values 10 and 11 are its start and end
    // angles; making them equal makes the arc degenerate.
    equalAngles[11] = equalAngles[10];
    const Case cases[] = {
        {"rounded square", rounded, {4, -12, 14}, ErrorCode::Success, false},
        {"segment crossing a later arc once", crossedOnce, {10, -18}, ErrorCode::Success, true},
        {"two arcs crossing twice", twoArcs, {-8, 12, -20, 22}, ErrorCode::Success, true},
        {"arc of radius zero meeting an arc", zeroRadius, {-8, 12, -20, 22}, ErrorCode::ArcRecordWithoutRadius, false},
        {"arc with equal angles meeting a segment", equalAngles, {4, -12, 14}, ErrorCode::InvalidInput, false},
    };
    for (const Case& c : cases) {
        Coords coords = c.coords;
        bool intersects = !c.intersects;
        ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(coords, c.indices, &intersects), c.code) << c.name;
        // The flag is written only on success.
        EXPECT_EQ(intersects, c.code == ErrorCode::Success ? c.intersects : !c.intersects) << c.name;
        EXPECT_EQ(coords, c.coords) << c.name;
    }
}

// Arbitrary indices and coordinates, including non-finite values: every reader either rejects the
// input or answers with a defined value, never reading outside the vectors (run under the
// sanitizers to make that observable).
TEST(OutlineRobustness, ArbitraryPackedAndCurveInput) {
    // A fixed seed keeps every run reproducible.
    std::mt19937 rng(424242);
    const double specials[] = {NAN, INFINITY, -INFINITY, 1e308, -1e308, 1e-310, 0.0, -0.0, 1.0, -1.0};
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<double> unit(-3.0, 3.0);
    // In 3 of 10 draws the value is a special value; otherwise it is an integer in [-3, 3].
    const auto value = [&]() { return pick(rng) < 3 ? specials[pick(rng)] : std::round(unit(rng)); };
    for (int iteration = 0; iteration < 3000; ++iteration) {
        // The coordinate count is drawn independently of the indices, so indices often point past
        // the end.
        Coords coords(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 40)(rng)));
        for (double& c : coords) c = value();
        Indices indices(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 5)(rng)));
        std::int32_t end = 0;
        for (std::int32_t& index : indices) {
            // Mostly plausible layouts, sometimes anything at all.
            const bool arc = pick(rng) < 4;
            // Each group adds 8 values for an arc record or 2, 4 or 6 for points, and arcs are
            // drawn 4 times in 10.
            end += arc ? 8 : 2 * std::uniform_int_distribution<int>(1, 3)(rng);
            // In 1 draw in 10 the index is any int32 at all; otherwise it is negated for an arc
            // record.
            index = pick(rng) == 0 ? std::uniform_int_distribution<std::int32_t>(INT32_MIN, INT32_MAX)(rng)
                                   : (arc ? -end : end);
        }
        const Coords before = coords;
        double area = 0.0;
        const ErrorCode areaCode = GeometryUtils::GetArea(coords, indices, &area);
        EXPECT_TRUE(areaCode == ErrorCode::Success || areaCode == ErrorCode::InvalidInput);
        const PolyOrientation orientation = Private::GetPolyOrientation(coords, indices);
        // The orientation is expected to stay within enumerator values 0 to 3.
        EXPECT_GE(static_cast<int>(orientation), 0);
        EXPECT_LE(static_cast<int>(orientation), 3);
        bool intersects = false;
        const ErrorCode code = GeometryUtils::CheckPolySelfIntersection(coords, indices, &intersects);
        EXPECT_TRUE(code == ErrorCode::Success || code == ErrorCode::InvalidInput ||
                    code == ErrorCode::ArcRecordWithoutRadius);
        ASSERT_EQ(coords.size(), before.size());
        if (!coords.empty()) {  // bitwise, so that NaNs compare too
            EXPECT_EQ(std::memcmp(coords.data(), before.data(), coords.size() * sizeof(double)), 0);
        }

        Curve curve(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 8)(rng)));
        for (Elem& e : curve) {
            // In 1 draw in 10 the type falls anywhere from -3 to 6; otherwise it is 0 or 1.
            e.type = pick(rng) == 0 ? pick(rng) - 3 : pick(rng) % 2;
            e.arc = {{value(), value()}, {value(), value()}, value(), value(), value(), value()};
        }
        const ErrorCode curveCode = GeometryUtils::CheckPolySelfIntersection(curve);
        EXPECT_TRUE(curveCode == ErrorCode::Success || curveCode == ErrorCode::InvalidInput ||
                    curveCode == ErrorCode::SelfIntersection);
        // GetArea must succeed exactly when the self-intersection check does.
        EXPECT_EQ(GeometryUtils::GetArea(curve, &area) == ErrorCode::Success, curveCode == ErrorCode::Success);
    }
}

}  // namespace
}  // namespace ZuvUz
