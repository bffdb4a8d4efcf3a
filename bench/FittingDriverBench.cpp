// CreateFittingCurve with each strategy on road-like alignments (straight, left arc, straight,
// right arc, ...) with noise of half the tolerance, and on the slowest input found per point.

#include <cstdint>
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

// One long arc with noise: the circle fit's centre region keeps growing and is reduced again
// and again, while each straight attempt stops after a few points.
void BM_CreateFittingCurve_LongNoisyArc(benchmark::State& state) {
    const auto pts = ZuvUz::testsupport::PathBuilder(0, 0, 0.4, 1.0, 0.1)
                         .Arc(2.0 * static_cast<double>(state.range(0)), static_cast<int>(state.range(0)))
                         .Noise(0.05, 42)
                         .Points();
    RunFit(state, pts, static_cast<GU::FittingStrategy>(state.range(1)));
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
    ->ArgsProduct({{100, 200, 400, 800}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
