// The convex regions of the run-growth engine against the triangle-list regions they replace:
// after every zone of a run, the polygon clipped zone by zone must cover the same set as the
// pairwise triangle overlap of the zones' triangulations, in area and centroid up to rounding.

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../../src/fitting/RunGrowth.h"
#include "FittingScenarios.h"
#include "TestAccess.h"

namespace {

using ZuvUz::WPoint;
using Private = ZuvUz::GeometryUtilsTestAccess;
using GU = ZuvUz::GeometryUtils;
using Triangle = GU::Triangle;
using Point = GU::Point;
using Region = Private::RunGrowth::Region;
using Zone = Private::RunGrowth::Zone;
using ZuvUz::testsupport::PathBuilder;

// Area and centroid of a triangle list, taken about its first vertex: far from the origin the
// library's triangle area (on absolute coordinates) loses more digits than the regions differ by.
struct Measure {
    double area = 0.0;
    Point centroid{0.0, 0.0};
};
Measure MeasureOf(const std::vector<Triangle>& region) {
    Measure m;
    if (region.empty()) return m;
    const Point o = region[0].pt[0];
    double sx = 0.0, sy = 0.0;
    for (const Triangle& t : region) {
        const double ax = t.pt[1].x - t.pt[0].x, ay = t.pt[1].y - t.pt[0].y;
        const double bx = t.pt[2].x - t.pt[0].x, by = t.pt[2].y - t.pt[0].y;
        const double a = std::fabs(ax * by - ay * bx) * 0.5;
        m.area += a;
        sx += a * ((t.pt[0].x - o.x) + (t.pt[1].x - o.x) + (t.pt[2].x - o.x)) / 3.0;
        sy += a * ((t.pt[0].y - o.y) + (t.pt[1].y - o.y) + (t.pt[2].y - o.y)) / 3.0;
    }
    m.centroid = m.area > 0.0 ? Point{o.x + sx / m.area, o.y + sy / m.area} : o;
    return m;
}

// The old region: every triangle of the region against every triangle of the zone.
std::vector<Triangle> Overlap(const std::vector<Triangle>& region, const std::vector<Triangle>& zone) {
    std::vector<Triangle> out;
    for (const Triangle& r : region) {
        for (const Triangle& t : zone) Private::GetOverlapping(r, t, &out);
    }
    return out;
}

// Line regions of far-away runs are needles along one pencil of lines, and their centroids slide
// along the needle with rounding; compared are the lines they stand for, at the run's two ends
// (x, or y when transposed), which must agree to 1e-4 of the tolerance (measured: up to 5e-6 for zig-zags 3e4 from the
// origin).
struct LineCheck {
    bool active = false;
    bool transposed = false;
    double at[2] = {0.0, 0.0};
    double w = 0.0;
};

// Whether the region agrees with the triangle list up to rounding; `why` says how it does not.
bool Agrees(const Region& region, const std::vector<Triangle>& expected, const LineCheck& line, std::string* why) {
    const Measure m = MeasureOf(expected);
    Point got{};
    if (region.Empty() || !region.Center(&got)) {
        *why = "region empty";
        return false;
    }
    const Point want = m.centroid;
    double xmin = want.x, xmax = want.x, ymin = want.y, ymax = want.y;
    for (const Triangle& t : expected) {
        for (const Point& p : t.pt) {
            xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
        }
    }
    const double extent = std::max(xmax - xmin, ymax - ymin);
    const double scale = std::max({std::fabs(want.x), std::fabs(want.y), 1.0});
    bool ok = std::fabs(region.Area() - m.area) <= 1e-7 * m.area + 1e-14 * scale * scale;
    if (line.active) {
        for (const double x : line.at) {
            ok = ok && std::fabs((got.x + got.y * x) - (want.x + want.y * x)) <= 1e-4 * line.w;
        }
    } else {
        const double margin = 1e-7 * extent + 1e-12 * scale;
        ok = ok && std::fabs(got.x - want.x) <= margin && std::fabs(got.y - want.y) <= margin;
    }
    if (!ok) {
        *why = "area " + std::to_string(region.Area()) + " vs " + std::to_string(m.area) + ", centroid (" +
               std::to_string(got.x) + ", " + std::to_string(got.y) + ") vs (" + std::to_string(want.x) + ", " +
               std::to_string(want.y) + ")";
    }
    return ok;
}

// The plain intersection of the zone polygons in long double, as a third opinion where the
// triangle overlap and the clipped polygon part.
using BoostPoint = boost::geometry::model::d2::point_xy<long double>;
using BoostPolygon = boost::geometry::model::polygon<BoostPoint, false>;
using BoostRegion = boost::geometry::model::multi_polygon<BoostPolygon>;

BoostPolygon BoostZone(const Zone& zone) {
    BoostPolygon p;
    for (int i = 0; i <= zone.n; ++i) {
        boost::geometry::append(p.outer(), BoostPoint(zone.v[i % zone.n].x, zone.v[i % zone.n].y));
    }
    return p;
}

// Follows one run zone by zone against the triangle overlap. Where the two part, the triangle
// overlap has lost or doubled a piece (it does so on thin slivers); the plain intersection then
// decides, and the run stops there because the triangle list no longer stands for the region.
class RunComparison {
public:
    explicit RunComparison(std::string name) : name_(std::move(name)) {}

    // False once the run would stop (an empty region) or the triangle list was found wrong.
    bool Step(const Zone& zone, const std::vector<Triangle>& zoneTriangles, const LineCheck& line, int step) {
        const std::string where = name_ + " step " + std::to_string(step);
        if (first_) {
            region_.Set(zone);
            expected_ = zoneTriangles;
        } else {
            region_.Intersect(zone);
            expected_ = Overlap(expected_, zoneTriangles);
        }
        if (first_) {
            plain_.clear();
            plain_.push_back(BoostZone(zone));
        } else {
            BoostRegion next;
            boost::geometry::intersection(plain_, BoostZone(zone), next);
            plain_.swap(next);
        }
        first_ = false;
        if (expected_.empty()) {
            // Regions that vanish may leave a rounding sliver on one side only.
            EXPECT_TRUE(region_.Empty() || region_.Area() < 1e-12) << where;
            return false;
        }
        std::string why;
        if (Agrees(region_, expected_, line, &why)) {
            ++compared;
            return true;
        }
        const double area = static_cast<double>(boost::geometry::area(plain_));
        EXPECT_NEAR(region_.Area(), area, 1e-5 * area) << where << ": " << why;
        ++triangleListFaults;
        return false;
    }

    int compared = 0;
    int triangleListFaults = 0;

private:
    std::string name_;
    bool first_ = true;
    Region region_;
    std::vector<Triangle> expected_;
    BoostRegion plain_;
};

struct Scenario {
    std::string name;
    std::vector<WPoint> points;
};

std::vector<Scenario> Scenarios() {
    std::vector<Scenario> out;
    const double w = 0.1;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        const std::string s = std::to_string(seed);
        out.push_back(
            {"noisy straight " + s, PathBuilder(0, 0, 0.2 * seed, 1.0, w).Straight(30).Noise(0.9 * w, seed).Points()});
        out.push_back(
            {"noisy arc " + s, PathBuilder(0, 0, 0.5 * seed, 1.0, w).Arc(25.0, 30).Noise(0.5 * w, seed).Points()});
        out.push_back(
            {"far arc " + s, PathBuilder(1e5, -2e5, 1.0 * seed, 1.0, w).Arc(-40.0, 30).Noise(0.5 * w, seed).Points()});
        out.push_back({"road " + s, ZuvUz::testsupport::RoadAlignment(30, w, seed)});
        std::vector<WPoint> zigzag;
        for (int i = 0; i < 30; ++i) {
            zigzag.push_back(WPoint{i * 1.0 + 3e4, (i % 2 == 0 ? 0.9 : -0.9) * w + 1e4 + 0.01 * seed * i, w});
        }
        out.push_back({"zig-zag " + s, zigzag});
    }
    return out;
}

TEST(RunRegion, LineRegionsEqualTheTriangleOverlapAfterEveryZone) {
    int compared = 0, faults = 0;
    for (const Scenario& sc : Scenarios()) {
        bool axesFixed = false, transposed = false;
        RunComparison run(sc.name);
        std::vector<Triangle> pair;
        for (std::size_t k = 1; k < sc.points.size() && k < 16; ++k) {
            ZuvUz::Point2D<double> quad[4];
            if (GU::GetLinePolygon(sc.points[k - 1], sc.points[k], &axesFixed, &transposed, quad) !=
                ZuvUz::ErrorCode::Success) {
                break;
            }
            ASSERT_EQ(Private::GetLineTriangles(sc.points[k - 1], sc.points[k], &axesFixed, &transposed, &pair),
                      ZuvUz::ErrorCode::Success);
            Zone zone;
            ASSERT_TRUE(zone.Prepare(quad, 4));
            LineCheck check;
            check.active = true;
            check.transposed = transposed;
            check.at[0] = transposed ? sc.points[0].y : sc.points[0].x;
            check.at[1] = transposed ? sc.points[k].y : sc.points[k].x;
            check.w = sc.points[k].w;
            if (!run.Step(zone, pair, check, static_cast<int>(k))) break;
        }
        compared += run.compared;
        faults += run.triangleListFaults;
    }
    EXPECT_GE(compared, 100);
    EXPECT_LE(faults, 2);
}

TEST(RunRegion, CentreRegionsEqualTheTriangleOverlapAfterEveryZone) {
    int compared = 0, faults = 0;
    for (const Scenario& sc : Scenarios()) {
        RunComparison run(sc.name);
        std::vector<Triangle> zoneTriangles;
        // The zones of a growing circular run: the triple spanning the first n points. Short
        // triples of gentle arcs turn both ways within tolerance; the run starts at the first
        // triple that has a zone.
        bool started = false;
        for (std::size_t n = 3; n <= sc.points.size() && n < 28; ++n) {
            const WPoint& a = sc.points[0];
            const WPoint& b = sc.points[(n - 1) / 2];
            const WPoint& c = sc.points[n - 1];
            ZuvUz::Point2D<double> raw[6];
            int count = 0;
            if (GU::GetCirclePolygon(a, b, c, false, false, 0, &count, raw) != ZuvUz::ErrorCode::Success) {
                if (started) break;
                continue;
            }
            started = true;
            zoneTriangles.clear();
            ASSERT_EQ(Private::GetCircleTriangles(a, b, c, false, false, 0, &zoneTriangles), ZuvUz::ErrorCode::Success);
            Zone zone;
            ASSERT_TRUE(zone.Prepare(raw, count));
            if (!run.Step(zone, zoneTriangles, LineCheck{}, static_cast<int>(n))) break;
        }
        compared += run.compared;
        faults += run.triangleListFaults;
    }
    EXPECT_GE(compared, 60);
    // Measured: 5 runs, all on slivers of far or long noisy arcs, where the plain intersection
    // sides with the polygon.
    EXPECT_LE(faults, 6);
    ::testing::Test::RecordProperty("triangleListFaults", faults);
}

// Zones without area or with a repeated vertex take the exact triangle overlap for their step.
TEST(RunRegion, ZoneThatIsNotStrictlyConvexUsesTheTriangleOverlap) {
    const ZuvUz::Point2D<double> square[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    struct Case {
        const char* name;
        std::vector<ZuvUz::Point2D<double>> zone;
        double area;
    };
    const Case cases[] = {
        {"collinear vertex", {{2, -2}, {6, -2}, {6, 2}, {4, 2}, {2, 2}}, 4.0},
        {"repeated vertex", {{2, -2}, {6, -2}, {6, 2}, {6, 2}, {2, 2}}, 4.0},
        {"clockwise", {{2, 2}, {2, 6}, {6, 6}, {6, 2}}, 4.0},
    };
    for (const Case& tc : cases) {
        Zone first, second;
        ASSERT_TRUE(first.Prepare(square, 4));
        ASSERT_TRUE(second.Prepare(tc.zone.data(), static_cast<int>(tc.zone.size()))) << tc.name;
        Region region;
        region.Set(first);
        region.Intersect(second);
        EXPECT_NEAR(region.Area(), tc.area, 1e-12) << tc.name;
        Point c{};
        ASSERT_TRUE(region.Center(&c)) << tc.name;
        EXPECT_NEAR(c.x, 3.0, 1e-12) << tc.name;
        EXPECT_NEAR(c.y, tc.name[0] == 'c' && tc.name[1] == 'l' ? 3.0 : 1.0, 1e-12) << tc.name;
    }
}

// Exactly collinear points far from the origin make a needle of a region whose clipping lines
// are nearly parallel to its long edges: every zone used to cut a rounding sliver off it and add
// two vertices. Vertices within rounding of their neighbours' chord are dropped, so the polygon
// stays a few vertices however long the run, and its area is that of the same run at the origin
// up to rounding.
TEST(RunRegion, NeedleRegionFarFromTheOriginStaysSmall) {
    auto grow = [](double x, std::size_t* largest) {
        bool axesFixed = false, transposed = false;
        Region region;
        *largest = 0;
        for (int k = 1; k < 3000; ++k) {
            const WPoint a{x, k - 1.0, 0.1};
            const WPoint b{x, static_cast<double>(k), 0.1};
            ZuvUz::Point2D<double> quad[4];
            EXPECT_EQ(GU::GetLinePolygon(a, b, &axesFixed, &transposed, quad), ZuvUz::ErrorCode::Success);
            Zone zone;
            EXPECT_TRUE(zone.Prepare(quad, 4));
            if (k == 1) {
                region.Set(zone);
            } else {
                region.Intersect(zone);
            }
            std::vector<Triangle> fan;
            region.AppendTriangles(&fan);
            EXPECT_FALSE(fan.empty()) << "at zone " << k;
            *largest = std::max(*largest, fan.size() + 2);
        }
        return region.Area();
    };
    std::size_t atOrigin = 0, far = 0;
    const double areaAtOrigin = grow(0.0, &atOrigin);
    const double areaFar = grow(1e5, &far);
    EXPECT_LE(atOrigin, 16u);
    EXPECT_LE(far, 16u);
    EXPECT_NEAR(areaFar, areaAtOrigin, 1e-3 * areaAtOrigin);
}

}  // namespace
