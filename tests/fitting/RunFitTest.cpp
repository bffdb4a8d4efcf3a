// The run fit: close points, covered ranges in the caller's indices, the drawn curve (pinned,
// rounded, firmware-safe), its verification, halving and what cannot be fitted. A dense
// sampling of the drawn curve serves as an independent measure of distance.

#include "RunFit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using ZuvUz::RunFitOptions;
using ZuvUz::RunFitResult;

const double kPi = std::acos(-1.0);

// A straight stretch, a quarter circle of radius 10 and another straight stretch, on the shape.
std::vector<WPoint> LineArcLine(double w) {
    std::vector<WPoint> pts;
    for (int x = 0; x <= 10; ++x) pts.push_back({static_cast<double>(x), 0.0, w});
    for (int k = 1; k < 16; ++k) {
        const double a = -kPi / 2 + k * (kPi / 2) / 15;
        pts.push_back({10 + 10 * std::cos(a), 10 + 10 * std::sin(a), w});
    }
    for (int y = 1; y <= 10; ++y) pts.push_back({20.0, 10.0 + y, w});
    return pts;
}

// Element k of a drawn curve as a function of t in [0, 1]: arcs as firmware draws them (radius
// from the start, over the sweep in the arc's direction).
std::function<GU::Point(double)> DrawnAt(const std::vector<GU::Elem>& curve, std::size_t k) {
    const GU::Point s = curve[k - 1].arc.end;
    const GU::Elem e = curve[k];
    if (e.type == ZuvUz::kElemSegment) {
        return [s, e](double t) { return GU::Point{s.x + t * (e.arc.end.x - s.x), s.y + t * (e.arc.end.y - s.y)}; };
    }
    const double r = std::hypot(s.x - e.arc.center.x, s.y - e.arc.center.y);
    const double a0 = std::atan2(s.y - e.arc.center.y, s.x - e.arc.center.x);
    const double a1 = std::atan2(e.arc.end.y - e.arc.center.y, e.arc.end.x - e.arc.center.x);
    double sweep = e.arc.dir > 0 ? a1 - a0 : a0 - a1;
    while (sweep < 0) sweep += 2 * kPi;
    return [e, r, a0, sweep](double t) {
        const double a = a0 + e.arc.dir * sweep * t;
        return GU::Point{e.arc.center.x + r * std::cos(a), e.arc.center.y + r * std::sin(a)};
    };
}

// Distance of p from element k of a drawn curve, by sampling it densely.
// The nearest of 1000 samples is refined by a ternary search between its neighbours.
double SampledDistance(const std::vector<GU::Elem>& curve, std::size_t k, const WPoint& p) {
    const std::function<GU::Point(double)> at = DrawnAt(curve, k);
    auto dist = [&](double t) {
        const GU::Point q = at(t);
        return std::hypot(q.x - p.x, q.y - p.y);
    };
    constexpr int kSamples = 1000;
    int best = 0;
    for (int i = 1; i <= kSamples; ++i) {
        if (dist(static_cast<double>(i) / kSamples) < dist(static_cast<double>(best) / kSamples)) best = i;
    }
    double lo = std::max(0, best - 1) / static_cast<double>(kSamples);
    double hi = std::min(kSamples, best + 1) / static_cast<double>(kSamples);
    for (int i = 0; i < 100; ++i) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (dist(m1) < dist(m2)) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    return std::min(dist((lo + hi) / 2), dist(static_cast<double>(best) / kSamples));
}

// Largest distance of the fitted pieces from the input polyline between the points each element
// stands for, over 1000 samples per element, each measured against every segment of its stretch.
double LargestPathDistance(const std::vector<WPoint>& pts, const RunFitResult& r) {
    double largest = 0;
    for (const ZuvUz::RunPiece& piece : r.pieces) {
        for (std::size_t k = 1; piece.fitted && k < piece.curve.size(); ++k) {
            const std::function<GU::Point(double)> at = DrawnAt(piece.curve, k);
            for (int i = 0; i <= 1000; ++i) {
                const GU::Point q = at(i / 1000.0);
                double d = HUGE_VAL;
                for (std::int32_t j = piece.covered[k].first; j < piece.covered[k].last; ++j) {
                    const WPoint& a = pts[static_cast<std::size_t>(j)];
                    const WPoint& b = pts[static_cast<std::size_t>(j + 1)];
                    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
                    const double t =
                        len2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
                    d = std::min(d, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
                }
                largest = std::max(largest, d);
            }
        }
    }
    return largest;
}

// What every result must satisfy: pieces tile the run, covered ranges tile each fitted piece, and
// every point of a fitted piece lies within its tolerance of the drawn curve (by sampling).
void ExpectSound(const std::vector<WPoint>& pts, const RunFitResult& r, double sampleSlack) {
    ASSERT_FALSE(r.pieces.empty());
    EXPECT_EQ(r.pieces.front().first, 0);
    EXPECT_EQ(r.pieces.back().last, static_cast<std::int32_t>(pts.size()) - 1);
    ASSERT_EQ(r.distance.size(), pts.size());
    std::vector<double> sampled(pts.size(), HUGE_VAL);
    for (std::size_t k = 0; k < r.pieces.size(); ++k) {
        const ZuvUz::RunPiece& piece = r.pieces[k];
        if (k > 0) {
            EXPECT_EQ(piece.first, r.pieces[k - 1].last);
        }
        EXPECT_LT(piece.first, piece.last);
        if (!piece.fitted) {
            for (std::int32_t i = piece.first; i <= piece.last; ++i) sampled[static_cast<std::size_t>(i)] = 0.0;
            continue;
        }
        ASSERT_EQ(piece.curve.size(), piece.covered.size());
        ASSERT_GE(piece.curve.size(), 2u);
        EXPECT_EQ(piece.covered[0].first, piece.first);
        EXPECT_EQ(piece.covered[0].last, piece.first);
        EXPECT_EQ(piece.covered.back().last, piece.last);
        for (std::size_t e = 1; e < piece.curve.size(); ++e) {
            EXPECT_EQ(piece.covered[e].first, piece.covered[e - 1].last);
            EXPECT_LT(piece.covered[e].first, piece.covered[e].last);
            for (std::int32_t i = piece.covered[e].first; i <= piece.covered[e].last; ++i) {
                const auto u = static_cast<std::size_t>(i);
                sampled[u] = std::min(sampled[u], SampledDistance(piece.curve, e, pts[u]));
            }
        }
    }
    for (std::size_t u = 0; u < pts.size(); ++u) {
        EXPECT_LE(r.distance[u], pts[u].w * (1 + 1e-9)) << "point " << u;
        EXPECT_LE(sampled[u], pts[u].w + sampleSlack) << "point " << u;
        EXPECT_NEAR(sampled[u], r.distance[u], sampleSlack) << "point " << u;
    }
}

std::int32_t Elements(const RunFitResult& r) {
    std::int32_t n = 0;
    for (const auto& p : r.pieces) n += p.fitted ? static_cast<std::int32_t>(p.curve.size()) - 1 : p.last - p.first;
    return n;
}

TEST(RunFit, FitsLineArcLineInFewElements) {
    const auto pts = LineArcLine(0.05);
    RunFitResult r;
    ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, RunFitOptions{}, &r, nullptr), ZuvUz::ErrorCode::Success);
    ExpectSound(pts, r, 1e-9);
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_TRUE(r.pieces[0].fitted);
    EXPECT_LE(Elements(r), 4);
    EXPECT_EQ(r.closePoints, 0);
    EXPECT_GE(r.maxRelativeDeviation, 0.0);
    EXPECT_LE(r.maxRelativeDeviation, 1.0);
}

// Every strategy goes through the same handling of close points and the same verification.
TEST(RunFit, EveryStrategyGivesASoundResultWithClosePoints) {
    std::vector<WPoint> arc;
    for (int k = 0; k <= 60; ++k) arc.push_back({10 * std::cos(k * 0.04), 10 * std::sin(k * 0.04), 0.05});
    arc.insert(arc.begin() + 20, WPoint{arc[19].x + 0.01, arc[19].y, 0.05});
    std::vector<WPoint> line = LineArcLine(0.05);
    for (auto strategy :
         {GU::FittingStrategy::LineOrArc, GU::FittingStrategy::LinesJoinedByArcs, GU::FittingStrategy::SingleArc}) {
        for (const std::vector<WPoint>* pts : {&arc, &line}) {
            SCOPED_TRACE(static_cast<int>(strategy));
            RunFitOptions o;
            o.strategy = strategy;
            RunFitResult r;
            ASSERT_EQ(ZuvUz::RunFitting::Fit(*pts, o, &r, nullptr), ZuvUz::ErrorCode::Success);
            ExpectSound(*pts, r, 1e-9);
            if (pts == &arc) {
                EXPECT_EQ(r.failedPieces, 0);
                EXPECT_GE(r.closePoints + r.closeSplits, 1);
            }
        }
    }
}

TEST(RunFit, TooFewPointsGiveOneUnfittedPiece) {
    for (std::size_t n : {1u, 2u}) {
        std::vector<WPoint> pts;
        for (std::size_t i = 0; i < n; ++i) pts.push_back({static_cast<double>(i), 0.0, 0.05});
        RunFitResult r;
        ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, RunFitOptions{}, &r, nullptr), ZuvUz::ErrorCode::Success);
        ASSERT_EQ(r.pieces.size(), 1u);
        EXPECT_FALSE(r.pieces[0].fitted);
        EXPECT_EQ(r.pieces[0].last, static_cast<std::int32_t>(n) - 1);
    }
}

// A point too close to its predecessor for the library: inside the result it costs nothing,
// outside it the curve is split there and the point becomes the end of an element.
TEST(RunFit, ClosePointsAreCheckedAndSplitOnlyWhereOutside) {
    struct Case {
        const char* name;
        double dy;  // offset of the close point from the line
        bool split;
    } cases[] = {{"on the line", 0.0, false}, {"inside tolerance", 0.03, false}, {"outside tolerance", 0.09, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WPoint> pts;
        for (int x = 0; x <= 10; ++x) pts.push_back({static_cast<double>(x), 0.0, 0.05});
        pts.insert(pts.begin() + 6, WPoint{5.02, c.dy, 0.05});  // 0.02 after point 5
        RunFitResult r;
        ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, RunFitOptions{}, &r, nullptr), ZuvUz::ErrorCode::Success);
        ExpectSound(pts, r, 1e-9);
        if (c.split) {
            EXPECT_GE(r.closeSplits, 1);
        } else {
            EXPECT_EQ(r.closeSplits, 0);
        }
        EXPECT_EQ(r.failedPieces, 0);
        if (!c.split) {
            EXPECT_EQ(r.closePoints, 1);
            EXPECT_EQ(Elements(r), 1);
        } else {
            bool boundary = false;  // the point became the end of an element
            for (const auto& p : r.pieces) {
                for (const auto& range : p.covered) boundary = boundary || range.last == 6;
            }
            EXPECT_TRUE(boundary);
        }
    }
}

TEST(RunFit, DuplicatePointsAtTheEndsAreHandled) {
    auto pts = LineArcLine(0.05);
    pts.insert(pts.begin() + 1, pts.front());
    pts.push_back(pts.back());
    RunFitResult r;
    ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, RunFitOptions{}, &r, nullptr), ZuvUz::ErrorCode::Success);
    ExpectSound(pts, r, 1e-9);
    EXPECT_EQ(r.closeSplits, 0);
    EXPECT_GE(r.closePoints, 2);
}

TEST(RunFit, PinnedAndRoundedCurveStartsAndEndsOnTheInputAndSitsOnTheGrid) {
    auto pts = LineArcLine(0.025);
    for (auto& p : pts) {
        p.x = std::round(p.x * 1000) / 1000 + 0.3;
        p.y = std::round(p.y * 1000) / 1000 - 0.7;
    }
    RunFitOptions o;
    o.pinEnds = true;
    o.grid = 0.001;
    RunFitResult r;
    ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, o, &r, nullptr), ZuvUz::ErrorCode::Success);
    ExpectSound(pts, r, 2 * o.grid);
    ASSERT_EQ(r.pieces.size(), 1u);
    const auto& curve = r.pieces[0].curve;
    EXPECT_NEAR(curve.front().arc.end.x, pts.front().x, 1e-12);
    EXPECT_NEAR(curve.front().arc.end.y, pts.front().y, 1e-12);
    EXPECT_NEAR(curve.back().arc.end.x, pts.back().x, 1e-12);
    EXPECT_NEAR(curve.back().arc.end.y, pts.back().y, 1e-12);
    auto onGrid = [](double v) { return std::fabs(v * 1000 - std::round(v * 1000)) < 1e-6; };
    bool anyArc = false;
    for (const auto& e : curve) {
        EXPECT_TRUE(onGrid(e.arc.end.x) && onGrid(e.arc.end.y));
        if (e.type == ZuvUz::kElemArc) {
            anyArc = true;
            EXPECT_TRUE(onGrid(e.arc.center.x) && onGrid(e.arc.center.y));
        }
    }
    EXPECT_TRUE(anyArc);
}

TEST(RunFit, ArcLimitsTurnArcsIntoSegmentsOrLeaveTheRunUnfitted) {
    const auto pts = LineArcLine(0.05);
    RunFitOptions o;
    o.maxArcRadius = 5.0;  // below the radius of 10
    RunFitResult r;
    ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, o, &r, nullptr), ZuvUz::ErrorCode::Success);
    ExpectSound(pts, r, 1e-9);
    for (const auto& p : r.pieces) {
        for (const auto& e : p.curve) EXPECT_EQ(e.type, ZuvUz::kElemSegment);
    }
    RunFitOptions shortArcs;
    shortArcs.minArcLength = 100.0;
    ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, shortArcs, &r, nullptr), ZuvUz::ErrorCode::Success);
    ExpectSound(pts, r, 1e-9);
    for (const auto& p : r.pieces) {
        for (const auto& e : p.curve) EXPECT_EQ(e.type, ZuvUz::kElemSegment);
    }
}

TEST(RunFit, DistanceToDrawnElementFollowsTheSweepAndDirection) {
    GU::Elem seg{};
    seg.type = ZuvUz::kElemSegment;
    seg.arc.end = {10, 0};
    GU::Elem ccw{};  // quarter circle of radius 1 about the origin, from (1,0) to (0,1)
    ccw.type = ZuvUz::kElemArc;
    ccw.arc.end = {0, 1};
    ccw.arc.center = {0, 0};
    ccw.arc.dir = 1;
    GU::Elem cw = ccw;  // the same ends the other way round: three quarters
    cw.arc.dir = -1;
    struct Case {
        const char* name;
        const GU::Elem* elem;
        GU::Point start, p;
        double distance, param;
    } cases[] = {
        {"segment, inside", &seg, {0, 0}, {4, 3}, 3.0, 4.0},
        {"segment, before start", &seg, {0, 0}, {-3, 4}, 5.0, 0.0},
        {"segment, past end", &seg, {0, 0}, {13, 4}, 5.0, 10.0},
        {"ccw, on the sweep", &ccw, {1, 0}, {std::sqrt(2.0), std::sqrt(2.0)}, 1.0, kPi / 4},
        {"ccw, off the sweep", &ccw, {1, 0}, {0, -2}, std::sqrt(5.0), 0.0},
        {"cw, same point now on the sweep", &cw, {1, 0}, {0, -2}, 1.0, kPi / 2},
        {"cw, the quarter it skips", &cw, {1, 0}, {std::cos(kPi / 6), std::sin(kPi / 6)}, 2 * std::sin(kPi / 12), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double t = -1;
        EXPECT_NEAR(ZuvUz::RunFitting::DrawnDistance(c.start, *c.elem, c.p, &t), c.distance, 1e-12);
        EXPECT_NEAR(t, c.param, 1e-12);
    }
}

// Firmware that draws arcs in chords: n = max(floor(length / segment), ceil(perTurn * sweep / 2 pi), 1)
// chords of equal angle; a point on the arc halfway along a chord is its sagitta away.
TEST(RunFit, ChordsDistanceDrawsArcsAsFirmwareCutsThem) {
    GU::Elem quarter{};  // radius 10 about the origin, from (10,0) to (0,10), counter-clockwise
    quarter.type = ZuvUz::kElemArc;
    quarter.arc.end = {0, 10};
    quarter.arc.center = {0, 0};
    quarter.arc.dir = 1;
    struct Case {
        const char* name;
        double segment;
        std::int32_t perTurn;
        std::int32_t chords;
    } cases[] = {
        {"by length: floor(15.7 / 1)", 1.0, 0, 15},
        {"one chord at least", 100.0, 0, 1},
        {"per turn wins: ceil(72 / 4)", 5.0, 72, 18},
        {"length wins over per turn", 0.5, 24, 31},
    };
    const GU::Point start{10, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double step = kPi / 2 / c.chords;
        const double sagitta = 10.0 * (1.0 - std::cos(step / 2));
        for (std::int32_t k = 0; k < c.chords; ++k) {
            const double a = step * (k + 0.5);
            const GU::Point mid{10 * std::cos(a), 10 * std::sin(a)};
            EXPECT_NEAR(ZuvUz::RunFitting::ChordsDistance(start, quarter, mid, c.segment, c.perTurn), sagitta, 1e-9);
            const GU::Point vertex{10 * std::cos(step * k), 10 * std::sin(step * k)};
            EXPECT_NEAR(ZuvUz::RunFitting::ChordsDistance(start, quarter, vertex, c.segment, c.perTurn), 0.0, 1e-9);
        }
    }
    GU::Elem seg{};
    seg.type = ZuvUz::kElemSegment;
    seg.arc.end = {10, 0};
    EXPECT_NEAR(ZuvUz::RunFitting::ChordsDistance({0, 0}, seg, {4, 3}, 1.0, 0), 3.0, 1e-12);
}

// The run fit with firmware chords keeps arcs only where the chords hold every point.
TEST(RunFit, FirmwareChordsDecideWhichArcsStay) {
    std::vector<ZuvUz::WPoint> pts;
    for (int k = 0; k <= 60; ++k) {
        const double a = 1.5 * kPi * k / 60;
        pts.push_back({3 * std::cos(a), 3 * std::sin(a), 0.01});
    }
    auto arcs = [&](double segment, std::int32_t perTurn) {
        ZuvUz::RunFitOptions o;
        o.pinEnds = true;
        o.firmwareSegmentLength = segment;
        o.firmwareMinSegments = perTurn;
        ZuvUz::RunFitResult r;
        EXPECT_EQ(ZuvUz::RunFitting::Fit(pts, o, &r, nullptr), ZuvUz::ErrorCode::Success);
        int count = 0;
        for (const ZuvUz::RunPiece& piece : r.pieces) {
            for (std::size_t k = 1; k < piece.curve.size(); ++k) {
                const GU::Elem& e = piece.curve[k];
                if (e.type != ZuvUz::kElemArc) continue;
                ++count;
                for (std::int32_t i = piece.covered[k].first; i <= piece.covered[k].last; ++i) {
                    const GU::Point p{pts[static_cast<std::size_t>(i)].x, pts[static_cast<std::size_t>(i)].y};
                    EXPECT_LE(ZuvUz::RunFitting::ChordsDistance(piece.curve[k - 1].arc.end, e, p, segment, perTurn),
                              0.01 * (1 + 1e-9));
                }
            }
        }
        return count;
    };
    EXPECT_GT(arcs(0.0, 0), 0);
    EXPECT_EQ(arcs(1.0, 0), 0);    // 1 mm chords of a radius of 3 mm are 0.04 mm off the arc
    EXPECT_GT(arcs(1.0, 360), 0);  // a chord a degree is 0.0005 mm off
}

// A loop as slicers write a perimeter: vertices of a polygon of the circle rounded to 0.001, the
// first (the seam) a little off it. The fit's growth ends elements where the circle must change;
// merging leaves the loop in at most two arcs, every point still within tolerance.
TEST(RunFit, MergingNeighboursLeavesALoopInTwoArcs) {
    for (const double seam : {0.0, 0.012}) {
        SCOPED_TRACE(seam);
        std::vector<WPoint> pts;
        for (int k = 0; k <= 64; ++k) {
            const double a = 2 * kPi * 0.97 * k / 64, r = k == 0 ? 13.125 + seam : 13.125;
            pts.push_back(
                {std::round(r * std::cos(a) * 1000) / 1000, std::round(r * std::sin(a) * 1000) / 1000, 0.025});
        }
        RunFitOptions o;
        o.pinEnds = true;
        o.grid = 0.001;
        o.polylineTolerance = 0.1;
        auto elements = [&](bool merge) {
            o.mergeElements = merge;
            RunFitResult r;
            EXPECT_EQ(ZuvUz::RunFitting::Fit(pts, o, &r, nullptr), ZuvUz::ErrorCode::Success);
            ExpectSound(pts, r, 2 * o.grid);
            std::size_t count = 0;
            for (const ZuvUz::RunPiece& piece : r.pieces) count += piece.fitted ? piece.curve.size() - 1 : 64;
            return count;
        };
        const std::size_t merged = elements(true);
        EXPECT_LE(merged, 2u);
        EXPECT_LE(merged, elements(false));
    }
}

// A long straight move into a gentle curve: every vertex lies within tolerance of one arc that
// bulges two millimetres off the straight move. With a path tolerance the arc is cut where it
// leaves the move, and only the elements concerned are drawn again.
TEST(RunFit, PathToleranceKeepsArcsOnLongMoves) {
    std::vector<WPoint> pts{{0, 0, 0.05}, {42, 0, 0.05}};
    for (int k = 1; k <= 10; ++k) pts.push_back({42 + 5 * std::sin(0.1 * k), 5 - 5 * std::cos(0.1 * k), 0.05});
    RunFitResult free;
    ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, RunFitOptions{}, &free, nullptr), ZuvUz::ErrorCode::Success);
    ExpectSound(pts, free, 1e-9);
    EXPECT_GT(LargestPathDistance(pts, free), 1.0);

    RunFitOptions o;
    o.polylineTolerance = 0.1;
    RunFitResult r;
    ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, o, &r, nullptr), ZuvUz::ErrorCode::Success);
    ExpectSound(pts, r, 1e-9);
    EXPECT_LE(LargestPathDistance(pts, r), 0.1);
    EXPECT_GE(r.splits, 1);
    EXPECT_EQ(r.pieces.size(), 1u);
    EXPECT_LE(Elements(r), 3);
}

// The options the G-code welder fits with.
RunFitOptions WelderOptions() {
    RunFitOptions o;
    o.pinEnds = true;
    o.grid = 0.001;
    o.polylineTolerance = 0.1;
    o.maxArcRadius = 1000.0;
    o.mergeElements = true;
    return o;
}

// Paths with sharp corners between long moves, where every element that rounds a corner leaves
// the path: infill zigzags of long moves joined by short ones, and arcs meeting at cusps. Each
// result is sound and follows the path; a zigzag comes out as one segment per move, and arcs
// between cusps keep to few elements.
TEST(RunFit, SharpCornersBetweenLongMovesStayCorners) {
    struct Case {
        const char* name;
        std::vector<WPoint> pts;
        std::int32_t mostElements;
    };
    std::vector<Case> cases;
    {
        // Infill: 8 mm diagonals, 0.58 mm steps along the edges, turns of 135 degrees.
        std::vector<WPoint> pts;
        for (int k = 0; k < 30; ++k) {
            const double y = 0.58 * k;
            if (k % 2 == 0) {
                pts.push_back({0.0, y, 0.025});
                pts.push_back({5.66, y + 5.66, 0.025});
            } else {
                pts.push_back({5.66, y + 5.66, 0.025});
                pts.push_back({0.0, y, 0.025});
            }
        }
        const auto moves = static_cast<std::int32_t>(pts.size()) - 1;
        cases.push_back({"zigzag", pts, moves});
    }
    {
        // Six arcs of radius 3 over 60 degrees each, every one turning back at a cusp.
        std::vector<WPoint> pts;
        double x = 0.0;
        for (int arc = 0; arc < 6; ++arc) {
            for (int k = arc == 0 ? 0 : 1; k <= 8; ++k) {
                const double a = kPi / 3 + k * (kPi / 3) / 8;
                pts.push_back({x + 1.5 - 3.0 * std::cos(a), 3.0 * std::sin(a) - 3.0 * std::sin(kPi / 3), 0.025});
            }
            x = pts.back().x;
        }
        cases.push_back({"cusps", pts, 12});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunFitOptions o = WelderOptions();
        RunFitResult r;
        ASSERT_EQ(ZuvUz::RunFitting::Fit(c.pts, o, &r, nullptr), ZuvUz::ErrorCode::Success);
        ExpectSound(c.pts, r, 2 * o.grid);
        EXPECT_LE(LargestPathDistance(c.pts, r), o.polylineTolerance * (1 + 1.0 / 32) + 2 * o.grid);
        EXPECT_EQ(r.failedPieces, 0);
        EXPECT_LE(Elements(r), c.mostElements);
    }
}

// Generated paths of short arcs, straight moves and sharp corners, fitted as the welder fits
// them: whatever the corners, the result is sound and follows the path.
TEST(RunFit, GeneratedPathsWithSharpCornersAreSound) {
    std::mt19937 rng(26);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        std::vector<WPoint> pts{{0.0, 0.0, 0.025}};
        double x = 0, y = 0, heading = 0;
        for (int stretch = 0; stretch < 6; ++stretch) {
            heading += (unit(rng) < 0.5 ? -1 : 1) * (0.6 + unit(rng) * 2.2);  // a corner
            if (unit(rng) < 0.4) {
                const double length = 2 + unit(rng) * 10;  // a long straight move
                x += length * std::cos(heading), y += length * std::sin(heading);
                pts.push_back({x, y, 0.025});
                continue;
            }
            const int steps = 2 + static_cast<int>(unit(rng) * 8);
            const double turn = (unit(rng) - 0.5) * 0.8, step = 0.3 + unit(rng) * 1.5;
            for (int k = 0; k < steps; ++k) {
                heading += turn;
                x += step * std::cos(heading) + (unit(rng) - 0.5) * 0.01;
                y += step * std::sin(heading) + (unit(rng) - 0.5) * 0.01;
                pts.push_back({x, y, 0.025});
            }
        }
        const RunFitOptions o = WelderOptions();
        RunFitResult r;
        ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, o, &r, nullptr), ZuvUz::ErrorCode::Success);
        ExpectSound(pts, r, 2 * o.grid);
        EXPECT_LE(LargestPathDistance(pts, r), o.polylineTolerance * (1 + 1.0 / 32) + 2 * o.grid);
    }
}

// A loop of a little more than one turn, closed by a jump back to its start, written to two
// decimals: the fit yields an arc whose rounded end falls on its rounded start, which firmware
// would draw as a full circle. It is drawn in halves (or as a segment) and checked like any other
// curve; no arc written ends on its start.
TEST(RunFit, ArcEndingOnItsStartIsNeverWritten) {
    const double loop[][2] = {
        {12.231026088848479, 5.8685192390541254e-05}, {12.100630223992447, 1.7805494756860363},
        {11.712470052846891, 3.5234293023849346},     {11.074474742316051, 5.1914772498662529},
        {10.200826520198042, 6.7485381317350051},     {9.1099076017054177, 8.1613100993887695},
        {7.8240403620179295, 9.4007768000517231},     {6.3721976227063948, 10.440266476152626},
        {4.784399519963813, 11.256373427595831},      {3.0945694822293786, 11.833286390698838},
        {1.3388399776743098, 12.157935969214273},     {-0.44559504979888559, 12.222736264754268},
        {-2.2206467824724805, 12.027762639051593},    {-3.9479090107953279, 11.576112180928488},
        {-5.5917441813850699, 10.87845042772471},     {-7.115774463018953, 9.9480689380069958},
        {-8.4885551447325582, 8.8062093018409513},    {-9.6796205171712657, 7.4764615018867007},
        {-10.665374385571875, 5.987348756871488},     {-11.423807441919914, 4.3711048538017439},
        {-11.937792905950014, 2.6609523785426248},    {-12.198644049681471, 0.89519603428287253},
        {-12.198493634774431, -0.8907891309138023},   {-11.938720895564888, -2.6575982377714222},
        {-11.424666083139831, -4.3671774778139048},   {-10.667001953530104, -5.9842731830114673},
        {-9.682404151196133, -7.4737889923898226},    {-8.4913069096393841, -8.8035800215812614},
        {-7.1187922711688794, -9.9455207315359111},   {-5.5946342656272865, -10.876447228489591},
        {-3.9522458562604452, -11.575493476315666},   {-2.2243594480342574, -12.027042820095222},
        {-0.44995767743033077, -12.223250013126085},  {1.3345338106345854, -12.158171879618946},
        {3.0906614396038825, -11.834490729324864},    {4.7807270698128468, -11.257811566440369},
        {6.3685469446652663, -10.44190363918862},     {7.8213347457590228, -9.4036093743233575},
        {9.1069639385993497, -8.1648023302955401},    {10.198699429295587, -6.7515943384821222},
        {11.0732940882466, -5.1948901704924788},      {11.711693290100014, -3.5275047649300908},
        {12.100221694790818, -1.7844126268925158},    {12.231080963741892, -0.0038041337245771504},
        {12.101059604187261, 1.7766131803889031},     {11.713808149777689, 3.5195141244116139},
        {11.076598271282744, 5.1873179371126366},     {10.203163425373846, 6.7451432031394098},
        {9.1120919217269485, 8.1587473325300692},     {7.8278227430577498, 9.3983817634242683},
        {12.231026088848479, 5.8685192390541254e-05},
    };
    std::vector<WPoint> pts;
    for (const auto& p : loop) pts.push_back({p[0], p[1], 0.025});
    RunFitOptions o;
    o.pinEnds = true;
    o.grid = 0.01;
    RunFitResult r;
    ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, o, &r, nullptr), ZuvUz::ErrorCode::Success);
    ExpectSound(pts, r, 2 * o.grid);
    std::int32_t arcs = 0;
    for (const ZuvUz::RunPiece& piece : r.pieces) {
        for (std::size_t k = 1; k < piece.curve.size(); ++k) {
            const GU::Point s = piece.curve[k - 1].arc.end, e = piece.curve[k].arc.end;
            if (piece.curve[k].type != ZuvUz::kElemArc) continue;
            ++arcs;
            EXPECT_FALSE(s.x == e.x && s.y == e.y) << "arc " << k << " ends on its start";
        }
    }
    EXPECT_GE(arcs, 2);
}

// Generated wiggly runs with close points and duplicates: whatever happens, the result is sound.
TEST(RunFit, GeneratedRunsAreAlwaysSound) {
    std::mt19937 rng(15);
    std::int32_t splits = 0;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int run = 0; run < 60; ++run) {
        SCOPED_TRACE(run);
        std::vector<WPoint> pts;
        double x = 0, y = 0, heading = 0, turn = 0;
        const int n = 5 + static_cast<int>(unit(rng) * 80);
        for (int i = 0; i < n; ++i) {
            pts.push_back({x, y, 0.025});
            if (unit(rng) < 0.1) turn = (unit(rng) - 0.5) * 0.6;
            heading += turn;
            const double step = unit(rng) < 0.15 ? unit(rng) * 0.05 : 0.2 + unit(rng);
            x += step * std::cos(heading) + (unit(rng) - 0.5) * 0.02;
            y += step * std::sin(heading) + (unit(rng) - 0.5) * 0.02;
        }
        RunFitOptions o;
        o.pinEnds = run % 2 == 0;
        o.grid = run % 3 == 0 ? 0.001 : 0.0;
        o.polylineTolerance = run % 4 < 2 ? 0.05 : 0.0;
        o.mergeElements = run % 5 >= 3;
        RunFitResult r;
        ASSERT_EQ(ZuvUz::RunFitting::Fit(pts, o, &r, nullptr), ZuvUz::ErrorCode::Success);
        // A rounded arc end can sit off the radius by a grid step; firmware closes that gap
        // with a short line, which the sampling leaves out.
        ExpectSound(pts, r, o.grid > 0 ? 2 * o.grid : 1e-9);
        // The path check steps by what each sample vouches for, never by less than a sixteenth
        // of the tolerance: between two samples the curve can stray by half that step more.
        if (o.polylineTolerance > 0) {
            EXPECT_LE(LargestPathDistance(pts, r), o.polylineTolerance * (1 + 1.0 / 32) + 2 * o.grid);
        }
        splits += r.splits + r.closeSplits;
    }
    EXPECT_GT(splits, 10);  // the curve was redrawn in places, not only fitted once
}

// The run fit keeps its working storage from fit to fit on each thread. Whatever an earlier fit
// left there, a run's result must be the one a fresh thread gives, to the last bit.
TEST(RunFit, StorageKeptBetweenFitsLeavesResultsAsOnAFreshThread) {
    std::mt19937 rng(26);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<WPoint>> runs;
    for (int run = 0; run < 24; ++run) {
        std::vector<WPoint> pts;
        double x = 0, y = 0, heading = 0, turn = 0;
        const int n = 3 + static_cast<int>(unit(rng) * (run % 3 == 0 ? 150 : 30));
        for (int i = 0; i < n; ++i) {
            pts.push_back({x, y, 0.025});
            if (unit(rng) < 0.15) turn = (unit(rng) - 0.5) * 0.5;
            heading += turn;
            const double step = unit(rng) < 0.15 ? unit(rng) * 0.05 : 0.2 + unit(rng) * 2;
            x += step * std::cos(heading) + (unit(rng) - 0.5) * 0.02;
            y += step * std::sin(heading) + (unit(rng) - 0.5) * 0.02;
        }
        runs.push_back(pts);
    }
    RunFitOptions o;
    o.pinEnds = true;
    o.grid = 0.001;
    o.polylineTolerance = 0.05;
    o.mergeElements = true;
    // Every number of the result, bit for bit.
    auto fingerprint = [&o](const std::vector<WPoint>& pts, ZuvUz::ExecutionState* state = nullptr) {
        RunFitResult r;
        const ZuvUz::ErrorCode code = ZuvUz::RunFitting::Fit(pts, o, &r, state);
        std::string bytes;
        auto add = [&bytes](const auto& v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); };
        add(code);
        for (const ZuvUz::RunPiece& piece : r.pieces) {
            add(piece.first), add(piece.last), add(piece.fitted);
            for (const GU::Elem& e : piece.curve) {
                add(e.type), add(e.arc.end.x), add(e.arc.end.y), add(e.arc.center.x), add(e.arc.center.y);
                add(e.arc.radius), add(e.arc.dir), add(e.arc.startAngle), add(e.arc.endAngle);
            }
            for (const GU::PointRange& c : piece.covered) add(c.first), add(c.last);
            for (const double d : piece.deviation) add(d);
        }
        for (const double d : r.distance) add(d);
        add(r.closePoints), add(r.closeSplits), add(r.splits), add(r.halvings), add(r.failedPieces);
        add(r.maxRelativeDeviation), add(r.maxDeviationIndex);
        return bytes;
    };
    std::vector<std::string> fresh(runs.size());
    for (std::size_t k = 0; k < runs.size(); ++k) std::thread([&] { fresh[k] = fingerprint(runs[k]); }).join();
    // Here the storage holds what the runs before, longer and shorter ones, left in it.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const std::size_t at = pass == 0 ? k : runs.size() - 1 - k;
            EXPECT_EQ(fingerprint(runs[at]), fresh[at]) << "run " << at;
        }
    }
    // A host's progress callback may fit again on the same thread, in the middle of a fit: the
    // inner fit must leave the outer one's storage alone, and give its own fresh result.
    struct FitsAgain : ZuvUz::ExecutionState {
        std::function<void()> fit;
        int calls = 0;
        void SetProgress(std::int32_t) override {
            ++calls;
            fit();
        }
    } state;
    state.fit = [&] { EXPECT_EQ(fingerprint(runs[1]), fresh[1]); };
    EXPECT_EQ(fingerprint(runs[0], &state), fresh[0]);
    EXPECT_GT(state.calls, 0);
}

}  // namespace
