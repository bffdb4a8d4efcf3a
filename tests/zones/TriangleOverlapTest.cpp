// Point status, crossing points and the overlap of triangles and regions, checked against an
// independent clipping oracle (itself checked against Boost.Geometry); and the fixed-array entry
// of the ear clipper against the vector-based division.

#include <algorithm>
#include <boost/geometry.hpp>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../../src/zones/EarClipping.h"
#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::GeometryUtils;
using Point = GeometryUtils::Point;
using Triangle = GeometryUtils::Triangle;
using CrossingPoint = GeometryUtils::CrossingPoint;
using PointStatus = GeometryUtils::PointStatus;
using OverlappingStatus = GeometryUtils::OverlappingStatus;

bool Same(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

bool SameTriangle(const Triangle& a, const Triangle& b) {
    return Same(a.pt[0], b.pt[0]) && Same(a.pt[1], b.pt[1]) && Same(a.pt[2], b.pt[2]);
}

// Shoelace area, counter-clockwise positive (the library's sign is the opposite).
double CcwArea(const std::vector<Point>& poly) {
    double sum = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Point& a = poly[i];
        const Point& b = poly[(i + 1) % poly.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

double CcwArea(const Triangle& t) {
    return CcwArea(std::vector<Point>{t.pt[0], t.pt[1], t.pt[2]});
}

Triangle Reversed(const Triangle& t) {
    return Triangle{{t.pt[0], t.pt[2], t.pt[1]}};
}

Triangle MakeCcw(const Triangle& t) {
    return CcwArea(t) < 0 ? Reversed(t) : t;
}

double Cross(const Point& a, const Point& b, const Point& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Independent oracle: Sutherland-Hodgman clipping of `subject` by the convex counter-clockwise `clip`.
std::vector<Point> ClipConvex(const Triangle& subject, const Triangle& clip) {
    std::vector<Point> poly{subject.pt[0], subject.pt[1], subject.pt[2]};
    for (int e = 0; e < 3 && !poly.empty(); ++e) {
        const Point& a = clip.pt[e];
        const Point& b = clip.pt[(e + 1) % 3];
        std::vector<Point> next;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point& p = poly[i];
            const Point& q = poly[(i + 1) % poly.size()];
            const double dp = Cross(a, b, p);
            const double dq = Cross(a, b, q);
            if (dp >= 0) next.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                const double t = dp / (dp - dq);
                next.push_back(Point{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
            }
        }
        poly.swap(next);
    }
    return poly;
}

double ReferenceOverlapArea(const Triangle& t0, const Triangle& t1) {
    const std::vector<Point> clipped = ClipConvex(MakeCcw(t1), MakeCcw(t0));
    return clipped.size() < 3 ? 0.0 : std::fabs(CcwArea(clipped));
}

double BoostOverlapArea(const Triangle& t0, const Triangle& t1) {
    namespace bg = boost::geometry;
    using BPoint = bg::model::d2::point_xy<double>;
    using BPolygon = bg::model::polygon<BPoint>;
    const auto make = [](const Triangle& t) {
        BPolygon p;
        for (int i = 0; i < 3; ++i) bg::append(p.outer(), BPoint(t.pt[i].x, t.pt[i].y));
        bg::append(p.outer(), BPoint(t.pt[0].x, t.pt[0].y));
        bg::correct(p);
        return p;
    };
    bg::model::multi_polygon<BPolygon> result;
    bg::intersection(make(t0), make(t1), result);
    return bg::area(result);
}

// ------------------------------------------------------------------------ point status

struct StatusCase {
    Point p;
    Triangle t;
    PointStatus expected;
};

TEST(TrianglePointStatus, ClassifiesAgainstProperAndFlatTriangles) {
    const Triangle ccw{{{0, 0}, {4, 0}, {0, 4}}};
    const Triangle flat{{{0, 0}, {2, 2}, {4, 4}}};
    // Obtuse triangle whose first edge, extended past (2, 0.5), still runs inside the bounding box:
    // a point there is on the edge's line but outside the triangle.
    const Triangle obtuse{{{0, 1}, {2, 0.5}, {4, -1}}};
    const StatusCase cases[] = {
        {{1, 1}, ccw, PointStatus::Inside},
        {{2, 0}, ccw, PointStatus::OnEdge},
        {{2, 2}, ccw, PointStatus::OnEdge},
        {{0, 0}, ccw, PointStatus::AtVertex},
        {{4, 0}, ccw, PointStatus::AtVertex},
        {{5, 5}, ccw, PointStatus::Outside},
        {{-1, 1}, ccw, PointStatus::Outside},
        {{3, 3}, ccw, PointStatus::Outside},  // inside the box, beyond the hypotenuse
        {{1, 1}, Reversed(ccw), PointStatus::Inside},
        {{2, 0}, Reversed(ccw), PointStatus::OnEdge},
        {{0, 4}, Reversed(ccw), PointStatus::AtVertex},
        {{3, 0.25}, obtuse, PointStatus::Outside},
        {{1, 0.75}, obtuse, PointStatus::OnEdge},
        {{1, 1}, flat, PointStatus::OnDegenerateEdge},
        {{4, 4}, flat, PointStatus::OnDegenerateEdge},
        {{1, 0}, flat, PointStatus::Outside},
        {{5, 5}, flat, PointStatus::Outside},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "p=(" << c.p.x << ", " << c.p.y << ") t0=(" << c.t.pt[0].x << ", "
                                        << c.t.pt[0].y << ")");
        EXPECT_EQ(Private::GetPointStatus(c.p, c.t), c.expected);
    }
}

TEST(TrianglePointStatus, NonFiniteInputIsNeverInside) {
    const double nan = std::nan("");
    const Triangle t{{{0, 0}, {4, 0}, {0, 4}}};
    EXPECT_NE(Private::GetPointStatus(Point{nan, 1}, t), PointStatus::Inside);
    EXPECT_NE(Private::GetPointStatus(Point{1, 1}, Triangle{{{nan, 0}, {4, 0}, {0, 4}}}), PointStatus::Inside);
}

// ------------------------------------------------------------------------ crossing records

TEST(TriangleCrossingPoints, RecordsAreOrderedAlongEachEdgeOfTheFirstTriangle) {
    const Triangle t0{{{0, 0}, {4, 0}, {0, 4}}};
    const Triangle t1{{{1, 1}, {5, 1}, {1, 5}}};
    std::vector<CrossingPoint> cps{CrossingPoint{{9, 9}, {7, 7}}};  // appended to, never cleared
    Private::GetCrossingPoints(t0, t1, &cps);
    ASSERT_EQ(cps.size(), 3u);
    EXPECT_TRUE(Same(cps[1].pt, Point{3, 1}));
    EXPECT_EQ(cps[1].edge[0], 1);
    EXPECT_EQ(cps[1].edge[1], 0);
    EXPECT_TRUE(Same(cps[2].pt, Point{1, 3}));
    EXPECT_EQ(cps[2].edge[0], 1);
    EXPECT_EQ(cps[2].edge[1], 2);
}

TEST(TriangleCrossingPoints, ContactsOnOneEdgeReduceToTheOutermostPair) {
    struct Case {
        const char* name;
        Triangle t0, t1;
        std::vector<CrossingPoint> expected;
    };
    const Case cases[] = {
        // The first edge of t0 contains t1's first edge: a collinear stretch plus two touching
        // edges at its ends; only the stretch's ends remain.
        {"collinear stretch",
         {{{0, 0}, {4, 0}, {0, 4}}},
         {{{1, 0}, {3, 0}, {2, -2}}},
         {{{1, 0}, {0, 0}}, {{3, 0}, {0, 0}}}},
        // An edge of t0 through a vertex of t1 and across the opposite edge: three crossings, the
        // vertex twice; the farthest pair keeps the first record of the vertex.
        {"through a vertex",
         {{{0, -5}, {0, 5}, {-9, 0}}},
         {{{0, -1}, {2, 1}, {-2, 1}}},
         {{{0, -1}, {0, 0}}, {{0, 1}, {0, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CrossingPoint> cps;
        Private::GetCrossingPoints(c.t0, c.t1, &cps);
        std::vector<CrossingPoint> firstEdge;
        for (const CrossingPoint& r : cps) {
            if (r.edge[0] == 0) firstEdge.push_back(r);
        }
        ASSERT_EQ(firstEdge.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(Same(firstEdge[i].pt, c.expected[i].pt)) << firstEdge[i].pt.x << ", " << firstEdge[i].pt.y;
            EXPECT_EQ(firstEdge[i].edge[1], c.expected[i].edge[1]);
        }
        // Records come edge by edge of the first triangle, at most two per edge.
        for (std::size_t i = 1; i < cps.size(); ++i) EXPECT_LE(cps[i - 1].edge[0], cps[i].edge[0]);
        for (int e = 0; e < 3; ++e) {
            EXPECT_LE(std::count_if(cps.begin(), cps.end(), [e](const CrossingPoint& r) { return r.edge[0] == e; }), 2);
        }
    }
}

TEST(TriangleCrossingPoints, PointFormStartsAtTheGivenEdgeAndPairsEveryLaterCrossing) {
    const Triangle t0{{{0, 0}, {4, 0}, {0, 4}}};
    const Triangle t1{{{1, 1}, {5, 1}, {1, 5}}};
    for (int startEdge : {0, 1, 2, 3, -1}) {
        SCOPED_TRACE(startEdge);
        std::vector<Point> pts;
        EXPECT_TRUE(Private::GetCrossingPoints(t0, startEdge, t1, &pts));
        ASSERT_EQ(pts.size(), 2u);  // both crossings lie on edge 1
        EXPECT_TRUE(Same(pts[0], Point{3, 1}));
        EXPECT_TRUE(Same(pts[1], Point{1, 3}));
    }
    // Three crossings on one edge (through a vertex of t1): the held first crossing is paired
    // with each later one, ties keeping the held one first.
    const Triangle edgeUp{{{0, -5}, {0, 5}, {-9, 0}}};
    const Triangle diamond{{{0, -1}, {2, 1}, {-2, 1}}};
    std::vector<Point> pts;
    Private::GetCrossingPoints(edgeUp, 0, diamond, &pts);
    ASSERT_GE(pts.size(), 4u);
    EXPECT_TRUE(Same(pts[0], Point{0, -1}));
    EXPECT_TRUE(Same(pts[1], Point{0, 1}));
    EXPECT_TRUE(Same(pts[2], Point{0, -1}));
    EXPECT_TRUE(Same(pts[3], Point{0, -1}));
}

// ------------------------------------------------------------------------ pair overlap

TEST(TriangleOverlap, CornerOverlapIsOneTriangleFromTheFirstCrossing) {
    const Triangle t0{{{0, 0}, {4, 0}, {0, 4}}};
    const Triangle t1{{{1, 1}, {5, 1}, {1, 5}}};
    std::vector<Triangle> out;
    EXPECT_EQ(Private::GetOverlapping(t0, t1, &out), OverlappingStatus::Overlap);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(SameTriangle(out[0], Triangle{{{3, 1}, {1, 3}, {1, 1}}}));
}

TEST(TriangleOverlap, StarOfTwoTrianglesGivesHexagonFan) {
    const Triangle up{{{0, 2}, {-std::sqrt(3.0), -1}, {std::sqrt(3.0), -1}}};
    const Triangle down{{{0, -2}, {std::sqrt(3.0), 1}, {-std::sqrt(3.0), 1}}};
    std::vector<Triangle> out;
    EXPECT_EQ(Private::GetOverlapping(up, down, &out), OverlappingStatus::Overlap);
    ASSERT_EQ(out.size(), 4u);
    double area = 0.0;
    for (const Triangle& t : out) {
        EXPECT_TRUE(Same(t.pt[0], out[0].pt[0]));  // a fan from the first crossing
        EXPECT_GT(CcwArea(t) * CcwArea(up), 0.0);  // keeps the inputs' winding
        area += std::fabs(CcwArea(t));
    }
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_TRUE(Same(out[i].pt[1], out[i - 1].pt[2]));
    EXPECT_NEAR(area, 2.0 * std::sqrt(3.0), 1e-12);  // regular hexagon of circumradius 2/sqrt(3)
}

TEST(TriangleOverlap, ContainedTriangleIsAppendedOnceWhicheverComesFirst) {
    const Triangle outer{{{0, 0}, {10, 0}, {0, 10}}};
    const Triangle inner{{{1, 1}, {2, 1}, {1, 2}}};
    for (bool innerFirst : {false, true}) {
        SCOPED_TRACE(innerFirst);
        std::vector<Triangle> out;
        EXPECT_EQ(
            innerFirst ? Private::GetOverlapping(inner, outer, &out) : Private::GetOverlapping(outer, inner, &out),
            OverlappingStatus::Overlap);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_TRUE(SameTriangle(out[0], inner));
    }
}

TEST(TriangleOverlap, DisjointTrianglesAppendNothing) {
    const Triangle t0{{{0, 0}, {4, 0}, {0, 4}}};
    const Triangle cases[] = {
        {{{10, 10}, {14, 10}, {10, 14}}},  // far apart
        {{{3, 3}, {7, 3}, {3, 7}}},        // boxes overlap, triangles do not
        {{{5, -1}, {9, -1}, {5, 3}}},      // beyond the hypotenuse's line, next to its end
    };
    for (const Triangle& t1 : cases) {
        std::vector<Triangle> out{t0};
        EXPECT_EQ(Private::GetOverlapping(t0, t1, &out), OverlappingStatus::NoOverlap);
        EXPECT_EQ(out.size(), 1u);
    }
}

// Triangles that only touch share a point or a segment. Whether the walk reports that as no
// overlap or as pieces of zero area depends on how the touching edges are classified; either way
// nothing of positive area may come back.
TEST(TriangleOverlap, TouchingTrianglesShareNoArea) {
    const Triangle t0{{{0, 0}, {4, 0}, {0, 4}}};
    const Triangle cases[] = {
        {{{4, 0}, {8, 0}, {4, 4}}},   // one common vertex, collinear edges
        {{{4, 0}, {8, 1}, {6, 4}}},   // one common vertex
        {{{2, 2}, {6, 2}, {2, 6}}},   // a vertex on the hypotenuse
        {{{4, 0}, {4, 4}, {0, 4}}},   // the hypotenuse shared, opposite sides
        {{{1, 0}, {3, 0}, {2, -2}}},  // part of an edge shared
    };
    for (const Triangle& t1 : cases) {
        SCOPED_TRACE(testing::Message() << t1.pt[0].x << "," << t1.pt[0].y << " " << t1.pt[1].x << "," << t1.pt[1].y);
        std::vector<Triangle> out;
        const OverlappingStatus status = Private::GetOverlapping(MakeCcw(t0), MakeCcw(t1), &out);
        if (status != OverlappingStatus::Overlap) {
            EXPECT_TRUE(out.empty());
        }
        for (const Triangle& t : out) EXPECT_NEAR(CcwArea(t), 0.0, 1e-15);
    }
}

TEST(TriangleOverlap, OppositeWindingGivesTheTrueOverlapInTheFirstWinding) {
    const Triangle t0{{{0, 0}, {4, 0}, {0, 4}}};
    const Triangle t1{{{1, 1}, {5, 1}, {1, 5}}};
    const Triangle up{{{0, 2}, {-std::sqrt(3.0), -1}, {std::sqrt(3.0), -1}}};
    const Triangle down{{{0, -2}, {std::sqrt(3.0), 1}, {-std::sqrt(3.0), 1}}};
    const Triangle pairs[][2] = {{t0, Reversed(t1)}, {Reversed(t0), t1}, {up, Reversed(down)}};
    for (const auto& pair : pairs) {
        std::vector<Triangle> out;
        ASSERT_EQ(Private::GetOverlapping(pair[0], pair[1], &out), OverlappingStatus::Overlap);
        double area = 0.0;
        for (const Triangle& t : out) {
            EXPECT_GT(CcwArea(t) * CcwArea(pair[0]), 0.0);
            area += std::fabs(CcwArea(t));
        }
        EXPECT_NEAR(area, ReferenceOverlapArea(pair[0], pair[1]), 1e-12);
    }
}

// ------------------------------------------------------------------------ region overlap

TEST(TriangleRegionOverlap, CollectsPiecesInRegionOrder) {
    const Triangle t{{{0, 0}, {4, 0}, {0, 4}}};
    std::vector<Triangle> out;
    const std::vector<Triangle> empty;
    EXPECT_EQ(Private::GetOverlapping(t, &empty, &out), OverlappingStatus::NoOverlap);

    const std::vector<Triangle> region{
        {{{10, 10}, {14, 10}, {10, 14}}},  // disjoint: contributes nothing
        {{{1, 1}, {2, 1}, {1, 2}}},        // inside t: itself
        {{{1, 1}, {5, 1}, {1, 5}}},        // the corner overlap
    };
    out.assign(1, t);
    EXPECT_EQ(Private::GetOverlapping(t, &region, &out), OverlappingStatus::Overlap);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(SameTriangle(out[0], t));
    EXPECT_TRUE(SameTriangle(out[1], region[1]));
    EXPECT_TRUE(SameTriangle(out[2], Triangle{{{3, 1}, {1, 3}, {1, 1}}}));

    const std::vector<Triangle> far{region[0], region[0]};
    out.clear();
    EXPECT_EQ(Private::GetOverlapping(t, &far, &out), OverlappingStatus::NoOverlap);
    EXPECT_TRUE(out.empty());
}

TEST(TriangleRegionOverlap, OutputMayBeTheRegionItself) {
    std::vector<Triangle> region{{{{1, 1}, {5, 1}, {1, 5}}}, {{{1, 1}, {2, 1}, {1, 2}}}};
    const Triangle t{{{0, 0}, {4, 0}, {0, 4}}};
    EXPECT_EQ(Private::GetOverlapping(t, &region, &region), OverlappingStatus::Overlap);
    ASSERT_EQ(region.size(), 4u);
    EXPECT_TRUE(SameTriangle(region[2], Triangle{{{3, 1}, {1, 3}, {1, 1}}}));
    EXPECT_TRUE(SameTriangle(region[3], region[1]));
}

// ------------------------------------------------------------------------ differential

enum class Shape { Continuous, Grid, SharedEdge, SharedVertex, Identical, VertexOnEdge, NearVertex };

Triangle RandomTriangle(std::mt19937_64& rng, bool grid) {
    std::uniform_real_distribution<double> real(-1.0, 1.0);
    std::uniform_int_distribution<int> cell(0, 4);
    Triangle t{};
    for (Point& p : t.pt) p = grid ? Point{double(cell(rng)), double(cell(rng))} : Point{real(rng), real(rng)};
    return t;
}

// Checks one pair of one winding against the clipping oracle (itself checked against Boost on request).
void CheckPair(const Triangle& t0, const Triangle& t1, double scale, bool askBoost) {
    const double reference = ReferenceOverlapArea(t0, t1);
    // Boost's overlay rescales coordinates internally and loses a few digits; a coarse agreement
    // suffices to show the clipping oracle is sound.
    if (askBoost) {
        ASSERT_NEAR(BoostOverlapArea(t0, t1), reference, 1e-6 * (reference + scale * scale));
    }
    std::vector<Triangle> out;
    const OverlappingStatus status = Private::GetOverlapping(t0, t1, &out);
    if (status != OverlappingStatus::Overlap) {
        EXPECT_TRUE(out.empty());
    }
    const double tol = 1e-9 * scale * scale;
    if (reference <= tol) {
        double area = 0.0;
        for (const Triangle& t : out) area += std::fabs(CcwArea(t));
        EXPECT_LE(area, tol) << "overlap of zero area reported with area";
        return;
    }
    ASSERT_EQ(status, OverlappingStatus::Overlap);
    double area = 0.0;
    const double winding = CcwArea(t0);
    const Triangle c0 = MakeCcw(t0);
    const Triangle c1 = MakeCcw(t1);
    for (const Triangle& t : out) {
        const double a = CcwArea(t);
        EXPECT_GE(a * winding, -tol) << "piece of the opposite winding";
        area += std::fabs(a);
        for (const Point& p : t.pt) {
            for (int e = 0; e < 3; ++e) {
                EXPECT_GE(Cross(c0.pt[e], c0.pt[(e + 1) % 3], p), -tol) << "piece vertex outside the first";
                EXPECT_GE(Cross(c1.pt[e], c1.pt[(e + 1) % 3], p), -tol) << "piece vertex outside the second";
            }
        }
    }
    EXPECT_NEAR(area, reference, 1e-9 * reference + tol);
}

TEST(TriangleOverlapDifferential, AgreesWithConvexClippingOnRandomPairs) {
    std::mt19937_64 rng(20261212);
    std::uniform_int_distribution<int> pick(0, 2);
    const Shape shapes[] = {Shape::Continuous,
                            Shape::Grid,
                            Shape::SharedEdge,
                            Shape::SharedVertex,
                            Shape::Identical,
                            Shape::VertexOnEdge,
                            Shape::NearVertex};
    int overlaps = 0;
    for (Shape shape : shapes) {
        for (int n = 0; n < 2000; ++n) {
            const bool grid = shape == Shape::Grid || shape == Shape::SharedEdge || shape == Shape::SharedVertex ||
                              shape == Shape::Identical;
            Triangle t0 = RandomTriangle(rng, grid);
            Triangle t1 = RandomTriangle(rng, grid);
            if (shape == Shape::SharedEdge) {
                const int e = pick(rng);
                t1.pt[0] = t0.pt[e];
                t1.pt[1] = t0.pt[(e + 1) % 3];
            } else if (shape == Shape::SharedVertex) {
                t1.pt[pick(rng)] = t0.pt[pick(rng)];
            } else if (shape == Shape::VertexOnEdge) {
                // On the edge only up to rounding: the classification may say inside, outside or
                // on the edge, and the overlap must come out right in every case.
                const int e = pick(rng);
                const double t = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
                const Point& a = t0.pt[e];
                const Point& b = t0.pt[(e + 1) % 3];
                t1.pt[pick(rng)] = Point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            } else if (shape == Shape::NearVertex) {
                std::uniform_real_distribution<double> tiny(-1e-14, 1e-14);
                const Point& a = t0.pt[pick(rng)];
                t1.pt[pick(rng)] = Point{a.x + tiny(rng), a.y + tiny(rng)};
            } else if (shape == Shape::Identical) {
                const int shift = pick(rng);
                for (int i = 0; i < 3; ++i) t1.pt[i] = t0.pt[(i + shift) % 3];
            }
            if (CcwArea(t0) == 0.0 || CcwArea(t1) == 0.0) continue;
            // One winding for both, clockwise or counter-clockwise at random.
            t0 = MakeCcw(t0);
            t1 = MakeCcw(t1);
            if (n % 2 == 1) {
                t0 = Reversed(t0);
                t1 = Reversed(t1);
            }
            SCOPED_TRACE(testing::Message()
                         << "shape " << int(shape) << " case " << n << ": t0 (" << t0.pt[0].x << "," << t0.pt[0].y
                         << ") (" << t0.pt[1].x << "," << t0.pt[1].y << ") (" << t0.pt[2].x << "," << t0.pt[2].y
                         << ") t1 (" << t1.pt[0].x << "," << t1.pt[0].y << ") (" << t1.pt[1].x << "," << t1.pt[1].y
                         << ") (" << t1.pt[2].x << "," << t1.pt[2].y << ")");
            CheckPair(t0, t1, grid ? 4.0 : 1.0, n % 8 == 0);
            if (ReferenceOverlapArea(t0, t1) > 0) ++overlaps;
            if (shape == Shape::Continuous) {
                // In general position the overlap is the fan from the first crossing record,
                // exactly as the boundary walk builds it.
                std::vector<CrossingPoint> cps;
                Private::GetCrossingPoints(t0, t1, &cps);
                std::vector<Triangle> out;
                if (!cps.empty() && Private::GetOverlapping(t0, t1, &out) == OverlappingStatus::Overlap) {
                    EXPECT_TRUE(Same(out[0].pt[0], cps[0].pt));
                    for (const Triangle& t : out) EXPECT_TRUE(Same(t.pt[0], cps[0].pt));
                }
            }
            if (HasFatalFailure() || testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(overlaps, 3000);  // the generator must actually exercise overlaps
}

TEST(TriangleOverlap, NonFiniteCoordinatesNeverCrashOrAppendWithoutOverlap) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {nan, inf, -inf, 1e308, -1e308, 0.0};
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<int> pickSpecial(0, 5);
    std::uniform_int_distribution<int> pickSlot(0, 11);
    std::uniform_real_distribution<double> real(-1.0, 1.0);
    for (int n = 0; n < 3000; ++n) {
        double v[12];
        for (double& x : v) x = real(rng);
        for (int k = 0; k <= n % 3; ++k) v[pickSlot(rng)] = specials[pickSpecial(rng)];
        const Triangle t0{{{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}}};
        const Triangle t1{{{v[6], v[7]}, {v[8], v[9]}, {v[10], v[11]}}};
        std::vector<Triangle> out;
        const OverlappingStatus status = Private::GetOverlapping(t0, t1, &out);
        if (status != OverlappingStatus::Overlap) {
            EXPECT_TRUE(out.empty());
        }
        std::vector<CrossingPoint> cps;
        Private::GetCrossingPoints(t0, t1, &cps);
        EXPECT_LE(cps.size(), 6u);
        std::vector<Point> pts;
        Private::GetCrossingPoints(t0, n, t1, &pts);
    }
}

// ------------------------------------------------------------------------ polygon division

// The overlap divides its polygon through the fixed-array entry of the ear clipper; it must give
// exactly what the vector-based division gives, degenerate polygons included.
TEST(SmallPolygonDivide, MatchesConvexPolygonDivide) {
    std::mt19937_64 rng(77);
    std::uniform_int_distribution<int> size(2, 9);
    std::uniform_int_distribution<int> cell(0, 3);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    for (int n = 0; n < 4000; ++n) {
        const int count = size(rng);
        std::vector<Point> poly(static_cast<std::size_t>(count));
        if (n % 2 == 0) {
            // Convex: sorted angles on a circle, either winding.
            std::vector<double> a(poly.size());
            for (double& v : a) v = angle(rng);
            std::sort(a.begin(), a.end());
            if (n % 4 == 0) std::reverse(a.begin(), a.end());
            for (int i = 0; i < count; ++i) poly[i] = Point{std::cos(a[i]), std::sin(a[i])};
        } else {
            // A small grid: repeated and collinear vertices, chord-like polygons, anything.
            for (Point& p : poly) p = Point{double(cell(rng)), double(cell(rng))};
        }
        std::vector<Triangle> expected;
        const bool ok = Private::ConvexPolygonDivide(poly, 0, count, &expected);
        Triangle pieces[16];
        const int got = ZuvUz::detail::DivideSmallPolygon<18>(poly.data(), count, pieces);
        SCOPED_TRACE(n);
        ASSERT_EQ(got >= 0, ok);
        if (!ok) continue;
        ASSERT_EQ(static_cast<std::size_t>(got), expected.size());
        for (int i = 0; i < got; ++i) EXPECT_TRUE(SameTriangle(pieces[i], expected[i]));
    }
}

}  // namespace
