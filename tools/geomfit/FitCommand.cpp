// Order of work: output paths are checked before the input is read, the whole input is read and
// checked before anything is fitted, and every run is fitted before anything is written. A user
// never waits for a fit whose result cannot be saved, and never gets half a report.

#include "FitCommand.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "FitReport.h"
#include "GisIO.h"
#include "RunFit.h"
#include "SvgWriter.h"

namespace geomfit {

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::GeometryUtils;
using ZuvUz::WPoint;
using Elem = GeometryUtils::Elem;

// Only the default for showProgress uses this: an explicit --progress value overrides it, and a
// run of exactly 5000 points gets no bar by default.
constexpr std::size_t kProgressThreshold = 5000;  // points before a progress bar is worth showing
// Passed to the library as halveDownTo; the report separately treats an unfitted piece of three or
// more points (last - first >= 2) as a stretch kept as measured.
constexpr std::int32_t kSmallestHalved = 6;       // points; smaller unfitted stretches stay as measured

// Draws the largest value reported so far: the library restarts runs, so values can step back.
class ProgressBar : public ZuvUz::ExecutionState {
public:
    // Redraws the whole bar in place after the carriage return; a value at or below the one shown
    // is ignored, so the bar never moves back when the library restarts a run.
    void SetProgress(std::int32_t value) override {
        if (value <= shown_) return;
        // Values above 100 are drawn as 100, and no later call can redraw once 100 is shown.
        shown_ = std::min<std::int32_t>(value, 100);
        // Forty cells in integer arithmetic: a value of 37 fills 37 * 40 / 100 = 14 cells and
        // leaves 26 blank.
        const int filled = shown_ * 40 / 100;
        std::fprintf(stderr,
                     "\r[%s%s] %3d%%",
                     std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(40 - filled), ' ').c_str(),
                     shown_);
        // Flushed so each step appears at once while the library is still working.
        std::fflush(stderr);
    }
    // Ends the bar's line only if something was drawn, so a fit that reported no progress leaves
    // no blank line on standard error.
    void Finish() {
        if (shown_ >= 0) std::fprintf(stderr, "\n");
    }

private:
    // -1 means nothing drawn yet, so a first report of 0 still draws an empty bar.
    std::int32_t shown_ = -1;
};

// Takes a copy and lowers each byte; the cast to unsigned char keeps bytes above 127 out of the
// negative range that std::tolower does not accept.
std::string Lowercase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Informational messages only, hidden by --quiet; failures to fit are written to standard error
// directly so they show even when quiet.
void Note(const FitOptions& o, const std::string& text) {
    if (!o.quiet) std::cerr << "geomfit: " << text << "\n";
}

// Sets *name to the name used in every later message ("<stdin>" for "-") and returns the points
// parsed by ReadPoints with the read options.
PointFile ReadInput(const FitOptions& o, std::string* name) {
    if (o.input == "-") {
        *name = "<stdin>";
        // The hint is shown only when standard input is a terminal, so piped input gets no
        // message.
        if (isatty(STDIN_FILENO)) Note(o, "reading points from standard input (end with Ctrl-D)");
        return ReadPoints(std::cin, *name, o.read);
    }
    *name = o.input;
    // A directory gets its own message before any open is tried; if stat fails, the open below
    // reports the error.
    struct stat st {};
    if (stat(o.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw InputError(fmt::format("{}: is a directory, not a file of points", o.input));
    }
    // Cleared so the message built from errno after a failed open does not show an older error.
    errno = 0;
    std::ifstream in(o.input, std::ios::binary);
    if (!in) throw InputError(fmt::format("{}: cannot open the file: {}", o.input, std::strerror(errno)));
    return ReadPoints(in, *name, o.read);
}

// Turns a library error code into a sentence; lines must hold one source line per point, indexed
// like points.
std::string DescribeFailure(ErrorCode code, const std::vector<WPoint>& points, const std::vector<int>& lines) {
    switch (code) {
        case ErrorCode::PointsTooClose:
            // Reports the first consecutive pair the library's own check rejects, with distance,
            // limit and margin: points 0.25 apart with tolerances 0.1 and 0.1 give a limit of 0.3,
            // short by 0.05.
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                if (GeometryUtils::IsPointValidToFit(points[i], points[i + 1])) continue;
                const double d = std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
                const double limit = 1.5 * (points[i].w + points[i + 1].w);
                return fmt::format(
                    "points {} and {} (lines {} and {}) lie {:.6g} apart, not more than 1.5 x the sum of their "
                    "tolerances ({:.6g}) by {:.6g}; merge or thin them, or lower the tolerances",
                    i,
                    i + 1,
                    lines[i],
                    lines[i + 1],
                    d,
                    limit,
                    limit - d);
            }
            // Reached when no consecutive pair fails the check here.
            return "two consecutive points lie too close together for their tolerances";
        case ErrorCode::InvalidInput:
            return "invalid input or degenerate geometry";
        case ErrorCode::SelfIntersection:
            return "the points turn back along the fitted element";
        case ErrorCode::InconsistentDirection:
            return "no circle zone with one consistent turning direction can be built through the points";
        case ErrorCode::NoCircleFits:
            return "no circle fits the points within their tolerances";
        case ErrorCode::NoLineZone:
            return "no line zone can be built for the points";
        // Any code not listed above gets the generic text.
        default:
            return "the fit failed";
    }
}

// The default largest distance of a GeoJSON chord from its arc is this fraction of the smallest
// tolerance: the drawing then stays within tolerance of the points wherever the fit does, with
// nine tenths of the tolerance left for the fit itself.
constexpr double kDefaultChordErrorDivisor = 10.0;

// Smallest positive toleranceMin over all runs; runs with zero or negative tolerances are ignored,
// and 1.0 is returned when no run has a positive one, so the derived chord limit stays positive.
double SmallestPositiveTolerance(const FitReport& report) {
    double w = HUGE_VAL;
    for (const auto& r : report.runs) {
        if (r.toleranceMin > 0.0) w = std::min(w, r.toleranceMin);
    }
    return std::isfinite(w) ? w : 1.0;
}

// Fits one run and returns its summary; run.lines must be non-empty since its front and back give
// the line range, and number is the 1-based run number.
RunSummary FitOneRun(const FitOptions& o, const PointRun& run, int number) {
    RunSummary r;
    r.run = number;
    r.firstLine = run.lines.front();
    r.lastLine = run.lines.back();
    r.points = run.points;
    // An explicit --progress wins; otherwise the bar needs a terminal on standard error, no
    // --quiet and more than kProgressThreshold points.
    const bool showProgress =
        o.progress.value_or(!o.quiet && isatty(STDERR_FILENO) && run.points.size() > kProgressThreshold);
    // Lives for this call only; the library gets its address only when the bar is shown.
    ProgressBar bar;
    ZuvUz::RunFitOptions fitOptions;
    fitOptions.strategy = o.strategy;
    // --strict keeps the library's own refusal of points too close together; otherwise they are
    // left out of the fit and checked against its result.
    fitOptions.closePoints = o.strict ? ZuvUz::ClosePointPolicy::Refuse : ZuvUz::ClosePointPolicy::CheckAfter;
    fitOptions.halveDownTo = kSmallestHalved;
    fitOptions.acceptFullCircle = true;
    // A maxRadius of 0 leaves straightenAboveRadius at the library's default.
    if (o.maxRadius > 0.0) fitOptions.straightenAboveRadius = o.maxRadius;
    ZuvUz::RunFitResult result;
    const ErrorCode code = ZuvUz::RunFitting::Fit(run.points, fitOptions, &result, showProgress ? &bar : nullptr);
    // Ends the bar's line before any failure message is printed for this run.
    if (showProgress) bar.Finish();
    // A failed run keeps no pieces; Summarize still fills its tolerance range for the report.
    if (code != ErrorCode::Success) {
        r.failed = true;
        r.errorCode = static_cast<std::int32_t>(code);
        r.error = fmt::format("error {}: {}", r.errorCode, DescribeFailure(code, run.points, run.lines));
        Summarize(&r);
        return r;
    }
    // Iterated by non-const reference so each curve can be moved out of result, which is not used
    // afterwards.
    for (ZuvUz::RunPiece& p : result.pieces) {
        Piece piece;
        piece.first = p.first;
        piece.last = p.last;
        piece.fitted = p.fitted;
        piece.curve = std::move(p.curve);
        // One entry per covered element; DescribeElements reads entry i alongside curve element i.
        for (const auto& c : p.covered) {
            piece.elementFirst.push_back(c.first);
            piece.elementLast.push_back(c.last);
        }
        r.pieces.push_back(std::move(piece));
    }
    r.distance = std::move(result.distance);
    r.closePoints = result.closePoints;
    r.closeSplits = result.closeSplits;
    r.arcsStraightened = static_cast<std::size_t>(result.arcsStraightened);
    Summarize(&r);
    return r;
}

// GeoJSON on standard input, kept in a temporary file: GDAL reads its input by name.
class SpooledStdin {
public:
    SpooledStdin() = default;
    // Removes the kept file if one was made, so the temporary does not outlive the command.
    ~SpooledStdin() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    // Not copyable: only one object owns the temporary and unlinks it.
    SpooledStdin(const SpooledStdin&) = delete;
    SpooledStdin& operator=(const SpooledStdin&) = delete;

    /// Keeps standard input when it starts like GeoJSON (otherwise nothing is read from it).
    void TakeGeoJson() {
        // Peeks at the first byte without taking it; any other first byte, leading whitespace
        // included, leaves standard input untouched for the text reader.
        if (std::cin.rdbuf()->sgetc() != '{') return;
        // An unset or empty TMPDIR falls back to /tmp.
        const char* dir = std::getenv("TMPDIR");
        std::string name = fmt::format("{}/geomfit-stdin-XXXXXX.geojson", dir != nullptr && *dir ? dir : "/tmp");
        // The suffix length 8 is the length of ".geojson", so mkstemps replaces only the six Xs
        // and the name keeps its extension.
        const int fd = mkstemps(name.data(), 8);
        if (fd < 0) throw InputError(fmt::format("<stdin>: cannot keep GeoJSON for GDAL: {}", std::strerror(errno)));
        // Recorded before the copy, so the destructor removes the file even when a throw below
        // ends the copy.
        path_ = name;
        std::ofstream out(path_, std::ios::binary);
        // The descriptor from mkstemps is closed; the data goes through the ofstream opened by
        // name.
        close(fd);
        // Copies all of standard input, not only the first GeoJSON object.
        out << std::cin.rdbuf();
        out.close();
        // Checked after close so a failed final write is reported too.
        if (!out) throw InputError(fmt::format("<stdin>: cannot keep GeoJSON for GDAL in {}", path_));
    }
    /// The kept file, or "" when standard input was not taken.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Case-insensitive suffix test: "Roads.GPKG" matches, names shorter than five characters never do.
bool IsGeoPackagePath(const std::string& path) {
    return path.size() >= 5 && Lowercase(path.substr(path.size() - 5)) == ".gpkg";
}

// Checks that need no file opened: an output over the input would lose it, and a GIS name
// after -o would get a text report.
void CheckOutputNames(const FitOptions& o) {
    // Extension from the last dot, including the dot; with no dot rfind gives npos, std::min turns
    // it into the size and the extension is empty; "out.GeoJSON" gives ".geojson" and is refused.
    std::string ext = o.outputPath.substr(std::min(o.outputPath.size(), o.outputPath.rfind('.')));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* gis : {".gpkg", ".geojson", ".dxf", ".shp", ".gpx", ".kml", ".gml", ".fgb"}) {
        if (ext != gis) continue;
        throw InputError(
            fmt::format("-o {0}: -o writes the report (text, JSON or CSV); write GIS and CAD files with --export {0}",
                        o.outputPath));
    }
    // A GeoPackage export with --overwrite or --append changes one layer of the file in place, so
    // it may be the input: the layer it writes is left out of what is read.
    const bool inPlaceLayer = o.overwrite || o.append;
    // Every output path that must not name the input; empty paths are skipped in the loop below.
    std::vector<std::string> outputs;
    for (const auto& path : o.exports) {
        // In-place GeoPackage exports are left out, since LayerWrittenInto keeps their layer out
        // of what is read.
        if (!(inPlaceLayer && IsGeoPackagePath(path))) outputs.push_back(path);
    }
    outputs.push_back(o.outputPath);
    outputs.push_back(o.svgPath);
    for (const auto& path : outputs) {
        if (!path.empty() && IsSameFile(o.input, path)) {
            throw InputError(fmt::format("{}: is the input file; name another output", path));
        }
    }
}
// A GIS part with nothing to fit: reported, never fitted, and no reason to fail the command.
RunSummary SkippedRun(const GisOrigin& origin, const PointRun& run, int number) {
    // Marked both failed and skipped: the reports count it as skipped, the error holds the
    // origin's reason, and its line range is left unset.
    RunSummary r;
    r.run = number;
    r.points = run.points;
    r.failed = true;
    r.skipped = true;
    r.error = origin.skipped;
    Summarize(&r);
    return r;
}

// Validated before any input is read, even when no export is asked for: an empty --output-layer is
// refused whenever the command runs.
GisWriteOptions ExportOptions(const FitOptions& o) {
    if (o.overwrite && o.append) throw InputError("--overwrite and --append exclude each other");
    const bool geoPackage = std::any_of(o.exports.begin(), o.exports.end(), IsGeoPackagePath);
    if ((o.overwrite || o.append) && !geoPackage) {
        throw InputError(fmt::format("{} applies to a GeoPackage export (--export FILE.gpkg)",
                                     o.overwrite ? "--overwrite" : "--append"));
    }
    if (o.outputLayer.empty()) throw InputError("--output-layer: give a layer name");
    GisWriteOptions w;
    w.layer = o.outputLayer;
    // Without either flag, an existing GeoPackage is refused.
    w.existing = o.overwrite ? ExistingGeoPackage::Overwrite
                 : o.append  ? ExistingGeoPackage::Append
                             : ExistingGeoPackage::Refuse;
    w.dxfLayerField = o.dxfLayerField;
    return w;
}

// The GeoPackage layer this run writes into its own input file, if it does: the other layers are
// the input by default, not the curves of an earlier run.
std::string LayerWrittenInto(const FitOptions& o, const std::string& input) {
    // Compares device and inode, so two different names for the same file match; an input that
    // cannot be stat'ed, or an export file not yet made, never matches.
    struct stat in {};
    if (stat(input.c_str(), &in) != 0) return "";
    for (const auto& path : o.exports) {
        struct stat out {};
        if (stat(path.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino) return o.outputLayer;
    }
    return "";
}

// Options for one kind of input given with the other would be ignored: refuse them instead.
void CheckInputOptions(const FitOptions& o, bool gisInput) {
    // GIS input refuses the text-reader options and requires --tolerance, which RunFitCommand
    // later reads without a check.
    if (gisInput) {
        const std::pair<const char*, bool> textOnly[] = {{"--x", !o.read.xColumn.empty()},
                                                         {"--y", !o.read.yColumn.empty()},
                                                         {"--w", !o.read.wColumn.empty()},
                                                         {"--delimiter", o.read.delimiter.has_value()}};
        for (const auto& [option, given] : textOnly) {
            if (given) {
                throw InputError(fmt::format(
                    "{} applies to text input; {} is read through GDAL (use --geometry-column for a CSV's WKT column)",
                    option,
                    o.input));
            }
        }
        if (!o.read.tolerance) {
            throw InputError(fmt::format("{}: give --tolerance W: GIS lines carry no tolerances", o.input));
        }
        return;
    }
    // Text input refuses the GIS filters; --crs is allowed for both kinds.
    if (!o.layers.empty()) {
        throw InputError(
            fmt::format("--layer chooses layers of GIS input, and {} is a text file of points; the "
                        "layer a GeoPackage export writes is named by --output-layer",
                        o.input));
    }
    if (!o.where.empty())
        throw InputError(fmt::format("--where filters GIS input, and {} is a text file of points", o.input));
}

}  // namespace

// Values outside the three listed strategies give "unknown".
std::string StrategyName(GeometryUtils::FittingStrategy s) {
    switch (s) {
        case GeometryUtils::FittingStrategy::LineOrArc:
            return "line-or-arc";
        case GeometryUtils::FittingStrategy::LinesJoinedByArcs:
            return "lines-joined-by-arcs";
        case GeometryUtils::FittingStrategy::SingleArc:
            return "single-arc";
    }
    return "unknown";
}

// Returns 0, kExitLibrary or kExitOutside; argument and input problems leave by the InputError
// thrown from the checks.
int RunFitCommand(const FitOptions& o) {
    CheckOutputNames(o);
    // With the picture on standard output, the report goes out only when -o names a file.
    const bool svgToStdout = o.svgPath == "-";
    if (!o.svgPath.empty() && !svgToStdout) CheckWritable(o.svgPath);
    if (!o.outputPath.empty()) CheckWritable(o.outputPath);
    const GisWriteOptions exportOptions = ExportOptions(o);
    // Each export is checked now without the input's CRS (nullptr) and again after reading, at the
    // second CheckExport loop, with it.
    for (const auto& path : o.exports) {
        if (!IsGisOutput(path)) throw InputError(fmt::format("--export {}: name a .gpkg, .geojson or .dxf file", path));
        CheckExport(path, exportOptions, nullptr);
        CheckWritable(path);
    }

    std::string name;
    PointFile file;
    GisSource gis;
    SpooledStdin spooled;
    // Only standard input can be spooled, and only when it starts with '{'.
    if (o.input == "-") spooled.TakeGeoJson();
    const std::string& input = spooled.Path().empty() ? o.input : spooled.Path();
    // Spooled standard input is always GIS; a named file is whatever IsGisInput decides from the
    // name and --geometry-column.
    const bool gisInput = !spooled.Path().empty() || IsGisInput(o.input, o.geometryColumn);
    CheckInputOptions(o, gisInput);
    if (gisInput) {
        name = spooled.Path().empty() ? o.input : "<stdin>";
        gis =
            ReadGis(input, {*o.read.tolerance, o.crs, o.layers, o.where, o.geometryColumn, LayerWrittenInto(o, input)});
        file.runs = gis.runs;
        for (const auto& note : gis.notes) Note(o, note);
        if (gis.projected) Note(o, fmt::format("{}: longitude/latitude projected to {}", name, gis.workingCrsName));
    } else {
        // Text input with --crs gets a GisSource that declares the CRS and has no origins, so
        // every run below is fitted and named by number.
        if (!o.crs.empty()) gis = DeclareCrs(o.crs);
        file = ReadInput(o, &name);
    }
    for (const auto& path : o.exports) CheckExport(path, exportOptions, &gis);
    // A positive headerLine means the reader took that line as a header.
    if (file.headerLine > 0) Note(o, fmt::format("{}:{}: taken as a header: {}", name, file.headerLine, file.header));
    if (file.runs.empty()) {
        throw InputError(fmt::format("{}: no points read{}", name, file.headerLine > 0 ? " (only a header line)" : ""));
    }
    // When every feature was skipped, the command fails and names only the first feature and its
    // reason.
    if (gisInput &&
        std::all_of(gis.origins.begin(), gis.origins.end(), [](const GisOrigin& g) { return !g.skipped.empty(); })) {
        throw InputError(fmt::format("{}: nothing to fit: {}: {}{}",
                                     name,
                                     Describe(gis.origins.front()),
                                     gis.origins.front().skipped,
                                     gis.origins.size() > 1 ? ", and every other feature likewise" : ""));
    }
    for (std::size_t i = 0; i < file.runs.size(); ++i) {
        const PointRun& run = file.runs[i];
        // Text runs need two points; GIS runs of any size go on, since skipped features are
        // reported instead of stopping the command.
        if (run.points.size() >= 2 || gisInput) continue;
        throw InputError(file.runs.size() == 1
                             ? fmt::format("{}:{}: one point: nothing to fit", name, run.lines.front())
                             : fmt::format("{}:{}: run {} has one point: nothing to fit (blank lines separate runs)",
                                           name,
                                           run.lines.front(),
                                           i + 1));
    }

    FitReport report;
    report.input = name;
    report.strategy = StrategyName(o.strategy);
    report.tolerance = o.read.tolerance;
    report.crs = gis.workingCrsName;
    report.units = gis.units;
    report.toLonLat = LonLatOf(gis);
    if (o.maxRadius > 0.0) report.maxRadius = o.maxRadius;
    bool libraryFailed = false, pointsOutside = false;
    for (std::size_t i = 0; i < file.runs.size(); ++i) {
        // Runs and origins share an index; text input has no origins, so origin is null for every
        // run.
        const GisOrigin* origin = i < gis.origins.size() ? &gis.origins[i] : nullptr;
        report.runs.push_back(origin != nullptr && !origin->skipped.empty()
                                  ? SkippedRun(*origin, file.runs[i], static_cast<int>(i + 1))
                                  : FitOneRun(o, file.runs[i], static_cast<int>(i + 1)));
        if (origin != nullptr) {
            RunSummary& labelled = report.runs.back();
            labelled.label = Describe(*origin);
            labelled.sourceLayer = origin->layer;
            labelled.sourceFid = origin->fid;
            labelled.sourcePart = origin->part;
        }
        const RunSummary& r = report.runs.back();
        // GIS runs are named by their feature; runs of a point file by their number.
        const std::string where = origin != nullptr      ? fmt::format("{}: {}", name, r.label)
                                  : file.runs.size() > 1 ? fmt::format("{}: run {}", name, r.run)
                                                         : name;
        // Skipped runs never count toward the library-failure status; a fit that succeeded with no
        // segment and no arc does.
        const bool nothingFitted = (r.failed && !r.skipped) || (!r.failed && r.segments + r.arcs == 0);
        if (r.skipped) {
            Note(o, fmt::format("{}: skipped: {}", where, r.error));
        } else if (r.failed) {
            std::cerr << fmt::format("geomfit: {}: cannot fit ({} points, {})\n", where, r.points.size(), r.error);
        } else if (r.unfittedPieces > 0) {
            // Name the stretches: these points are not within tolerance of any fitted curve.
            for (const Piece& p : r.pieces) {
                // Same rule as Summarize: a two-point piece is a segment, so only stretches with
                // inner points are named here.
                if (p.fitted || p.last - p.first < 2) continue;
                std::cerr << fmt::format(
                    "geomfit: {}: points {} to {} ({} {} to {}) could not be fitted within "
                    "their tolerance; they are reported unfitted\n",
                    where,
                    p.first,
                    p.last,
                    origin != nullptr ? "vertices" : "lines",
                    file.runs[i].lines[static_cast<std::size_t>(p.first)],
                    file.runs[i].lines[static_cast<std::size_t>(p.last)]);
            }
        }
        // Accumulated over all runs; a failure in one run does not stop later runs from being
        // fitted and reported.
        libraryFailed = libraryFailed || nothingFitted;
        pointsOutside = pointsOutside || r.unfittedPieces > 0;
    }

    // Every run is drawn, including failed and skipped ones, from its points and distances.
    SvgInput picture;
    picture.units = report.units;
    for (const auto& r : report.runs) {
        picture.points.push_back(r.points);
        picture.distances.push_back(r.distance);
    }
    std::string text;
    // Any format other than "json" or "csv" gives the text report.
    if (o.format == "json") {
        text = FormatJson(report);
    } else if (o.format == "csv") {
        text = FormatCsv(report);
        // The CSV carries the table alone; the summary goes beside it.
        if (!o.quiet) std::cerr << FormatSummaryLines(report);
    } else {
        text = FormatText(report);
    }
    if (!o.svgPath.empty()) {
        const std::string svg = RenderSvg(report, picture);
        WriteOutput(o.svgPath, svg);
    }
    if (!o.exports.empty()) {
        GisWriteOptions options = exportOptions;
        // Default chord limit: a smallest tolerance of 0.05 gives 0.05 / 10 = 0.005.
        options.densify = o.densify > 0.0 ? o.densify : SmallestPositiveTolerance(report) / kDefaultChordErrorDivisor;
        for (const auto& path : o.exports) {
            for (const auto& note : WriteGis(path, report, gis, options)) Note(o, note);
        }
    }
    // When the picture goes to standard output and no -o is given, the report is not written, so
    // the two never share standard output.
    if (!o.outputPath.empty() || !svgToStdout) WriteOutput(o.outputPath.empty() ? "-" : o.outputPath, text);
    // A run with nothing fitted outranks points outside tolerance when both happen.
    return libraryFailed ? kExitLibrary : pointsOutside ? kExitOutside : 0;
}

}  // namespace geomfit
