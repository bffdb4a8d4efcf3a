// GDAL does the reading, the projections and the GeoPackage and GeoJSON writing; dxflib the DXF.
// A new output is written under a temporary name beside the target and renamed at the end, so a
// failed write never leaves half a file under the user's name. A GeoPackage that exists holds the
// user's other layers: it is changed in place, in one transaction, and only in geomfit's layer.

#include "GisIO.h"

#include <algorithm>
#include <cmath>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cstdio>
#include <dxflib/dl_dxf.h>
#include <fmt/format.h>
#include <fstream>
#include <gdal_priv.h>
#include <map>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"

namespace geomfit {

namespace {

using ZuvUz::GeometryUtils;

constexpr double kPi = 3.141592653589793;
constexpr int kUtmNorth = 32600;  // EPSG code of UTM zone 0 north; + zone
constexpr int kUtmSouth = 32700;
constexpr int kWgs84 = 4326;
constexpr std::size_t kSniffBytes = 4096;  // read of an input's start to tell GeoJSON from text
// Digits after the point of GeoJSON longitudes and latitudes: 1e-9 degree is 0.1 mm, below any
// chord error a fit asks for; GDAL's default for RFC 7946 output (7) would round off a centimetre.
constexpr const char* kGeoJsonDecimals = "9";
// More chords than this per arc means a chord error far below the coordinates' own precision.
constexpr double kMaxChordsPerArc = 1 << 20;
// Attribute names that start with this prefix, in any letter case, are geomfit's own output
// columns. FieldsOf drops them on reading and WriteFeatures creates them again, so a fitted file
// read back in never carries stale figures.
constexpr const char* kFitPrefix = "fit_";

std::string Lower(std::string s) {
    // The char goes through unsigned char because std::tolower is undefined for negative values,
    // which bytes above 0x7F give where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Extension(const std::string& path) {
    // Only '/' counts as a separator. For example, "out.v2/track" gives "" because its last dot
    // comes before the last slash, and "a/B.GPKG" gives ".gpkg".
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Lower(path.substr(dot));
}

// True for anything stat can see, directories included. WriteOgr and CheckExport use it to decide
// whether a GeoPackage is updated in place or created anew.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

struct SrsDeleter {
    // The CRS objects are reference counted, so Release drops this owner's reference instead of
    // deleting an object that GDAL may also hold.
    void operator()(OGRSpatialReference* s) const {
        if (s != nullptr) s->Release();
    }
};
using SrsPtr = std::unique_ptr<OGRSpatialReference, SrsDeleter>;

SrsPtr CloneSrs(const OGRSpatialReference* s) {
    // A null CRS stays null, which the rest of the file reads as "no CRS". Each copy gets the
    // traditional axis order, so x is always easting or longitude whatever order the EPSG
    // definition declares.
    if (s == nullptr) return nullptr;
    SrsPtr c(s->Clone());
    c->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);  // x = easting or longitude
    return c;
}

SrsPtr SrsFromWkt(const std::string& wkt) {
    // An empty WKT stands for coordinates without a CRS and gives nullptr, the same value
    // Transformation and WriteOgr treat as "no CRS".
    if (wkt.empty()) return nullptr;
    SrsPtr s(new OGRSpatialReference());
    s->importFromWkt(wkt.c_str());
    s->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return s;
}

// GDAL gives a GeoPackage layer in this CRS the undefined Cartesian system (srs_id -1), which
// is what coordinates without a CRS are; without any CRS it would give the undefined geographic one.
constexpr const char* kUndefinedCartesian =
    "LOCAL_CS[\"Undefined Cartesian SRS\",UNIT[\"Meter\",1],AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH]]";

bool IsUndefinedCartesian(const OGRSpatialReference* s) {
    // A null CRS counts as undefined Cartesian as well, so a layer with no CRS and a GeoPackage
    // layer written with srs_id -1 compare equal in CheckExport and ReadGis.
    return s == nullptr || (s->IsLocal() && s->GetName() != nullptr && EQUAL(s->GetName(), "Undefined Cartesian SRS"));
}

SrsPtr LonLatSrs() {
    // GeoJSON output is always in this CRS. LonLatOf also uses it to report positions in degrees.
    SrsPtr s(new OGRSpatialReference());
    s->importFromEPSG(kWgs84);
    s->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return s;
}

std::unique_ptr<OGRCoordinateTransformation> Transformation(const OGRSpatialReference* from,
                                                            const OGRSpatialReference* to) {
    // A nullptr result means that no transformation is needed: one side has no CRS, or both are
    // the same. Callers therefore test the result before they transform anything.
    if (from == nullptr || to == nullptr || from->IsSame(to)) return nullptr;
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(from, to));
    if (!t) throw InputError(fmt::format("cannot transform between the CRSs: {}", CPLGetLastErrorMsg()));
    return t;
}

// GDAL reports through its error handler; geomfit says what failed in its own message instead.
class QuietErrors {
public:
    QuietErrors() {
        // The reset clears any earlier error, so that CPLGetLastErrorMsg read inside this scope
        // reports only what went wrong here. The handler is popped in the destructor, and copying
        // is deleted so the handler is never popped twice.
        CPLErrorReset();
        CPLPushErrorHandler(CPLQuietErrorHandler);
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Reading

bool IsLineType(OGRwkbGeometryType type) {
    // wkbFlatten strips the Z and M variants, so a LineString with Z or M counts as a line too.
    // CircularString and CompoundCurve are accepted because CollectParts turns them into line
    // strings.
    const auto flat = wkbFlatten(type);
    return flat == wkbLineString || flat == wkbCircularString || flat == wkbCompoundCurve;
}

// Layers declared as lines, and layers that may hold anything (GeoJSON, mixed GeoPackage layers).
bool IsLineLayer(OGRLayer* layer) {
    // A layer with no geometry field is never a line layer, for example a plain attribute table in
    // a GeoPackage.
    if (layer->GetLayerDefn()->GetGeomFieldCount() == 0) return false;
    const auto flat = wkbFlatten(layer->GetGeomType());
    return IsLineType(flat) || flat == wkbMultiLineString || flat == wkbMultiCurve || flat == wkbUnknown ||
           flat == wkbGeometryCollection;
}

struct RawLine {
    // x and y always have one entry per vertex. z and m stay empty when the part has no Z or no M.
    // A part with a skipped reason keeps at most one vertex.
    std::vector<double> x, y, z, m;
    GisOrigin origin;
    std::vector<GisField> fields;
    // The CRS is borrowed from ReadGis's layerSrs, which keeps it alive until every RawLine has
    // been turned into a run.
    const OGRSpatialReference* srs = nullptr;
};

std::vector<GisField> FieldsOf(const OGRFeature& feature) {
    std::vector<GisField> out;
    for (int i = 0; i < feature.GetFieldCount(); ++i) {
        const OGRFieldDefn* defn = feature.GetFieldDefnRef(i);
        GisField f;
        // Fields are kept in the order GDAL gives them, and every value is kept as text. GDAL
        // converts the text back to the column's type when WriteFeatures sets it.
        f.name = defn->GetNameRef();
        // geomfit's own figures are computed again, never carried over from an earlier fit.
        if (Lower(f.name).rfind(kFitPrefix, 0) == 0) continue;
        f.type = defn->GetType();
        f.subType = defn->GetSubType();
        f.null = !feature.IsFieldSetAndNotNull(i);
        if (!f.null) {
            // %.17g holds enough digits for a double to read back exactly, and 64-bit integers are
            // written in full. Everything else uses GDAL's own string form, which keeps dates and
            // lists readable.
            f.value = f.type == OFTReal        ? fmt::format("{:.17g}", feature.GetFieldAsDouble(i))
                      : f.type == OFTInteger64 ? fmt::format("{}", feature.GetFieldAsInteger64(i))
                                               : std::string(feature.GetFieldAsString(i));
        }
        out.push_back(std::move(f));
    }
    return out;
}

// One run per line part of the feature; line parts that cannot be fitted are kept with the
// reason. Points and polygons (in layers that mix types) are not lines: only counted, by type.
void CollectParts(const OGRFeature& feature,
                  OGRLayer* layer,
                  const OGRSpatialReference* srs,
                  std::vector<RawLine>* out,
                  std::map<std::string, int>* notLines) {
    // Every part of the feature copies this prototype, so each run carries its feature's layer,
    // FID and attributes.
    RawLine proto;
    proto.origin.layer = layer->GetName();
    proto.origin.fid = feature.GetFID();
    proto.fields = FieldsOf(feature);
    proto.srs = srs;
    const OGRGeometry* g = feature.GetGeometryRef();
    std::vector<const OGRGeometry*> parts;
    // A feature without a usable geometry still becomes one run that carries the reason. Its
    // attributes then still reach the export, with the status "skipped".
    if (g == nullptr) {
        proto.origin.skipped = "no geometry";
    } else if (g->IsEmpty()) {
        proto.origin.skipped = "empty geometry";
    } else if (OGR_GT_IsSubClassOf(wkbFlatten(g->getGeometryType()), wkbGeometryCollection)) {
        const auto* collection = g->toGeometryCollection();
        for (int i = 0; i < collection->getNumGeometries(); ++i) parts.push_back(collection->getGeometryRef(i));
    } else {
        parts.push_back(g);
    }
    if (parts.empty()) {
        out->push_back(std::move(proto));
        return;
    }
    // A non-line part is counted and left out, so part numbers can have gaps. For example, a
    // collection of a point and a line gives only part 2 of 2.
    for (std::size_t p = 0; p < parts.size(); ++p) {
        RawLine line = proto;
        line.origin.part = static_cast<int>(p + 1);
        line.origin.parts = static_cast<int>(parts.size());
        const OGRGeometry* part = parts[p];
        if (!IsLineType(part->getGeometryType())) {
            ++(*notLines)[OGRGeometryTypeToName(part->getGeometryType())];
            continue;
        }
        if (part->IsEmpty()) {
            line.origin.skipped = "empty geometry";
        } else {
            // CurveToLine turns circular strings into vertices, so arcs in the input are fitted
            // like any other sampled line.
            std::unique_ptr<OGRLineString> ls(part->toCurve()->CurveToLine());
            bool distinct = false;
            for (int i = 0; i < ls->getNumPoints(); ++i) {
                line.x.push_back(ls->getX(i));
                line.y.push_back(ls->getY(i));
                if (ls->Is3D()) line.z.push_back(ls->getZ(i));
                if (ls->IsMeasured()) line.m.push_back(ls->getM(i));
                // Every vertex is compared with the first one. A line whose vertices all sit on
                // one spot has no direction to fit.
                distinct = distinct || line.x[i] != line.x[0] || line.y[i] != line.y[0];
            }
            if (!distinct) {
                line.origin.skipped = "one vertex";
                // Only the first vertex is kept, so that the skipped run still records where it
                // was.
                line.x.resize(std::min<std::size_t>(line.x.size(), 1));
                line.y.resize(line.x.size());
            }
        }
        out->push_back(std::move(line));
    }
}

std::string LayerNames(GDALDataset* ds) {
    std::string names;
    // This joins the names for error messages, for example "roads, rivers", or gives "none" for a
    // dataset without layers.
    for (OGRLayer* layer : ds->GetLayers()) names += (names.empty() ? "" : ", ") + std::string(layer->GetName());
    return names.empty() ? "none" : names;
}

std::vector<OGRLayer*> ChooseLayers(GDALDataset* ds, const std::string& path, const GisReadOptions& o) {
    std::vector<OGRLayer*> chosen;
    // Layers named with --layer must exist and hold lines. A wrong name fails at once and lists
    // the layers that do exist.
    for (const std::string& name : o.layers) {
        OGRLayer* layer = ds->GetLayerByName(name.c_str());
        if (layer == nullptr) {
            throw InputError(fmt::format("--layer {}: {} has no such layer (layers: {})", name, path, LayerNames(ds)));
        }
        if (!IsLineLayer(layer)) {
            throw InputError(fmt::format("--layer {}: holds {}, not lines",
                                         name,
                                         layer->GetLayerDefn()->GetGeomFieldCount() == 0
                                             ? std::string("no geometries")
                                             : std::string(OGRGeometryTypeToName(layer->GetGeomType()))));
        }
        chosen.push_back(layer);
    }
    if (o.layers.empty()) {
        for (OGRLayer* layer : ds->GetLayers()) {
            // When no layer is named, every line layer is taken except the one the output goes to,
            // compared without case. A GeoPackage that is both input and output therefore does not
            // feed geomfit's earlier results back in.
            if (IsLineLayer(layer) && !EQUAL(layer->GetName(), o.outputLayer.c_str())) chosen.push_back(layer);
        }
    }
    if (chosen.empty()) throw InputError(fmt::format("{}: no line layers (layers: {})", path, LayerNames(ds)));
    return chosen;
}

SrsPtr ParseCrs(const std::string& crs) {
    SrsPtr s(new OGRSpatialReference());
    // SetFromUserInput accepts EPSG codes, WKT, PROJ strings and the other forms GDAL knows.
    if (s->SetFromUserInput(crs.c_str()) != OGRERR_NONE)
        throw InputError(fmt::format("--crs {}: not a CRS GDAL knows", crs));
    s->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return s;
}

void SetWorkingCrs(const OGRSpatialReference& working, GisSource* out) {
    // Fitting measures distances in the CRS's own units, and degrees are not a length. Geographic
    // input is therefore projected first, to UTM in ReadGis, or to the CRS given with --crs.
    if (working.IsGeographic()) {
        throw InputError("the working CRS must be projected (metres or feet), not longitude/latitude");
    }
    char* wkt = nullptr;
    working.exportToWkt(&wkt);
    out->workingCrs = wkt;
    CPLFree(wkt);
    const char* name = working.GetName();
    out->workingCrsName = name != nullptr ? name : "";
    const char* unit = nullptr;
    // GetLinearUnits returns the size of one unit in metres, for example 0.3048 for feet. InsUnits
    // later uses that number to choose the DXF unit code.
    out->metresPerUnit = working.GetLinearUnits(&unit);
    out->units = unit != nullptr ? (std::string(unit) == "metre" ? "m" : unit) : "coordinate units";
}

GDALDatasetUniquePtr OpenSource(const std::string& path, const GisReadOptions& o) {
    // Naming a geometry column forces the CSV reader, whatever the extension.
    const bool csv = Extension(path) == ".csv" || !o.geometryColumn.empty();
    CPLStringList openOptions;
    if (csv) {
        // Column types as the values show them, so that numbers and dates stay numbers and dates.
        openOptions.SetNameValue("AUTODETECT_TYPE", "YES");
        if (!o.geometryColumn.empty()) {
            // KEEP_GEOM_COLUMNS=NO removes the text column that held the geometries from the
            // attributes, so it is not copied into the output as a field.
            openOptions.SetNameValue("GEOM_POSSIBLE_NAMES", o.geometryColumn.c_str());
            openOptions.SetNameValue("KEEP_GEOM_COLUMNS", "NO");
        }
    }
    // GDAL's CSV reader takes other extensions only when asked by name.
    const std::string name = csv && Extension(path) != ".csv" ? "CSV:" + path : path;
    QuietErrors quiet;
    // The open options apply only to the CSV reader. Other formats are opened without them so that
    // their drivers see no options they do not know.
    GDALDatasetUniquePtr ds(GDALDataset::Open(
        name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, csv ? openOptions.List() : nullptr));
    if (!ds) throw InputError(fmt::format("{}: cannot read it as GIS vector data: {}", path, CPLGetLastErrorMsg()));
    // With a geometry column named, the CSV reader's single layer must have turned that column
    // into geometries. Without that check the later message would only say that no lines were
    // found.
    if (!o.geometryColumn.empty() &&
        (ds->GetLayerCount() == 0 || ds->GetLayer(0)->GetLayerDefn()->GetGeomFieldCount() == 0)) {
        throw InputError(
            fmt::format("--geometry-column {}: no such column of geometries in {}", o.geometryColumn, path));
    }
    return ds;
}

// ---------------------------------------------------------------------------------------------
// Z and M along the fitted elements

struct Vertex {
    // This is one output vertex with its interpolated Z and M. Z and M stay 0 where the run has
    // none.
    double x = 0, y = 0, z = 0, m = 0;
};

// Position of point p along an element drawn from `start`, from 0 at the start to 1 at the end;
// points beyond either end count as that end.
double ElementParameter(const GeometryUtils::Point& start, const Elem& e, double px, double py) {
    // For a segment, p is projected onto the line from start to end. For example, with start
    // (0,0), end (10,0) and p (4,3) the result is 0.4, and p (-2,0) clamps to 0.
    if (e.type != ZuvUz::kElemArc) {
        const double dx = e.arc.end.x - start.x, dy = e.arc.end.y - start.y;
        const double length2 = dx * dx + dy * dy;
        // A segment of zero length has no direction, so every point counts as its start. The
        // negated test also sends NaN to this branch.
        if (!(length2 > 0.0)) return 0.0;
        return std::clamp(((px - start.x) * dx + (py - start.y) * dy) / length2, 0.0, 1.0);
    }
    const double a0 = std::atan2(start.y - e.arc.center.y, start.x - e.arc.center.x);
    const double ap = std::atan2(py - e.arc.center.y, px - e.arc.center.x);
    // The angle is measured in the arc's own turning direction and folded into [0, 2π), so 0 is
    // the start and the sweep is the end.
    double turned = (e.arc.dir > 0 ? 1.0 : -1.0) * (ap - a0);
    turned = std::fmod(turned, 2.0 * kPi);
    if (turned < 0.0) turned += 2.0 * kPi;
    const double sweep = SweepRad(start, e);
    if (turned <= sweep) return turned / sweep;
    // A point beyond the arc goes to the end it is nearer to in angle. For example, with a sweep
    // of 90° a point at 300° is 210° past the end but 60° before the start, so it gives 0.
    return turned - sweep < 2.0 * kPi - turned ? 1.0 : 0.0;  // outside the arc: the nearer end
}

// The Z and M of the input vertices an element stands for, against their position along it.
class AlongElement {
public:
    // z and m are held by reference and must outlive this object. Both are indexed by the run's
    // vertex numbers, as r.points is.
    AlongElement(const RunSummary& r,
                 const std::vector<double>& z,
                 const std::vector<double>& m,
                 const GeometryUtils::Point& start,
                 const Elem& e,
                 std::int32_t first,
                 std::int32_t last)
        : z_(z), m_(m) {
        // Each input vertex from first to last is placed at its parameter along the element.
        for (std::int32_t i = first; i <= last; ++i) {
            const auto& p = r.points[static_cast<std::size_t>(i)];
            at_.emplace_back(ElementParameter(start, e, p.x, p.y), static_cast<std::size_t>(i));
        }
        // A stable sort keeps input order among vertices that project to the same parameter, for
        // example several vertices clamped to 0.
        std::stable_sort(at_.begin(), at_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    // x and y pass through unchanged. Only z and m are taken from the input vertices, by linear
    // interpolation over the parameter t.
    Vertex At(double x, double y, double t) const {
        Vertex v{x, y, 0.0, 0.0};
        if (at_.empty()) return v;
        auto value = [&](const std::vector<double>& values) {
            if (values.empty()) return 0.0;
            // Before the first placed vertex or after the last one, the nearest vertex's value is
            // held instead of extrapolated.
            if (t <= at_.front().first) return values[at_.front().second];
            if (t >= at_.back().first) return values[at_.back().second];
            // This finds the first vertex past t and interpolates from the one before it. For
            // example, vertices at 0.5 and 1.0 with Z 14 and 20 give, at t = 0.75, f = 0.5 and Z =
            // 17.
            const auto hi = std::upper_bound(
                at_.begin(), at_.end(), t, [](double wanted, const auto& a) { return wanted < a.first; });
            const auto lo = hi - 1;
            const double span = hi->first - lo->first;
            // Two vertices at the same parameter leave no span, so the value of the earlier one is
            // taken.
            const double f = span > 0.0 ? (t - lo->first) / span : 0.0;
            return values[lo->second] + f * (values[hi->second] - values[lo->second]);
        };
        v.z = value(z_);
        v.m = value(m_);
        return v;
    }

private:
    const std::vector<double>& z_;
    const std::vector<double>& m_;
    // Each pair is a parameter along the element and the run vertex it came from, sorted by
    // parameter.
    std::vector<std::pair<double, std::size_t>> at_;
};

// The point at `fraction` of an arc element's sweep, drawn from `start`.
GeometryUtils::Point ArcPointAt(const Elem& e, const GeometryUtils::Point& start, double fraction) {
    const double a0 = std::atan2(start.y - e.arc.center.y, start.x - e.arc.center.x);
    // The fraction is applied to the sweep in the arc's direction. For example, 0.5 on a
    // counter-clockwise quarter circle starting at 0° gives the point at 45°.
    const double a = a0 + (e.arc.dir > 0 ? 1.0 : -1.0) * SweepRad(start, e) * fraction;
    return {e.arc.center.x + e.arc.radius * std::cos(a), e.arc.center.y + e.arc.radius * std::sin(a)};
}

// Chords along an arc so that none lies farther than `chordError` from it: a chord over the
// angle a lies r (1 - cos(a/2)) from its arc at most.
int ArcChords(double radius, double sweep, double chordError) {
    // Solving r(1 - cos(a/2)) = e for a gives the widest angle one chord may span. A chord error
    // at or above the radius allows half a circle per chord.
    const double largest = chordError >= radius ? kPi : 2.0 * std::acos(1.0 - chordError / radius);
    // For example, radius 10 and chord error 0.01 give a widest angle of 2·acos(0.999) ≈ 0.0894
    // rad. A quarter circle of 1.5708 rad then needs ceil(17.56) = 18 chords.
    const double chords = std::ceil(sweep / largest);
    // At least two chords keep the middle of the arc on the line, even when a single chord would
    // be within the error.
    return static_cast<int>(std::clamp(chords, 2.0, kMaxChordsPerArc));
}

struct RunHeights {
    // A null pointer means that the output layer has no Z or no M. An empty vector means that this
    // run has no Z or no M of its own and gets zeros.
    const std::vector<double>* z = nullptr;  // of the run's vertices; empty vector when absent
    const std::vector<double>* m = nullptr;
};

// The run's output geometry: true arcs (CompoundCurve) or arcs broken into chords no farther than
// `chordError` from them (LineString, when chordError > 0). Unfitted stretches are the measured
// points; a gap between two fitted pieces is closed by a straight step. Z and M, where given,
// are the input vertices' own on unfitted stretches and interpolated along each element.
std::unique_ptr<OGRGeometry> RunGeometry(const RunSummary& r, const RunHeights& h, double chordError) {
    // Both forms are built side by side from the same points, and only the one chordError asks for
    // is returned.
    auto compound = std::make_unique<OGRCompoundCurve>();
    auto dense = std::make_unique<OGRLineString>();
    std::optional<Vertex> end;
    // Each stretch starts at the previous stretch's end, so consecutive pieces join. A gap between
    // them becomes a straight step.
    auto addLine = [&](const std::vector<Vertex>& pts) {
        auto line = std::make_unique<OGRLineString>();
        if (end) line->addPoint(end->x, end->y, end->z, end->m);
        for (const auto& p : pts) {
            const int n = line->getNumPoints();
            // Repeated points are dropped, since two equal consecutive vertices would give a
            // zero-length segment in the output.
            if (n > 0 && line->getX(n - 1) == p.x && line->getY(n - 1) == p.y) continue;
            line->addPoint(p.x, p.y, p.z, p.m);
        }
        // The dense line already holds the shared start point from the previous stretch, so only
        // the new points are appended.
        for (int i = (dense->getNumPoints() > 0 ? 1 : 0); i < line->getNumPoints(); ++i) {
            dense->addPoint(line->getX(i), line->getY(i), line->getZ(i), line->getM(i));
        }
        // A stretch that is only the very first point has no length yet. It is not added to the
        // compound curve, but its point still becomes the end the next stretch starts from.
        if (line->getNumPoints() >= 2) compound->addCurveDirectly(line.release(), 1e-9);
        if (!pts.empty()) end = pts.back();
    };
    for (const Piece& piece : r.pieces) {
        if (!piece.fitted) {
            std::vector<Vertex> pts;
            // Unfitted vertices are copied as they were measured, together with their own Z and M.
            for (std::int32_t i = piece.first; i <= piece.last; ++i) {
                const auto k = static_cast<std::size_t>(i);
                pts.push_back(
                    {r.points[k].x, r.points[k].y, h.z->empty() ? 0.0 : (*h.z)[k], h.m->empty() ? 0.0 : (*h.m)[k]});
            }
            addLine(pts);
            continue;
        }
        // Element 0 of a fitted curve holds only the start point in arc.end. Each later element
        // runs from the previous element's end to its own.
        for (std::size_t k = 1; k < piece.curve.size(); ++k) {
            const Elem& e = piece.curve[k];
            const auto s = piece.curve[k - 1].arc.end;
            // elementFirst and elementLast give the input vertices each element stands for.
            // Without them, the whole piece's vertices are used to interpolate Z and M.
            const bool covered = k < piece.elementFirst.size();
            const AlongElement along(r,
                                     *h.z,
                                     *h.m,
                                     s,
                                     e,
                                     covered ? piece.elementFirst[k] : piece.first,
                                     covered ? piece.elementLast[k] : piece.last);
            // At the first element of a fitted piece the line moves to the curve's start. For the
            // run's first piece this opens the line; after a piece that ended elsewhere it draws a
            // straight step across the gap.
            if (k == 1 && (!end || end->x != s.x || end->y != s.y)) addLine({along.At(s.x, s.y, 0.0)});
            const Vertex last = along.At(e.arc.end.x, e.arc.end.y, 1.0);
            if (e.type != ZuvUz::kElemArc) {
                // A segment needs only its end point, because addLine joins it to the previous
                // end.
                addLine({last});
                continue;
            }
            if (chordError > 0.0) {
                const int chords = ArcChords(e.arc.radius, SweepRad(s, e), chordError);
                std::vector<Vertex> pts;
                // chords - 1 inner points at equal fractions of the sweep, followed by the end
                // point, give exactly `chords` pieces.
                for (int i = 1; i < chords; ++i) {
                    const double t = static_cast<double>(i) / chords;
                    const auto p = ArcPointAt(e, s, t);
                    pts.push_back(along.At(p.x, p.y, t));
                }
                pts.push_back(last);
                addLine(pts);
                continue;
            }
            // A circular string through start, middle and end; a full circle needs two halves.
            auto arc = std::make_unique<OGRCircularString>();
            // The circular string starts at the current end, which the first element's step or the
            // previous element has always set. Its Z and M therefore continue without a jump.
            arc->addPoint(end->x, end->y, end->z, end->m);
            // Equal start and end angles mean a full circle. A circular string through three
            // points cannot describe a full circle, so the quarter points are given to make it two
            // half circles.
            const bool full = e.arc.startAngle == e.arc.endAngle;
            for (double t : full ? std::vector<double>{0.25, 0.5, 0.75} : std::vector<double>{0.5}) {
                const auto p = ArcPointAt(e, s, t);
                const Vertex v = along.At(p.x, p.y, t);
                arc->addPoint(v.x, v.y, v.z, v.m);
            }
            arc->addPoint(last.x, last.y, last.z, last.m);
            // A tolerance of 1e-9 lets the compound curve accept curves whose ends differ only by
            // rounding.
            compound->addCurveDirectly(arc.release(), 1e-9);
            end = last;
        }
    }
    std::unique_ptr<OGRGeometry> g;
    if (chordError > 0.0) {
        g = std::move(dense);
    } else {
        g = std::move(compound);
    }
    // The flags follow the run's own data here. WriteFeatures then sets them again to the layer's
    // dimensions.
    g->set3D(h.z != nullptr && !h.z->empty());
    g->setMeasured(h.m != nullptr && !h.m->empty());
    return g;
}

// ---------------------------------------------------------------------------------------------
// GeoPackage and GeoJSON

struct FieldSchema {
    std::string name;
    OGRFieldType type;
    OGRFieldSubType subType;
};

// The union of the runs' attributes; a name with different types in different layers becomes text.
std::vector<FieldSchema> InputSchema(const GisSource& source) {
    // Names keep the first spelling seen, and columns keep the order in which they first appear
    // across the runs.
    std::vector<FieldSchema> schema;
    std::map<std::string, std::size_t> byName;  // lower case: GeoPackage column names ignore case
    for (const auto& fields : source.fields) {
        for (const auto& f : fields) {
            const auto [it, added] = byName.emplace(Lower(f.name), schema.size());
            if (added) {
                schema.push_back({f.name, static_cast<OGRFieldType>(f.type), static_cast<OGRFieldSubType>(f.subType)});
                continue;
            }
            FieldSchema& known = schema[it->second];
            // For example, "height" as Real in one layer and as Integer in another becomes a
            // string column, which can hold both values as text.
            if (known.type != f.type || known.subType != f.subType) known = {known.name, OFTString, OFSTNone};
        }
    }
    return schema;
}

int FieldIndex(OGRLayer* layer, const std::string& name, OGRFieldType type, OGRFieldSubType subType = OFSTNone) {
    // An existing column is reused, so appending to a layer written earlier, or writing two names
    // that differ only in case, does not add a second column.
    const int existing = layer->FindFieldIndex(name.c_str(), TRUE);
    if (existing >= 0) return existing;
    OGRFieldDefn defn(name.c_str(), type);
    defn.SetSubType(subType);
    if (layer->CreateField(&defn) != OGRERR_NONE) throw WriteError(fmt::format("cannot add the field {}", name));
    return layer->FindFieldIndex(name.c_str(), TRUE);
}

std::string StatusOf(const RunSummary& r) {
    // Skipped and failed come first because such runs have no pieces. "Not fitted" means that no
    // segment or arc came out of the fit.
    if (r.skipped) return "skipped";
    if (r.failed) return "failed";
    if (r.segments + r.arcs == 0) return "not fitted";
    return r.unfittedPieces > 0 ? "partly fitted" : "fitted";
}

void WriteFeatures(OGRLayer* layer,
                   const std::string& path,
                   const FitReport& report,
                   const GisSource& source,
                   OGRSpatialReference* target,
                   OGRCoordinateTransformation* toTarget,
                   const RunHeights& heights,
                   double chordError) {
    // The map goes from the lower-case input name to the column index, which matches the
    // case-insensitive union built by InputSchema.
    std::map<std::string, int> input;
    for (const auto& f : InputSchema(source)) input[Lower(f.name)] = FieldIndex(layer, f.name, f.type, f.subType);
    const int fRun = FieldIndex(layer, "fit_run", OFTInteger);
    const int fStatus = FieldIndex(layer, "fit_status", OFTString);
    const int fSegments = FieldIndex(layer, "fit_segments", OFTInteger);
    const int fArcs = FieldIndex(layer, "fit_arcs", OFTInteger);
    const int fPoints = FieldIndex(layer, "fit_points", OFTInteger);
    const int fUnfitted = FieldIndex(layer, "fit_unfitted_points", OFTInteger);
    const int fLength = FieldIndex(layer, "fit_length", OFTReal);
    const int fTolerance = FieldIndex(layer, "fit_tolerance", OFTReal);
    const int fDeviation = FieldIndex(layer, "fit_max_deviation", OFTReal);
    // Origins exist only for runs read from GIS data, so point files get no fit_source_* columns,
    // and the -1 indexes are never used.
    const bool gisInput = !source.origins.empty();
    const int fLayer = gisInput ? FieldIndex(layer, "fit_source_layer", OFTString) : -1;
    const int fFid = gisInput ? FieldIndex(layer, "fit_source_fid", OFTInteger64) : -1;
    const int fPart = gisInput ? FieldIndex(layer, "fit_source_part", OFTInteger) : -1;
    // The static empty vector points at "no Z or M for this run" and lives as long as any
    // RunHeights that refers to it.
    static const std::vector<double> kNone;

    // Run i of the report is matched with entry i of the source's fields, origins, z and m.
    // ReadGis pushes one entry per run to each of them, in the same order.
    for (std::size_t i = 0; i < report.runs.size(); ++i) {
        const RunSummary& r = report.runs[i];
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        if (i < source.fields.size()) {
            for (const auto& f : source.fields[i]) {
                // A null input value is left unset, so it stays null in the output instead of
                // becoming an empty string.
                if (!f.null) feature->SetField(input[Lower(f.name)], f.value.c_str());
            }
        }
        if (i < source.origins.size()) {
            const GisOrigin& o = source.origins[i];
            feature->SetField(fLayer, o.layer.c_str());
            feature->SetField(fFid, static_cast<GIntBig>(o.fid));
            feature->SetField(fPart, o.part);
        }
        const auto figures = DescribeElements(r);
        feature->SetField(fRun, r.run);
        feature->SetField(fStatus, StatusOf(r).c_str());
        feature->SetField(fSegments, static_cast<int>(r.segments));
        feature->SetField(fArcs, static_cast<int>(r.arcs));
        feature->SetField(fPoints, static_cast<int>(r.points.size()));
        feature->SetField(fUnfitted, static_cast<int>(r.unfittedPoints));
        // The run's length is the chainage at the end of its last element. A run without elements
        // gets 0.
        feature->SetField(fLength, figures.empty() ? 0.0 : figures.back().chainageEnd);
        feature->SetField(fTolerance, r.toleranceMax);
        // A negative index means that no deviation was measured, so the field stays null.
        if (r.maxDeviationIndex >= 0) feature->SetField(fDeviation, r.maxDeviation);
        // A run without pieces, for example a skipped one, is written as a feature without
        // geometry. Its attributes and status are still kept.
        if (!r.pieces.empty()) {
            RunHeights h;
            // A run without Z or M points at the empty kNone and gets zeros. This keeps a mixed
            // layer consistent.
            h.z = heights.z != nullptr && i < source.z.size() && !source.z[i].empty() ? &source.z[i] : &kNone;
            h.m = heights.m != nullptr && i < source.m.size() && !source.m[i].empty() ? &source.m[i] : &kNone;
            std::unique_ptr<OGRGeometry> g = RunGeometry(r, h, chordError);
            // Every feature of the layer has the layer's dimensions, zeros where a run has none.
            g->set3D(heights.z != nullptr);
            g->setMeasured(heights.m != nullptr);
            // The geometry is built in the working CRS, where arcs are true circles. Only then is
            // it transformed, so for GeoJSON the chords are computed before the conversion to
            // degrees.
            if (toTarget != nullptr) g->transform(toTarget);
            if (target != nullptr) g->assignSpatialReference(target);
            feature->SetGeometryDirectly(g.release());
        }
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) {
            throw WriteError(fmt::format("cannot write {}: {}", path, CPLGetLastErrorMsg()));
        }
    }
}

int LayerIndex(GDALDataset* ds, const std::string& name) {
    for (int i = 0; i < ds->GetLayerCount(); ++i) {
        // Layer names are compared without case, as GeoPackage table names are.
        if (EQUAL(ds->GetLayer(i)->GetName(), name.c_str())) return i;
    }
    return -1;
}

GDALDatasetUniquePtr OpenGeoPackage(const std::string& path, unsigned int mode) {
    // Only the GeoPackage driver may open the file, so an existing file of another kind fails
    // instead of being opened by some other driver.
    const char* const drivers[] = {"GPKG", nullptr};
    GDALAllRegister();
    QuietErrors quiet;
    return GDALDatasetUniquePtr(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | mode, drivers, nullptr, nullptr));
}

void WriteOgr(const std::string& path,
              const std::string& driverName,
              const FitReport& report,
              const GisSource& source,
              const GisWriteOptions& options,
              std::vector<std::string>* notes) {
    GDALAllRegister();
    // For GeoJSON the target is WGS 84 longitude and latitude. For a GeoPackage it is the working
    // CRS, or the undefined Cartesian system when the coordinates have none, so GDAL gives the
    // layer srs_id -1.
    const bool geoJson = driverName == "GeoJSON";
    // GeoJSON is longitude/latitude (and has no CRS member); the GeoPackage keeps the working CRS,
    // where arcs are arcs, or the undefined Cartesian system when there is none.
    const SrsPtr working = SrsFromWkt(source.workingCrs);
    const SrsPtr target = geoJson ? LonLatSrs() : working ? CloneSrs(working.get()) : SrsFromWkt(kUndefinedCartesian);
    const auto toTarget = Transformation(working.get(), target.get());
    // kAny is only a marker: a non-null heights pointer means that the layer has that dimension,
    // and WriteFeatures picks each run's own vector.
    static const std::vector<double> kAny;
    RunHeights heights;
    if (source.hasZ) heights.z = &kAny;
    if (source.hasM && !geoJson) heights.m = &kAny;
    if (source.hasM && geoJson) notes->push_back(fmt::format("{}: M values dropped: GeoJSON holds no measures", path));
    // GeoJSON has no curve types, so it gets line strings with arcs broken into chords. The
    // GeoPackage keeps true arcs in compound curves.
    OGRwkbGeometryType type = geoJson ? wkbLineString : wkbCompoundCurve;
    type = OGR_GT_SetModifier(type, heights.z != nullptr, heights.m != nullptr);

    // Only an existing GeoPackage is updated in place, which keeps its other layers. GeoJSON and
    // new GeoPackages are always written whole under a temporary name.
    const bool update = !geoJson && Exists(path);
    QuietErrors quiet;  // a failure is reported with GDAL's message as a WriteError
    std::unique_ptr<ReplacementFile> tmp;
    GDALDatasetUniquePtr ds;
    if (update) {
        ds = OpenGeoPackage(path, GDAL_OF_UPDATE);
        if (!ds) throw WriteError(fmt::format("cannot write {}: {}", path, CPLGetLastErrorMsg()));
        // The transaction makes the layer change all or nothing. A failure anywhere below rolls it
        // back and leaves the file as it was.
        if (ds->StartTransaction(TRUE) != OGRERR_NONE) {
            throw WriteError(fmt::format("cannot write {}: {}", path, CPLGetLastErrorMsg()));
        }
    } else {
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
        if (driver == nullptr)
            throw WriteError(fmt::format("cannot write {}: GDAL has no {} driver", path, driverName));
        tmp = std::make_unique<ReplacementFile>(path, Extension(path));
        // The drivers create their file themselves and some refuse one that exists.
        if (!tmp->InPlace()) unlink(tmp->Path().c_str());
        ds.reset(driver->Create(tmp->Path().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        if (!ds) throw WriteError(fmt::format("cannot write {}: {}", path, CPLGetLastErrorMsg()));
    }
    try {
        OGRLayer* layer = nullptr;
        const int existing = update ? LayerIndex(ds.get(), options.layer) : -1;
        // With Append the existing layer is reused. Otherwise it is deleted and created again, and
        // any other layers of the file are left alone.
        if (existing >= 0 && options.existing == ExistingGeoPackage::Append) {
            layer = ds->GetLayer(existing);
        } else if (existing >= 0 && ds->DeleteLayer(existing) != OGRERR_NONE) {
            throw WriteError(
                fmt::format("cannot replace the layer {} of {}: {}", options.layer, path, CPLGetLastErrorMsg()));
        }
        if (layer == nullptr) {
            CPLStringList creation;
            if (geoJson) {
                creation.SetNameValue("RFC7946", "YES");
                creation.SetNameValue("COORDINATE_PRECISION", kGeoJsonDecimals);
            }
            // RFC7946 makes GDAL write longitude and latitude in the standard's form. The
            // precision option keeps nine decimals, as kGeoJsonDecimals explains.
            layer = ds->CreateLayer(options.layer.c_str(), target.get(), type, creation.List());
        }
        if (layer == nullptr) throw WriteError(fmt::format("cannot write {}: {}", path, CPLGetLastErrorMsg()));
        WriteFeatures(
            layer, path, report, source, target.get(), toTarget.get(), heights, geoJson ? options.densify : 0.0);
        if (update && ds->CommitTransaction() != OGRERR_NONE) {
            throw WriteError(fmt::format("cannot write {}: {}", path, CPLGetLastErrorMsg()));
        }
    } catch (...) {
        // A created file needs no rollback: its temporary file is never committed, so the target
        // stays untouched.
        if (update) ds->RollbackTransaction();
        throw;
    }
    // The dataset is closed before Commit, so the file that takes the user's name already holds
    // everything GDAL wrote.
    ds.reset();  // closes and flushes
    if (tmp) tmp->Commit();
}

// ---------------------------------------------------------------------------------------------
// DXF

// dxflib writes the OBJECTS section without owner handles (group code 330), which readers then
// repair. Each object's owner is the dictionary that lists it (group code 350), and dxflib writes
// every dictionary before what it lists, so the owners are added as the objects go by.
class OwnedObjectsWriter : public DL_WriterA {
public:
    using DL_WriterA::DL_WriterA;

    void dxfHex(int gc, int value) const override {
        // Calls made while busy_ is set come from inside the base class or from Watch itself. They
        // are passed on without watching, so each pair is looked at only once.
        if (busy_) return DL_WriterA::dxfHex(gc, value);
        busy_ = true;  // the base class may write through dxfString: watch each pair once
        DL_WriterA::dxfHex(gc, value);
        busy_ = false;
        Watch(gc, static_cast<unsigned long>(value));
    }
    void dxfString(int gc, const char* value) const override {
        if (busy_) return DL_WriterA::dxfString(gc, value);
        busy_ = true;
        DL_WriterA::dxfString(gc, value);
        busy_ = false;
        const std::string text(value);
        // A SECTION pair followed by its name decides whether the pairs that come next belong to
        // the OBJECTS section.
        if (gc == 2 && sectionName_) objects_ = text == "OBJECTS";
        sectionName_ = gc == 0 && text == "SECTION";
        // Handles arrive as hexadecimal text: code 5 is the object's own handle, and code 350 is a
        // handle its dictionary lists.
        if (gc == 5 || gc == 350) Watch(gc, std::strtoul(value, nullptr, 16));
    }
    void dxfString(int gc, const std::string& value) const override { dxfString(gc, value.c_str()); }

private:
    void Watch(int gc, unsigned long handle) const {
        if (!objects_) return;
        // Right after an object's own handle, the owner recorded for it is written as code 330. A
        // handle that no dictionary listed gets owner 0.
        if (gc == 5) {
            current_ = handle;
            const auto owner = owners_.find(handle);
            busy_ = true;
            DL_WriterA::dxfHex(330, static_cast<int>(owner == owners_.end() ? 0 : owner->second));
            busy_ = false;
        } else if (gc == 350) {
            // emplace keeps the first owner seen, so a handle listed by two dictionaries stays
            // with the first of them.
            owners_.emplace(handle, current_);
        }
    }

    // The overridden writers are const, so the state they follow has to be mutable.
    mutable bool objects_ = false, sectionName_ = false, busy_ = false;
    mutable unsigned long current_ = 0;
    mutable std::map<unsigned long, unsigned long> owners_;
};

// $INSUNITS codes for the linear units of a CRS, by metres per unit.
int InsUnits(double metresPerUnit) {
    struct Unit {
        double metres;
        int code;
    };
    // Each entry pairs a unit's size in metres with its $INSUNITS code. 1200/3937 is the US survey
    // foot, slightly longer than the 0.3048 m international foot.
    static const Unit kUnits[] = {{1.0, 6},
                                  {0.3048, 2},
                                  {1200.0 / 3937.0, 21},
                                  {0.0254, 1},
                                  {1000.0, 7},
                                  {0.001, 4},
                                  {0.01, 5},
                                  {1609.344, 3},
                                  {0.9144, 10}};
    // Zero means that no unit is known. It gets the same code as the 1.0 metre entry.
    if (metresPerUnit == 0.0) return 6;  // unknown: metres, what survey and GIS data mostly are
    for (const Unit& u : kUnits) {
        // A relative tolerance of 1e-9 absorbs rounding in the unit's size. For example,
        // 0.30480000001 still matches 0.3048.
        if (std::fabs(metresPerUnit - u.metres) <= 1e-9 * u.metres) return u.code;
    }
    // A unit that matches no entry is written as unitless, so a CAD program does not rescale the
    // drawing.
    return 0;  // unitless
}

// DXF names exclude <>/\":;?*|=` and hold text other than ASCII as \U+XXXX.
std::string DxfName(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // ASCII control characters and the characters DXF forbids in names become '_'.
            out += c < 0x20 || std::string("<>/\\\":;?*|=`").find(static_cast<char>(c)) != std::string::npos
                       ? '_'
                       : static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte gives the number of UTF-8 continuation bytes, whose low six bits are
        // appended to the code. For example, "é" (C3 A9) gives 3, then (3 << 6) | 0x29 = 0xE9,
        // written as \U+00E9.
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        unsigned long code = c & (0x3F >> extra);
        std::size_t k = 1;
        for (; k <= static_cast<std::size_t>(extra) && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // A stray continuation byte with no lead byte becomes '_'. A sequence cut short by the end
        // of the text is written from the bits read so far.
        out += extra == 0 ? std::string("_") : fmt::format("\\U+{:04X}", code);
        i += k;
    }
    // An empty name becomes layer "0", the layer every DXF has.
    return out.empty() ? "0" : out;
}

std::string DxfLayerOf(std::size_t run, const GisSource& source, const GisWriteOptions& options) {
    // With --dxf-layer-field, the layer is that attribute's value. A run without the attribute, or
    // with a null value, goes to layer "0".
    if (!options.dxfLayerField.empty() && run < source.fields.size()) {
        for (const auto& f : source.fields[run]) {
            if (f.name == options.dxfLayerField) return DxfName(f.null ? "" : f.value);
        }
        return "0";
    }
    // Otherwise each run goes to the layer of the source layer it came from. Runs read from point
    // files go to the output layer option.
    if (run < source.origins.size()) return DxfName(source.origins[run].layer);
    return DxfName(options.layer);
}

void WriteDxf(const std::string& path,
              const FitReport& report,
              const GisSource& source,
              const GisWriteOptions& options,
              std::vector<std::string>* notes) {
    if (source.hasZ || source.hasM) {
        notes->push_back(fmt::format("{}: Z and M values dropped: the DXF lines and arcs are flat", path));
    }
    std::vector<std::string> runLayers, layers;
    // The distinct layer names are kept in the order they first appear, which also fixes their
    // colours below.
    for (std::size_t i = 0; i < report.runs.size(); ++i) {
        runLayers.push_back(DxfLayerOf(i, source, options));
        if (std::find(layers.begin(), layers.end(), runLayers.back()) == layers.end())
            layers.push_back(runLayers.back());
    }
    ReplacementFile tmp(path, Extension(path));
    DL_Dxf dxf;
    // AC1015 is the DXF version dxflib writes here. The handles and OBJECTS section it produces
    // are what OwnedObjectsWriter adds owners to.
    OwnedObjectsWriter writer(tmp.Path().c_str(), DL_Codes::AC1015);
    if (writer.openFailed()) throw WriteError(fmt::format("cannot write {}", path));
    DL_WriterA* dw = &writer;
    dxf.writeHeader(*dw);
    const int units = InsUnits(source.metresPerUnit);
    // These variables are appended to the header section that writeHeader has opened and that
    // sectionEnd then closes.
    dw->dxfString(9, "$INSUNITS");
    dw->dxfInt(70, units);
    dw->dxfString(9, "$MEASUREMENT");
    // The five codes listed are the imperial units from the kUnits table. Every other code,
    // unitless included, is marked metric.
    dw->dxfInt(70, units == 1 || units == 2 || units == 3 || units == 10 || units == 21 ? 0 : 1);  // imperial: 0
    dw->sectionEnd();
    dw->sectionTables();
    dxf.writeVPort(*dw);
    dw->tableLinetypes(3);
    dxf.writeLinetype(*dw, DL_LinetypeData("BYBLOCK", "BYBLOCK", 0, 0, 0.0));
    dxf.writeLinetype(*dw, DL_LinetypeData("BYLAYER", "BYLAYER", 0, 0, 0.0));
    dxf.writeLinetype(*dw, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    dw->tableEnd();
    // Layer "0" is always written first, in addition to the run layers, so every DXF has it.
    dw->tableLayers(static_cast<int>(layers.size()) + 1);
    dxf.writeLayer(*dw, DL_LayerData("0", 0), DL_Attributes("", DL_Codes::black, 100, "CONTINUOUS", 1.0));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // A run layer named "0" is already in the table. It is skipped, but it still uses its
        // position in the colour cycle.
        if (layers[i] == "0") continue;
        // Colours 1 to 6 in turn, so that neighbouring layers stand apart.
        dxf.writeLayer(
            *dw, DL_LayerData(layers[i], 0), DL_Attributes("", 1 + static_cast<int>(i % 6), 100, "CONTINUOUS", 1.0));
    }
    dw->tableEnd();
    dw->tableStyle(1);
    dxf.writeStyle(*dw, DL_StyleData("standard", 0, 2.5, 1.0, 0.0, 0, 2.5, "txt", ""));
    dw->tableEnd();
    dxf.writeView(*dw);
    dxf.writeUcs(*dw);
    dw->tableAppid(1);
    dxf.writeAppid(*dw, "ACAD");
    dw->tableEnd();
    dxf.writeDimStyle(*dw, 1, 1, 1, 1, 1);
    dxf.writeBlockRecord(*dw);
    dw->tableEnd();
    dw->sectionEnd();
    dw->sectionBlocks();
    // The model space and paper space blocks are written empty, since the entities go in the
    // ENTITIES section.
    dxf.writeBlock(*dw, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Model_Space");
    dxf.writeBlock(*dw, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Paper_Space");
    dxf.writeBlock(*dw, DL_BlockData("*Paper_Space0", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Paper_Space0");
    dw->sectionEnd();
    dw->sectionEntities();
    for (std::size_t run = 0; run < report.runs.size(); ++run) {
        const RunSummary& r = report.runs[run];
        // Colour 256 means ByLayer, so each entity takes its layer's colour.
        const DL_Attributes attributes(runLayers[run], 256, -1, "BYLAYER", 1.0);
        for (const Piece& piece : r.pieces) {
            if (!piece.fitted) {
                // Unfitted vertices become one LINE per pair of neighbours, so the last vertex of
                // a piece is only an end.
                for (std::int32_t i = piece.first; i < piece.last; ++i) {
                    const auto& a = r.points[static_cast<std::size_t>(i)];
                    const auto& b = r.points[static_cast<std::size_t>(i) + 1];
                    dxf.writeLine(*dw, DL_LineData(a.x, a.y, 0.0, b.x, b.y, 0.0), attributes);
                }
                continue;
            }
            for (std::size_t k = 1; k < piece.curve.size(); ++k) {
                const Elem& e = piece.curve[k];
                const auto s = piece.curve[k - 1].arc.end;
                if (e.type != ZuvUz::kElemArc) {
                    dxf.writeLine(*dw, DL_LineData(s.x, s.y, 0.0, e.arc.end.x, e.arc.end.y, 0.0), attributes);
                    continue;
                }
                // DXF arcs run counter-clockwise from the first angle to the second, in degrees.
                const double a0 = std::atan2(s.y - e.arc.center.y, s.x - e.arc.center.x) * 180.0 / kPi;
                const double a1 = a0 + (e.arc.dir > 0 ? 1.0 : -1.0) * SweepRad(s, e) * 180.0 / kPi;
                const bool ccw = e.arc.dir > 0;
                // A clockwise arc is written from its end angle to its start angle, so drawn
                // counter-clockwise it covers the same points. For example, a clockwise arc from
                // 90° through 45° is written as 45° to 90°.
                dxf.writeArc(
                    *dw,
                    DL_ArcData(e.arc.center.x, e.arc.center.y, 0.0, e.arc.radius, ccw ? a0 : a1, ccw ? a1 : a0),
                    attributes);
            }
        }
    }
    dw->sectionEnd();
    // Objects come after the entities, as DXF orders the sections. OwnedObjectsWriter adds their
    // owners while they are written.
    dxf.writeObjects(*dw);
    dxf.writeObjectsEnd(*dw);
    dw->dxfEOF();
    dw->close();
    // Commit runs only after dxfEOF and close, so the file that takes the user's name is always
    // complete.
    tmp.Commit();
}

bool StartsLikeGeoJson(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Only the first kSniffBytes are read, which is enough to pass leading blank space.
    std::string head(kSniffBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    // The three bytes compared here are dropped when the file starts with them, before the search
    // for the first character that is not blank.
    if (head.compare(0, 3, "\xEF\xBB\xBF") == 0) head.erase(0, 3);
    const auto first = head.find_first_not_of(" \t\r\n");
    // A file of points never starts with a brace; a GeoJSON object always does.
    return first != std::string::npos && head[first] == '{';
}

// GDAL's CSV reader finds a geometry column by itself when one is named WKT.
bool CsvHasGeometry(const std::string& path) {
    const char* const drivers[] = {"CSV", nullptr};
    // The reader is limited to the CSV driver, because the question is only whether GDAL finds a
    // geometry column in this CSV.
    QuietErrors quiet;
    GDALDatasetUniquePtr ds(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    return ds && ds->GetLayerCount() > 0 && ds->GetLayer(0)->GetLayerDefn()->GetGeomFieldCount() > 0;
}

}  // namespace

bool IsGisInput(const std::string& path, const std::string& geometryColumn) {
    static const std::set<std::string> kExtensions = {".gpx",
                                                      ".geojson",
                                                      ".json",
                                                      ".gpkg",
                                                      ".shp",
                                                      ".kml",
                                                      ".gml",
                                                      ".fgb",
                                                      ".sqlite",
                                                      ".gdb",
                                                      ".tab",
                                                      ".mif",
                                                      ".dxf"};
    // A named geometry column or a known GIS extension decides the case without opening the file.
    if (!geometryColumn.empty() || kExtensions.count(Extension(path)) > 0) return true;
    struct stat st {};
    // Standard input, missing paths and anything that is not a regular file are treated as point
    // files. The sniffing below would have to consume or fail on them.
    if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (StartsLikeGeoJson(path)) return true;
    // Other extensions that do not start like GeoJSON stay point files. A CSV counts as GIS input
    // only when GDAL finds geometries in it.
    if (Extension(path) != ".csv") return false;
    GDALAllRegister();
    return CsvHasGeometry(path);
}

bool IsGisOutput(const std::string& path) {
    const std::string ext = Extension(path);
    // Only these three formats can be written. The larger list in IsGisInput covers what can be
    // read.
    return ext == ".gpkg" || ext == ".geojson" || ext == ".dxf";
}

GisSource ReadGis(const std::string& path, const GisReadOptions& options) {
    GDALAllRegister();
    GDALDatasetUniquePtr ds = OpenSource(path, options);
    // ChooseLayers throws when there is nothing to fit, so the loop below always has at least one
    // layer.
    std::vector<OGRLayer*> layers = ChooseLayers(ds.get(), path, options);

    std::vector<RawLine> lines;
    std::vector<SrsPtr> layerSrs;
    std::map<std::string, int> notLines;
    for (OGRLayer* layer : layers) {
        // Each layer's CRS is cloned into layerSrs, which owns it while the RawLines hold plain
        // pointers. Moving unique_ptrs as the vector grows leaves those pointers valid.
        layerSrs.push_back(IsUndefinedCartesian(layer->GetSpatialRef()) ? nullptr : CloneSrs(layer->GetSpatialRef()));
        QuietErrors quiet;
        // The filter is set per layer. Drivers that reject it at once fail here, and the others
        // fail while reading, which the check after the loop catches.
        if (!options.where.empty() && layer->SetAttributeFilter(options.where.c_str()) != OGRERR_NONE) {
            throw InputError(fmt::format("--where {}: {}", options.where, CPLGetLastErrorMsg()));
        }
        layer->ResetReading();
        for (const auto& feature : *layer) CollectParts(*feature, layer, layerSrs.back().get(), &lines, &notLines);
        // Some drivers check a filter only when the features are read.
        if (!options.where.empty() && CPLGetLastErrorType() == CE_Failure) {
            throw InputError(fmt::format("--where {}: {}", options.where, CPLGetLastErrorMsg()));
        }
    }
    if (lines.empty()) {
        throw InputError(fmt::format("{}: no line features (tracks, routes or lines) found{}",
                                     path,
                                     options.where.empty() ? "" : fmt::format(" where {}", options.where)));
    }

    // The working CRS: the one given, else UTM at the centre of geographic data, else the source's.
    GisSource out;
    // Non-line geometries left out of mixed layers are reported as notes, one per type. For
    // example, "3 Point geometries left out: not lines".
    for (const auto& [type, count] : notLines) {
        out.notes.push_back(
            fmt::format("{}: {} {} geometr{} left out: not lines", path, count, type, count > 1 ? "ies" : "y"));
    }
    SrsPtr working;
    const OGRSpatialReference* first = nullptr;
    // The CRS of the first line that is not skipped decides how the working CRS is chosen.
    for (const auto& l : lines) {
        if (l.origin.skipped.empty()) {
            first = l.srs;
            break;
        }
    }
    if (!options.crs.empty()) {
        working = ParseCrs(options.crs);
    } else if (first != nullptr && first->IsGeographic()) {
        double lon = 0.0, lat = 0.0;
        std::size_t n = 0;
        // The centre is the mean of all vertices, skipped lines' single vertices included. Runs
        // far apart may therefore share a zone that suits none of them well.
        for (const auto& l : lines) {
            for (std::size_t i = 0; i < l.x.size(); ++i, ++n) lon += l.x[i], lat += l.y[i];
        }
        lon /= static_cast<double>(std::max<std::size_t>(n, 1));
        lat /= static_cast<double>(std::max<std::size_t>(n, 1));
        // UTM zones are 6° wide, counted from 180° W. For example, longitude 13.4 gives
        // floor(193.4 / 6) + 1 = 33, and latitude 52.5 makes that EPSG 32633. The clamp keeps
        // longitude 180 in zone 60.
        const int zone = std::clamp(static_cast<int>(std::floor((lon + 180.0) / 6.0)) + 1, 1, 60);
        working.reset(new OGRSpatialReference());
        working->importFromEPSG((lat >= 0.0 ? kUtmNorth : kUtmSouth) + zone);
        working->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        // Setting projected tells LonLatOf to convert results back to degrees.
        out.projected = true;
    } else if (first != nullptr) {
        // Projected data with no --crs is fitted in its own CRS, so coordinates are not moved.
        working = CloneSrs(first);
    }
    if (working) SetWorkingCrs(*working, &out);
    for (auto& l : lines) {
        // A layer without a CRS is taken to be in the working CRS.
        if (working && l.srs != nullptr && l.origin.skipped.empty()) {
            QuietErrors quiet;
            const auto t = Transformation(l.srs, working.get());
            // Only x and y are transformed. Z and M go to the output as they were read.
            if (t && !t->Transform(static_cast<int>(l.x.size()), l.x.data(), l.y.data())) {
                throw InputError(fmt::format("{}: {}: cannot project its points", path, Describe(l.origin)));
            }
        }
        PointRun run;
        // A skipped line becomes an empty run, which keeps run numbers aligned with origins,
        // fields, z and m.
        for (std::size_t i = 0; i < l.x.size() && l.origin.skipped.empty(); ++i) {
            if (!std::isfinite(l.x[i]) || !std::isfinite(l.y[i])) {
                throw InputError(
                    fmt::format("{}: {}: vertex {} is not a finite point", path, Describe(l.origin), i + 1));
            }
            // Every point gets the tolerance from the options. run.lines records the 1-based
            // vertex number within the part, which messages use instead of file line numbers.
            run.points.push_back({l.x[i], l.y[i], options.tolerance});
            run.lines.push_back(static_cast<int>(i + 1));
        }
        out.hasZ = out.hasZ || !l.z.empty();
        out.hasM = out.hasM || !l.m.empty();
        out.runs.push_back(std::move(run));
        out.origins.push_back(std::move(l.origin));
        out.fields.push_back(std::move(l.fields));
        out.z.push_back(std::move(l.z));
        out.m.push_back(std::move(l.m));
    }
    return out;
}

GisSource DeclareCrs(const std::string& crs) {
    // For point files with --crs, this gives a source that carries only the working CRS, which the
    // export and LonLatOf then use.
    GisSource out;
    SetWorkingCrs(*ParseCrs(crs), &out);
    return out;
}

void CheckExport(const std::string& path, const GisWriteOptions& options, const GisSource* source) {
    const std::string ext = Extension(path);
    // Without a source, the call is the early check before any input is read. Only an existing
    // GeoPackage can be refused at that stage.
    if (source == nullptr) {
        if (ext != ".gpkg" || !Exists(path)) return;
        if (options.existing == ExistingGeoPackage::Refuse) {
            throw InputError(
                fmt::format("--export {}: the GeoPackage exists; give --overwrite to replace its layer "
                            "{} or --append to add to it (its other layers are kept either way)",
                            path,
                            options.layer));
        }
        // Opening read-only confirms that the existing file is a GeoPackage before any fitting
        // work is done on it.
        if (!OpenGeoPackage(path, GDAL_OF_READONLY)) {
            throw InputError(fmt::format("--export {}: exists and is not a GeoPackage GDAL can open", path));
        }
        return;
    }
    // With a source, the checks need what was read: its CRS for GeoJSON, its attribute names for
    // DXF layers, and its CRS against an existing layer for appending.
    if (ext == ".geojson" && source->workingCrs.empty()) {
        throw InputError(
            fmt::format("--export {}: GeoJSON is in longitude/latitude, and the coordinates have no "
                        "CRS to convert them from: give it with --crs (e.g. --crs EPSG:25833)",
                        path));
    }
    if (ext == ".dxf" && !options.dxfLayerField.empty()) {
        const bool found = std::any_of(source->fields.begin(), source->fields.end(), [&](const auto& fields) {
            return std::any_of(
                fields.begin(), fields.end(), [&](const GisField& f) { return f.name == options.dxfLayerField; });
        });
        if (!found)
            throw InputError(
                fmt::format("--dxf-layer-field {}: the input has no such attribute", options.dxfLayerField));
    }
    if (ext == ".gpkg" && options.existing == ExistingGeoPackage::Append && Exists(path)) {
        GDALAllRegister();
        const GDALDatasetUniquePtr ds = OpenGeoPackage(path, GDAL_OF_READONLY);
        OGRLayer* layer = ds ? ds->GetLayerByName(options.layer.c_str()) : nullptr;
        // A GeoPackage without the named layer is fine for appending, since WriteOgr then creates
        // the layer.
        if (layer == nullptr) return;
        const SrsPtr working = SrsFromWkt(source->workingCrs);
        const OGRSpatialReference* theirs = layer->GetSpatialRef();
        // The layer to append to must be in the working CRS. With no working CRS, it must be
        // undefined Cartesian, since the new features carry no transformation.
        const bool same = working ? theirs != nullptr && theirs->IsSame(working.get()) : IsUndefinedCartesian(theirs);
        if (!same) {
            throw InputError(fmt::format("--append: the layer {} of {} is in {}, the fit in {}",
                                         options.layer,
                                         path,
                                         IsUndefinedCartesian(theirs)   ? "no CRS"
                                         : theirs->GetName() != nullptr ? theirs->GetName()
                                                                        : "an unnamed CRS",
                                         source->workingCrsName.empty() ? "no CRS" : source->workingCrsName));
        }
    }
}

std::vector<std::string> WriteGis(const std::string& path,
                                  const FitReport& report,
                                  const GisSource& source,
                                  const GisWriteOptions& options) {
    std::vector<std::string> notes;
    const std::string ext = Extension(path);
    // The extension chooses the writer. IsGisOutput has already limited it to .dxf, .gpkg and
    // .geojson, so any path that is not DXF or GeoPackage is written as GeoJSON.
    if (ext == ".dxf") {
        WriteDxf(path, report, source, options, &notes);
    } else {
        WriteOgr(path, ext == ".gpkg" ? "GPKG" : "GeoJSON", report, source, options, &notes);
    }
    return notes;
}

std::function<std::array<double, 2>(double, double)> LonLatOf(const GisSource& source) {
    // An empty function means that results are already in the input's own coordinates and need no
    // conversion.
    if (!source.projected || source.workingCrs.empty()) return {};
    const SrsPtr working = SrsFromWkt(source.workingCrs);
    const SrsPtr lonLat = LonLatSrs();
    // The transformation is held by a shared_ptr so the returned function can be copied and keep
    // it alive.
    std::shared_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(working.get(), lonLat.get()));
    if (!t) return {};
    return [t](double x, double y) {
        // A point that fails to convert gives NaN for both values, not an exception.
        if (!t->Transform(1, &x, &y)) return std::array<double, 2>{NAN, NAN};
        return std::array<double, 2>{x, y};
    };
}

}  // namespace geomfit

extern "C" __attribute__((visibility("default"))) const geomfit::GisFunctions* GeomfitGisFunctions() {
    // The table is static, so the returned pointer stays valid for the life of the program. The C
    // name lets a loader find the function without C++ name mangling.
    static const geomfit::GisFunctions kFunctions = {geomfit::IsGisInput,
                                                     geomfit::IsGisOutput,
                                                     geomfit::ReadGis,
                                                     geomfit::DeclareCrs,
                                                     geomfit::CheckExport,
                                                     geomfit::WriteGis,
                                                     geomfit::LonLatOf};
    return &kFunctions;
}
