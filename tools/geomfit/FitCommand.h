#pragma once
// The `fit` command: reads runs of points, fits each, writes the report and the pictures.
//
// Exit statuses (also in the program's help):
//   0  every run fitted
//   2  bad arguments or unreadable, malformed or unusable input (nothing fitted, nothing written)
//   3  no curve at all could be fitted to at least one run (the other runs are still reported)
//   4  some points are not within tolerance of any fitted curve: the stretches that hold them are
//      reported unfitted (kept as measured), the rest of the run is fitted
//   5  an output could not be written, a file or standard output (files are checked before the
//      fit where possible)

#include <optional>
#include <string>
#include <vector>

#include "GeometryUtils.h"
#include "PointReader.h"

namespace geomfit {

inline constexpr int kExitInput = 2;
inline constexpr int kExitLibrary = 3;
inline constexpr int kExitOutside = 4;
inline constexpr int kExitWrite = 5;

/// Radius above which the tool writes an arc as a segment by default, in coordinate units: larger
/// than any curve laid out in road or rail design (in metres), small enough to catch the
/// near-straight arcs a fit produces on noisy straights.
inline constexpr double kDefaultMaxRadius = 100000.0;

struct FitOptions {
    std::string input = "-";
    ReadOptions read;
    ZuvUz::GeometryUtils::FittingStrategy strategy = ZuvUz::GeometryUtils::FittingStrategy::LineOrArc;
    std::string format = "text";
    std::string svgPath;     // "-": the picture goes to standard output instead of the report
    std::string outputPath;  // empty: standard output
    std::optional<bool> progress;
    bool quiet = false;
    double maxRadius = kDefaultMaxRadius;  // 0: no limit
    bool strict = false;                   // points too close together fail the run, as in the library
    std::vector<std::string> exports;      // GIS and CAD outputs: .gpkg, .geojson, .dxf
    std::string crs;                       // working CRS of GIS input, the CRS of text input; may be empty
    double densify = 0.0;                  // largest GeoJSON chord-to-arc distance; 0: a tenth of the tolerance
    std::vector<std::string> layers;       // GIS input layers to read; empty: every line layer
    std::string where;                     // GDAL attribute filter on GIS input
    std::string geometryColumn;            // WKT column of a CSV file read through GDAL
    std::string outputLayer = "fit";       // the GeoPackage layer written
    bool overwrite = false;                // replace that layer of an existing GeoPackage
    bool append = false;                   // add to that layer of an existing GeoPackage
    std::string dxfLayerField;             // attribute naming the DXF layer of each run
};

/// Runs the command; returns the exit status. Throws InputError and WriteError.
int RunFitCommand(const FitOptions& options);

/// The strategy's name on the command line and in reports.
std::string StrategyName(ZuvUz::GeometryUtils::FittingStrategy s);

}  // namespace geomfit
