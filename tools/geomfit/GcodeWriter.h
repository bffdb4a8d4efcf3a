#pragma once
// Writing a welded run back as G-code: G1 for segments, G2/G3 for arcs (centre as I J relative to
// the start, or a signed radius R), with the extrusion of the original moves each new move stands
// for. All coordinates and extrusion are integers in the output's decimal units, so sums are
// exact and what is verified is exactly what is printed.

#include <cstdint>
#include <string>

#include "GcodeModel.h"
#include "RunFit.h"

namespace geomfit::gcode {

struct WriteOptions {
    std::int32_t xyDecimals = 3;
    std::int32_t eDecimals = 5;
    bool arcRadius = false;  ///< G2/G3 with R instead of I J
    /// When positive, an arc is written only where firmware that draws it in chords of this
    /// length (mm; see RunFitting::ChordsDistance) holds every point; the fit already saw to
    /// that, this judges the centre a radius (R) moves.
    double firmwareSegmentMm = 0.0;
    std::int32_t firmwareMinSegments = 0;
};

struct WriteStats {
    std::int64_t movesIn = 0;   ///< moves of the runs
    std::int64_t movesOut = 0;  ///< lines written for them
    std::int64_t arcsOut = 0;
    std::int64_t piecesFitted = 0;
    std::int64_t piecesUnfitted = 0;  ///< written as they were
};

/// `units` / 10^decimals as the shortest decimal text (no trailing zeros, no lone point).
std::string FormatUnits(std::int64_t units, std::int32_t decimals);

/// The same text appended to `out`, without building a string of its own.
void AppendUnits(std::string* out, std::int64_t units, std::int32_t decimals);

/// Appends to `out` the text that replaces the run's lines. Unfitted pieces are copied from
/// the run's text byte for byte.
void WriteRun(
    const Run& run, const ZuvUz::RunFitResult& fit, const WriteOptions& options, std::string* out, WriteStats* stats);

}  // namespace geomfit::gcode
