// Zone building, triangle overlap and region centres: the inner loop of every fit.
//
// Inputs are measured-looking points (noisy runs along a line or an arc, fixed seed) and the
// zones the fitting itself would build from them, so that the triangles of one region all wind
// the same way and the overlaps take the ordinary path rather than an early rejection.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Region = std::vector<GU::Triangle>;

constexpr std::uint32_t kSeed = 20240611;
constexpr double kTolerance = 1.0;
constexpr double kNoise = 0.3 * kTolerance;  // well inside the tolerance, so long runs still fit
constexpr double kSpacing = 10.0;
constexpr double kArcRadius = 500.0;
constexpr double kArcSpacing = 5.0;  // 400 points then cover about two thirds of the circle
constexpr int kRunLength = 400;      // more points than any region below needs to reach its size

// Points `kSpacing` apart on y = 0.3 x + 5, each moved by uniform noise of at most kNoise.
std::vector<WPoint> NoisyStraight(int n) {
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<double> offset(-kNoise, kNoise);
    std::vector<WPoint> points;
    points.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = i * kSpacing;
        points.push_back({x + offset(rng), 0.3 * x + 5 + offset(rng), kTolerance});
    }
    return points;
}

// Points `kArcSpacing` apart (along the arc) on a counter-clockwise circle of radius kArcRadius,
// each moved radially by uniform noise of at most kNoise.
std::vector<WPoint> NoisyArc(int n) {
    std::mt19937 rng(kSeed + 1);
    std::uniform_real_distribution<double> offset(-kNoise, kNoise);
    std::vector<WPoint> points;
    points.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double angle = i * kArcSpacing / kArcRadius;
        const double r = kArcRadius + offset(rng);
        points.push_back({100.0 + r * std::cos(angle), -50.0 + r * std::sin(angle), kTolerance});
    }
    return points;
}

// The line zones of consecutive pairs of one run, all in the parameter plane chosen by the
// first pair (as a straight-run fit keeps it).
std::vector<Region> LineZones(const std::vector<WPoint>& points) {
    bool axesFixed = false;
    bool transposed = false;
    std::vector<Region> zones;
    Region pair;
    for (std::size_t k = 1; k < points.size(); ++k) {
        if (Private::GetLineTriangles(points[k - 1], points[k], &axesFixed, &transposed, &pair) != ErrorCode::Success) {
            break;
        }
        zones.push_back(pair);
    }
    return zones;
}

// The centre zones of the triples (first, middle, last) of a run growing from the first point,
// as a circular-run fit builds them when it extends the run by one point at a time. Short
// triples bend less than the tolerance, so no turning direction holds for all their circles:
// those have no zone and are left out.
std::vector<Region> CircleZones(const std::vector<WPoint>& points) {
    std::vector<Region> zones;
    Region triple;
    for (std::size_t last = 2; last < points.size(); ++last) {
        triple.clear();
        if (Private::GetCircleTriangles(points[0], points[last / 2], points[last], false, false, 0, &triple) ==
            ErrorCode::Success) {
            zones.push_back(triple);
        }
    }
    return zones;
}

// Intersects the zones one after the other until the common region holds at least `size`
// triangles, and keeps its first `size` of them (a part of a real region, so every item count
// is exact). `probe` receives a triangle of the next zone: what a fit would overlap with it.
// Returns false when the zones run out, or the region vanishes, before the size is reached.
bool GrowRegion(const std::vector<Region>& zones, std::size_t size, Region* region, GU::Triangle* probe) {
    if (zones.empty()) return false;
    Region common = zones[0];
    Region next;
    for (std::size_t k = 1; k < zones.size(); ++k) {
        if (common.size() >= size) {
            common.resize(size);
            *region = common;
            *probe = zones[k][0];
            return true;
        }
        next.clear();
        for (const GU::Triangle& t : zones[k]) Private::GetOverlapping(t, &common, &next);
        if (next.empty()) return false;
        common.swap(next);
    }
    return false;
}

enum class Zone { Line, Circle };

std::vector<Region> ZonesOf(Zone kind) {
    return kind == Zone::Line ? LineZones(NoisyStraight(kRunLength)) : CircleZones(NoisyArc(kRunLength));
}

// ---------------------------------------------------------------- pair overlap

// Every triangle of one zone against every triangle of the next zone of the same run: the mix
// of overlapping, contained and disjoint pairs a region update meets.
void PairOverlap(benchmark::State& state, Zone kind) {
    const std::vector<Region> zones = ZonesOf(kind);
    std::vector<std::pair<GU::Triangle, GU::Triangle>> pairs;
    for (std::size_t k = 1; k < zones.size(); ++k) {
        for (const GU::Triangle& a : zones[k - 1]) {
            for (const GU::Triangle& b : zones[k]) pairs.emplace_back(a, b);
        }
    }
    if (pairs.empty()) {
        state.SkipWithError("no zones built");
        return;
    }
    std::size_t overlapping = 0;
    {
        Region out;
        for (const auto& p : pairs) {
            if (Private::GetOverlapping(p.first, p.second, &out) == GU::OverlappingStatus::Overlap) ++overlapping;
        }
    }
    Region out;
    out.reserve(4 * pairs.size());
    for (auto _ : state) {
        out.clear();
        for (const auto& p : pairs) benchmark::DoNotOptimize(Private::GetOverlapping(p.first, p.second, &out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pairs.size()));
    state.counters["pairs"] = static_cast<double>(pairs.size());
    state.counters["overlapShare"] = static_cast<double>(overlapping) / static_cast<double>(pairs.size());
}

void BM_GetOverlapping_Pair_LineZones(benchmark::State& state) {
    PairOverlap(state, Zone::Line);
}
BENCHMARK(BM_GetOverlapping_Pair_LineZones);

void BM_GetOverlapping_Pair_CircleZones(benchmark::State& state) {
    PairOverlap(state, Zone::Circle);
}
BENCHMARK(BM_GetOverlapping_Pair_CircleZones);

// ---------------------------------------------------------------- region overlap

// One triangle of the next zone against a region of range(0) triangles; an item is one region
// triangle (one pair overlap).
void RegionOverlap(benchmark::State& state, Zone kind) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Region region;
    GU::Triangle probe{};
    if (!GrowRegion(ZonesOf(kind), size, &region, &probe)) {
        state.SkipWithError("region did not reach the requested size");
        return;
    }
    Region out;
    out.reserve(4 * size);
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(Private::GetOverlapping(probe, &region, &out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["outTriangles"] = static_cast<double>(out.size());
}

void BM_GetOverlapping_Region_LineZones(benchmark::State& state) {
    RegionOverlap(state, Zone::Line);
}
BENCHMARK(BM_GetOverlapping_Region_LineZones)->Arg(10)->Arg(100)->Arg(1000);

void BM_GetOverlapping_Region_CircleZones(benchmark::State& state) {
    RegionOverlap(state, Zone::Circle);
}
BENCHMARK(BM_GetOverlapping_Region_CircleZones)->Arg(10)->Arg(100)->Arg(1000);

// ---------------------------------------------------------------- zone triangulation

// One pair zone per call, cycling through the pairs of a run (parameter plane fixed by the
// first pair, as within one fit).
void BM_GetLineTriangles(benchmark::State& state) {
    const std::vector<WPoint> points = NoisyStraight(kRunLength);
    bool axesFixed = false;
    bool transposed = false;
    Region pair;
    pair.reserve(2);
    std::size_t k = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Private::GetLineTriangles(points[k - 1], points[k], &axesFixed, &transposed, &pair));
        benchmark::ClobberMemory();
        if (++k == points.size()) k = 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetLineTriangles);

// One centre zone (first, middle, last of a growing run) per call, free ends, no prescribed
// turning direction.
void BM_GetCircleTriangles(benchmark::State& state) {
    const std::vector<WPoint> points = NoisyArc(kRunLength);
    Region triple;
    triple.reserve(4);
    std::size_t last = 2;
    for (auto _ : state) {
        triple.clear();
        benchmark::DoNotOptimize(
            Private::GetCircleTriangles(points[0], points[last / 2], points[last], false, false, 0, &triple));
        benchmark::ClobberMemory();
        if (++last == points.size()) last = 2;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetCircleTriangles);

// ---------------------------------------------------------------- region centre

// Area-weighted centre of a region of range(0) triangles; an item is one triangle.
void RegionCenter(benchmark::State& state, Zone kind) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Region region;
    GU::Triangle probe{};
    if (!GrowRegion(ZonesOf(kind), size, &region, &probe)) {
        state.SkipWithError("region did not reach the requested size");
        return;
    }
    GU::Point center{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Private::GetCenter(&region, &center));
        benchmark::DoNotOptimize(center);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_GetCenter_LineZones(benchmark::State& state) {
    RegionCenter(state, Zone::Line);
}
BENCHMARK(BM_GetCenter_LineZones)->Arg(10)->Arg(100)->Arg(1000);

void BM_GetCenter_CircleZones(benchmark::State& state) {
    RegionCenter(state, Zone::Circle);
}
BENCHMARK(BM_GetCenter_CircleZones)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
