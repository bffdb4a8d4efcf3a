// Self-intersection tests and areas of closed outlines.
//
// Two kinds of outline, both simple so that the self-intersection tests never stop early:
// - a noisy circle whose vertices are sorted by angle about its centre (star-shaped);
// - a star of n vertices alternating between radius 1 and an inner radius: 0.5 gives deep
//   spikes whose edges all reach far across the sweep, 0.999 a thin ring of nearly parallel
//   edges, each only a few rounding steps of the radius apart from its neighbours' far ends.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "GeometryUtils.h"

namespace {

using ZuvUz::ErrorCode;
using GU = ZuvUz::GeometryUtils;

constexpr std::uint32_t kSeed = 20240611;
constexpr double kRadius = 1000.0;
constexpr double kRadialNoise = 0.05;  // share of the radius; keeps the outline star-shaped

// n vertices of the outline, counter-clockwise, the first one not repeated.
std::vector<GU::Point> NoisyCircle(int n) {
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<double> scale(1.0 - kRadialNoise, 1.0 + kRadialNoise);
    std::vector<GU::Point> vertices;
    vertices.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * std::acos(-1.0) * i / n;
        const double r = kRadius * scale(rng);
        vertices.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    return vertices;
}

// n vertices alternating between radius 1 and `inner`, counter-clockwise.
std::vector<GU::Point> Star(int n, double inner) {
    std::vector<GU::Point> vertices;
    vertices.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * std::acos(-1.0) * i / n;
        const double r = i % 2 == 0 ? 1.0 : inner;
        vertices.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    return vertices;
}

// The star's inner radius from the benchmark argument: 0 for 0.5, 1 for 0.999.
double InnerRadius(std::int64_t shape) {
    return shape == 0 ? 0.5 : 0.999;
}

// Packed form: one group of point records, followed by the closing vertex (which the area
// needs and which spares the self-intersection test from appending it).
struct Packed {
    std::vector<double> coords;
    std::vector<std::int32_t> indices;
};

Packed PackedOutline(const std::vector<GU::Point>& vertices) {
    Packed p;
    p.coords.reserve(2 * vertices.size() + 2);
    for (const GU::Point& v : vertices) {
        p.coords.push_back(v.x);
        p.coords.push_back(v.y);
    }
    p.coords.push_back(vertices.front().x);
    p.coords.push_back(vertices.front().y);
    p.indices.push_back(static_cast<std::int32_t>(2 * vertices.size()));
    return p;
}

// Curve form: the start point, then one segment per edge, the last one back to the start.
std::vector<GU::Elem> CurveOutline(const std::vector<GU::Point>& vertices) {
    std::vector<GU::Elem> curve;
    curve.reserve(vertices.size() + 1);
    auto segment = [](const GU::Point& end) {
        GU::Elem e{};
        e.type = ZuvUz::kElemSegment;
        e.arc.end = end;
        return e;
    };
    for (const GU::Point& v : vertices) curve.push_back(segment(v));
    curve.push_back(segment(vertices.front()));
    return curve;
}

void CheckPacked(benchmark::State& state, const std::vector<GU::Point>& vertices) {
    Packed p = PackedOutline(vertices);
    bool intersects = true;
    for (auto _ : state) {
        const ErrorCode code = GU::CheckPolySelfIntersection(p.coords, p.indices, &intersects);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(intersects);
    }
    if (GU::CheckPolySelfIntersection(p.coords, p.indices, &intersects) != ErrorCode::Success || intersects) {
        state.SkipWithError("the outline was expected to be simple");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(vertices.size()));
}

void CheckCurve(benchmark::State& state, const std::vector<GU::Point>& vertices) {
    const std::vector<GU::Elem> curve = CurveOutline(vertices);
    for (auto _ : state) benchmark::DoNotOptimize(GU::CheckPolySelfIntersection(curve));
    if (GU::CheckPolySelfIntersection(curve) != ErrorCode::Success) {
        state.SkipWithError("the outline was expected to be simple");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(vertices.size()));
}

// Items are vertices throughout: a test in O(n log n) shows a slowly falling rate.
void BM_CheckPolySelfIntersection_Packed(benchmark::State& state) {
    CheckPacked(state, NoisyCircle(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CheckPolySelfIntersection_Packed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CheckPolySelfIntersection_Curve(benchmark::State& state) {
    CheckCurve(state, NoisyCircle(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CheckPolySelfIntersection_Curve)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Stars: first argument the vertex count, second the shape (0: inner radius 0.5, 1: 0.999).
void BM_CheckPolySelfIntersection_StarPacked(benchmark::State& state) {
    CheckPacked(state, Star(static_cast<int>(state.range(0)), InnerRadius(state.range(1))));
}
BENCHMARK(BM_CheckPolySelfIntersection_StarPacked)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_CheckPolySelfIntersection_StarCurve(benchmark::State& state) {
    CheckCurve(state, Star(static_cast<int>(state.range(0)), InnerRadius(state.range(1))));
}
BENCHMARK(BM_CheckPolySelfIntersection_StarCurve)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The packed area is one pass over the records; an item is one vertex.
void BM_GetArea_Packed(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const Packed p = PackedOutline(NoisyCircle(n));
    double area = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GU::GetArea(p.coords, p.indices, &area));
        benchmark::DoNotOptimize(area);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GetArea_Packed)->Arg(1000)->Arg(10000)->Arg(100000);

// The curve area first proves the outline simple, so it costs a full self-intersection test.
void BM_GetArea_Curve(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const std::vector<GU::Elem> curve = CurveOutline(NoisyCircle(n));
    double area = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GU::GetArea(curve, &area));
        benchmark::DoNotOptimize(area);
    }
    if (GU::GetArea(curve, &area) != ErrorCode::Success) state.SkipWithError("the area was expected");
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GetArea_Curve)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The curve area of a star, beside the check it runs.
void BM_GetArea_StarCurve(benchmark::State& state) {
    const std::vector<GU::Elem> curve =
        CurveOutline(Star(static_cast<int>(state.range(0)), InnerRadius(state.range(1))));
    double area = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GU::GetArea(curve, &area));
        benchmark::DoNotOptimize(area);
    }
    if (GU::GetArea(curve, &area) != ErrorCode::Success) state.SkipWithError("the area was expected");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetArea_StarCurve)->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
