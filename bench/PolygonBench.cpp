// Self-intersection tests and areas of closed outlines.
//
// The outline is a noisy circle whose vertices are sorted by angle about its centre: it is
// star-shaped, hence simple, so the self-intersection tests never stop early and compare every
// pair of edges. That is their worst case and the answer a caller hopes for.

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

// Packed form: one group of point records, followed by the closing vertex (which the area
// needs and which spares the self-intersection test from appending it).
struct Packed {
    std::vector<double> coords;
    std::vector<std::int32_t> indices;
};

Packed PackedOutline(int n) {
    Packed p;
    const std::vector<GU::Point> vertices = NoisyCircle(n);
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
std::vector<GU::Elem> CurveOutline(int n) {
    const std::vector<GU::Point> vertices = NoisyCircle(n);
    std::vector<GU::Elem> curve;
    curve.reserve(vertices.size() + 1);
    auto segment = [](const GU::Point& end) {
        GU::Elem e{};
        e.type = 0;
        e.arc.end = end;
        return e;
    };
    for (const GU::Point& v : vertices) curve.push_back(segment(v));
    curve.push_back(segment(vertices.front()));
    return curve;
}

// Edge pairs a full scan compares: the measure in which the quadratic tests run at a steady rate.
std::int64_t EdgePairs(std::int64_t n) {
    return n * (n - 1) / 2;
}

void BM_CheckPolySelfIntersection_Packed(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Packed p = PackedOutline(n);
    bool intersects = true;
    for (auto _ : state) {
        const ErrorCode code = GU::CheckPolySelfIntersection(p.coords, p.indices, &intersects);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(intersects);
    }
    GU::CheckPolySelfIntersection(p.coords, p.indices, &intersects);
    if (intersects) state.SkipWithError("the outline was expected to be simple");
    state.SetItemsProcessed(state.iterations() * EdgePairs(n));
}
BENCHMARK(BM_CheckPolySelfIntersection_Packed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CheckPolySelfIntersection_Curve(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const std::vector<GU::Elem> curve = CurveOutline(n);
    for (auto _ : state) benchmark::DoNotOptimize(GU::CheckPolySelfIntersection(curve));
    if (GU::CheckPolySelfIntersection(curve) != ErrorCode::Success) {
        state.SkipWithError("the outline was expected to be simple");
    }
    state.SetItemsProcessed(state.iterations() * EdgePairs(n));
}
BENCHMARK(BM_CheckPolySelfIntersection_Curve)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The packed area is one pass over the records; an item is one vertex.
void BM_GetArea_Packed(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const Packed p = PackedOutline(n);
    double area = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GU::GetArea(p.coords, p.indices, &area));
        benchmark::DoNotOptimize(area);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GetArea_Packed)->Arg(1000)->Arg(10000)->Arg(100000);

// The curve area first proves the outline simple, so it costs a full self-intersection test;
// an item is one edge pair, as for that test.
void BM_GetArea_Curve(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const std::vector<GU::Elem> curve = CurveOutline(n);
    double area = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GU::GetArea(curve, &area));
        benchmark::DoNotOptimize(area);
    }
    if (GU::GetArea(curve, &area) != ErrorCode::Success) state.SkipWithError("the area was expected");
    state.SetItemsProcessed(state.iterations() * EdgePairs(n));
}
BENCHMARK(BM_GetArea_Curve)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
