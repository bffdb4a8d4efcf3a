// GetFittingCircle2 growing one circular run over noisy points of one circle, and over a long
// arc whose centre region once outgrew the limit of triangle regions again and again.
//
// Counters: "fitted" points of the returned run, "largestRegion" the most triangles a region
// held while the run grew (the fan of its polygon), "reductions" how often the working set was
// thinned out (none since regions stay exact). The last two come from the same growth written
// out with GetFittingCircleO, run once before timing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;

constexpr double kTolerance = 0.1;
constexpr double kRadius = 1000.0;

// `count` points along `sweep` radians of a circle, each off the circle by up to half the
// tolerance (fixed seed).
std::vector<WPoint> NoisyArc(int count, double sweep) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<WPoint> pts;
    pts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double a = sweep * i / count;
        const double r = kRadius + 0.5 * kTolerance * unit(rng);
        pts.push_back(WPoint{r * std::cos(a), r * std::sin(a), kTolerance});
    }
    return pts;
}

struct Growth {
    std::size_t largestRegion = 0;
    int reductions = 0;
};

Growth MeasureGrowth(const std::vector<WPoint>& pts) {
    Growth g;
    std::vector<GU::IndexedPoint> set;
    std::vector<GU::Triangle> region;
    GU::Point start{};
    GU::Point end{};
    GU::Point center{};
    int count = 0;
    int index = 0;
    double radius = 0.0;
    double deviation = 0.0;
    bool ccw = false;
    for (int length = 3; length <= static_cast<int>(pts.size()); ++length) {
        const std::size_t before = set.size();
        const ErrorCode code = Private::GetFittingCircleO(pts,
                                                          0,
                                                          length,
                                                          false,
                                                          &start,
                                                          false,
                                                          &end,
                                                          &set,
                                                          &region,
                                                          &count,
                                                          &center,
                                                          &radius,
                                                          &ccw,
                                                          &deviation,
                                                          &index);
        if (code == ErrorCode::InconsistentDirection) {
            region.clear();
            continue;
        }
        if (code != ErrorCode::Success) break;
        g.largestRegion = std::max(g.largestRegion, region.size());
        if (before > 0 && set.size() < before) ++g.reductions;
    }
    return g;
}

void RunGrowing(benchmark::State& state, const std::vector<WPoint>& pts) {
    const Growth growth = MeasureGrowth(pts);
    const GU::ProgressBase progress{nullptr, 100, static_cast<std::int32_t>(pts.size())};
    int fitted = 0;
    std::int32_t code = 0;
    for (auto _ : state) {
        std::vector<GU::Triangle> region;
        GU::Point start{};
        GU::Point end{};
        GU::Point center{};
        double radius = 0.0;
        double deviation = 0.0;
        bool ccw = false;
        int index = 0;
        code = static_cast<std::int32_t>(Private::GetFittingCircle2(pts,
                                                                    0,
                                                                    static_cast<int>(pts.size()),
                                                                    3,
                                                                    false,
                                                                    &start,
                                                                    false,
                                                                    &end,
                                                                    &region,
                                                                    &fitted,
                                                                    &center,
                                                                    &radius,
                                                                    &ccw,
                                                                    &deviation,
                                                                    &index,
                                                                    progress));
        benchmark::DoNotOptimize(region.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * fitted);
    state.counters["code"] = code;
    state.counters["fitted"] = fitted;
    state.counters["largestRegion"] = static_cast<double>(growth.largestRegion);
    state.counters["reductions"] = growth.reductions;
}

// Most of a full turn, however many points: denser points give smaller steps.
void BM_GetFittingCircle2_OneCircle(benchmark::State& state) {
    RunGrowing(state, NoisyArc(static_cast<int>(state.range(0)), 5.0));
}
BENCHMARK(BM_GetFittingCircle2_OneCircle)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Points 10 units apart on a circle of radius 1000: a triangle region passed its limit about
// every 20 points here, so this run went through many reductions; the name is kept.
void BM_GetFittingCircle2_LongArcWithReductions(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    RunGrowing(state, NoisyArc(count, 0.01 * count));
}
BENCHMARK(BM_GetFittingCircle2_LongArcWithReductions)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
