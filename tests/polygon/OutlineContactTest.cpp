// Contacts of outline pieces that are not neighbours (at arc ends and arc joints, wherever the
// outline lies), the sweep against the pairwise reference, and areas far from the origin.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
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

// An outline as drawn: its vertices, and for the edge leaving each vertex either a segment or an
// arc about `center` (radius `radius`, counter-clockwise for dir > 0) to the next vertex.
struct Edge {
    bool isArc;
    Point center;
    double radius;
    double dir;
};

struct Outline {
    std::vector<Point> vertices;
    std::vector<Edge> edges;
};

Edge Seg() {
    return {false, {0, 0}, 0, 0};
}

Edge ArcAbout(Point c, double r, double dir) {
    return {true, c, r, dir};
}

// Rotated by `angle` about the origin, then moved by `offset`; the radii stay as they are.
Outline Transformed(const Outline& o, double angle, Point offset) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const auto move = [&](Point p) { return Point{offset.x + (c * p.x - s * p.y), offset.y + (s * p.x + c * p.y)}; };
    Outline t = o;
    for (Point& p : t.vertices) p = move(p);
    for (Edge& e : t.edges) {
        if (e.isArc) e.center = move(e.center);
    }
    return t;
}

double AngleOf(Point p, Point c) {
    return std::atan2(p.y - c.y, p.x - c.x);
}

Curve ToCurve(const Outline& o) {
    const std::size_t n = o.vertices.size();
    Curve curve;
    Elem start{};
    start.type = 0;
    start.arc.end = o.vertices[0];
    curve.push_back(start);
    for (std::size_t k = 0; k < n; ++k) {
        const Point& a = o.vertices[k];
        const Point& b = o.vertices[(k + 1) % n];
        const Edge& e = o.edges[k];
        Elem elem{};
        elem.type = e.isArc ? 1 : 0;
        elem.arc.end = b;
        if (e.isArc) elem.arc = {b, e.center, e.radius, e.dir, AngleOf(a, e.center), AngleOf(b, e.center)};
        curve.push_back(elem);
    }
    return curve;
}

// One group per record, the closing vertex stored.
void ToPacked(const Outline& o, Coords* coords, Indices* indices) {
    coords->clear();
    indices->clear();
    const std::size_t n = o.vertices.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Point& a = o.vertices[k];
        const Point& b = o.vertices[(k + 1) % n];
        const Edge& e = o.edges[k];
        if (e.isArc) {
            coords->insert(
                coords->end(),
                {a.x, a.y, e.center.x, e.center.y, e.radius, e.dir, AngleOf(a, e.center), AngleOf(b, e.center)});
            indices->push_back(-static_cast<std::int32_t>(coords->size()));
        } else {
            coords->insert(coords->end(), {a.x, a.y});
            indices->push_back(static_cast<std::int32_t>(coords->size()));
        }
    }
    coords->insert(coords->end(), {o.vertices[0].x, o.vertices[0].y});
}

// ------------------------------------------------------------------ contacts at arc ends

// Four half arcs through (2, 0) twice: the two passages are tangent there and change sides, so
// the outline crosses itself at the joint, which lies at the ends of all four arcs. No small move
// takes that crossing away; this figure has no touch-free variant.
Outline FigureEight() {
    return {{{0, 0}, {2, 0}, {4, 0}, {2, 0}},
            {ArcAbout({1, 0}, 1, 1.0), ArcAbout({3, 0}, 1, -1.0), ArcAbout({3, 0}, 1, -1.0), ArcAbout({1, 0}, 1, 1.0)}};
}

// A box whose top is two bumps (half arcs meeting at (2, 2)) and whose bottom has a spike up to
// the joint of the bumps; `gap` lowers the spike's tip.
Outline SpikeOnArcJoint(double gap) {
    return {{{0, 0}, {1.5, 0}, {2, 2 - gap}, {2.5, 0}, {4, 0}, {4, 2}, {2, 2}, {0, 2}},
            {Seg(), Seg(), Seg(), Seg(), Seg(), ArcAbout({3, 2}, 1, 1.0), ArcAbout({1, 2}, 1, 1.0), Seg()}};
}

// Two bowls (lower half arcs meeting at (2, 0)) and a later segment through their joint; `gap`
// moves the segment off the joint, square to itself.
Outline ArcJointInsideSegment(double gap) {
    const double shift = gap / std::sqrt(2.0);
    return {{{0, 0}, {2, 0}, {4, 0}, {4, 3}, {2.5 - shift, 0.5 + shift}, {1.5 - shift, -0.5 + shift}, {0, 3}},
            {ArcAbout({1, 0}, 1, 1.0), ArcAbout({3, 0}, 1, 1.0), Seg(), Seg(), Seg(), Seg(), Seg()}};
}

// The same bowls and a later arc (the lower half of the unit circle about (2, 1 + gap)) whose
// lowest point is the joint.
Outline ArcJointInsideArc(double gap) {
    return {{{0, 0}, {2, 0}, {4, 0}, {4, 3}, {3, 1 + gap}, {1, 1 + gap}, {0, 3}},
            {ArcAbout({1, 0}, 1, 1.0),
             ArcAbout({3, 0}, 1, 1.0),
             Seg(),
             Seg(),
             ArcAbout({2, 1 + gap}, 1, -1.0),
             Seg(),
             Seg()}};
}

struct ContactCase {
    std::string name;
    Outline (*touching)();
    Outline (*apart)(double gap);  // null when no small move removes the contact
};

Outline SpikeTouching() {
    return SpikeOnArcJoint(0.0);
}
Outline SegmentTouching() {
    return ArcJointInsideSegment(0.0);
}
Outline ArcTouching() {
    return ArcJointInsideArc(0.0);
}

TEST(OutlineContacts, ArcEndsAndJointsAreContactsWhereverTheOutlineLies) {
    const ContactCase cases[] = {
        {"figure of eight of half arcs", &FigureEight, nullptr},
        {"spike on an arc joint", &SpikeTouching, &SpikeOnArcJoint},
        {"arc joint inside a later segment", &SegmentTouching, &ArcJointInsideSegment},
        {"arc joint inside a later arc", &ArcTouching, &ArcJointInsideArc},
    };
    std::mt19937 rng(28028);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr double kExtent = 4.0;
    for (const ContactCase& c : cases) {
        for (int trial = 0; trial < 200; ++trial) {
            // The first trial as drawn; then random turns and offsets of up to 1e6 in magnitude.
            const double angle = trial == 0 ? 0.0 : unit(rng) * 2.0 * std::acos(-1.0);
            const double magnitude = trial == 0 ? 0.0 : std::pow(10.0, unit(rng) * 7.0 - 1.0);
            const double direction = unit(rng) * 2.0 * std::acos(-1.0);
            const Point offset{magnitude * std::cos(direction), magnitude * std::sin(direction)};
            const std::string where = c.name + ", trial " + std::to_string(trial);

            const Outline touching = Transformed(c.touching(), angle, offset);
            const Curve curve = ToCurve(touching);
            EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(curve), ErrorCode::SelfIntersection) << where;
            double area = 42.0;
            EXPECT_EQ(GeometryUtils::GetArea(curve, &area), ErrorCode::SelfIntersection) << where;
            EXPECT_EQ(area, 42.0) << where;
            Coords coords;
            Indices indices;
            ToPacked(touching, &coords, &indices);
            bool intersects = false;
            ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(coords, indices, &intersects), ErrorCode::Success)
                << where;
            EXPECT_TRUE(intersects) << where;

            if (c.apart == nullptr) continue;
            // Moved apart by 1e-9 of the figure's size: far more than rounding, even at 1e6.
            const Outline apart = Transformed(c.apart(1e-9 * kExtent), angle, offset);
            EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(ToCurve(apart)), ErrorCode::Success) << where;
            ToPacked(apart, &coords, &indices);
            intersects = true;
            ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(coords, indices, &intersects), ErrorCode::Success)
                << where;
            EXPECT_FALSE(intersects) << "apart: " << where;
        }
    }
}

// Two rounding steps never hide a contact: the joint of the spike's figure moved by up to two
// units in the last place of its coordinates, in every direction, still touches the tip.
TEST(OutlineContacts, NearTouchesWithinTwoUlpsAreContacts) {
    for (const double offset : {0.0, 1e3, 1e6}) {
        Outline base = SpikeOnArcJoint(0.0);
        base = Transformed(base, 0.0, {offset, offset});
        const Point joint = base.vertices[6];
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                Outline o = base;
                Point tip = joint;
                for (int k = 0; k < std::abs(dx); ++k) tip.x = std::nextafter(tip.x, dx > 0 ? 1e300 : -1e300);
                for (int k = 0; k < std::abs(dy); ++k) tip.y = std::nextafter(tip.y, dy > 0 ? 1e300 : -1e300);
                o.vertices[2] = tip;
                EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(ToCurve(o)), ErrorCode::SelfIntersection)
                    << offset << " " << dx << " " << dy;
                Coords coords;
                Indices indices;
                ToPacked(o, &coords, &indices);
                bool intersects = false;
                ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(coords, indices, &intersects), ErrorCode::Success);
                EXPECT_TRUE(intersects) << offset << " " << dx << " " << dy;
            }
        }
    }
}

// ------------------------------------------------------------------ sweep against pairwise

// Outlines made to be hard for a sweep: vertices on a coarse grid (shared vertices, collinear
// edges, vertices on edges), some edges half circles between grid points, some vertices
// repeated, some moved by a few units in the last place (near-touches), and the whole turned
// and moved far out.
Outline RandomOutline(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> grid(0, 6);
    const int n = 3 + static_cast<int>(unit(rng) * (unit(rng) < 0.2 ? 40 : 9));
    Outline o;
    for (int k = 0; k < n; ++k) o.vertices.push_back({static_cast<double>(grid(rng)), static_cast<double>(grid(rng))});
    const double arcShare = unit(rng) < 0.3 ? 0.0 : unit(rng) * 0.6;
    for (int k = 0; k < n; ++k) {
        const Point& a = o.vertices[static_cast<std::size_t>(k)];
        const Point& b = o.vertices[static_cast<std::size_t>((k + 1) % n)];
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        if (chord > 0.0 && unit(rng) < arcShare) {
            o.edges.push_back(ArcAbout({(a.x + b.x) / 2, (a.y + b.y) / 2}, chord / 2, unit(rng) < 0.5 ? 1.0 : -1.0));
        } else {
            o.edges.push_back(Seg());
        }
    }
    // Repeated vertices: a zero-length segment after the vertex.
    if (unit(rng) < 0.2) {
        const std::size_t at = static_cast<std::size_t>(unit(rng) * n);
        o.vertices.insert(o.vertices.begin() + static_cast<std::ptrdiff_t>(at) + 1, o.vertices[at]);
        o.edges.insert(o.edges.begin() + static_cast<std::ptrdiff_t>(at), Seg());
    }
    const double angle = unit(rng) < 0.5 ? 0.0 : unit(rng) * 6.283185307179586;
    const double far = unit(rng) < 0.5 ? 0.0 : std::pow(10.0, unit(rng) * 6.0);
    o = Transformed(o, angle, {far, -0.5 * far});
    // Near-touches: a few vertices moved by a few units in the last place (their arcs keep their
    // centres, so the neighbouring arcs end slightly off their circles, as rounding leaves them).
    if (unit(rng) < 0.4) {
        for (Point& p : o.vertices) {
            if (unit(rng) < 0.3) {
                const int steps = static_cast<int>(unit(rng) * 9) - 4;
                for (int s = 0; s < std::abs(steps); ++s) p.x = std::nextafter(p.x, steps > 0 ? 1e300 : -1e300);
            }
        }
    }
    return o;
}

TEST(OutlineContacts, SweepAgreesWithThePairwiseSearch) {
    std::mt19937 rng(2828);
    int intersecting = 0;
    int simple = 0;
    for (int iteration = 0; iteration < 6000; ++iteration) {
        const Outline o = RandomOutline(rng);
        const Curve curve = ToCurve(o);
        const ErrorCode expected = Private::CheckPolySelfIntersectionPairwise(curve);
        ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(curve), expected) << "curve, case " << iteration;

        Coords coords;
        Indices indices;
        ToPacked(o, &coords, &indices);
        bool expectedFlag = false;
        const ErrorCode expectedCode = Private::CheckPolySelfIntersectionPairwise(coords, indices, &expectedFlag);
        bool flag = !expectedFlag;
        ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(coords, indices, &flag), expectedCode)
            << "packed, case " << iteration;
        if (expectedCode == ErrorCode::Success) {
            ASSERT_EQ(flag, expectedFlag) << "packed, case " << iteration;
            expectedFlag ? ++intersecting : ++simple;
        }
    }
    EXPECT_GT(intersecting, 1000);
    EXPECT_GT(simple, 500);
}

// Outlines on which the sweep and the pairwise search once disagreed, kept verbatim; rounding
// steps apart from touching. Each comment says what went wrong.
TEST(OutlineContacts, SweepRegressions) {
    struct Case {
        const char* name;
        Curve curve;
        ErrorCode expected;
    };
    const Case cases[] = {
        // A vertex repeated two units in the last place away: the pieces before and after the tiny
        // piece between them touch unless it counts as the repeated vertex it is.
        {"vertex repeated to within rounding",
         {{0, {{78079.86782079353, -39037.933910396765}, {0, 0}, 0, 0, 0, 0}},
          {0, {{78079.86782079353, -39034.933910396765}, {0, 0}, 0, 0, 0, 0}},
          {0, {{78079.867820793486, -39034.933910396765}, {0, 0}, 0, 0, 0, 0}},
          {0, {{78081.86782079353, -39038.933910396765}, {0, 0}, 0, 0, 0, 0}},
          {0, {{78079.86782079353, -39037.933910396765}, {0, 0}, 0, 0, 0, 0}}},
         ErrorCode::Success},
        // A segment tangent to an arc's circle at a point off the arc: the pairwise test took the
        // circle's point on the far side of the centre and found a contact there.
        {"segment tangent to the circle beside the arc",
         {{0, {{22.492811193095584, -10.786996936340069}, {0, 0}, 0, 0, 0, 0}},
          {0, {{18.044334635561967, -11.246405596547792}, {0, 0}, 0, 0, 0, 0}},
          {0, {{16.985436864426518, -14.05331412913028}, {0, 0}, 0, 0, 0, 0}},
          {0, {{18.274038965665831, -13.4706438753146}, {0, 0}, 0, 0, 0, 0}},
          {1,
           {{22.492811193095584, -10.786996936340069},
            {20.383425079380707, -12.128820405827335},
            2.5,
            1,
            -2.5750366054609946,
            0.56655604812879912}}},
         ErrorCode::Success},
        // An arc's end on a steep segment that ended one rounding step earlier, beside a later
        // segment: the sweep had placed the steep segment by its other end.
        {"arc end on a steep segment",
         {{0, {{12649.868132329222, -6321.4340661646111}, {0, 0}, 0, 0, 0, 0}},
          {1,
           {{12648.868132329226, -6324.4340661646111},
            {12649.368132329222, -6322.9340661646111},
            1.5811388300841898,
            1,
            1.2490457723982544,
            -1.892546881189356}},
          {1,
           {{12649.86813232922, -6322.4340661646111},
            {12649.368132329222, -6323.4340661646111},
            1.1180339887498949,
            -1,
            -2.0344439357927921,
            1.1071487177955457}},
          {0, {{12649.868132329229, -6324.4340661646111}, {0, 0}, 0, 0, 0, 0}},
          {0, {{12649.868132329222, -6321.4340661646111}, {0, 0}, 0, 0, 0, 0}}},
         ErrorCode::SelfIntersection},
        // Two neighbouring segments folded onto each other to within rounding.
        {"fold to within rounding",
         {{0, {{7688.7323959173546, -3837.8661979586768}, {0, 0}, 0, 0, 0, 0}},
          {0, {{7688.7323959173536, -3841.8661979586768}, {0, 0}, 0, 0, 0, 0}},
          {0, {{7688.7323959173536, -3836.8661979586768}, {0, 0}, 0, 0, 0, 0}},
          {0, {{7689.7323959173527, -3842.8661979586768}, {0, 0}, 0, 0, 0, 0}},
          {0, {{7688.7323959173546, -3837.8661979586768}, {0, 0}, 0, 0, 0, 0}}},
         ErrorCode::SelfIntersection},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Private::CheckPolySelfIntersectionPairwise(c.curve), c.expected) << c.name;
        EXPECT_EQ(GeometryUtils::CheckPolySelfIntersection(c.curve), c.expected) << c.name;
    }
}

// Long outlines: many pieces in the sweep at once. Stars with spikes of random depth, some
// spikes bent into arcs, some tips pushed onto or across a neighbouring spike.
TEST(OutlineContacts, SweepAgreesWithThePairwiseSearchOnLongOutlines) {
    std::mt19937 rng(91);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int intersecting = 0;
    for (int iteration = 0; iteration < 60; ++iteration) {
        const int n = 200 + static_cast<int>(unit(rng) * 400);
        Outline o;
        for (int k = 0; k < n; ++k) {
            const double angle = 6.283185307179586 * k / n;
            const double r = k % 2 == 0 ? 1.0 : 0.2 + 0.79 * unit(rng);
            o.vertices.push_back({r * std::cos(angle), r * std::sin(angle)});
        }
        // A few vertices moved onto another vertex or edge point: touches and crossings.
        const int defects = static_cast<int>(unit(rng) * 3);
        for (int d = 0; d < defects; ++d) {
            const std::size_t a = static_cast<std::size_t>(unit(rng) * n);
            const std::size_t b = static_cast<std::size_t>(unit(rng) * n);
            o.vertices[a] = unit(rng) < 0.5 ? o.vertices[b]
                                            : Point{(o.vertices[b].x + o.vertices[(b + 1) % n].x) / 2,
                                                    (o.vertices[b].y + o.vertices[(b + 1) % n].y) / 2};
        }
        for (int k = 0; k < n; ++k) {
            const Point& a = o.vertices[static_cast<std::size_t>(k)];
            const Point& b = o.vertices[static_cast<std::size_t>((k + 1) % n)];
            const double chord = std::hypot(b.x - a.x, b.y - a.y);
            if (chord > 0.0 && unit(rng) < 0.3) {
                // A shallow arc: the centre on the bisector, 100 chord lengths to one side.
                const double side = unit(rng) < 0.5 ? 1.0 : -1.0;
                const Point c{(a.x + b.x) / 2 - side * 100.0 * (b.y - a.y),
                              (a.y + b.y) / 2 + side * 100.0 * (b.x - a.x)};
                o.edges.push_back(ArcAbout(c, std::hypot(a.x - c.x, a.y - c.y), side));
            } else {
                o.edges.push_back(Seg());
            }
        }
        o = Transformed(o, unit(rng), {unit(rng) < 0.5 ? 0.0 : 1e5, 0.0});
        const Curve curve = ToCurve(o);
        const ErrorCode expected = Private::CheckPolySelfIntersectionPairwise(curve);
        ASSERT_EQ(GeometryUtils::CheckPolySelfIntersection(curve), expected) << "case " << iteration;
        if (expected == ErrorCode::SelfIntersection) ++intersecting;
    }
    EXPECT_GT(intersecting, 10);
    EXPECT_LT(intersecting, 55);
}

// ------------------------------------------------------------------ areas far from the origin

TEST(OutlineArea, SmallOutlinesFarFromTheOriginKeepTheirArea) {
    // A triangle of area 0.9 (to the rounding of its vertices) at (1e7, 1e7): summing products of
    // raw coordinates gave 0.8984375.
    const double o = 1e7;
    const double x1 = o + 1.8;
    const double exact = -0.5 * (x1 - o);  // counter-clockwise; x1 - o is exact
    Coords coords{o, o, x1, o, o, o + 1.0, o, o};
    double area = 0.0;
    ASSERT_EQ(GeometryUtils::GetArea(coords, {6}, &area), ErrorCode::Success);
    EXPECT_EQ(area, exact);
    const Curve curve = ToCurve(Outline{{{o, o}, {x1, o}, {o, o + 1.0}}, {Seg(), Seg(), Seg()}});
    ASSERT_EQ(GeometryUtils::GetArea(curve, &area), ErrorCode::Success);
    EXPECT_EQ(area, exact);

    // A rectangle of 2 x 1 units of 2^-10 with quarter-circle corners of radius 2^-12, at 1e6:
    // every vertex and centre is a double, the area is w * h - (4 - pi) r^2.
    const double u = std::ldexp(1.0, -10);
    const double r = std::ldexp(1.0, -12);
    const double x0 = 1e6;
    const double y0 = 1e6;
    const double w = 2 * u;
    const double h = u;
    const Outline rounded{{{x0 + r, y0},
                           {x0 + w - r, y0},
                           {x0 + w, y0 + r},
                           {x0 + w, y0 + h - r},
                           {x0 + w - r, y0 + h},
                           {x0 + r, y0 + h},
                           {x0, y0 + h - r},
                           {x0, y0 + r}},
                          {Seg(),
                           ArcAbout({x0 + w - r, y0 + r}, r, 1.0),
                           Seg(),
                           ArcAbout({x0 + w - r, y0 + h - r}, r, 1.0),
                           Seg(),
                           ArcAbout({x0 + r, y0 + h - r}, r, 1.0),
                           Seg(),
                           ArcAbout({x0 + r, y0 + r}, r, 1.0)}};
    const double expected = -(w * h - (4.0 - std::acos(-1.0)) * r * r);
    // The wrap of an arc's angles adds the library's 2 pi literal, which is 6.5e-15 short.
    const double tolerance = 1e-14 * w * w;
    ASSERT_EQ(GeometryUtils::GetArea(ToCurve(rounded), &area), ErrorCode::Success);
    EXPECT_NEAR(area, expected, tolerance);
    Indices indices;
    ToPacked(rounded, &coords, &indices);
    ASSERT_EQ(GeometryUtils::GetArea(coords, indices, &area), ErrorCode::Success);
    EXPECT_NEAR(area, expected, tolerance);
}

// Star-shaped (hence simple) polygons of a few grid steps, the step a power of two, far from the
// origin: the exact area is an integer count of half cells, and both overloads must return it
// with the right sign, whatever the offset.
TEST(OutlineArea, GridPolygonsAtAnyOffsetHaveTheirExactArea) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const int n = 3 + static_cast<int>(unit(rng) * 10);
        const double step = std::ldexp(1.0, -static_cast<int>(unit(rng) * 20));
        const double offsetX = std::floor(std::pow(10.0, unit(rng) * 8.0)) * (unit(rng) < 0.5 ? -1.0 : 1.0);
        const double offsetY = std::floor(std::pow(10.0, unit(rng) * 8.0));
        // Integer vertices in angular order about the cell centre (kept where they are distinct).
        std::vector<std::pair<double, std::pair<std::int64_t, std::int64_t>>> byAngle;
        for (int k = 0; k < n; ++k) {
            const std::int64_t ix = static_cast<std::int64_t>(unit(rng) * 41) - 20;
            const std::int64_t iy = static_cast<std::int64_t>(unit(rng) * 41) - 20;
            byAngle.push_back({std::atan2(static_cast<double>(iy) + 0.5, static_cast<double>(ix) + 0.5), {ix, iy}});
        }
        std::sort(byAngle.begin(), byAngle.end());
        if (unit(rng) < 0.5) std::reverse(byAngle.begin(), byAngle.end());
        std::int64_t twice = 0;  // clockwise positive, in grid cells
        for (std::size_t k = 0; k < byAngle.size(); ++k) {
            const auto& p = byAngle[k].second;
            const auto& q = byAngle[(k + 1) % byAngle.size()].second;
            twice += q.first * p.second - q.second * p.first;
        }
        Outline o;
        for (const auto& v : byAngle) {
            o.vertices.push_back({offsetX + static_cast<double>(v.second.first) * step,
                                  offsetY + static_cast<double>(v.second.second) * step});
            o.edges.push_back(Seg());
        }
        const double exact = static_cast<double>(twice) * 0.5 * step * step;
        Coords coords;
        Indices indices;
        ToPacked(o, &coords, &indices);
        double area = 0.0;
        ASSERT_EQ(GeometryUtils::GetArea(coords, indices, &area), ErrorCode::Success);
        ASSERT_EQ(area, exact) << "packed, case " << iteration;
        const ErrorCode code = GeometryUtils::GetArea(ToCurve(o), &area);
        if (code == ErrorCode::Success) {
            ASSERT_EQ(area, exact) << "curve, case " << iteration;
        }
    }
}

// Near the origin the sums about a local origin give the plain sums of the raw coordinates, to
// rounding: for outlines with arcs, and for a curve that does not return to its start.
TEST(OutlineArea, NearTheOriginTheSameAsThePlainSum) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int iteration = 0; iteration < 2000; ++iteration) {
        const int n = 3 + static_cast<int>((unit(rng) + 1.0) * 4);
        Outline o;
        for (int k = 0; k < n; ++k) {
            const double angle = 6.283185307179586 * (k + 0.4 * unit(rng)) / n;
            const double radius = 5.0 + 2.0 * unit(rng);
            o.vertices.push_back({radius * std::cos(angle) + unit(rng), radius * std::sin(angle) + unit(rng)});
        }
        for (int k = 0; k < n; ++k) {
            const Point& a = o.vertices[static_cast<std::size_t>(k)];
            const Point& b = o.vertices[static_cast<std::size_t>((k + 1) % n)];
            // Half of the edges shallow counter-clockwise arcs bulging outwards: the centre on the
            // chord's bisector, three chord lengths towards the inside.
            const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            const Point c{mid.x - 3.0 * (b.y - a.y), mid.y + 3.0 * (b.x - a.x)};
            o.edges.push_back(unit(rng) < 0.0 ? ArcAbout(c, std::hypot(a.x - c.x, a.y - c.y), 1.0) : Seg());
        }
        Coords coords;
        Indices indices;
        ToPacked(o, &coords, &indices);
        // The plain sums: cross products of raw coordinates (packed), trapezoids about y = 0 (curve).
        double packedPlain = 0.0;
        double curvePlain = 0.0;
        for (int k = 0; k < n; ++k) {
            const Point& a = o.vertices[static_cast<std::size_t>(k)];
            const Point& b = o.vertices[static_cast<std::size_t>((k + 1) % n)];
            const Edge& e = o.edges[static_cast<std::size_t>(k)];
            packedPlain += b.x * a.y - b.y * a.x;
            if (!e.isArc) {
                curvePlain += (b.x - a.x) * (b.y + a.y);
                continue;
            }
            double a0 = AngleOf(a, e.center);
            double a1 = AngleOf(b, e.center);
            if (a0 > a1) a1 += 6.28318530717958;
            const double sector = e.radius * e.radius * (a0 - a1);
            packedPlain += (a.x - e.center.x) * (b.y - e.center.y) - (a.y - e.center.y) * (b.x - e.center.x) + sector;
            curvePlain += (b.x - a.x) * e.center.y + (b.x - e.center.x) * b.y + (e.center.x - a.x) * a.y + sector;
        }
        const double tolerance = 1e-12 * 100.0;
        double area = 0.0;
        ASSERT_EQ(GeometryUtils::GetArea(coords, indices, &area), ErrorCode::Success);
        EXPECT_NEAR(area, packedPlain * 0.5, tolerance) << iteration;
        Curve curve = ToCurve(o);
        // (The noise may make an outline cross itself; then the curve has no area.)
        if (GeometryUtils::GetArea(curve, &area) != ErrorCode::Success) continue;
        EXPECT_NEAR(area, curvePlain * 0.5, tolerance) << iteration;
        // Open: the last piece left out. The trapezoid sum then depends on where y = 0 lies, and
        // that dependence is kept.
        curve.pop_back();
        const Point& last = o.vertices.back();
        const Point& first = o.vertices.front();
        const Edge& e = o.edges.back();
        double openPlain = curvePlain;
        if (e.isArc) continue;
        openPlain -= (first.x - last.x) * (first.y + last.y);
        if (GeometryUtils::GetArea(curve, &area) == ErrorCode::Success) {
            EXPECT_NEAR(area, openPlain * 0.5, tolerance) << "open, " << iteration;
        }
    }
}

}  // namespace
}  // namespace ZuvUz
