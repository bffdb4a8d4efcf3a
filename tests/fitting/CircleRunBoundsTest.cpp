// The bounds that let a circular run decide an attempt without visiting every point or every
// vertex: the radius interval about a nearby centre (RadiusBound) and the proof that a zone
// leaves the centre region whole (RegionSupport). Each may only claim what the full computation
// finds, which the tests compare on many generated cases; and each must claim often enough to
// pay for itself. Zones a run keeps from one fresh build for the next must give what building
// them anew gives.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../../src/fitting/RunGrowth.h"
#include "FittingScenarios.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Point = GU::Point;
using RadiusBound = Private::RunGrowth::RadiusBound;
using RegionSupport = Private::RunGrowth::RegionSupport;
using Region = Private::RunGrowth::Region;
using Zone = Private::RunGrowth::Zone;
using CircleRun = Private::RunGrowth::CircleRun;
using ZuvUz::testsupport::PathBuilder;

// Noisy arcs as the circular runs meet them: gentle and tight, near the origin and in survey
// coordinates, with a zero tolerance among them.
struct ArcRun {
    const char* name;
    std::vector<WPoint> points;
    Point center;  // of the arc the points were drawn from
};

std::vector<ArcRun> Runs() {
    std::vector<ArcRun> runs;
    auto add = [&](const char* name, double x, double y, double radius, int count, double noise, unsigned seed) {
        std::vector<WPoint> pts = PathBuilder(x, y, 0.4, 1.0, 0.1).Arc(radius, count).Noise(noise, seed).Points();
        // The builder turns left from heading 0.4: the centre is on the left of the start.
        runs.push_back(ArcRun{name, pts, Point{x - radius * std::sin(0.4), y + radius * std::cos(0.4)}});
    };
    add("gentle arc", 0.0, 0.0, 2000.0, 1000, 0.05, 42);
    add("tight arc", 0.0, 0.0, 30.0, 120, 0.03, 7);
    add("gentle arc in survey coordinates", 794197.0, 7411840.0, 800.0, 400, 0.05, 3);
    add("clean arc", -50.0, 20.0, 100.0, 200, 0.0, 1);
    runs.back().points[17].w = 0.0;
    return runs;
}

// The test of the cache the bound replaces: every centre within distance d of the reference has
// an interval within d of the reference's.
bool ShiftAdmits(const RadiusBound& bound, const Point& ref, const Point& c, bool hasFixed, double fixedRadius) {
    const double shift = std::hypot(c.x - ref.x, c.y - ref.y);
    const double slack = shift * (1.0 + 1e-12) + 1e-12 * (std::fabs(bound.Min()) + std::fabs(bound.Max()));
    const double lowest = bound.Min() + slack;
    const double highest = bound.Max() - slack;
    return hasFixed ? (lowest <= fixedRadius && fixedRadius <= highest) : lowest <= highest;
}

TEST(RadiusBound, RebuildGivesTheIntervalOfGetRadiusRange) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const ArcRun& run : Runs()) {
        SCOPED_TRACE(run.name);
        const int n = static_cast<int>(run.points.size());
        for (int trial = 0; trial < 40; ++trial) {
            const int count = 3 + static_cast<int>((n - 3) * (0.5 + 0.5 * unit(rng)));
            const double spread = trial < 20 ? 0.05 : 5.0;  // mostly admitted, mostly refused
            const Point c{run.center.x + spread * unit(rng), run.center.y + spread * unit(rng)};
            double rmin = 0.0, rmax = 0.0;
            const bool expected = Private::GetRadiusRange(run.points, 0, count, c.x, c.y, -1.0, &rmin, &rmax);
            RadiusBound bound;
            ASSERT_EQ(bound.Rebuild(run.points, 0, count, c), expected);
            if (!expected) continue;
            EXPECT_EQ(bound.Min(), rmin);
            EXPECT_EQ(bound.Max(), rmax);
            EXPECT_EQ(bound.Count(), count);
        }
    }
}

// Differential: every centre the bound admits (free radius or one fixed by an end) has an
// interval that admits it when measured over every point; the bound never decides less than the
// shift test it replaces, and decides far more for centres moved along the run's bisector.
TEST(RadiusBound, AdmitsOnlyWhatTheFullIntervalAdmits) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int admitted = 0, shiftAdmitted = 0, alongAdmitted = 0, alongShiftAdmitted = 0;
    for (const ArcRun& run : Runs()) {
        SCOPED_TRACE(run.name);
        const int n = static_cast<int>(run.points.size());
        for (int trial = 0; trial < 60; ++trial) {
            const int built = 3 + static_cast<int>((n - 3) * (0.3 + 0.3 * (unit(rng) + 1.0)));
            const int count = std::min(n, built + static_cast<int>(20.0 * (unit(rng) + 1.0)));
            // A reference centre near the arc's, within its run's radius interval or not.
            const Point ref{run.center.x + 0.02 * unit(rng), run.center.y + 0.02 * unit(rng)};
            RadiusBound bound;
            if (!bound.Rebuild(run.points, 0, built, ref)) continue;
            bound.Extend(run.points, 0, count);
            const Point toMiddle{run.points[count / 2].x - ref.x, run.points[count / 2].y - ref.y};
            for (int probe = 0; probe < 40; ++probe) {
                // Moves along the bisector (the way a run's centre moves), across it, anywhere;
                // from a thousandth of a tolerance to a hundred tolerances.
                const double size = 0.1 * std::pow(10.0, -3.0 + 2.5 * (unit(rng) + 1.0));
                const double len = std::hypot(toMiddle.x, toMiddle.y);
                const Point along{toMiddle.x / len, toMiddle.y / len};
                Point move{size * unit(rng), size * unit(rng)};
                if (probe % 3 == 0) move = Point{along.x * size * unit(rng), along.y * size * unit(rng)};
                if (probe % 3 == 1) move = Point{-along.y * size * unit(rng), along.x * size * unit(rng)};
                const Point c{ref.x + move.x, ref.y + move.y};
                for (const bool hasFixed : {false, true}) {
                    const double fixedRadius =
                        hasFixed ? std::hypot(run.points[0].x - c.x, run.points[0].y - c.y) : 0.0;
                    const bool claims = bound.Admits(c, hasFixed, fixedRadius);
                    const bool shiftClaims = ShiftAdmits(bound, ref, c, hasFixed, fixedRadius);
                    EXPECT_TRUE(claims || !shiftClaims) << "weaker than the shift test";
                    admitted += claims ? 1 : 0;
                    shiftAdmitted += shiftClaims ? 1 : 0;
                    if (probe % 3 == 0) {
                        alongAdmitted += claims ? 1 : 0;
                        alongShiftAdmitted += shiftClaims ? 1 : 0;
                    }
                    if (!claims) continue;
                    double rmin = 0.0, rmax = 0.0;
                    ASSERT_TRUE(Private::GetRadiusRange(run.points, 0, count, c.x, c.y, -1.0, &rmin, &rmax))
                        << "trial " << trial << " probe " << probe;
                    if (hasFixed) {
                        EXPECT_LE(rmin, fixedRadius);
                        EXPECT_LE(fixedRadius, rmax);
                    }
                }
            }
        }
    }
    EXPECT_GT(shiftAdmitted, 100);
    EXPECT_GT(alongAdmitted, alongShiftAdmitted + alongShiftAdmitted / 8);
}

// The side of p to the edge a -> b as the clip evaluates it.
double Side(const Point& a, const Point& b, const Point& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

bool SameBits(const std::vector<Point>& p, const std::vector<Point>& q) {
    if (p.size() != q.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i].x != q[i].x || p[i].y != q[i].y) return false;
    }
    return true;
}

// Differential: the zones of growing circular runs (the triple spanning the run, as each step
// builds it), and the same zones moved onto edges of the region. Wherever the support proves
// every edge of a zone, clipping to that zone leaves the region's polygon bit for bit, and every
// edge it proves has every vertex on its inner side as the clip evaluates it.
TEST(RegionSupport, ProvesOnlyZonesThatLeaveTheRegionWhole) {
    int proved = 0, zones = 0;
    for (const ArcRun& run : Runs()) {
        SCOPED_TRACE(run.name);
        const std::vector<WPoint>& pts = run.points;
        Region region;
        RegionSupport support;
        bool started = false;
        for (std::size_t n = 3; n <= pts.size(); ++n) {
            ZuvUz::Point2D<double> raw[6];
            int count = 0;
            // Triples that turn both ways within tolerance have no zone; the run goes on past them.
            if (GU::GetCirclePolygon(pts[0], pts[(n - 1) / 2], pts[n - 1], false, false, 0, &count, raw) !=
                ErrorCode::Success) {
                continue;
            }
            Zone zone;
            if (!zone.Prepare(raw, count) || !zone.convex) continue;
            if (!started) {
                region.Set(zone);
                // The support speaks of a polygon that a clip has checked; this one is fresh.
                region.Intersect(zone);
                started = true;
                support.Clear();
                continue;
            }
            const std::vector<Point>* polygon = region.Polygon();
            ASSERT_NE(polygon, nullptr);
            if (polygon->empty()) break;
            // The zone itself, then the zone moved so that one of its edges runs through a
            // vertex of the region (no margin left there).
            for (int variant = 0; variant < 2; ++variant) {
                Zone probe = zone;
                if (variant == 1) {
                    const Point& v = (*polygon)[n % polygon->size()];
                    const Point& a = zone.v[n % zone.n];
                    for (int i = 0; i < zone.n; ++i)
                        probe.v[i] = Point{zone.v[i].x + v.x - a.x, zone.v[i].y + v.y - a.y};
                }
                bool all = true;
                for (int i = 0; i < probe.n; ++i) {
                    const Point& a = probe.v[i];
                    const Point& b = probe.v[i + 1 == probe.n ? 0 : i + 1];
                    if (!support.Holds(*polygon, a, b, i)) {
                        all = false;
                        continue;
                    }
                    for (const Point& p : *polygon) ASSERT_GE(Side(a, b, p), 0.0) << "zone " << n << " edge " << i;
                }
                zones += variant == 0 ? 1 : 0;
                if (!all) continue;
                proved += variant == 0 ? 1 : 0;
                Region clipped;
                clipped.AssignShape(region);
                clipped.Intersect(probe);
                ASSERT_NE(clipped.Polygon(), nullptr);
                EXPECT_TRUE(SameBits(*clipped.Polygon(), *polygon)) << "zone " << n << " variant " << variant;
            }
            const std::vector<Point> before = *polygon;
            region.Intersect(zone);
            if (!SameBits(before, *region.Polygon())) support.Clear();
        }
    }
    EXPECT_GT(proved, zones / 3);
}

// Far from the origin the clip still measures sides from differences of nearby coordinates,
// so an edge one unit in the last place clear of the region is inside for it, and proved; one
// through its vertices or one unit into it is not.
TEST(RegionSupport, FarFromTheOriginDecidesToTheLastUnit) {
    const double x0 = 3299263.0, y0 = 5899077.0;
    const std::vector<Point> square = {{x0, y0}, {x0 + 1e-3, y0}, {x0 + 1e-3, y0 + 1e-3}, {x0, y0 + 1e-3}};
    const double below = std::nextafter(y0, 0.0);
    const double above = std::nextafter(y0, 1e300);
    struct Case {
        const char* name;
        double y;  // of the horizontal edge line, directed along +x (inner side above)
        bool provable;
    };
    const Case cases[] = {
        {"well clear", y0 - 1e-4, true},
        {"one unit clear", below, true},
        {"through the lower vertices", y0, false},
        {"one unit into the region", above, false},
    };
    for (const Case& tc : cases) {
        RegionSupport support;
        const Point a{x0 - 5.0, tc.y};
        const Point b{x0 + 5.0, tc.y};
        EXPECT_EQ(support.Holds(square, a, b, 0), tc.provable) << tc.name;
        if (tc.provable) {
            for (const Point& p : square) EXPECT_GT(Side(a, b, p), 0.0) << tc.name;
        }
        // Asked again with the edge turned by a unit at one end: decided from the kept least
        // value, and still only where it holds.
        const Point turned{b.x, std::nextafter(b.y, 1e300)};
        if (support.Holds(square, a, turned, 0)) {
            for (const Point& p : square) EXPECT_GE(Side(a, turned, p), 0.0) << tc.name;
        }
    }
}

// The centre region of an attempt, as triangles, in plain coordinates.
std::vector<Point> RegionPoints(const CircleRun& run) {
    std::vector<ZuvUz::GeometryUtils::Triangle> triangles;
    run.CurrentRegion().AppendTriangles(&triangles);
    std::vector<Point> out;
    for (const auto& t : triangles) out.insert(out.end(), t.pt, t.pt + 3);
    return out;
}

// Differential: fresh builds of one run, length after length up the run (as its growth makes
// them while the run still looks straight) and then down from its whole length (as the fit from
// a longest run does), reuse the zones of earlier builds. Each must decide as the same run
// building every zone anew: the same code, centre, turning direction and region, bit for bit.
TEST(CircleRun, FreshBuildsOfOneRunDecideAsBuildsFromScratch) {
    struct Case {
        const char* name;
        std::vector<WPoint> points;
        bool hasStart, hasEnd;
    };
    const auto arc = [](double x, double y, double radius, int count, double noise, unsigned seed) {
        return PathBuilder(x, y, 0.4, 1.0, 0.1).Arc(radius, count).Noise(noise, seed).Points();
    };
    const std::vector<WPoint> gentle = arc(0.0, 0.0, 2000.0, 240, 0.05, 42);
    const Case cases[] = {
        {"gentle arc", gentle, false, false},
        {"gentle arc from a fixed start", gentle, true, false},
        {"gentle arc to fixed ends", gentle, true, true},
        {"tight arc", arc(0.0, 0.0, 30.0, 120, 0.03, 7), false, true},
        {"gentle arc in survey coordinates", arc(794197.0, 7411840.0, 800.0, 160, 0.05, 3), true, false},
    };
    int fits = 0;
    for (const Case& tc : cases) {
        const std::vector<WPoint>& pts = tc.points;
        const int total = static_cast<int>(pts.size());
        const Point start{pts[0].x, pts[0].y};
        CircleRun kept(pts, 0, tc.hasStart, start);
        CircleRun anew(pts, 0, tc.hasStart, start);
        anew.KeepZones(false);
        const auto compare = [&](int n) {
            const Point end{pts[static_cast<std::size_t>(n - 1)].x, pts[static_cast<std::size_t>(n - 1)].y};
            const ErrorCode code = kept.Attempt(n, true, tc.hasEnd, end);
            ASSERT_EQ(code, anew.Attempt(n, true, tc.hasEnd, end)) << tc.name << " length " << n;
            EXPECT_TRUE(SameBits(RegionPoints(kept), RegionPoints(anew))) << tc.name << " length " << n;
            if (code != ErrorCode::Success) return;
            ++fits;
            EXPECT_TRUE(SameBits({kept.LastFit().center}, {anew.LastFit().center})) << tc.name << " length " << n;
            EXPECT_EQ(kept.LastFit().ccw, anew.LastFit().ccw) << tc.name << " length " << n;
        };
        for (int n = 3; n <= total; ++n) compare(n);
        for (int n = total; n >= 3; --n) {
            kept.WorkingSet().clear();
            anew.WorkingSet().clear();
            compare(n);
        }
    }
    EXPECT_GT(fits, 0);
}

// Differential: a fresh build that puts off the clips of zones holding its witness decides as one
// that clips every zone at once: the same code at every length (a region run empty before a
// triple that fails is still found), and on success the same region and centre, bit for bit.
// Runs near and far from the origin, gentle and tight, some with noise beyond the tolerance so
// that builds run empty or fail on a triple.
TEST(CircleRun, PutOffClipsDecideAsClipsAtOnce) {
    struct Case {
        const char* name;
        double x, y, radius;
        int count;
        double noise;
        unsigned seed;
        bool hasStart, hasEnd;
    };
    const Case cases[] = {
        {"gentle arc", 0.0, 0.0, 4000.0, 400, 0.05, 42, false, false},
        {"gentle arc from a fixed start", 0.0, 0.0, 4000.0, 300, 0.05, 5, true, false},
        {"gentle arc to fixed ends", 0.0, 0.0, 2000.0, 240, 0.05, 9, true, true},
        {"noise beyond the tolerance", 0.0, 0.0, 3000.0, 300, 0.3, 11, false, false},
        {"noise beyond the tolerance, fixed start", 0.0, 0.0, 500.0, 200, 0.2, 13, true, false},
        {"tight arc", 10.0, -5.0, 30.0, 150, 0.03, 7, false, true},
        {"gentle arc in survey coordinates", 794197.0, 7411840.0, 5000.0, 300, 0.05, 3, true, false},
        {"straight in survey coordinates", 3299263.0, 5899077.0, 1e9, 200, 0.04, 17, false, false},
    };
    int fits = 0, failures = 0;
    for (const Case& tc : cases) {
        const std::vector<WPoint> pts =
            PathBuilder(tc.x, tc.y, 0.4, 1.0, 0.1).Arc(tc.radius, tc.count).Noise(tc.noise, tc.seed).Points();
        const Point start{pts[0].x, pts[0].y};
        CircleRun put(pts, 0, tc.hasStart, start);
        CircleRun atOnce(pts, 0, tc.hasStart, start);
        put.DeferClips(true);
        for (int n = 3; n <= tc.count; ++n) {
            const Point end{pts[static_cast<std::size_t>(n - 1)].x, pts[static_cast<std::size_t>(n - 1)].y};
            put.WorkingSet().clear();
            atOnce.WorkingSet().clear();
            const ErrorCode code = put.Attempt(n, true, tc.hasEnd, end);
            ASSERT_EQ(code, atOnce.Attempt(n, true, tc.hasEnd, end)) << tc.name << " length " << n;
            if (code != ErrorCode::Success) {
                ++failures;
                continue;
            }
            ++fits;
            EXPECT_TRUE(SameBits(RegionPoints(put), RegionPoints(atOnce))) << tc.name << " length " << n;
            EXPECT_TRUE(SameBits({put.LastFit().center}, {atOnce.LastFit().center})) << tc.name << " length " << n;
        }
    }
    EXPECT_GT(fits, 0);
    EXPECT_GT(failures, 0);
}

// The growth without a region to hand out puts clips off; with one it does not. Both must give
// the same fit from every start of noisy arcs, gentle bends and straight stretches.
TEST(CircleRun, GrowthWithoutRegionFitsAsGrowthWithRegion) {
    const std::vector<WPoint> pts = PathBuilder(0.0, 0.0, 0.4, 1.0, 0.1)
                                        .Arc(3000.0, 300)
                                        .Straight(80)
                                        .Arc(-60.0, 60)
                                        .Arc(800.0, 200)
                                        .Noise(0.06, 21)
                                        .Points();
    const std::vector<WPoint> survey =
        PathBuilder(794197.0, 7411840.0, 1.1, 1.0, 0.1).Arc(2000.0, 200).Straight(60).Noise(0.05, 8).Points();
    for (const std::vector<WPoint>* input : {&pts, &survey}) {
        const int total = static_cast<int>(input->size());
        for (int first = 0; first + 3 < total; first += 7) {
            for (bool hasStart : {false, true}) {
                GU::Point startA{(*input)[static_cast<std::size_t>(first)].x,
                                 (*input)[static_cast<std::size_t>(first)].y};
                GU::Point startB = startA, endA{0.0, 0.0}, endB{0.0, 0.0}, centerA, centerB;
                std::vector<GU::Triangle> region;
                int countA = 0, countB = 0, indexA = 0, indexB = 0;
                double radiusA = 0.0, radiusB = 0.0, devA = 0.0, devB = 0.0;
                bool ccwA = false, ccwB = false;
                const GU::ProgressBase progress{nullptr, 0, 0};
                const ErrorCode a = Private::RunGrowth::GrowCircle(*input,
                                                                   first,
                                                                   total - first,
                                                                   3,
                                                                   hasStart,
                                                                   &startA,
                                                                   false,
                                                                   &endA,
                                                                   &region,
                                                                   &countA,
                                                                   &centerA,
                                                                   &radiusA,
                                                                   &ccwA,
                                                                   &devA,
                                                                   &indexA,
                                                                   progress,
                                                                   true);
                const ErrorCode b = Private::RunGrowth::GrowCircle(*input,
                                                                   first,
                                                                   total - first,
                                                                   3,
                                                                   hasStart,
                                                                   &startB,
                                                                   false,
                                                                   &endB,
                                                                   nullptr,
                                                                   &countB,
                                                                   &centerB,
                                                                   &radiusB,
                                                                   &ccwB,
                                                                   &devB,
                                                                   &indexB,
                                                                   progress,
                                                                   true);
                ASSERT_EQ(a, b) << "first " << first;
                if (a != ErrorCode::Success) continue;
                EXPECT_EQ(countA, countB) << "first " << first;
                EXPECT_TRUE(SameBits({centerA, startA, endA}, {centerB, startB, endB})) << "first " << first;
                EXPECT_EQ(std::memcmp(&radiusA, &radiusB, sizeof radiusA), 0) << "first " << first;
                EXPECT_EQ(std::memcmp(&devA, &devB, sizeof devA), 0) << "first " << first;
                EXPECT_EQ(indexA, indexB) << "first " << first;
                EXPECT_EQ(ccwA, ccwB) << "first " << first;
            }
        }
    }
}

}  // namespace
