#pragma once
// GIS and CAD files for the fit command, through GDAL and dxflib: line features in (GPX tracks and
// routes, GeoJSON, GeoPackage, Shapefile and whatever else GDAL reads as vectors), one run per
// line (each part of a multi-line is a run of its own); fitted curves out as GeoPackage (true
// arcs: CompoundCurves of CircularStrings and LineStrings), GeoJSON (arcs densified into
// LineStrings, in longitude/latitude) and DXF (LINE and ARC entities, one layer per run).
//
// Fitting needs a metric plane: geographic coordinates are projected to the UTM zone of the
// data's centre unless a CRS is given, and the report, the GeoPackage and the DXF are in that
// working CRS (an arc stays an arc only there). GeoJSON goes back to longitude/latitude.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FitReport.h"
#include "PointReader.h"

namespace geomfit {

/// True for names that GDAL should read: a known vector extension (not .csv or .txt).
bool IsGisInput(const std::string& path);

/// True for output names geomfit writes as GIS or CAD files: .gpkg, .geojson, .dxf.
bool IsGisOutput(const std::string& path);

struct GisField {
    std::string name;
    std::string value;  // as text; empty for null
};

struct GisSource {
    std::vector<PointRun> runs;                 // one per line feature (part)
    std::vector<std::string> runNames;          // layer and feature, for messages
    std::vector<std::vector<GisField>> fields;  // each run's feature attributes
    std::string workingCrs;                     // the CRS of the points, as WKT; empty when unknown
    std::string workingCrsName;                 // e.g. "WGS 84 / UTM zone 33N", or empty
    bool projected = false;                     // the source was geographic and was projected
    std::string units = "coordinate units";     // linear units of the working CRS
};

/// Reads every line feature of a vector source. `tolerance` is every point's w; `crs`, when given,
/// is the working CRS (anything GDAL's user input accepts, e.g. EPSG:25833). Throws InputError.
GisSource ReadGis(const std::string& path, double tolerance, const std::string& crs);

/// Longitude and latitude of working-CRS points, when the source came in longitude/latitude;
/// an empty function otherwise.
std::function<std::array<double, 2>(double, double)> LonLatOf(const GisSource& source);

/// Writes the fitted runs; the format follows the extension. `densifyStep` is the largest step
/// along an arc in the GeoJSON (working CRS units). Throws WriteError.
void WriteGis(const std::string& path, const FitReport& report, const GisSource& source, double densifyStep);

}  // namespace geomfit

namespace geomfit {

/// The operations above as the GIS module exports them: the program loads that module (and
/// GDAL with it, over a hundred libraries) only when a command needs it, so that commands without
/// GIS files, such as `gcode`, start in milliseconds.
struct GisFunctions {
    bool (*isGisInput)(const std::string&);
    bool (*isGisOutput)(const std::string&);
    GisSource (*readGis)(const std::string&, double, const std::string&);
    std::function<std::array<double, 2>(double, double)> (*lonLatOf)(const GisSource&);
    void (*writeGis)(const std::string&, const FitReport&, const GisSource&, double);
};

}  // namespace geomfit

/// The module's entry point (the name the program looks up).
extern "C" const geomfit::GisFunctions* GeomfitGisFunctions();
