#pragma once
// GIS and CAD files for the fit command, through GDAL and dxflib: line features in (GPX tracks and
// routes, GeoJSON, GeoPackage, Shapefile, CSV with WKT and whatever else GDAL reads as vectors),
// one run per line (each part of a multi-line is a run of its own); fitted curves out as
// GeoPackage (true arcs: CompoundCurves of CircularStrings and LineStrings, in one layer of the
// file, the others left alone), GeoJSON (arcs densified into LineStrings, in longitude/latitude)
// and DXF (LINE and ARC entities, one layer per source layer).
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

/// True for input GDAL should read: a known vector extension or `.json`, a file whose content is
/// GeoJSON, or a CSV file in which GDAL finds a geometry column (named WKT, or `geometryColumn`).
bool IsGisInput(const std::string& path, const std::string& geometryColumn);

/// True for output names geomfit writes as GIS or CAD files: .gpkg, .geojson, .dxf.
bool IsGisOutput(const std::string& path);

struct GisField {
    std::string name;
    int type = 4;       // OGRFieldType of the source (4: string)
    int subType = 0;    // OGRFieldSubType (booleans, 16-bit integers, ...)
    std::string value;  // as text GDAL reads back into `type` (reals with all 17 digits)
    bool null = true;
};

/// Where a run comes from: one part of one feature of one layer.
struct GisOrigin {
    std::string layer;
    long long fid = -1;   // the feature id GDAL reports
    int part = 1;         // 1-based part of a multi-line
    int parts = 1;        // parts of the feature
    std::string skipped;  // why the part is not fitted (one vertex, empty, null); empty: fitted
};

/// How messages name a run's origin: the layer and GDAL's feature id, and for a multi-line also
/// which of its lines (counted from 1).
inline std::string Describe(const GisOrigin& origin) {
    std::string out = "layer " + origin.layer + ", feature " + std::to_string(origin.fid);
    if (origin.parts > 1) out += ", part " + std::to_string(origin.part);
    return out;
}

struct GisSource {
    std::vector<PointRun> runs;                 // one per line part, skipped parts included (no points)
    std::vector<GisOrigin> origins;             // of each run
    std::vector<std::vector<GisField>> fields;  // each run's feature attributes, fit_* left out
    std::vector<std::vector<double>> z, m;      // each run's Z and M per vertex; empty where absent
    bool hasZ = false, hasM = false;            // some input vertex has Z or M
    std::string workingCrs;                     // the CRS of the points, as WKT; empty when unknown
    std::string workingCrsName;                 // e.g. "WGS 84 / UTM zone 33N", or empty
    bool projected = false;                     // the source was geographic and was projected
    std::string units = "coordinate units";     // linear units of the working CRS
    double metresPerUnit = 0.0;                 // of the working CRS; 0 when unknown
    std::vector<std::string> notes;             // for the user: what was left out and why
};

struct GisReadOptions {
    double tolerance = 0.0;           // every point's w
    std::string crs;                  // working CRS; declares it for layers without one
    std::vector<std::string> layers;  // layers to read; empty: every line layer
    std::string where;                // attribute filter in GDAL's SQL dialect
    std::string geometryColumn;       // geometry column of a CSV file (WKT)
    std::string outputLayer;          // left out of the default choice: the run writes it in this file
};

/// Reads line features of a vector source. `crs`, when given, is the working CRS (anything GDAL's
/// user input accepts, e.g. EPSG:25833): layers with a CRS are transformed to it, layers without
/// one are taken to be in it. Throws InputError.
GisSource ReadGis(const std::string& path, const GisReadOptions& options);

/// A source with no runs whose working CRS is `crs`, for text input that declares its CRS.
/// Throws InputError when GDAL does not know it or it is not projected.
GisSource DeclareCrs(const std::string& crs);

/// What happens to a GeoPackage export that exists.
enum class ExistingGeoPackage { Refuse, Overwrite, Append };

struct GisWriteOptions {
    std::string layer = "fit";  // the GeoPackage layer geomfit writes
    ExistingGeoPackage existing = ExistingGeoPackage::Refuse;
    double densify = 0.0;       // largest distance of a GeoJSON chord from its arc, working units
    std::string dxfLayerField;  // attribute whose value names the DXF layer; empty: the source layer
};

/// Checks an export before anything is fitted: with `source` null, what the name and options
/// alone decide (an existing GeoPackage without --overwrite or --append); with the source read,
/// what depends on it (a CRS for GeoJSON, the CRS of a layer appended to, the DXF layer field).
/// Throws InputError.
void CheckExport(const std::string& path, const GisWriteOptions& options, const GisSource* source);

/// Writes the fitted runs; the format follows the extension. Returns notes for the user (Z or M
/// values a format cannot hold). Throws WriteError.
std::vector<std::string> WriteGis(const std::string& path,
                                  const FitReport& report,
                                  const GisSource& source,
                                  const GisWriteOptions& options);

/// Longitude and latitude of working-CRS points, when the source came in longitude/latitude;
/// an empty function otherwise.
std::function<std::array<double, 2>(double, double)> LonLatOf(const GisSource& source);

}  // namespace geomfit

namespace geomfit {

/// The operations above as the GIS module exports them: the program loads that module (and
/// GDAL with it, over a hundred libraries) only when a command needs it, so that commands without
/// GIS files, such as `gcode`, start in milliseconds.
struct GisFunctions {
    bool (*isGisInput)(const std::string&, const std::string&);
    bool (*isGisOutput)(const std::string&);
    GisSource (*readGis)(const std::string&, const GisReadOptions&);
    GisSource (*declareCrs)(const std::string&);
    void (*checkExport)(const std::string&, const GisWriteOptions&, const GisSource*);
    std::vector<std::string> (*writeGis)(const std::string&,
                                         const FitReport&,
                                         const GisSource&,
                                         const GisWriteOptions&);
    std::function<std::array<double, 2>(double, double)> (*lonLatOf)(const GisSource&);
};

}  // namespace geomfit

/// The module's entry point (the name the program looks up).
extern "C" const geomfit::GisFunctions* GeomfitGisFunctions();
