#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::GeometryUtils;
using ZuvUz::SegmentsRelPosition;
using Private = ZuvUz::GeometryUtilsTestAccess;

constexpr double kSentinel = -12345.678;

struct Segments {
    double x1, y1, x2, y2, x3, y3, x4, y4;
};

struct Outcome {
    SegmentsRelPosition kind;
    double x, y;  // meaningful for Overlapping and Crossing only
};

Outcome Intersect(const Segments& s) {
    Outcome out{SegmentsRelPosition::Disjoint, kSentinel, kSentinel};
    out.kind =
        GeometryUtils::GetLineSegmentsIntersection(s.x1, s.y1, s.x2, s.y2, s.x3, s.y3, s.x4, s.y4, &out.x, &out.y);
    return out;
}

bool Writes(SegmentsRelPosition kind) {
    return kind == SegmentsRelPosition::Overlapping || kind == SegmentsRelPosition::Crossing;
}

TEST(SegmentIntersection, DecisiveCases) {
    using K = SegmentsRelPosition;
    struct Case {
        const char* name;
        Segments s;
        K kind;
        double x, y;
    };
    const Case cases[] = {
        {"CrossingX", {0, 0, 2, 2, 0, 2, 2, 0}, K::Crossing, 1, 1},
        {"TouchingAtEndPoints", {0, 0, 1, 1, 1, 1, 2, 0}, K::Crossing, 1, 1},
        {"TJunction", {0, 0, 4, 0, 2, 0, 2, 3}, K::Crossing, 2, 0},
        {"MissInsideBoxes", {0, 0, 4, 4, 3, 0, 4, 2}, K::Disjoint, 0, 0},
        {"ParallelBoxesOverlap", {0, 0, 4, 4, 1, 0, 5, 4}, K::Parallel, 0, 0},
        {"ParallelBoxesApart", {0, 0, 1, 1, 3, 2, 4, 3}, K::Disjoint, 0, 0},
        {"ParallelTinyOffset", {0, 0, 4, 4, 1, 1 + 0x1p-30, 3, 3 + 0x1p-30}, K::Parallel, 0, 0},
        {"Identical", {1, 2, 5, 8, 1, 2, 5, 8}, K::Overlapping, 3, 5},
        {"IdenticalReversed", {1, 2, 5, 8, 5, 8, 1, 2}, K::Overlapping, 3, 5},
        // Collinear segments of different lengths share one line even though the constant
        // terms of their unnormalised lines differ.
        {"CollinearOverlapDifferentLengths", {0, 1, 4, 3, 2, 2, 10, 6}, K::Overlapping, 3, 2.5},
        {"CollinearContained", {0, 1, 8, 5, 2, 2, 4, 3}, K::Overlapping, 3, 2.5},
        {"CollinearVertical", {5, 0, 5, 4, 5, 3, 5, 10}, K::Overlapping, 5, 3.5},
        // A single shared end point of collinear segments is a non-empty overlap.
        {"CollinearEndToEnd", {0, 0, 1, 1, 1, 1, 3, 3}, K::Overlapping, 1, 1},
        {"CollinearApart", {0, 0, 1, 1, 2, 2, 3, 3}, K::Disjoint, 0, 0},
        {"PointOnSegment", {1, 1, 1, 1, 0, 0, 2, 2}, K::Crossing, 1, 1},
        {"SegmentThroughPoint", {0, 0, 2, 2, 1, 1, 1, 1}, K::Crossing, 1, 1},
        {"PointAtSegmentEnd", {2, 2, 2, 2, 0, 0, 2, 2}, K::Crossing, 2, 2},
        {"PointBesideSegment", {0.5, 0.1, 0.5, 0.1, 0, 0, 1, 1}, K::Disjoint, 0, 0},
        {"CoincidentPoints", {3, 4, 3, 4, 3, 4, 3, 4}, K::Crossing, 3, 4},
        {"DistinctPoints", {3, 4, 3, 4, 3, 5, 3, 5}, K::Disjoint, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = Intersect(c.s);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.x, Writes(c.kind) ? c.x : kSentinel);
        EXPECT_EQ(got.y, Writes(c.kind) ? c.y : kSentinel);
    }
}

TEST(SegmentIntersection, CollinearWithRoundedCoordinates) {
    // The directions come out exactly parallel, but 0.1 * 3 != 0.3 in doubles: the start of B
    // is an ulp off the line of A, which must still count as one line.
    const Segments s{0, 0, 3, 1, 0.3, 0.1, 0.3 + 3, 0.1 + 1};
    const Outcome got = Intersect(s);
    EXPECT_EQ(got.kind, SegmentsRelPosition::Overlapping);
    EXPECT_NEAR(got.x, 1.65, 1e-15);
    EXPECT_NEAR(got.y, 0.55, 1e-15);

    // A real offset between parallel lines is never mistaken for one line.
    const Segments apart{0, 0, 1000, 1000, 500, 500 + 1e-9, 2000, 2000 + 1e-9};
    EXPECT_EQ(Intersect(apart).kind, SegmentsRelPosition::Parallel);
}

// ---------------------------------------------------------------- exact integer oracle

struct IPoint {
    std::int64_t x, y;
};

std::int64_t Cross(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    return ax * by - ay * bx;
}

bool ApartIn(std::int64_t a1, std::int64_t a2, std::int64_t b1, std::int64_t b2) {
    return std::min(b1, b2) > std::max(a1, a2) || std::min(a1, a2) > std::max(b1, b2);
}

bool OnSegment(const IPoint& p, const IPoint& a, const IPoint& b) {
    return Cross(p.x - a.x, p.y - a.y, b.x - a.x, b.y - a.y) == 0 && std::min(a.x, b.x) <= p.x &&
           p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// The classification in exact arithmetic, with the point where one is written.
struct Expected {
    SegmentsRelPosition kind;
    double x, y;
    bool properCrossing;  // crossing of two non-parallel segments
};

Expected Oracle(const IPoint& p1, const IPoint& p2, const IPoint& p3, const IPoint& p4) {
    using K = SegmentsRelPosition;
    if (ApartIn(p1.x, p2.x, p3.x, p4.x) || ApartIn(p1.y, p2.y, p3.y, p4.y)) return {K::Disjoint, 0, 0, false};
    const std::int64_t ax = p2.x - p1.x, ay = p2.y - p1.y;
    const std::int64_t bx = p4.x - p3.x, by = p4.y - p3.y;
    const std::int64_t wx = p3.x - p1.x, wy = p3.y - p1.y;
    const std::int64_t det = Cross(ax, ay, bx, by);
    if (det != 0) {
        // P1 + t (P2 - P1) = P3 + s (P4 - P3)
        std::int64_t tn = Cross(wx, wy, bx, by);
        std::int64_t sn = Cross(wx, wy, ax, ay);
        std::int64_t d = det;
        if (d < 0) {
            tn = -tn;
            sn = -sn;
            d = -d;
        }
        if (tn < 0 || tn > d || sn < 0 || sn > d) return {K::Disjoint, 0, 0, false};
        return {K::Crossing,
                static_cast<double>(p1.x * d + tn * ax) / static_cast<double>(d),
                static_cast<double>(p1.y * d + tn * ay) / static_cast<double>(d),
                true};
    }
    const bool aPoint = ax == 0 && ay == 0;
    const bool bPoint = bx == 0 && by == 0;
    if (aPoint && bPoint) {
        if (p1.x == p3.x && p1.y == p3.y) return {K::Crossing, double(p1.x), double(p1.y), false};
        return {K::Disjoint, 0, 0, false};
    }
    if (aPoint) {
        if (OnSegment(p1, p3, p4)) return {K::Crossing, double(p1.x), double(p1.y), false};
        return {K::Disjoint, 0, 0, false};
    }
    if (bPoint) {
        if (OnSegment(p3, p1, p2)) return {K::Crossing, double(p3.x), double(p3.y), false};
        return {K::Disjoint, 0, 0, false};
    }
    if (Cross(wx, wy, ax, ay) != 0) return {K::Parallel, 0, 0, false};
    const std::int64_t xlo = std::max(std::min(p1.x, p2.x), std::min(p3.x, p4.x));
    const std::int64_t xhi = std::min(std::max(p1.x, p2.x), std::max(p3.x, p4.x));
    const std::int64_t ylo = std::max(std::min(p1.y, p2.y), std::min(p3.y, p4.y));
    const std::int64_t yhi = std::min(std::max(p1.y, p2.y), std::max(p3.y, p4.y));
    return {K::Overlapping, double(xlo + xhi) / 2, double(ylo + yhi) / 2, false};
}

// Pairs biased towards the cases that decide the classification: random, collinear, sharing an
// end point, and with zero-length segments.
class SegmentPairGenerator {
public:
    SegmentPairGenerator(std::uint64_t seed, std::int64_t range) : rng_(seed), coord_(-range, range) {}

    void Next(IPoint* p) {
        const int shape = std::uniform_int_distribution<int>(0, 5)(rng_);
        for (int i = 0; i < 4; ++i) p[i] = Random();
        switch (shape) {
            case 0:  // unconstrained
                break;
            case 1:  // all four on one line through p[0]
            case 2: {
                const IPoint dir = SmallDirection();
                for (int i = 1; i < 4; ++i) p[i] = Along(p[0], dir);
                break;
            }
            case 3:  // a shared end point, in any of the four pairings
                p[2 + Pick(2)] = p[Pick(2)];
                break;
            case 4: {  // zero-length segments, often on the line of the other one
                const IPoint dir = SmallDirection();
                p[3] = IPoint{p[2].x + 4 * dir.x, p[2].y + 4 * dir.y};
                p[0] = p[1] = Pick(3) == 0 ? Random() : Along(p[2], dir);
                if (Pick(4) == 0) p[3] = p[2];
                if (Pick(2) == 0) std::swap(p[0], p[2]), std::swap(p[1], p[3]);
                break;
            }
            case 5: {  // parallel on distinct or equal lines
                const IPoint dir = SmallDirection();
                p[1] = Along(p[0], dir);
                p[3] = Along(p[2], dir);
                break;
            }
        }
    }

private:
    IPoint Random() { return IPoint{coord_(rng_), coord_(rng_)}; }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    IPoint SmallDirection() {
        std::uniform_int_distribution<std::int64_t> d(-3, 3);
        return IPoint{d(rng_), d(rng_)};
    }
    // A point on the line through `from` with direction `dir`.
    IPoint Along(const IPoint& from, const IPoint& dir) {
        std::uniform_int_distribution<std::int64_t> k(-4, 5);
        const std::int64_t t = k(rng_);
        return IPoint{from.x + t * dir.x, from.y + t * dir.y};
    }

    std::mt19937_64 rng_;
    std::uniform_int_distribution<std::int64_t> coord_;
};

void CompareWithOracle(std::uint64_t seed, std::int64_t range, double offset, int count) {
    SegmentPairGenerator gen(seed, range);
    IPoint p[4];
    for (int i = 0; i < count; ++i) {
        gen.Next(p);
        const Expected want = Oracle(p[0], p[1], p[2], p[3]);
        const auto d = [offset](std::int64_t v) { return static_cast<double>(v) + offset; };
        const Segments s{d(p[0].x), d(p[0].y), d(p[1].x), d(p[1].y), d(p[2].x), d(p[2].y), d(p[3].x), d(p[3].y)};
        const Outcome got = Intersect(s);
        // Built only when an assertion fails: tens of thousands of cases run here.
        const auto describe = [&] {
            return ::testing::Message() << "case " << i << ": (" << s.x1 << ", " << s.y1 << ")-(" << s.x2 << ", "
                                        << s.y2 << ") and (" << s.x3 << ", " << s.y3 << ")-(" << s.x4 << ", " << s.y4
                                        << ")";
        };
        ASSERT_EQ(got.kind, want.kind) << describe();
        if (Writes(want.kind)) {
            const double tol = 1e-12 * static_cast<double>(range);
            ASSERT_NEAR(got.x, want.x + offset, tol) << describe();
            ASSERT_NEAR(got.y, want.y + offset, tol) << describe();
        } else {
            ASSERT_EQ(got.x, kSentinel) << describe();
            ASSERT_EQ(got.y, kSentinel) << describe();
        }
        // The predicate agrees on every pair it can decide: proper crossings only.
        ASSERT_EQ(Private::AreLineSegmentsIntersect(s.x1, s.y1, s.x2, s.y2, s.x3, s.y3, s.x4, s.y4),
                  want.properCrossing)
            << describe();
    }
}

TEST(SegmentIntersection, MatchesExactArithmeticOnSmallGrid) {
    CompareWithOracle(1, 6, 0.0, 40000);
}

TEST(SegmentIntersection, MatchesExactArithmeticOnLargeGrid) {
    CompareWithOracle(2, 30000, 0.0, 20000);
}

// A shift by a power of two keeps every coordinate and difference exact, so the classification
// must not change when the segments are far from the origin.
TEST(SegmentIntersection, MatchesExactArithmeticAwayFromOrigin) {
    CompareWithOracle(3, 6, 1048576.0, 20000);
}

TEST(SegmentIntersection, NonFiniteInputDoesNotFault) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        double v[8] = {0, 0, 1, 1, 0, 1, 1, 0};
        const double bad[] = {nan, inf, -inf, 1e308, -1e308};
        for (int k = 0; k < 8; ++k) {
            if (rng() % 3 == 0) v[k] = bad[rng() % 5];
        }
        double x = 0, y = 0;
        const auto kind =
            GeometryUtils::GetLineSegmentsIntersection(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], &x, &y);
        EXPECT_GE(static_cast<int>(kind), -1);
        EXPECT_LE(static_cast<int>(kind), 2);
        // A NaN coordinate decides nothing: it must never report a common point.
        if (std::any_of(v, v + 8, [](double c) { return std::isnan(c); })) {
            EXPECT_FALSE(Writes(kind)) << i;
        }
        Private::AreLineSegmentsIntersect(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    }
}

TEST(SegmentsIntersectPredicate, NearParallelPairsNeverCount) {
    // det = 1e-17 is above the smallest normal double but not above epsilon.
    EXPECT_FALSE(Private::AreLineSegmentsIntersect(0, 0, 1, 1e-17, 0, 0, 1, 0));
    EXPECT_TRUE(Private::AreLineSegmentsIntersect(0, 0, 1, 1, 1, 0, 0, 1));
    EXPECT_TRUE(Private::AreLineSegmentsIntersect(0, 0, 1, 1, 1, 1, 2, 0));   // touching ends
    EXPECT_FALSE(Private::AreLineSegmentsIntersect(0, 0, 1, 1, 0, 0, 1, 1));  // identical: parallel
}

}  // namespace
