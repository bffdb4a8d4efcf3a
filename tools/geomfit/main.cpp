// geomfit: fits segments and arcs to a file of toleranced points, and analyses closed outlines.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "AtomicFile.h"
#include "FitCommand.h"
#include "GcodeCommand.h"
#include "GeometryUtils.h"
#include "PointReader.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::GeometryUtils;
using ZuvUz::WPoint;

using geomfit::kExitInput;
using geomfit::kExitLibrary;
using geomfit::kExitWrite;

// This is appended to the help footers of the program and of fit.
constexpr const char* kExitStatuses =
    "Exit status: 0 fitted; 2 bad arguments or input; 3 no curve could be fitted to a run;\n"
    "4 some points are not within tolerance of a fitted curve (reported unfitted);\n"
    "5 an output could not be written (a file, or standard output).";
// This is appended to the footer of the gcode subcommand.
constexpr const char* kGcodeExitStatuses =
    "Exit status: 0 welded; 2 bad arguments or input (no G-code moves in it: nothing written);\n"
    "5 the output could not be written (a file, or standard output).";

// A tolerance or radius: a finite number not below zero.
const CLI::Validator kNotNegative(
    [](std::string& text) -> std::string {
        // An empty return string means the value is accepted. std::stod must consume the whole
        // text, so "1.5x" is rejected. NaN parses but fails v >= 0, as negative numbers do.
        double v = 0.0;
        try {
            std::size_t used = 0;
            v = std::stod(text, &used);
            if (used != text.size()) return "must be a number";
        } catch (const std::exception&) {
            return "must be a number";
        }
        if (!(v >= 0.0)) return "must be \u2265 0";
        return "";
    },
    ">= 0");  // ASCII: the help pads its columns by bytes

// name is the label used in messages ("<stdin>" or the path), and text is the whole content.
struct Source {
    std::string name;
    std::string text;
};

// The whole input is read into memory before parsing. "-" means standard input.
Source ReadSource(const std::string& path) {
    std::ostringstream buffer;
    if (path == "-") {
        buffer << std::cin.rdbuf();
        return {"<stdin>", buffer.str()};
    }
    // errno is cleared so that strerror reports this open's failure rather than an older one.
    errno = 0;
    // Binary mode passes the bytes through without line-ending translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw geomfit::InputError(fmt::format("{}: cannot open the file: {}", path, std::strerror(errno)));
    buffer << in.rdbuf();
    return {path, buffer.str()};
}

// Reads one run of vertices without requiring tolerances and drops a repeated closing vertex. It
// then asks the geometry library for the signed area and for self-intersection, and writes one
// report to standard output.
int RunOutline(const std::string& input, const std::string& format) {
    const Source src = ReadSource(input);
    std::istringstream in(src.text);
    geomfit::ReadOptions read;
    read.toleranceRequired = false;
    const geomfit::PointFile file = geomfit::ReadPoints(in, src.name, read);
    if (file.runs.size() > 1) {
        // Two outlines taken as one would report an area that belongs to neither.
        std::cerr << fmt::format(
            "geomfit: {}:{}: a blank line starts a second outline; outline analyses one (give each its own file)\n",
            src.name,
            file.runs[1].lines.front());
        return kExitInput;
    }
    // An empty file gives no vertices and is rejected by the size check below.
    std::vector<WPoint> vertices = file.runs.empty() ? std::vector<WPoint>{} : file.runs.front().points;
    // A closing vertex repeated in the file is the outline's own first vertex.
    if (vertices.size() > 1 && vertices.front().x == vertices.back().x && vertices.front().y == vertices.back().y) {
        vertices.pop_back();
    }
    if (vertices.size() < 3) {
        std::cerr << fmt::format(
            "geomfit: {}: an outline needs at least 3 distinct vertices, found {}\n", src.name, vertices.size());
        return kExitInput;
    }
    std::vector<double> coords;
    coords.reserve(2 * vertices.size() + 2);
    for (const auto& v : vertices) {
        coords.push_back(v.x);
        coords.push_back(v.y);
    }
    // The single entry is taken before the closing copy is appended, so it equals 2n. Four
    // vertices give {8}, while coords then holds 10 values.
    const std::vector<std::int32_t> indices{static_cast<std::int32_t>(coords.size())};
    coords.push_back(vertices.front().x);  // the closing vertex, which the area reads
    coords.push_back(vertices.front().y);

    double area = 0.0;
    bool intersects = false;
    // Both analyses run. If either fails, the area's error code is reported first.
    const ErrorCode areaCode = GeometryUtils::GetArea(coords, indices, &area);
    const ErrorCode selfCode = GeometryUtils::CheckPolySelfIntersection(coords, indices, &intersects);
    if (areaCode != ErrorCode::Success || selfCode != ErrorCode::Success) {
        std::cerr << fmt::format("geomfit: {}: cannot analyse the outline (error {})\n",
                                 src.name,
                                 static_cast<int>(areaCode != ErrorCode::Success ? areaCode : selfCode));
        return kExitLibrary;
    }
    // Positive area means clockwise with y pointing up.
    const std::string orientation = area > 0 ? "clockwise" : area < 0 ? "counter-clockwise" : "degenerate";
    std::string text;
    // Anything other than json or csv gets the text layout; the command line admits only these
    // three formats.
    if (format == "json") {
        nlohmann::json j = {{"vertices", vertices.size()},
                            {"signedArea", area},
                            {"orientation", orientation},
                            {"selfIntersecting", intersects}};
        text = j.dump(2) + "\n";
    } else if (format == "csv") {
        text = "vertices,signed_area,orientation,self_intersecting\n" +
               fmt::format("{},{:.17g},{},{}\n", vertices.size(), area, orientation, intersects);
    } else {
        text = fmt::format("vertices:            {}\n", vertices.size()) +
               fmt::format("signed area:         {:.10g} (positive for clockwise, y up)\n", area) +
               fmt::format("orientation:         {}\n", orientation) +
               fmt::format("self-intersecting:   {}\n", intersects ? "yes" : "no");
    }
    geomfit::WriteOutput("-", text);
    return 0;
}

// The command line, its subcommands and their errors; main() only adds what setting them up can
// throw (CLI11 builds its option tables on the heap).
int Main(int argc, char** argv) {
    CLI::App app{"geomfit: fit straight segments and circular arcs to toleranced points"};
    app.set_version_flag("--version", std::string("geomfit ") + GEOMFIT_VERSION);
    // Exactly one subcommand must be given, so one of gcode, fit or outline is always parsed by
    // the dispatch below.
    app.require_subcommand(1);
    app.footer(std::string("Examples:\n"
                           "  geomfit fit examples/road.csv --svg road.svg\n"
                           "  geomfit fit points.txt --tolerance 0.05 --strategy single-arc --format json\n"
                           "  geomfit outline outline.csv\n\n") +
               kExitStatuses);

    // fit and outline both bind --format to this variable. Only one subcommand is parsed, so they
    // never conflict.
    std::string format = "text";
    const std::vector<std::string> formats{"text", "json", "csv"};

    CLI::App* fit = app.add_subcommand("fit", "Fit a chain of segments and arcs to points (x y [w] per line)");
    geomfit::FitOptions fitOptions;
    std::string strategyName = "line-or-arc";
    std::string delimiter;
    // If neither flag is given, fitOptions.progress keeps its default. If both are given,
    // --no-progress is applied last and wins.
    bool forceProgress = false, noProgress = false;
    // The default "-" (standard input) is only set when the argument is bound.
    fit->add_option("FILE",
                    fitOptions.input,
                    "Point file (blank lines separate runs), GIS file (.gpx, .geojson, .gpkg, .shp, ...), or - for "
                    "standard input")
        ->capture_default_str();
    fit->add_option(
           "--tolerance,-w", fitOptions.read.tolerance, "Tolerance of every point (needed when rows have no w column)")
        ->check(kNotNegative);
    fit->add_option("--x", fitOptions.read.xColumn, "Column of x: header name or number from 1 (default: x, or 1)");
    fit->add_option("--y", fitOptions.read.yColumn, "Column of y: header name or number from 1 (default: y, or 2)");
    fit->add_option("--w", fitOptions.read.wColumn, "Column of the tolerance: name or number (default: w, or 3)");
    // The chosen name is turned into a character after parsing.
    fit->add_option("--delimiter", delimiter, "Field delimiter: , ; tab or space (default: found from the first row)")
        ->check(CLI::IsMember({",", ";", "tab", "space"}).description("{',' ';' tab space}"));
    fit->add_option("--strategy,-s", strategyName, "Fitting strategy")
        ->check(CLI::IsMember({"line-or-arc", "lines-joined-by-arcs", "single-arc"}))
        ->capture_default_str();
    fit->add_option("--format,-f", format, "Output format")->check(CLI::IsMember(formats))->capture_default_str();
    fit->add_option("--output,-o", fitOptions.outputPath, "Write the report to this file instead of standard output");
    fit->add_option("--svg", fitOptions.svgPath, "Also draw the fit into this SVG file (- : standard output)");
    fit->add_option("--max-radius",
                    fitOptions.maxRadius,
                    "Arcs of a larger radius are written as segments where the points allow (0: no limit)")
        ->check(kNotNegative)
        ->capture_default_str();
    fit->add_flag("--strict",
                  fitOptions.strict,
                  "Refuse points too close together for the fit instead of checking them against it");
    // One file per --export and per --layer, so that neither swallows the input name after it.
    fit->add_option("--export",
                    fitOptions.exports,
                    "Also write the curves to FILE (repeatable): .gpkg (true arcs), .geojson (arcs densified, "
                    "longitude/latitude), .dxf (LINE, ARC)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // This option is bound to fitOptions.crs and has no default.
    fit->add_option("--crs",
                    fitOptions.crs,
                    "CRS (EPSG:25833, WKT, PROJ): of the coordinates of text input; the working CRS GIS input is "
                    "transformed to (default: the UTM zone of longitude/latitude data)");
    fit->add_option("--densify",
                    fitOptions.densify,
                    "Largest distance of a GeoJSON chord from its arc (default: a tenth of the tolerance)")
        ->check(kNotNegative);
    fit->add_option("--layer", fitOptions.layers, "GIS input layer to read (repeatable; default: every line layer)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    fit->add_option("--where", fitOptions.where, "Attribute filter on GIS input, in GDAL's SQL (e.g. \"class = 1\")");
    fit->add_option("--geometry-column",
                    fitOptions.geometryColumn,
                    "Read a CSV file through GDAL with its geometries (WKT) in this column");
    fit->add_option("--output-layer,--nln", fitOptions.outputLayer, "Layer the GeoPackage export writes")
        ->capture_default_str();
    fit->add_flag("--overwrite",
                  fitOptions.overwrite,
                  "Replace that layer of an existing GeoPackage (its other layers are kept)");
    fit->add_flag("--append", fitOptions.append, "Add the curves to that layer of an existing GeoPackage");
    fit->add_option("--dxf-layer-field",
                    fitOptions.dxfLayerField,
                    "Attribute whose value names each curve's DXF layer (default: the source layer)");
    fit->add_flag("--quiet,-q", fitOptions.quiet, "No notes and no progress bar on standard error, only errors");
    fit->add_flag("--progress", forceProgress, "Always show a progress bar on standard error");
    fit->add_flag("--no-progress", noProgress, "Never show a progress bar");
    fit->footer(std::string("Example:\n  geomfit fit examples/road.csv --svg road.svg\n\n") + kExitStatuses);

    CLI::App* outline = app.add_subcommand("outline", "Area, orientation and self-intersection of a closed outline");
    std::string outlineInput = "-";
    outline->add_option("FILE", outlineInput, "Vertex file (x y per line), or - for standard input")
        ->capture_default_str();
    outline->add_option("--format,-f", format, "Output format")->check(CLI::IsMember(formats))->capture_default_str();
    outline->footer(
        "Example:\n  geomfit outline outline.csv --format json\n\n"
        "Exit status: 0 analysed; 2 bad arguments or input (one outline per file); 3 the outline could not be\n"
        "analysed; 5 standard output could not be written.");

    geomfit::GcodeOptions gcodeOptions;
    // The gcode subcommand builds its own options, which fill gcodeOptions.
    CLI::App* gcode = geomfit::AddGcodeCommand(app, &gcodeOptions);
    gcode->footer(gcode->get_footer() + "\n\n" + kGcodeExitStatuses);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, version or error text and returns 0 for --help and --version.
        // Those exit with 0, and every other parse error exits with kExitInput.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : kExitInput;
    }

    try {
        if (gcode->parsed()) return geomfit::RunGcodeCommand(gcodeOptions);
        if (fit->parsed()) {
            fitOptions.strategy = strategyName == "lines-joined-by-arcs"
                                      ? GeometryUtils::FittingStrategy::LinesJoinedByArcs
                                  : strategyName == "single-arc" ? GeometryUtils::FittingStrategy::SingleArc
                                                                 : GeometryUtils::FittingStrategy::LineOrArc;
            fitOptions.format = format;
            if (forceProgress) fitOptions.progress = true;
            if (noProgress) fitOptions.progress = false;
            // count("--format") is nonzero only when the format was given on the command line.
            if (fitOptions.svgPath == "-" && fitOptions.outputPath.empty() && fit->count("--format") > 0) {
                // The picture takes standard output; the report asked for would be lost.
                throw geomfit::InputError(
                    fmt::format("--svg - puts the picture on standard output: give -o FILE for the {} report", format));
            }
            if (!delimiter.empty()) {
                // "tab" and "space" map to '\t' and ' '; "," and ";" are used as their own first
                // character.
                fitOptions.read.delimiter = delimiter == "tab" ? '\t' : delimiter == "space" ? ' ' : delimiter[0];
            }
            return geomfit::RunFitCommand(fitOptions);
        }
        return RunOutline(outlineInput, format);
    } catch (const geomfit::InputError& e) {
        std::cerr << "geomfit: " << e.what() << "\n";
        return kExitInput;
    } catch (const geomfit::WriteError& e) {
        std::cerr << "geomfit: " << e.what() << "\n";
        return kExitWrite;
    } catch (const std::bad_alloc&) {
        std::cerr << "geomfit: out of memory\n";
        return kExitLibrary;
    } catch (const std::exception& e) {
        std::cerr << "geomfit: " << e.what() << "\n";
        return kExitInput;
    }
}

}  // namespace

// Catches what escapes Main, such as failures while building the command-line tables, and reports
// them with kExitLibrary.
int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "geomfit: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "geomfit: " << e.what() << "\n";
    }
    return kExitLibrary;
}
