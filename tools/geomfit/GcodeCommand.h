#pragma once
// The `geomfit gcode` command: arc welding of sliced G-code. Reads a file (gzip-compressed or
// not) or standard input, fits the runs of short G1 moves in parallel and writes G2/G3 arcs and
// G1 segments in their place, everything else unchanged.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace geomfit {

struct GcodeOptions {
    std::string input = "-";
    std::string output = "-";
    bool inPlace = false;      ///< output to the input file itself
    double tolerance = 0.025;  ///< mm
    /// mm; a slicer's chords of a round shape sit off the arc through their ends, a long straight
    /// move must not
    double pathTolerance = 0.1;
    double rateLimit = 5.0;  ///< per cent
    bool travel = false;
    bool helical = false;  ///< weld moves that change Z (spiral vase) into helical arcs
    /// "MM_PER_SEGMENT[,MIN_SEGMENTS]": check arcs as firmware draws them in chords; empty: off
    std::string firmwareArcs;
    std::string arcFormat = "ij";
    double maxArcRadius = 1000.0;  ///< mm
    double minArcLength = 0.0;     ///< mm
    std::int32_t threads = 0;      ///< 0: one per core
    bool progress = false;         ///< always draw a progress bar
    bool noProgress = false;       ///< never draw one
    bool quiet = false;
};

/// Adds the subcommand and its options to `app`; the options land in `options`.
CLI::App* AddGcodeCommand(CLI::App& app, GcodeOptions* options);

/// Runs the command; returns the process exit status. Throws InputError on unreadable input or
/// input without G-code moves (nothing is written then), WriteError when the output cannot be
/// written.
int RunGcodeCommand(const GcodeOptions& options);

}  // namespace geomfit
