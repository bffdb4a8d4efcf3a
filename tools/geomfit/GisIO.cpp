// GDAL does the reading, the projections and the GeoPackage and GeoJSON writing; dxflib the DXF.
// Each output is written under a temporary name beside the target and renamed at the end, so a
// failed write never leaves half a file under the user's name.

#include "GisIO.h"

#include <algorithm>
#include <cmath>
#include <cpl_error.h>
#include <cstdio>
#include <dxflib/dl_dxf.h>
#include <fmt/format.h>
#include <gdal_priv.h>
#include <map>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <set>
#include <unistd.h>

#include "AtomicFile.h"

namespace geomfit {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kUtmNorth = 32600;  // EPSG code of UTM zone 0 north; + zone
constexpr int kUtmSouth = 32700;
constexpr int kWgs84 = 4326;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Extension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Lower(path.substr(dot));
}

struct SrsDeleter {
    void operator()(OGRSpatialReference* s) const {
        if (s != nullptr) s->Release();
    }
};
using SrsPtr = std::unique_ptr<OGRSpatialReference, SrsDeleter>;

SrsPtr CloneSrs(const OGRSpatialReference* s) {
    if (s == nullptr) return nullptr;
    SrsPtr c(s->Clone());
    c->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);  // x = easting or longitude
    return c;
}

std::unique_ptr<OGRCoordinateTransformation> Transformation(const OGRSpatialReference* from,
                                                            const OGRSpatialReference* to) {
    if (from == nullptr || to == nullptr || from->IsSame(to)) return nullptr;
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(from, to));
    if (!t) throw InputError(fmt::format("cannot transform between the CRSs: {}", CPLGetLastErrorMsg()));
    return t;
}

struct RawLine {
    std::vector<double> x, y;
    std::string name;
    std::vector<GisField> fields;
    const OGRSpatialReference* srs;
};

void CollectLines(const OGRGeometry* g, RawLine proto, std::vector<RawLine>* out) {
    if (g == nullptr) return;
    const auto type = wkbFlatten(g->getGeometryType());
    if (type == wkbLineString || type == wkbCircularString || type == wkbCompoundCurve) {
        std::unique_ptr<OGRLineString> line(g->toCurve()->CurveToLine());
        for (int i = 0; i < line->getNumPoints(); ++i) {
            proto.x.push_back(line->getX(i));
            proto.y.push_back(line->getY(i));
        }
        out->push_back(std::move(proto));
    } else if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
        const auto* collection = g->toGeometryCollection();
        for (int i = 0; i < collection->getNumGeometries(); ++i) {
            RawLine part = proto;
            if (collection->getNumGeometries() > 1) part.name += fmt::format(" part {}", i + 1);
            CollectLines(collection->getGeometryRef(i), part, out);
        }
    }
}

void Rename(const std::string& tmp, const std::string& path) {
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw WriteError(fmt::format("cannot write {}", path));
    }
}

// Keeps the extension: some drivers check it.
std::string TemporaryBeside(const std::string& path) {
    return fmt::format("{}.tmp-{}{}", path, static_cast<long>(getpid()), Extension(path));
}

// The point halfway along an arc element drawn from `start`.
ZuvUz::GeometryUtils::Point ArcPointAt(const Elem& e, const ZuvUz::GeometryUtils::Point& start, double fraction) {
    const double a0 = std::atan2(start.y - e.arc.center.y, start.x - e.arc.center.x);
    const double a = a0 + (e.arc.dir > 0 ? 1.0 : -1.0) * SweepRad(e) * fraction;
    return {e.arc.center.x + e.arc.radius * std::cos(a), e.arc.center.y + e.arc.radius * std::sin(a)};
}

// The run's output geometry: true arcs (CompoundCurve) or arcs broken into steps of at most
// `densifyStep` (LineString, when densifyStep > 0). Unfitted stretches are the measured points;
// a gap between two fitted pieces is closed by a straight step.
std::unique_ptr<OGRGeometry> RunGeometry(const RunSummary& r, double densifyStep) {
    auto compound = std::make_unique<OGRCompoundCurve>();
    auto dense = std::make_unique<OGRLineString>();
    bool haveEnd = false;
    ZuvUz::GeometryUtils::Point end{0, 0};
    auto addLine = [&](const std::vector<ZuvUz::GeometryUtils::Point>& pts) {
        auto line = std::make_unique<OGRLineString>();
        if (haveEnd) line->addPoint(end.x, end.y);
        for (const auto& p : pts) {
            if (line->getNumPoints() > 0 && line->getX(line->getNumPoints() - 1) == p.x &&
                line->getY(line->getNumPoints() - 1) == p.y) {
                continue;
            }
            line->addPoint(p.x, p.y);
        }
        for (int i = (dense->getNumPoints() > 0 ? 1 : 0); i < line->getNumPoints(); ++i) {
            dense->addPoint(line->getX(i), line->getY(i));
        }
        if (line->getNumPoints() >= 2) compound->addCurveDirectly(line.release(), 1e-9);
        if (!pts.empty()) end = pts.back(), haveEnd = true;
    };
    for (const Piece& piece : r.pieces) {
        if (!piece.fitted) {
            std::vector<ZuvUz::GeometryUtils::Point> pts;
            for (std::int32_t i = piece.first; i <= piece.last; ++i) {
                const auto& p = r.points[static_cast<std::size_t>(i)];
                pts.push_back({p.x, p.y});
            }
            addLine(pts);
            continue;
        }
        if (!haveEnd || end.x != piece.curve.front().arc.end.x || end.y != piece.curve.front().arc.end.y) {
            addLine({piece.curve.front().arc.end});
        }
        for (std::size_t k = 1; k < piece.curve.size(); ++k) {
            const Elem& e = piece.curve[k];
            const auto s = piece.curve[k - 1].arc.end;
            if (e.type != 1) {
                addLine({e.arc.end});
                continue;
            }
            const double length = e.arc.radius * SweepRad(e);
            const int steps = std::max(2, static_cast<int>(std::ceil(densifyStep > 0 ? length / densifyStep : 2.0)));
            std::vector<ZuvUz::GeometryUtils::Point> along;
            for (int i = 1; i < steps; ++i) along.push_back(ArcPointAt(e, s, static_cast<double>(i) / steps));
            along.push_back(e.arc.end);
            if (densifyStep > 0) {
                addLine(along);
                continue;
            }
            // A circular string through start, middle and end; a full circle needs two halves.
            auto arc = std::make_unique<OGRCircularString>();
            arc->addPoint(s.x, s.y);
            const bool full = e.arc.startAngle == e.arc.endAngle;
            if (full) {
                const auto q1 = ArcPointAt(e, s, 0.25), q2 = ArcPointAt(e, s, 0.5), q3 = ArcPointAt(e, s, 0.75);
                arc->addPoint(q1.x, q1.y);
                arc->addPoint(q2.x, q2.y);
                arc->addPoint(q3.x, q3.y);
            } else {
                const auto m = ArcPointAt(e, s, 0.5);
                arc->addPoint(m.x, m.y);
            }
            arc->addPoint(e.arc.end.x, e.arc.end.y);
            for (const auto& p : along) dense->addPoint(p.x, p.y);
            compound->addCurveDirectly(arc.release(), 1e-9);
            end = e.arc.end;
            haveEnd = true;
        }
    }
    if (densifyStep > 0) return dense;
    return compound;
}

int FitFieldCount(OGRLayer* layer, const std::string& name, OGRFieldType type) {
    OGRFieldDefn defn(name.c_str(), type);
    if (layer->CreateField(&defn) != OGRERR_NONE) throw WriteError(fmt::format("cannot add the field {}", name));
    return layer->GetLayerDefn()->GetFieldCount() - 1;
}

void WriteOgr(const std::string& path,
              const std::string& driverName,
              const FitReport& report,
              const GisSource& source,
              double densifyStep) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    if (driver == nullptr) throw WriteError(fmt::format("cannot write {}: GDAL has no {} driver", path, driverName));
    const std::string tmp = TemporaryBeside(path);
    std::remove(tmp.c_str());
    GDALDatasetUniquePtr ds(driver->Create(tmp.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds) throw WriteError(fmt::format("cannot write {}: {}", path, CPLGetLastErrorMsg()));

    SrsPtr working;
    if (!source.workingCrs.empty()) {
        working.reset(new OGRSpatialReference());
        working->importFromWkt(source.workingCrs.c_str());
        working->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    // GeoJSON is longitude/latitude; the GeoPackage keeps the working CRS, where arcs are arcs.
    SrsPtr target;
    if (driverName == "GeoJSON" && working) {
        target.reset(new OGRSpatialReference());
        target->importFromEPSG(kWgs84);
        target->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    } else if (working) {
        target = CloneSrs(working.get());
    }
    const auto toTarget = Transformation(working.get(), target.get());
    OGRLayer* layer = ds->CreateLayer("fit", target.get(), densifyStep > 0 ? wkbLineString : wkbCompoundCurve, nullptr);
    if (layer == nullptr) throw WriteError(fmt::format("cannot write {}: {}", path, CPLGetLastErrorMsg()));

    // Input attributes first, as text (their values are carried over as the source printed them).
    std::map<std::string, int> fieldIndex;
    for (const auto& fields : source.fields) {
        for (const auto& f : fields) {
            if (fieldIndex.count(f.name) == 0) fieldIndex[f.name] = FitFieldCount(layer, f.name, OFTString);
        }
    }
    const int fRun = FitFieldCount(layer, "fit_run", OFTInteger);
    const int fStatus = FitFieldCount(layer, "fit_status", OFTString);
    const int fSegments = FitFieldCount(layer, "fit_segments", OFTInteger);
    const int fArcs = FitFieldCount(layer, "fit_arcs", OFTInteger);
    const int fPoints = FitFieldCount(layer, "fit_points", OFTInteger);
    const int fUnfitted = FitFieldCount(layer, "fit_unfitted_points", OFTInteger);
    const int fLength = FitFieldCount(layer, "fit_length", OFTReal);
    const int fTolerance = FitFieldCount(layer, "fit_tolerance", OFTReal);
    const int fDeviation = FitFieldCount(layer, "fit_max_deviation", OFTReal);

    for (std::size_t i = 0; i < report.runs.size(); ++i) {
        const RunSummary& r = report.runs[i];
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        if (i < source.fields.size()) {
            for (const auto& f : source.fields[i]) {
                if (!f.value.empty()) feature->SetField(fieldIndex[f.name], f.value.c_str());
            }
        }
        const auto figures = DescribeElements(r);
        feature->SetField(fRun, r.run);
        feature->SetField(fStatus, r.failed ? "failed" : r.unfittedPieces > 0 ? "partly fitted" : "fitted");
        feature->SetField(fSegments, static_cast<int>(r.segments));
        feature->SetField(fArcs, static_cast<int>(r.arcs));
        feature->SetField(fPoints, static_cast<int>(r.points.size()));
        feature->SetField(fUnfitted, static_cast<int>(r.unfittedPoints));
        feature->SetField(fLength, figures.empty() ? 0.0 : figures.back().chainageEnd);
        feature->SetField(fTolerance, r.toleranceMax);
        if (r.maxDeviationIndex >= 0) feature->SetField(fDeviation, r.maxDeviation);
        if (!r.pieces.empty()) {
            std::unique_ptr<OGRGeometry> g = RunGeometry(r, densifyStep);
            if (toTarget) g->transform(toTarget.get());
            if (target) g->assignSpatialReference(target.get());
            feature->SetGeometryDirectly(g.release());
        }
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) {
            throw WriteError(fmt::format("cannot write {}: {}", path, CPLGetLastErrorMsg()));
        }
    }
    ds.reset();  // closes and flushes
    Rename(tmp, path);
}

void WriteDxf(const std::string& path, const FitReport& report) {
    const std::string tmp = TemporaryBeside(path);
    DL_Dxf dxf;
    std::unique_ptr<DL_WriterA> dw(dxf.out(tmp.c_str(), DL_Codes::AC1015));
    if (!dw) throw WriteError(fmt::format("cannot write {}", path));
    auto layerName = [&](const RunSummary& r) { return fmt::format("run_{}", r.run); };
    dxf.writeHeader(*dw);
    dw->sectionEnd();
    dw->sectionTables();
    dxf.writeVPort(*dw);
    dw->tableLinetypes(3);
    dxf.writeLinetype(*dw, DL_LinetypeData("BYBLOCK", "BYBLOCK", 0, 0, 0.0));
    dxf.writeLinetype(*dw, DL_LinetypeData("BYLAYER", "BYLAYER", 0, 0, 0.0));
    dxf.writeLinetype(*dw, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    dw->tableEnd();
    dw->tableLayers(static_cast<int>(report.runs.size()) + 1);
    dxf.writeLayer(*dw, DL_LayerData("0", 0), DL_Attributes("", DL_Codes::black, 100, "CONTINUOUS", 1.0));
    for (const auto& r : report.runs) {
        // Colours 1 to 6 in turn, so that neighbouring runs stand apart.
        dxf.writeLayer(
            *dw, DL_LayerData(layerName(r), 0), DL_Attributes("", 1 + (r.run - 1) % 6, 100, "CONTINUOUS", 1.0));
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
    dxf.writeBlock(*dw, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Model_Space");
    dxf.writeBlock(*dw, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Paper_Space");
    dxf.writeBlock(*dw, DL_BlockData("*Paper_Space0", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Paper_Space0");
    dw->sectionEnd();
    dw->sectionEntities();
    for (const auto& r : report.runs) {
        const DL_Attributes attributes(layerName(r), 256, -1, "BYLAYER", 1.0);
        for (const Piece& piece : r.pieces) {
            if (!piece.fitted) {
                for (std::int32_t i = piece.first; i < piece.last; ++i) {
                    const auto& a = r.points[static_cast<std::size_t>(i)];
                    const auto& b = r.points[static_cast<std::size_t>(i + 1)];
                    dxf.writeLine(*dw, DL_LineData(a.x, a.y, 0.0, b.x, b.y, 0.0), attributes);
                }
                continue;
            }
            for (std::size_t k = 1; k < piece.curve.size(); ++k) {
                const Elem& e = piece.curve[k];
                const auto s = piece.curve[k - 1].arc.end;
                if (e.type != 1) {
                    dxf.writeLine(*dw, DL_LineData(s.x, s.y, 0.0, e.arc.end.x, e.arc.end.y, 0.0), attributes);
                    continue;
                }
                // DXF arcs run counter-clockwise from the first angle to the second, in degrees.
                const double a0 = std::atan2(s.y - e.arc.center.y, s.x - e.arc.center.x) * 180.0 / kPi;
                const double a1 = a0 + (e.arc.dir > 0 ? 1.0 : -1.0) * SweepRad(e) * 180.0 / kPi;
                const bool ccw = e.arc.dir > 0;
                dxf.writeArc(
                    *dw,
                    DL_ArcData(e.arc.center.x, e.arc.center.y, 0.0, e.arc.radius, ccw ? a0 : a1, ccw ? a1 : a0),
                    attributes);
            }
        }
    }
    dw->sectionEnd();
    dxf.writeObjects(*dw);
    dxf.writeObjectsEnd(*dw);
    dw->dxfEOF();
    dw->close();
    Rename(tmp, path);
}

}  // namespace

bool IsGisInput(const std::string& path) {
    static const std::set<std::string> kExtensions = {
        ".gpx", ".geojson", ".gpkg", ".shp", ".kml", ".gml", ".fgb", ".sqlite", ".gdb", ".tab", ".mif", ".dxf"};
    return kExtensions.count(Extension(path)) > 0;
}

bool IsGisOutput(const std::string& path) {
    const std::string ext = Extension(path);
    return ext == ".gpkg" || ext == ".geojson" || ext == ".dxf";
}

GisSource ReadGis(const std::string& path, double tolerance, const std::string& crs) {
    GDALAllRegister();
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    CPLPopErrorHandler();
    if (!ds) throw InputError(fmt::format("{}: cannot read it as GIS vector data: {}", path, CPLGetLastErrorMsg()));

    std::vector<RawLine> lines;
    std::vector<SrsPtr> layerSrs;
    for (OGRLayer* layer : ds->GetLayers()) {
        layerSrs.push_back(CloneSrs(layer->GetSpatialRef()));
        const OGRSpatialReference* srs = layerSrs.back().get();
        GIntBig featureNumber = 0;
        for (const auto& feature : *layer) {
            ++featureNumber;
            RawLine proto;
            proto.name = fmt::format("{} feature {}", layer->GetName(), featureNumber);
            proto.srs = srs;
            for (int i = 0; i < feature->GetFieldCount(); ++i) {
                GisField f;
                f.name = feature->GetFieldDefnRef(i)->GetNameRef();
                if (feature->IsFieldSetAndNotNull(i)) f.value = feature->GetFieldAsString(i);
                proto.fields.push_back(std::move(f));
            }
            CollectLines(feature->GetGeometryRef(), std::move(proto), &lines);
        }
    }
    if (lines.empty()) throw InputError(fmt::format("{}: no line features (tracks, routes or lines) found", path));

    // The working CRS: the one given, else UTM at the centre of geographic data, else the source's.
    GisSource out;
    SrsPtr working;
    const OGRSpatialReference* first = lines.front().srs;
    if (!crs.empty()) {
        working.reset(new OGRSpatialReference());
        if (working->SetFromUserInput(crs.c_str()) != OGRERR_NONE) {
            throw InputError(fmt::format("--crs {}: not a CRS GDAL knows", crs));
        }
        working->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (first == nullptr) throw InputError(fmt::format("{}: has no CRS to transform from to {}", path, crs));
    } else if (first != nullptr && first->IsGeographic()) {
        double lon = 0.0, lat = 0.0;
        std::size_t n = 0;
        for (const auto& l : lines) {
            for (std::size_t i = 0; i < l.x.size(); ++i, ++n) lon += l.x[i], lat += l.y[i];
        }
        lon /= static_cast<double>(std::max<std::size_t>(n, 1));
        lat /= static_cast<double>(std::max<std::size_t>(n, 1));
        const int zone = std::clamp(static_cast<int>(std::floor((lon + 180.0) / 6.0)) + 1, 1, 60);
        working.reset(new OGRSpatialReference());
        working->importFromEPSG((lat >= 0.0 ? kUtmNorth : kUtmSouth) + zone);
        working->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        out.projected = true;
    } else if (first != nullptr) {
        working = CloneSrs(first);
    }
    if (working) {
        if (working->IsGeographic()) {
            throw InputError("the working CRS must be projected (metres or feet), not longitude/latitude");
        }
        char* wkt = nullptr;
        working->exportToWkt(&wkt);
        out.workingCrs = wkt;
        CPLFree(wkt);
        const char* name = working->GetName();
        out.workingCrsName = name != nullptr ? name : "";
        const char* unit = nullptr;
        working->GetLinearUnits(&unit);
        out.units = unit != nullptr ? (std::string(unit) == "metre" ? "m" : unit) : "coordinate units";
    }
    for (auto& l : lines) {
        if (working && l.srs != nullptr) {
            const auto t = Transformation(l.srs, working.get());
            if (t && !l.x.empty() && !t->Transform(static_cast<int>(l.x.size()), l.x.data(), l.y.data())) {
                throw InputError(fmt::format("{}: {}: cannot project its points", path, l.name));
            }
        }
        PointRun run;
        for (std::size_t i = 0; i < l.x.size(); ++i) {
            if (!std::isfinite(l.x[i]) || !std::isfinite(l.y[i])) {
                throw InputError(fmt::format("{}: {}: vertex {} is not a finite point", path, l.name, i + 1));
            }
            run.points.push_back({l.x[i], l.y[i], tolerance});
            run.lines.push_back(static_cast<int>(i + 1));
        }
        if (run.points.empty()) continue;
        out.runs.push_back(std::move(run));
        out.runNames.push_back(l.name);
        out.fields.push_back(std::move(l.fields));
    }
    return out;
}

std::function<std::array<double, 2>(double, double)> LonLatOf(const GisSource& source) {
    if (!source.projected || source.workingCrs.empty()) return {};
    OGRSpatialReference working, lonLat;
    working.importFromWkt(source.workingCrs.c_str());
    working.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    lonLat.importFromEPSG(kWgs84);
    lonLat.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::shared_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&working, &lonLat));
    if (!t) return {};
    return [t](double x, double y) {
        if (!t->Transform(1, &x, &y)) return std::array<double, 2>{NAN, NAN};
        return std::array<double, 2>{x, y};
    };
}

void WriteGis(const std::string& path, const FitReport& report, const GisSource& source, double densifyStep) {
    const std::string ext = Extension(path);
    if (ext == ".dxf") return WriteDxf(path, report);
    if (ext == ".gpkg") return WriteOgr(path, "GPKG", report, source, 0.0);
    return WriteOgr(path, "GeoJSON", report, source, densifyStep);
}

}  // namespace geomfit

extern "C" __attribute__((visibility("default"))) const geomfit::GisFunctions* GeomfitGisFunctions() {
    static const geomfit::GisFunctions kFunctions = {
        geomfit::IsGisInput, geomfit::IsGisOutput, geomfit::ReadGis, geomfit::LonLatOf, geomfit::WriteGis};
    return &kFunctions;
}
