// The run fit's path check from the inside: its cheap rejection of an arc that bulges away from
// the polyline must never reject what the sampling check would pass; and the shortcuts the
// measure takes (angles an arc already carries, elements worked out once, the angle brought
// round without the library call) must give what the long way gives, bit for bit.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fitting/RunFitInternal.h"

namespace {

using ZuvUz::WPoint;
using ZuvUz::detail::drawn::DrawnElement;
using ZuvUz::detail::drawn::Elem;
using ZuvUz::detail::drawn::Point;
using ZuvUz::detail::runfit::BulgesFromPolyline;
using ZuvUz::detail::runfit::Drawn;
using ZuvUz::detail::runfit::RunCheck;
using ZuvUz::detail::runfit::StrayFromPolyline;

// Points along a circle of radius r, `step` radians apart with noise, and the arc from the
// first to the last about a centre moved off the circle's by up to `shift`.
struct Case {
    std::vector<WPoint> points;
    Point start;
    Elem arc{};
};

Case MakeCase(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double r = 0.5 + unit(rng) * 40.0;
    const double step = 0.02 + unit(rng) * 0.6;
    const double noise = unit(rng) * 0.05;
    const double shift = unit(rng) < 0.5 ? unit(rng) * 0.2 : unit(rng) * 0.01 * r;
    const bool ccw = unit(rng) < 0.5;
    const int n = 3 + static_cast<int>(unit(rng) * 12.0);
    const Point centre{100.0 * unit(rng), 100.0 * unit(rng)};
    double angle = unit(rng) * 6.0;
    Case c;
    for (int i = 0; i < n; ++i) {
        const double a = angle + (unit(rng) - 0.5) * 0.2 * step;
        c.points.push_back({centre.x + r * std::cos(a) + (unit(rng) - 0.5) * noise,
                            centre.y + r * std::sin(a) + (unit(rng) - 0.5) * noise,
                            0.025});
        angle += (ccw ? 1.0 : -1.0) * step * (0.3 + 1.4 * unit(rng));
    }
    c.start = {c.points.front().x, c.points.front().y};
    c.arc.type = ZuvUz::kElemArc;
    c.arc.arc.end = {c.points.back().x, c.points.back().y};
    c.arc.arc.center = {centre.x + (unit(rng) - 0.5) * 2.0 * shift, centre.y + (unit(rng) - 0.5) * 2.0 * shift};
    c.arc.arc.dir = ccw ? 1.0 : -1.0;
    return c;
}

TEST(RunFitPathCheck, ABulgeFoundCheaplyIsAlwaysFoundBySampling) {
    std::mt19937 rng(4217);
    std::int32_t bulges = 0, straysWithoutBulge = 0, follows = 0;
    for (int k = 0; k < 20000; ++k) {
        const Case c = MakeCase(rng);
        const auto last = static_cast<std::int32_t>(c.points.size()) - 1;
        for (const double w : {0.02, 0.1, 0.3}) {
            const DrawnElement element(c.start, c.arc);
            const bool bulge = BulgesFromPolyline(element, c.points, 0, last, w);
            const std::int32_t stray = StrayFromPolyline(element, c.points, 0, last, w);
            if (bulge) {
                ++bulges;
                ASSERT_GE(stray, 0) << "case " << k << ", w " << w;
            } else if (stray >= 0) {
                ++straysWithoutBulge;
            } else {
                ++follows;
            }
        }
    }
    // All three outcomes occur, so the comparison above covers both answers of the rejection.
    EXPECT_GT(bulges, 1000);
    EXPECT_GT(straysWithoutBulge, 100);
    EXPECT_GT(follows, 1000);
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Everything a measure reads from an element, and the distances it gives, bit for bit.
void ExpectSameElement(const DrawnElement& a, const DrawnElement& b, const std::vector<WPoint>& points) {
    ASSERT_EQ(a.IsArc(), b.IsArc());
    for (const auto& [x, y] : {std::pair{a.SweepAngle(), b.SweepAngle()},
                               {a.StartAngle(), b.StartAngle()},
                               {a.Radius(), b.Radius()},
                               {a.Length(), b.Length()},
                               {a.PointAt(a.Length() / 3.0).x, b.PointAt(b.Length() / 3.0).x},
                               {a.PointAt(a.Length() / 3.0).y, b.PointAt(b.Length() / 3.0).y}}) {
        ASSERT_TRUE(SameBits(x, y)) << x << " " << y;
    }
    for (const WPoint& p : points) {
        double ta = 0.0, tb = 0.0, aa = 0.0, ab = 0.0;
        ASSERT_TRUE(SameBits(a.Distance({p.x, p.y}, &ta, &aa), b.Distance({p.x, p.y}, &tb, &ab)));
        ASSERT_TRUE(SameBits(ta, tb));
        ASSERT_TRUE(SameBits(aa, ab));
    }
}

// Every arc the drawing makes carries the angles of its own start and end: worked out from them,
// each element is the one worked out afresh. Drawn with and without rounding, halved full
// circles and chord-drawing firmware, so that every kind of arc it makes is there.
TEST(RunFitPathCheck, ArcsAsDrawnCarryTheAnglesOfTheirEnds) {
    std::mt19937 rng(991);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::int32_t arcs = 0;
    for (int k = 0; k < 4000; ++k) {
        const Case c = MakeCase(rng);
        const auto last = static_cast<std::int32_t>(c.points.size()) - 1;
        ZuvUz::RunFitOptions o;
        o.grid = k % 3 == 0 ? 0.0 : (k % 3 == 1 ? 0.001 : 0.05);
        if (k % 4 == 0) o.firmwareSegmentLength = 0.2 + unit(rng);
        // Some arcs end on their start: full circles, drawn in halves.
        Elem arc = c.arc;
        if (k % 5 == 0) arc.arc.end = c.start;
        std::vector<Elem> curve{Elem{}, arc};
        curve[0].arc.end = c.start;
        std::vector<ZuvUz::GeometryUtils::PointRange> covered{{0, 0}, {0, last}};
        std::vector<Elem> out;
        std::vector<ZuvUz::GeometryUtils::PointRange> spare;
        Drawn(&curve, &covered, c.points, c.start, arc.arc.end, k % 2 == 0, o, &out, &spare);
        for (std::size_t e = 1; e < out.size(); ++e) {
            arcs += out[e].type == ZuvUz::kElemArc ? 1 : 0;
            const DrawnElement known = DrawnElement::WithKnownAngles(out[e - 1].arc.end, out[e]);
            const DrawnElement afresh(out[e - 1].arc.end, out[e]);
            ExpectSameElement(known, afresh, c.points);
            ASSERT_TRUE(known.Is(out[e - 1].arc.end, out[e]));
        }
    }
    EXPECT_GT(arcs, 2000);
}

// An element kept for the measure is taken only for the very element it was drawn as: anything
// the drawing reads changed, and it is drawn afresh.
TEST(RunFitPathCheck, AKeptElementServesOnlyItsOwnElement) {
    std::mt19937 rng(17);
    const Case c = MakeCase(rng);
    const Elem arc = c.arc;
    Elem segment{};
    segment.arc.end = arc.arc.end;
    struct Change {
        const char* what;
        Point start;
        Elem elem;
        bool same;
    };
    Elem moved = arc, centre = arc, turned = arc, straight = segment;
    moved.arc.end.x += 1e-12;
    centre.arc.center.y -= 1e-9;
    turned.arc.dir = -arc.arc.dir;
    straight.arc.end.y += 0.5;
    const Point shifted{c.start.x, std::nextafter(c.start.y, 1e9)};
    // Angles and radius are not read: an arc carrying others is the same element.
    Elem otherAngles = arc;
    otherAngles.arc.startAngle = 3.0;
    otherAngles.arc.radius = 7.0;
    for (const Change& t : {Change{"same", c.start, arc, true},
                            Change{"angles not read", c.start, otherAngles, true},
                            Change{"end", c.start, moved, false},
                            Change{"centre", c.start, centre, false},
                            Change{"direction", c.start, turned, false},
                            Change{"start", shifted, arc, false},
                            Change{"segment", c.start, segment, false}}) {
        EXPECT_EQ(DrawnElement(c.start, arc).Is(t.start, t.elem), t.same) << t.what;
    }
    EXPECT_TRUE(DrawnElement(c.start, segment).Is(c.start, segment));
    EXPECT_FALSE(DrawnElement(c.start, segment).Is(c.start, straight));

    // A check measured with a kept element that is not the curve's own measures the curve's.
    const auto last = static_cast<std::int32_t>(c.points.size()) - 1;
    std::vector<Elem> curve{Elem{}, arc};
    curve[0].arc.end = c.start;
    const std::vector<ZuvUz::GeometryUtils::PointRange> covered{{0, 0}, {0, last}};
    RunCheck plain(c.points, 0, last), kept(c.points, 0, last);
    kept.Keep(1, DrawnElement(c.start, turned));
    plain.Measure(curve, covered, 1, 2);
    kept.Measure(curve, covered, 1, 2);
    for (std::int32_t i = 0; i <= last; ++i) EXPECT_TRUE(SameBits(plain.Distance(i), kept.Distance(i))) << i;
    ExpectSameElement(kept.Element(curve, 1), DrawnElement(c.start, arc), c.points);
}

// The angle brought into [-pi, pi] as std::remainder brings it, bit for bit: differences of two
// atan2 angles, the edges of the shortcut, and values beyond it.
TEST(RunFitPathCheck, CentredAngleIsTheLibraryRemainder) {
    using ZuvUz::detail::kFullTurn;
    using ZuvUz::detail::drawn::Centred;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
    for (int k = 0; k < 200000; ++k) {
        const double a = std::atan2(coordinate(rng), coordinate(rng)), b = std::atan2(coordinate(rng), coordinate(rng));
        for (const double x : {a - b, b - a, -(a - b)})
            ASSERT_TRUE(SameBits(Centred(x), std::remainder(x, kFullTurn))) << x;
    }
    const double half = kFullTurn / 2.0, inf = std::numeric_limits<double>::infinity();
    for (const double x : {0.0,
                           -0.0,
                           half,
                           -half,
                           std::nextafter(half, 9.0),
                           std::nextafter(-half, -9.0),
                           std::nextafter(half, 0.0),
                           kFullTurn,
                           -kFullTurn,
                           std::nextafter(kFullTurn, 9.0),
                           std::nextafter(kFullTurn, 0.0),
                           1.5 * kFullTurn,
                           -1.5 * kFullTurn,
                           2.0 * kFullTurn,
                           100.0,
                           -1e300,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN()}) {
        const double want = std::remainder(x, kFullTurn), got = Centred(x);
        EXPECT_TRUE(SameBits(got, want) || (std::isnan(got) && std::isnan(want))) << x;
    }
}

}  // namespace
