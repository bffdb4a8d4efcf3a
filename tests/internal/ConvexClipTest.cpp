// The convex clip against a plain reference: each half-plane measured with the side test written
// out in full, sides measured again for the cut, then the flat vertices dropped and the area
// checked. The clip must give the same vertices to the last bit on generated regions and zones.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Numeric.h"
#include "zones/ConvexPolygon.h"

namespace {

using ZuvUz::detail::PolyPoint;

// The cross product of a→b with a→p, positive when p lies left of the directed line, so for a
// counter-clockwise zone the inside of an edge's half-plane is side ≥ 0. With a=(0,0), b=(1,0) and
// p=(0,1): 1·1 − 0·0 = 1.
double RefSide(const PolyPoint& a, const PolyPoint& b, const PolyPoint& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Exact comparison, so +0 and -0 count as the same point, and a NaN coordinate never matches.
bool Same(const PolyPoint& p, const PolyPoint& q) {
    return p.x == q.x && p.y == q.y;
}

// 0 inside, 1 cut, 2 empty.
int RefHalfPlane(std::vector<PolyPoint>* poly, const PolyPoint& a, const PolyPoint& b) {
    // A copy is read while the output is built, and `*poly` is overwritten only at the end.
    const std::vector<PolyPoint> v = *poly;
    const std::size_t n = v.size();
    double lowest = 0.0, highest = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const double s = RefSide(a, b, v[j]);
        // The j == 0 test seeds both extremes from the first vertex. A NaN side there stays as
        // both extremes, because every later comparison with NaN is false.
        if (j == 0 || s < lowest) lowest = s;
        if (j == 0 || s > highest) highest = s;
    }
    // Every vertex is on or inside the line, so the polygon is left untouched.
    if (lowest >= 0.0) return 0;
    // Written as !(highest > 0) so that a NaN extreme also counts as empty.
    if (!(highest > 0.0)) return 2;
    std::vector<PolyPoint> out;
    for (std::size_t j = 0; j < n; ++j) {
        const PolyPoint& p = v[j];
        const PolyPoint& q = v[(j + 1) % n];
        const double sp = RefSide(a, b, p), sq = RefSide(a, b, q);
        if (sp >= 0.0) out.push_back(p);
        // Both signs must be strict, so a vertex lying exactly on the line adds no crossing; `sp
        // >= 0` has already kept it.
        if ((sp > 0.0 && sq < 0.0) || (sp < 0.0 && sq > 0.0)) {
            // The signs differ, so t lies in (0, 1). For example sp = 2 and sq = -1 give t = 2/3,
            // two thirds of the way from p to q.
            const double t = sp / (sp - sq);
            const PolyPoint x{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
            // A crossing that rounds onto the point just pushed is not added twice.
            if (out.empty() || !Same(out.back(), x)) out.push_back(x);
        }
    }
    while (out.size() > 1 && Same(out.front(), out.back())) out.pop_back();
    *poly = out;
    // Fewer than three vertices left is reported as empty.
    return out.size() >= 3 ? 1 : 2;
}

std::vector<PolyPoint> RefClip(std::vector<PolyPoint> poly, const std::vector<PolyPoint>& zone) {
    bool cut = false;
    const std::size_t n = zone.size();
    // Zone edges are taken in order as half-planes, and the loop stops once the region is cleared.
    for (std::size_t i = 0; i < n && !poly.empty(); ++i) {
        const int r = RefHalfPlane(&poly, zone[i], zone[(i + 1) % n]);
        // Flat vertices are dropped only if some plane actually trimmed the region.
        if (r != 0) cut = true;
        if (r == 2) poly.clear();
    }
    // Above three, so a triangle is never thinned.
    if (cut && poly.size() > 3) {
        const std::vector<PolyPoint> v = poly;
        const std::size_t m = v.size();
        std::vector<PolyPoint> out;
        for (std::size_t j = 0; j < m; ++j) {
            // The left neighbour is the last vertex kept, so each test runs against the
            // already-thinned outline.
            const PolyPoint& u = out.empty() ? v[m - 1] : out.back();
            const PolyPoint& p = v[j];
            const PolyPoint& w = v[(j + 1) % m];
            const double dx = w.x - u.x, dy = w.y - u.y;
            const double cross = dx * (p.y - u.y) - dy * (p.x - u.x);
            const double mx = std::max({std::fabs(u.x), std::fabs(p.x), std::fabs(w.x)});
            const double my = std::max({std::fabs(u.y), std::fabs(p.y), std::fabs(w.y)});
            // The tolerance scales with the coordinates' magnitudes and the edge's extent, so
            // regions near -2e9 are judged relative to their size.
            const bool flat = std::fabs(cross) <= 8.0 * ZuvUz::detail::kEps * (mx * std::fabs(dy) + my * std::fabs(dx));
            // A vertex is dropped only if the kept vertices plus the m − j − 1 still to come make
            // at least three. With m = 4, j = 3 and two kept, 2 + 0 < 3, so the vertex stays.
            if (flat && out.size() + (m - j - 1) >= 3) continue;
            out.push_back(p);
        }
        poly = out;
    }
    // Zero, negative and NaN areas all fail the test and clear the result.
    if (!poly.empty() && !(ZuvUz::detail::DoubleSignedArea(poly.data(), static_cast<int>(poly.size())) > 0.0)) {
        poly.clear();
    }
    return poly;
}

// A convex polygon of about `n` vertices round (cx, cy), counter-clockwise.
std::vector<PolyPoint> RandomConvex(std::mt19937_64& rng, int n, double cx, double cy, double r) {
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    std::uniform_real_distribution<double> stretch(0.2, 1.0);
    // The y radius is shrunk to between 0.2 and 1 of r, so the points lie on an ellipse.
    const double sx = r, sy = r * stretch(rng);
    std::vector<PolyPoint> points;
    for (int i = 0; i < n; ++i) {
        const double t = angle(rng);
        points.push_back(PolyPoint{cx + sx * std::cos(t), cy + sy * std::sin(t)});
    }
    std::vector<PolyPoint> hull;
    // The hull may hold fewer than n points, which is why the caller checks for at least three.
    ZuvUz::detail::ConvexHull(points, &hull);
    return hull;
}

// Raw bytes are compared, so +0 and -0 differ. Empty vectors match on size alone.
bool Bitwise(const std::vector<PolyPoint>& a, const std::vector<PolyPoint>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(PolyPoint)) == 0);
}

TEST(ConvexClip, MatchesTheReferenceBitForBit) {
    std::mt19937_64 rng(20261213);
    std::uniform_real_distribution<double> offset(-1.0, 1.0);
    // The four origins are cycled by k % 4 to test the clip far from zero.
    const double origins[] = {0.0, 1e3, 4.5e6, -2e9};
    int cuts = 0;
    for (int k = 0; k < 6000; ++k) {
        const double o = origins[k % 4];
        // Region sizes run from 3 to 47 vertices.
        const int regionSize = 3 + k % 45;  // past the small-region limit too
        std::vector<PolyPoint> region = RandomConvex(rng, regionSize, o, o, 1.0);
        // The zone is centred within 1 of the region's centre with a radius from 0.6 to 1.6, so it
        // may contain, cut or miss the region.
        const std::vector<PolyPoint> zone =
            RandomConvex(rng, 3 + k % 9, o + offset(rng), o + offset(rng), 0.6 + std::fabs(offset(rng)));
        if (region.size() < 3 || zone.size() < 3) continue;
        // Kept because the in-place call overwrites `region`.
        const std::vector<PolyPoint> copyOfRegion = region;
        const std::vector<PolyPoint> expected = RefClip(region, zone);
        std::vector<PolyPoint> scratch, copy;
        // The out-of-place form writes to `copy` before the in-place form rewrites `region`; both
        // share `scratch`.
        ZuvUz::detail::ClipToConvex(region, &copy, zone.data(), static_cast<int>(zone.size()), &scratch);
        ZuvUz::detail::ClipToConvex(&region, zone.data(), static_cast<int>(zone.size()), &scratch);
        ASSERT_TRUE(Bitwise(region, expected)) << "case " << k;
        ASSERT_TRUE(Bitwise(copy, expected)) << "case " << k;
        // Counts only real cuts (non-empty and changed), so the test cannot pass on untouched
        // regions alone.
        if (!expected.empty() && !Bitwise(expected, copyOfRegion)) ++cuts;
    }
    EXPECT_GT(cuts, 100);
}

TEST(ConvexClip, NonFiniteVerticesMatchTheReference) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<PolyPoint> zone = {{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}};
    // The last region lies wholly inside the square and must come back unchanged.
    const std::vector<std::vector<PolyPoint>> regions = {
        {{nan, 0.0}, {2.0, 0.0}, {0.0, 2.0}, {-0.5, 0.5}},
        {{0.0, 0.0}, {nan, nan}, {0.0, 2.0}, {-0.5, 0.5}},
        {{-0.5, -0.5}, {inf, 0.0}, {0.0, 0.5}},
        {{0.0, -0.5}, {0.5, 0.0}, {0.0, 0.5}, {-0.5, 0.0}},
    };
    for (std::size_t k = 0; k < regions.size(); ++k) {
        std::vector<PolyPoint> region = regions[k], scratch;
        ZuvUz::detail::ClipToConvex(&region, zone.data(), static_cast<int>(zone.size()), &scratch);
        // RefClip receives a fresh copy of the original region.
        EXPECT_TRUE(Bitwise(region, RefClip(regions[k], zone))) << "region " << k;
    }
}

// The orientation test as first written: stops at the first turn that is not strict or not like
// the others, and counts the sign flips of the edges' components through a helper.
int RefStrictConvexOrientation(const PolyPoint* v, int n) {
    // Fewer than three vertices have no orientation.
    if (n < 3) return 0;
    int sign = 0;
    int xFlips = 0, yFlips = 0;
    int firstX = 0, firstY = 0, lastX = 0, lastY = 0;
    // Records the sign of one edge component, skipping zeros, and counts changes between
    // consecutive nonzero signs.
    auto count = [](double d, int* first, int* last, int* flips) {
        const int s = d > 0.0 ? 1 : (d < 0.0 ? -1 : 0);
        if (s == 0) return;
        if (*first == 0) *first = s;
        if (*last != 0 && s != *last) ++*flips;
        *last = s;
    };
    for (int i = 0; i < n; ++i) {
        const PolyPoint& a = v[i];
        const PolyPoint& b = v[(i + 1) % n];
        const PolyPoint& c = v[(i + 2) % n];
        const double inX = b.x - a.x, inY = b.y - a.y;
        // The cross product of the incoming edge a→b with the outgoing edge b→c.
        const double cross = inX * (c.y - b.y) - inY * (c.x - b.x);
        const int s = cross > 0.0 ? 1 : (cross < 0.0 ? -1 : 0);
        // A zero turn, a NaN turn (both comparisons false) or a turn against the earlier ones ends
        // the test with 0.
        if (s == 0 || (sign != 0 && s != sign)) return 0;
        sign = s;
        count(inX, &firstX, &lastX, &xFlips);
        count(inY, &firstY, &lastY, &yFlips);
    }
    // Closing the loop compares the last sign with the first.
    if (firstX != lastX) ++xFlips;
    if (firstY != lastY) ++yFlips;
    // Once round a convex outline, each component changes sign at most twice. A star winding twice
    // flips more often and is refused even though every turn agrees.
    return xFlips <= 2 && yFlips <= 2 ? sign : 0;
}

// Generated polygons of 3 to 9 vertices in either winding: convex ones, stars that wind twice,
// dents, repeated and collinear vertices, axis-parallel edges, vertices on a coarse grid (exact
// zeros and ties), near-degenerate slivers, four magnitudes, and non-finite vertices.
TEST(ConvexClip, OrientationMatchesTheReference) {
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double scales[] = {1e-6, 1.0, 3e4, 5e6};
    int results[3] = {0, 0, 0};
    for (int k = 0; k < 200000; ++k) {
        // n runs from 3 to 9; the scale changes every 7 cases and the kind every 28 cases.
        const int n = 3 + k % 7;
        const double scale = scales[(k / 7) % 4];
        const double cx = (unit(rng) - 0.5) * 10.0 * scale, cy = (unit(rng) - 0.5) * 10.0 * scale;
        const int kind = (k / 28) % 8;
        // Kind 1 doubles the angle step so the polygon winds twice.
        const int winds = kind == 1 ? 2 : 1;
        // Even cases turn counter-clockwise, odd ones clockwise.
        const double direction = k % 2 == 0 ? 1.0 : -1.0;
        std::vector<PolyPoint> v(static_cast<std::size_t>(n));
        double angle = unit(rng) * 6.283185307179586;
        for (int i = 0; i < n; ++i) {
            // Kind 6 alternates radii of 1 and 1e-9 to make slivers.
            double radius = scale * (kind == 6 ? (i % 2 == 0 ? 1.0 : 1e-9) : 0.5 + unit(rng));
            if (kind == 2 && i == n / 2) radius *= 0.1;  // a dent
            double x = cx + radius * std::cos(angle), y = cy + radius * std::sin(angle);
            if (kind == 4) {  // a coarse grid: zero components and exact ties
                x = std::round(x / scale) * scale;
                y = std::round(y / scale) * scale;
            }
            v[static_cast<std::size_t>(i)] = PolyPoint{x, y};
            angle += direction * winds * 6.283185307179586 / n * (0.6 + 0.8 * unit(rng));
        }
        // The repeated vertex gives a zero-length edge and therefore a zero turn.
        if (kind == 3) v[static_cast<std::size_t>(n - 1)] = v[0];  // repeated
        if (kind == 5) {                                           // collinear: a midpoint
            v[1] = PolyPoint{(v[0].x + v[2].x) * 0.5, (v[0].y + v[2].y) * 0.5};
        }
        // Kind 7 puts NaN or infinity into one x coordinate.
        if (kind == 7) v[static_cast<std::size_t>(k % n)].x = (k / 8) % 2 == 0 ? nan : inf;
        const int expected = RefStrictConvexOrientation(v.data(), n);
        ASSERT_EQ(ZuvUz::detail::StrictConvexOrientation(v.data(), n), expected) << "case " << k;
        // Results are indexed by expected + 1: clockwise, none, counter-clockwise.
        ++results[expected + 1];
    }
    // Each answer is met often.
    for (int r : results) EXPECT_GT(r, 10000);
}

}  // namespace
