// Feeds G-code to the welder's reader, run fitting and writer, as text or as generated moves,
// and checks what every welded run must satisfy: pieces that tile the run and every point of a
// fitted piece within its tolerance of the curve as drawn. The reader also reads the same text
// cut into small pieces (every size of buffer for short texts): it must find the same runs and
// give back every byte in order.

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "GcodeModel.h"
#include "GcodeWriter.h"
#include "RunFit.h"

namespace {

using ZuvUz::RunFitOptions;
using ZuvUz::RunFitResult;
namespace gcode = geomfit::gcode;

constexpr std::size_t kMaxMoves = 400;     // keeps one input well below a second
constexpr std::size_t kEveryBuffer = 256;  // texts this short are read with every buffer size
constexpr std::size_t kShortLine = 40;     // lines longer than this are cut too

// Moves near the previous position, written as a slicer would (three decimals in X and Y).
std::string GeneratedMoves(FuzzedDataProvider& fdp) {
    std::string text = fdp.ConsumeBool() ? "M83\nG1 Z0.2\n" : "M82\nG1 Z0.2\n";
    double x = 0.0, y = 0.0, z = 0.2, e = 0.0;
    char line[160];
    for (std::size_t i = 0; i < kMaxMoves && fdp.remaining_bytes() > 0; ++i) {
        x = fuzzinput::Coordinate(fdp, x);
        y = fuzzinput::Coordinate(fdp, y);
        if (!std::isfinite(x) || std::fabs(x) > 1e6) x = 0.0;
        if (!std::isfinite(y) || std::fabs(y) > 1e6) y = 0.0;
        e += 0.01 + fdp.ConsumeIntegralInRange<int>(0, 3) * 0.001;
        // Now and then a climbing move or a comment, as vases and verbose output have them.
        const int extra = fdp.ConsumeIntegralInRange<int>(0, 7);
        z += extra == 1 ? 0.002 : 0.0;
        if (extra == 1) {
            std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f Z%.3f E%.5f\n", x, y, z, e);
        } else {
            std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f E%.5f%s\n", x, y, e, extra == 2 ? " ; wall" : "");
        }
        text += line;
        if (fdp.ConsumeIntegralInRange<int>(0, 40) == 0) {
            text += ";LAYER\nG1 Z0.4\n";
            z = 0.4;
        }
    }
    return text;
}

void CheckRun(const gcode::Run& run, const RunFitResult& r) {
    const auto n = static_cast<std::int32_t>(run.points.size());
    if (r.pieces.empty() || r.pieces.front().first != 0 || r.pieces.back().last != n - 1) {
        fuzzinput::Fail("pieces cover the run");
    }
    for (std::size_t k = 0; k < r.pieces.size(); ++k) {
        const ZuvUz::RunPiece& p = r.pieces[k];
        if (p.last <= p.first || (k > 0 && p.first != r.pieces[k - 1].last)) fuzzinput::Fail("pieces tile the run");
        if (!p.fitted) continue;
        if (p.covered.size() != p.curve.size() || p.covered.back().last != p.last) {
            fuzzinput::Fail("covered ranges follow the curve");
        }
        for (std::int32_t i = p.first; i <= p.last; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (!(r.distance[u] <= run.points[u].w * (1.0 + 1e-9))) fuzzinput::Fail("a fitted point outside");
        }
    }
}

// The text outside runs and the runs, as the scanner hands them over.
struct Handed {
    std::string whole;
    std::vector<gcode::Run> runs;
};

// `options` gives the run rules (helical or not); the reading is set here.
Handed ScanInPieces(const std::string& text,
                    const gcode::ScanOptions& options,
                    std::size_t buffer,
                    std::size_t piece,
                    std::size_t maxLine) {
    Handed h;
    gcode::ScanOptions o = options;
    o.bufferSize = buffer;
    o.maxLine = maxLine;
    o.onText = [&h](std::string_view t) { h.whole += t; };
    o.onRun = [&h](gcode::Run&& run) {
        h.whole += run.text;
        h.runs.push_back(std::move(run));
    };
    gcode::Scan(gcode::ReadString(text, piece), gcode::ReadFacts(gcode::ReadString(text, piece), o), o);
    return h;
}

// Read in pieces of `piece` bytes into a buffer of `buffer`, lines longer than `maxLine` cut: the
// same as read at once with the same longest line.
void CheckPieces(const std::string& text,
                 const gcode::ScanOptions& options,
                 const Handed& whole,
                 std::size_t buffer,
                 std::size_t piece,
                 std::size_t maxLine) {
    const Handed h = ScanInPieces(text, options, buffer, piece, maxLine);
    if (h.whole != text) fuzzinput::Fail("text read in pieces comes back whole");
    if (h.runs.size() != whole.runs.size()) fuzzinput::Fail("the same runs in pieces");
    for (std::size_t k = 0; k < h.runs.size(); ++k) {
        const gcode::Run &a = h.runs[k], &b = whole.runs[k];
        if (a.text != b.text || a.lines.size() != b.lines.size() || a.eAmount != b.eAmount ||
            a.points.size() != b.points.size()) {
            fuzzinput::Fail("the same runs in pieces");
        }
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            if (a.points[i].x != b.points[i].x || a.points[i].y != b.points[i].y) {
                fuzzinput::Fail("the same points in pieces");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    const bool generated = fdp.ConsumeBool();
    const std::size_t buffer = fdp.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::size_t piece = fdp.ConsumeIntegralInRange<std::size_t>(0, 7);
    const std::string text = generated ? GeneratedMoves(fdp) : fdp.ConsumeRemainingBytesAsString();

    // The options the input's size picks: helical runs, merged elements, firmware chords.
    const bool variant = size % 2 == 1;
    gcode::ScanOptions scanOptions;
    scanOptions.threads = 2;
    scanOptions.helical = variant;
    const gcode::ScanResult scan = gcode::Scan(text, scanOptions);
    for (const std::size_t maxLine : {gcode::kMaxLine, kShortLine}) {
        const Handed whole = ScanInPieces(text, scanOptions, gcode::kReadBuffer, 0, maxLine);
        if (maxLine == gcode::kMaxLine && whole.runs.size() != scan.runs.size()) {
            fuzzinput::Fail("the same runs read at once");
        }
        if (text.size() <= kEveryBuffer) {
            for (std::size_t b = 1; b <= text.size() + 1; ++b) CheckPieces(text, scanOptions, whole, b, piece, maxLine);
        } else {
            CheckPieces(text, scanOptions, whole, buffer, piece, maxLine);
        }
    }
    gcode::WriteOptions writeOptions;
    writeOptions.xyDecimals = std::min(9, std::max(scan.xyDecimals, 3));
    writeOptions.eDecimals = scan.eDecimals;
    RunFitOptions o;
    o.pinEnds = true;
    o.grid = std::pow(10.0, -writeOptions.xyDecimals);
    o.polylineTolerance = 0.1;
    o.maxArcRadius = 1000.0;
    o.mergeElements = variant;
    o.firmwareSegmentLength = variant && size % 4 == 1 ? 0.5 : 0.0;
    o.firmwareMinSegments = variant ? 12 : 0;
    writeOptions.firmwareSegmentMm = o.firmwareSegmentLength;
    writeOptions.firmwareMinSegments = o.firmwareMinSegments;
    std::size_t moves = 0;
    for (const gcode::Run& run : scan.runs) {
        moves += run.lines.size();
        if (moves > kMaxMoves) break;
        RunFitResult r;
        ZuvUz::RunFitting::Fit(run.points, o, &r, nullptr);
        CheckRun(run, r);
        std::string out;
        gcode::WriteStats stats;
        gcode::WriteRun(run, r, writeOptions, &out, &stats);
        if (stats.movesIn != static_cast<std::int64_t>(run.lines.size()) || (stats.movesOut == 0) != out.empty()) {
            fuzzinput::Fail("the writer accounts for every move");
        }
    }
    return 0;
}
