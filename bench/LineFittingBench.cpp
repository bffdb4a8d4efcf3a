// Benchmarks of GetFittingLine alone, from the first point of a noisy straight and of a
// collinear run. The line fit is the bulk of the work on long roads; measuring it without a
// strategy around it shows how its cost per point grows with the run length. Inputs come from a
// fixed seed so that every run of the benchmark measures the same points.

#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;

constexpr double kTolerance = 1.0;

// Points on y = 0.3 x + 5, `spacing` apart, each moved up or down by uniform noise of at most
// `noise` (fixed seed, so every run measures the same input).
std::vector<WPoint> StraightRun(std::int32_t n, double spacing, double noise) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> offset(-noise, noise);
    std::vector<WPoint> points;
    points.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const double x = i * spacing;
        points.push_back({x, 0.3 * x + 5 + (noise > 0 ? offset(rng) : 0.0), kTolerance});
    }
    return points;
}

void FitFromFirstPoint(benchmark::State& state, const std::vector<WPoint>& points) {
    const auto n = static_cast<std::int32_t>(points.size());
    std::vector<std::int32_t> keepPoints;
    std::int32_t covered = 0;
    for (auto _ : state) {
        GU::Point start{points.front().x, points.front().y};
        GU::Point end{points.back().x, points.back().y};
        double deviation = 0.0;
        std::int32_t deviationIndex = -1;
        ErrorCode stopReason = ErrorCode::Success;
        keepPoints.clear();
        const ErrorCode code = Private::GetFittingLine(points,
                                                       0,
                                                       n,
                                                       false,
                                                       &start,
                                                       false,
                                                       &end,
                                                       false,
                                                       &covered,
                                                       &deviation,
                                                       &deviationIndex,
                                                       &keepPoints,
                                                       &stopReason,
                                                       GU::ProgressBase{nullptr, 100, n});
        if (code != ErrorCode::Success) state.SkipWithError("GetFittingLine failed");
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(end);
        benchmark::DoNotOptimize(deviation);
    }
    state.SetItemsProcessed(state.iterations() * covered);
    state.counters["covered"] = covered;
}

// Noise of half the tolerance, 10 units apart: a typical measured straight.
void BM_GetFittingLine_NoisyStraight(benchmark::State& state) {
    FitFromFirstPoint(state, StraightRun(static_cast<std::int32_t>(state.range(0)), 10.0, 0.5 * kTolerance));
}
BENCHMARK(BM_GetFittingLine_NoisyStraight)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Points collinear up to rounding: the region is a needle. Triangle regions once split on every
// overlap here and were rebuilt about every 26 points; the name is kept for comparison.
void BM_GetFittingLine_CollinearRebuilds(benchmark::State& state) {
    FitFromFirstPoint(state, StraightRun(static_cast<std::int32_t>(state.range(0)), 3.0, 0.0));
}
BENCHMARK(BM_GetFittingLine_CollinearRebuilds)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
