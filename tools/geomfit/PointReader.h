#pragma once
// Reads point files: one point per line, separated by one delimiter (comma, semicolon, tab or
// runs of blanks, found from the first row unless given), with CSV quoting. `#` outside quotes
// starts a comment.
// Blank lines separate runs: each run is fitted on its own. One header line of column names
// before the first point is allowed; columns are chosen by name or number. Any malformed row is an
// InputError naming the file and the line and quoting (a bounded, escaped part of) the row.

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeometryTypes.h"

namespace geomfit {

struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Longest line read; a longer one is not a point row, and reading it whole could exhaust memory.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

struct ReadOptions {
    std::optional<double> tolerance;        // the tolerance of every point, overriding any w column
    bool toleranceRequired = true;          // false: a point without w gets 0 (outlines)
    bool blankLinesSplitRuns = true;        // false: blank lines are skipped (outlines)
    std::string xColumn, yColumn, wColumn;  // header name or 1-based number; empty: default
    std::optional<char> delimiter;          // ' ' stands for runs of blanks
};

struct PointRun {
    std::vector<ZuvUz::WPoint> points;
    std::vector<int> lines;  // source line of each point, for messages
};

struct PointFile {
    std::vector<PointRun> runs;  // never empty runs
    int headerLine = 0;          // line taken as the header, 0 for none
    std::string header;          // that line, quoted for messages
};

/// Throws InputError on a malformed file.
PointFile ReadPoints(std::istream& in, const std::string& name, const ReadOptions& options);

/// At most ~80 characters of `text` between double quotes, with non-printable bytes escaped.
std::string QuoteForMessage(const std::string& text);

}  // namespace geomfit
