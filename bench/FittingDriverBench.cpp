// CreateFittingCurve with each strategy on road-like alignments (straight, left arc, straight,
// right arc, ...) with noise of half the tolerance, and on the inputs found slowest per point.
// Every case runs one call per repetition: the slow sizes take seconds to minutes per call.

#include <cmath>
#include <cstdint>
#include <random>
#include <sys/resource.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/fitting/FittingScenarios.h"
#include "GeometryUtils.h"

namespace {

using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;

void RunFit(benchmark::State& state, const std::vector<WPoint>& pts, GU::FittingStrategy strategy) {
    std::int32_t code = 0;
    std::size_t elements = 0;
    for (auto _ : state) {
        std::vector<GU::Elem> curve;
        double dev = 0.0;
        std::int32_t index = 0;
        code = static_cast<std::int32_t>(GU::CreateFittingCurve(pts, strategy, &curve, &dev, &index, nullptr, 100));
        elements = curve.size();
        benchmark::DoNotOptimize(curve.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pts.size()));
    state.counters["code"] = code;
    state.counters["elements"] = static_cast<double>(elements);
}

void BM_CreateFittingCurve_Road(benchmark::State& state) {
    const auto pts = ZuvUz::testsupport::RoadAlignment(static_cast<int>(state.range(0)), 0.1, 42);
    RunFit(state, pts, static_cast<GU::FittingStrategy>(state.range(1)));
}

// A long straight run with noise at half the tolerance: the line region grows without the
// run ever ending, and the arc attempt from the same start refits the whole run.
void BM_CreateFittingCurve_LongNoisyStraight(benchmark::State& state) {
    const auto pts = ZuvUz::testsupport::PathBuilder(0, 0, 0.4, 1.0, 0.1)
                         .Straight(static_cast<int>(state.range(0)))
                         .Noise(0.05, 42)
                         .Points();
    RunFit(state, pts, static_cast<GU::FittingStrategy>(state.range(1)));
}

// One long, gently curved arc (radius twice the point count, points 1 apart, tolerance 0.1)
// with noise of half the tolerance.
std::vector<WPoint> LongNoisyArc(int n) {
    return ZuvUz::testsupport::PathBuilder(0, 0, 0.4, 1.0, 0.1)
        .Arc(2.0 * static_cast<double>(n), n)
        .Noise(0.05, 42)
        .Points();
}

// One circular run over the whole input, while each straight attempt stops after a few points.
void BM_CreateFittingCurve_LongNoisyArc(benchmark::State& state) {
    const auto pts = LongNoisyArc(static_cast<int>(state.range(0)));
    RunFit(state, pts, static_cast<GU::FittingStrategy>(state.range(1)));
}

// One circle over the whole long arc: the estimate once compared every pair of points.
void BM_CreateFittingCurve_SingleArc_LongNoisyArc(benchmark::State& state) {
    const auto pts = LongNoisyArc(static_cast<int>(state.range(0)));
    RunFit(state, pts, GU::FittingStrategy::SingleArc);
}

// The slowest input per point found for lines joined by arcs: the same long arc. Its cost per
// point rises with the length of the arc, so a long gentle curve is where this strategy hurts.
void BM_CreateFittingCurve_Worst_LongArc_LinesJoinedByArcs(benchmark::State& state) {
    const auto pts = LongNoisyArc(static_cast<int>(state.range(0)));
    RunFit(state, pts, GU::FittingStrategy::LinesJoinedByArcs);
}

constexpr double kWorstTolerance = 0.1;
constexpr double kWorstHeading = 0.4;  // off the axes, so no coordinate stays constant

// Points 1 apart along a straight line, every one `offset` to the left or right of it in turn.
std::vector<WPoint> ZigZag(int n, double offset) {
    const double dx = std::cos(kWorstHeading), dy = std::sin(kWorstHeading);
    std::vector<WPoint> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double side = (i % 2 == 0) ? offset : -offset;
        const double along = static_cast<double>(i);
        pts.push_back(WPoint{along * dx - side * dy, along * dy + side * dx, kWorstTolerance});
    }
    return pts;
}

// Zig-zag at 0.9 of the tolerance about a straight line: one straight still fits them all, but
// only just, so the regions stay slivers and every run goes on to the end of the input. The
// slowest input per point found for line or arc.
void BM_CreateFittingCurve_Worst_ZigZag_LineOrArc(benchmark::State& state) {
    const auto pts = ZigZag(static_cast<int>(state.range(0)), 0.9 * kWorstTolerance);
    RunFit(state, pts, GU::FittingStrategy::LineOrArc);
}

// Points on a straight line up to rounding: one straight run over the whole input, whose
// region is a needle (it once split triangle regions until they were rebuilt again and again).
void BM_CreateFittingCurve_Worst_Collinear_LineOrArc(benchmark::State& state) {
    const auto pts = ZigZag(static_cast<int>(state.range(0)), 0.0);
    RunFit(state, pts, GU::FittingStrategy::LineOrArc);
}

// Straight tracks as surveys and scans give them: points 4 w apart along a line at heading 0.4,
// each moved across it by up to 0.9 w (uniform, fixed seed), tolerance w = 0.1, starting at x =
// `offset`. Moving only across keeps every pair far enough apart to be fitted.
std::vector<WPoint> NoisyTrack(int n, double offset) {
    const double dx = std::cos(kWorstHeading), dy = std::sin(kWorstHeading);
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> across(-0.9 * kWorstTolerance, 0.9 * kWorstTolerance);
    std::vector<WPoint> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double along = 4.0 * kWorstTolerance * static_cast<double>(i);
        const double side = across(rng);
        pts.push_back(WPoint{offset + along * dx - side * dy, along * dy + side * dx, kWorstTolerance});
    }
    return pts;
}

// Exactly collinear points: x = `offset` for every point, y = 0, 1, 2, ... (10 w apart), w = 0.1.
std::vector<WPoint> CollinearTrack(int n, double offset) {
    std::vector<WPoint> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) pts.push_back(WPoint{offset, static_cast<double>(i), kWorstTolerance});
    return pts;
}

// Peak resident memory of this process so far, in bytes.
double PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// Line or arc on a track (range 0: points, range 1: x offset). `peakOverInput` is the process's
// peak resident memory over the input's size; it means something only for a case run on its own
// (--benchmark_filter), where nothing larger ran before it in the same process.
void RunTrack(benchmark::State& state, std::vector<WPoint> (*make)(int, double)) {
    const auto pts = make(static_cast<int>(state.range(0)), static_cast<double>(state.range(1)));
    RunFit(state, pts, GU::FittingStrategy::LineOrArc);
    state.counters["peakOverInput"] = PeakResidentBytes() / static_cast<double>(pts.size() * sizeof(WPoint));
}

// Each straight run ends where no segment holds its points any more, far from where the
// pairwise line regions run empty.
void BM_CreateFittingCurve_NoisyStraightTrack(benchmark::State& state) {
    RunTrack(state, NoisyTrack);
}

// One straight run over the whole input, whose region is a needle; far from the origin its
// clipping meets the rounding of the offset.
void BM_CreateFittingCurve_CollinearTrack(benchmark::State& state) {
    RunTrack(state, CollinearTrack);
}

}  // namespace

BENCHMARK(BM_CreateFittingCurve_Road)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CreateFittingCurve_LongNoisyStraight)
    ->ArgsProduct({{100, 200, 400, 800}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CreateFittingCurve_LongNoisyArc)
    ->ArgsProduct({{100, 200, 400, 800}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// How the cost per point of one long circular run grows with its length.
BENCHMARK(BM_CreateFittingCurve_LongNoisyArc)
    ->ArgsProduct({{1000, 10000, 40000, 100000}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CreateFittingCurve_Worst_LongArc_LinesJoinedByArcs)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1000)
    ->Arg(1600)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CreateFittingCurve_Worst_ZigZag_LineOrArc)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1000)
    ->Arg(1600)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CreateFittingCurve_Worst_Collinear_LineOrArc)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// How the cost per point of one circle over all points grows with their number.
BENCHMARK(BM_CreateFittingCurve_SingleArc_LongNoisyArc)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The noisy tracks: the circular attempt from every start gives up through points that look
// straight, so line or arc is linear here.
BENCHMARK(BM_CreateFittingCurve_NoisyStraightTrack)
    ->ArgsProduct({{5000, 20000, 100000, 2000000}, {0, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CreateFittingCurve_CollinearTrack)
    ->ArgsProduct({{5000, 100000, 2000000}, {0, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
