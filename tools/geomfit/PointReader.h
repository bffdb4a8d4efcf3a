#pragma once
// Reads point files: one point per line, `x y [w]`, separated by commas, semicolons, spaces or
// tabs. Blank lines and `#` comments are skipped, and one header line before the first point is
// allowed. Any other malformed row is an InputError naming the file, the line and the row.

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

struct PointFile {
    std::vector<ZuvUz::WPoint> points;
    std::vector<int> lines;  // source line of each point, for messages
};

/// `tolerance`, when given, is the tolerance of every point. Without it every row needs a third
/// column unless `toleranceRequired` is false (then a missing w reads as 0).
PointFile ReadPoints(std::istream& in,
                     const std::string& name,
                     std::optional<double> tolerance,
                     bool toleranceRequired);

}  // namespace geomfit
