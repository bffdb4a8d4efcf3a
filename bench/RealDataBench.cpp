// CreateFittingCurve on real point sequences nobody here wrote: slicer G-code perimeters, a
// digitised railway centre line, a GPS track and a digitised road route. The files are read by
// path from the shared data folder beside the project (or the folder named by the environment
// variable GEOMETRYUTILS_DATA_DIR); a benchmark whose file is absent reports so and is skipped.
//
// Each sequence is thinned first as a caller has to: a point too close to the last kept one for
// the tolerance (IsPointValidToFit) is dropped, so no call fails on spacing.
//
// The BM_RunFit_* benchmarks set the run fit (RunFitting::Fit, with the options geomfit uses)
// against that library fit on the same sequences: what checking every point, redrawing, splitting
// and halving cost on top of one CreateFittingCurve call.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CurveChecker.h"
#include "GeometryUtils.h"
#include "RunFit.h"

namespace {

using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using Path = std::vector<WPoint>;

std::string DataPath(const std::string& relative) {
    const char* dir = std::getenv("GEOMETRYUTILS_DATA_DIR");
    return std::string(dir != nullptr ? dir : GEOMETRYUTILS_SHARED_DATA) + "/" + relative;
}

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Drops every point that lies too close to the last kept one for the fit to accept the pair.
Path Thinned(const Path& path) {
    Path kept;
    for (const WPoint& p : path) {
        if (kept.empty() || GU::IsPointValidToFit(kept.back(), p)) kept.push_back(p);
    }
    return kept;
}

// Extrusion runs of a G-code file: maximal sequences of XY moves that extrude, each starting at
// the position before its first extruding move. Handles absolute (M82) and relative (M83)
// extrusion and G92 resets of E; arcs (G2/G3) end a run.
std::vector<Path> GcodeRuns(const std::string& text, double w) {
    std::vector<Path> runs;
    Path run;
    double x = 0.0, y = 0.0, e = 0.0;
    bool relativeE = false;
    auto word = [](const std::string& line, char letter, double* value) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == ';') return false;
            if (line[i] == letter && (i == 0 || line[i - 1] == ' ')) {
                *value = std::strtod(line.c_str() + i + 1, nullptr);
                return true;
            }
        }
        return false;
    };
    auto endRun = [&] {
        if (run.size() >= 2) runs.push_back(run);
        run.clear();
    };
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("M82", 0) == 0) relativeE = false;
        if (line.rfind("M83", 0) == 0) relativeE = true;
        if (line.rfind("G92", 0) == 0) word(line, 'E', &e);
        if (line.rfind("G2", 0) == 0 || line.rfind("G3", 0) == 0) endRun();
        if (line.rfind("G1 ", 0) != 0 && line.rfind("G0 ", 0) != 0) continue;
        double nx = x, ny = y, ne = 0.0;
        const bool hasX = word(line, 'X', &nx);
        const bool hasY = word(line, 'Y', &ny);
        const bool moves = hasX || hasY;
        const bool hasE = word(line, 'E', &ne);
        const double extruded = !hasE ? 0.0 : relativeE ? ne : ne - e;
        if (hasE && !relativeE) e = ne;
        if (moves && extruded > 0.0) {
            if (run.empty()) run.push_back(WPoint{x, y, w});
            run.push_back(WPoint{nx, ny, w});
        } else if (moves) {
            endRun();
        }
        x = nx;
        y = ny;
    }
    endRun();
    return runs;
}

// Numbers following each `key` in a text, in order (CSV columns, JSON fields, XML attributes).
std::vector<double> NumbersAfter(const std::string& text, const std::string& key) {
    std::vector<double> values;
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        values.push_back(std::strtod(text.c_str() + at + key.size(), nullptr));
    }
    return values;
}

// Railway centre line, UTM metres: columns ID,x,y,... after a header line.
Path RailCentreLine(const std::string& text, double w) {
    Path path;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::istringstream row(line);
        std::string id, xs, ys;
        if (!std::getline(row, id, ',') || !std::getline(row, xs, ',') || !std::getline(row, ys, ',')) continue;
        path.push_back(WPoint{std::stod(xs), std::stod(ys), w});
    }
    return path;
}

// Track points of a GPX file projected onto a local tangent plane (metres) at the first point.
Path GpsTrack(const std::string& text, double w) {
    const std::regex trackPoint(R"re(<trkpt\s+lat="([-0-9.]+)"\s+lon="([-0-9.]+)")re");
    Path path;
    constexpr double kEarthRadius = 6371000.0;
    const double degree = std::acos(-1.0) / 180.0;
    double lat0 = 0.0, lon0 = 0.0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), trackPoint); it != std::sregex_iterator(); ++it) {
        const double lat = std::stod((*it)[1].str()), lon = std::stod((*it)[2].str());
        if (path.empty()) lat0 = lat, lon0 = lon;
        path.push_back(WPoint{
            (lon - lon0) * degree * kEarthRadius * std::cos(lat0 * degree), (lat - lat0) * degree * kEarthRadius, w});
    }
    return path;
}

// A JSON array of {"x": ..., "y": ...} objects.
Path JsonRoute(const std::string& text, double w) {
    const std::vector<double> xs = NumbersAfter(text, "\"x\":"), ys = NumbersAfter(text, "\"y\":");
    Path path;
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) path.push_back(WPoint{xs[i], ys[i], w});
    return path;
}

// Fits every path with one strategy; items are input points, counters sum over the paths.
// After the timed fits, every successful curve is checked independently: `outside` counts the
// points that lie outside their tolerance of the curve as drawn (it must read 0), `longCurves`
// the curves more than twice as long as their input (a sign of arcs that loop round).
void FitAll(benchmark::State& state, const std::vector<Path>& paths, GU::FittingStrategy strategy) {
    std::int64_t points = 0;
    for (const Path& p : paths) points += static_cast<std::int64_t>(p.size());
    double elements = 0, failed = 0;
    std::map<std::int32_t, double> codes;  // failures by ErrorCode
    std::vector<std::vector<GU::Elem>> curves(paths.size());
    std::vector<bool> succeeded(paths.size());
    for (auto _ : state) {
        elements = failed = 0;
        codes.clear();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const Path& p = paths[i];
            std::vector<GU::Elem>& curve = curves[i];
            curve.clear();
            double dev = 0.0;
            std::int32_t index = 0;
            const auto code = GU::CreateFittingCurve(p, strategy, &curve, &dev, &index, nullptr, 100);
            succeeded[i] = code == ZuvUz::ErrorCode::Success;
            if (!succeeded[i]) {
                ++failed;
                ++codes[static_cast<std::int32_t>(code)];
            }
            elements += static_cast<double>(curve.size());
            benchmark::DoNotOptimize(curve.data());
        }
    }
    double outside = 0, longCurves = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!succeeded[i]) continue;
        outside += ZuvUz::testsupport::CountOutside(paths[i], curves[i]);
        const double input = ZuvUz::testsupport::PolylineLength(paths[i]);
        if (ZuvUz::testsupport::CurveLength(curves[i]) > 2.0 * input) ++longCurves;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * points);
    state.counters["paths"] = static_cast<double>(paths.size());
    state.counters["points"] = static_cast<double>(points);
    state.counters["elements"] = elements;
    state.counters["failed"] = failed;
    state.counters["outside"] = outside;
    state.counters["longCurves"] = longCurves;
    for (const auto& [code, n] : codes) state.counters["code" + std::to_string(code)] = n;
}

void RunOnFile(benchmark::State& state, const std::string& relative, std::vector<Path> (*load)(const std::string&)) {
    std::string text;
    if (!ReadFile(DataPath(relative), &text)) {
        state.SkipWithError(("data file absent: " + DataPath(relative)).c_str());
        return;
    }
    std::vector<Path> paths;
    for (const Path& p : load(text)) {
        Path thinned = Thinned(p);
        if (thinned.size() >= 3) paths.push_back(std::move(thinned));
    }
    FitAll(state, paths, static_cast<GU::FittingStrategy>(state.range(0)));
}

// Printer paths: the usual fitting tolerance of +-0.025 mm.
constexpr double kGcodeTolerance = 0.025;
// OSM rail nodes are placed to sub-metre or metre accuracy.
constexpr double kRailTolerance = 0.5;
// Consumer GPS: metre-level noise.
constexpr double kGpsTolerance = 3.0;
// The route is given to 0.01 units and wiggles by a few tenths.
constexpr double kRouteTolerance = 0.1;

void BM_RealData_GcodeBenchy(benchmark::State& state) {
    RunOnFile(
        state, "gcode/benchy_prusaslicer233.gcode", [](const std::string& t) { return GcodeRuns(t, kGcodeTolerance); });
}

void BM_RealData_GcodePart(benchmark::State& state) {
    RunOnFile(state, "gcode/anisoprint_part_prusaslicer252.gcode", [](const std::string& t) {
        return GcodeRuns(t, kGcodeTolerance);
    });
}

void BM_RealData_RailCentreLine(benchmark::State& state) {
    RunOnFile(state, "tracks/rail_osm_relation_4238488_utm.csv", [](const std::string& t) {
        return std::vector<Path>{RailCentreLine(t, kRailTolerance)};
    });
}

void BM_RealData_GpsTrack(benchmark::State& state) {
    RunOnFile(state, "tracks/gps_korita_zbevnica.gpx", [](const std::string& t) {
        return std::vector<Path>{GpsTrack(t, kGpsTolerance)};
    });
}

void BM_RealData_Route(benchmark::State& state) {
    RunOnFile(state, "tracks/route_1k_points.json", [](const std::string& t) {
        return std::vector<Path>{JsonRoute(t, kRouteTolerance)};
    });
}

// The run fit as the commands call it: `geomfit fit` for tracks (close points checked after the
// fit, unfitted stretches halved down to 6 points, full circles accepted) and `geomfit gcode` for
// printer paths (ends pinned, on the output grid of the slicers' three decimals, within 0.1 mm of
// the original path, arcs up to a radius of 1 000 mm).
ZuvUz::RunFitOptions TrackRunOptions() {
    ZuvUz::RunFitOptions o;
    o.halveDownTo = 6;
    o.acceptFullCircle = true;
    return o;
}

ZuvUz::RunFitOptions GcodeRunOptions() {
    ZuvUz::RunFitOptions o;
    o.pinEnds = true;
    o.polylineTolerance = 0.1;
    o.grid = 1e-3;
    o.maxArcRadius = 1000.0;
    return o;
}

// Argument 0: CreateFittingCurve (line or arc) on every path thinned as above, the baseline.
// Argument 1: RunFitting::Fit on every path as read, close points and all. Items are input points
// of the paths as read in both, so the two rates compare directly; their ratio is what the run
// fit costs in library fits over the same points.
void RunFitOnFile(benchmark::State& state,
                  const std::string& relative,
                  std::vector<Path> (*load)(const std::string&),
                  const ZuvUz::RunFitOptions& options) {
    std::string text;
    if (!ReadFile(DataPath(relative), &text)) {
        state.SkipWithError(("data file absent: " + DataPath(relative)).c_str());
        return;
    }
    std::vector<Path> paths;
    for (Path& p : load(text)) {
        if (p.size() >= 3) paths.push_back(std::move(p));
    }
    std::vector<Path> thinned;
    thinned.reserve(paths.size());
    for (const Path& p : paths) thinned.push_back(Thinned(p));
    std::int64_t points = 0;
    for (const Path& p : paths) points += static_cast<std::int64_t>(p.size());

    const bool runFit = state.range(0) == 1;
    double elements = 0, failed = 0, pieces = 0, unfitted = 0, closePoints = 0, splits = 0, halvings = 0;
    std::vector<GU::Elem> curve;
    ZuvUz::RunFitResult result;
    for (auto _ : state) {
        elements = failed = pieces = unfitted = closePoints = splits = halvings = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!runFit) {
                if (thinned[i].size() < 3) continue;
                curve.clear();
                double dev = 0.0;
                std::int32_t index = 0;
                const auto code = GU::CreateFittingCurve(
                    thinned[i], GU::FittingStrategy::LineOrArc, &curve, &dev, &index, nullptr, 100);
                if (code != ZuvUz::ErrorCode::Success) ++failed;
                elements += static_cast<double>(curve.size()) - 1.0;
                benchmark::DoNotOptimize(curve.data());
                continue;
            }
            if (ZuvUz::RunFitting::Fit(paths[i], options, &result, nullptr) != ZuvUz::ErrorCode::Success) ++failed;
            for (const ZuvUz::RunPiece& piece : result.pieces) {
                ++pieces;
                if (piece.fitted) {
                    elements += static_cast<double>(piece.curve.size()) - 1.0;
                } else {
                    elements += piece.last - piece.first;
                    unfitted += piece.last - piece.first + 1;
                }
            }
            closePoints += result.closePoints;
            splits += result.closeSplits + result.splits;
            halvings += result.halvings;
            benchmark::DoNotOptimize(result.pieces.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * points);
    state.counters["paths"] = static_cast<double>(paths.size());
    state.counters["points"] = static_cast<double>(points);
    state.counters["elements"] = elements;
    state.counters["failed"] = failed;
    if (runFit) {
        state.counters["pieces"] = pieces;
        state.counters["unfittedPoints"] = unfitted;
        state.counters["closePoints"] = closePoints;
        state.counters["splits"] = splits;
        state.counters["halvings"] = halvings;
    }
}

void BM_RunFit_GcodeBenchy(benchmark::State& state) {
    RunFitOnFile(
        state,
        "gcode/benchy_prusaslicer233.gcode",
        [](const std::string& t) { return GcodeRuns(t, kGcodeTolerance); },
        GcodeRunOptions());
}

void BM_RunFit_GcodePart(benchmark::State& state) {
    RunFitOnFile(
        state,
        "gcode/anisoprint_part_prusaslicer252.gcode",
        [](const std::string& t) { return GcodeRuns(t, kGcodeTolerance); },
        GcodeRunOptions());
}

void BM_RunFit_RailCentreLine(benchmark::State& state) {
    RunFitOnFile(
        state,
        "tracks/rail_osm_relation_4238488_utm.csv",
        [](const std::string& t) { return std::vector<Path>{RailCentreLine(t, kRailTolerance)}; },
        TrackRunOptions());
}

void BM_RunFit_GpsTrack(benchmark::State& state) {
    RunFitOnFile(
        state,
        "tracks/gps_korita_zbevnica.gpx",
        [](const std::string& t) { return std::vector<Path>{GpsTrack(t, kGpsTolerance)}; },
        TrackRunOptions());
}

void BM_RunFit_Route(benchmark::State& state) {
    RunFitOnFile(
        state,
        "tracks/route_1k_points.json",
        [](const std::string& t) { return std::vector<Path>{JsonRoute(t, kRouteTolerance)}; },
        TrackRunOptions());
}

}  // namespace

BENCHMARK(BM_RunFit_GcodeBenchy)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RunFit_GcodePart)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RunFit_RailCentreLine)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RunFit_GpsTrack)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RunFit_Route)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RealData_GcodeBenchy)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RealData_GcodePart)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RealData_RailCentreLine)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RealData_GpsTrack)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RealData_Route)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
