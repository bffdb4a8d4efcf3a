// geomfit: fits segments and arcs to a file of toleranced points, and analyses closed outlines.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "AtomicFile.h"
#include "FitReport.h"
#include "GcodeCommand.h"
#include "GeometryUtils.h"
#include "PointReader.h"
#include "SvgWriter.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::GeometryUtils;
using ZuvUz::WPoint;

constexpr int kExitInput = 2;                     // unreadable input or bad arguments
constexpr int kExitLibrary = 3;                   // the library refused the points
constexpr std::size_t kProgressThreshold = 5000;  // points before a progress bar is worth showing

// Draws the largest value reported so far: the library restarts runs, so values can step back.
class ProgressBar : public ZuvUz::ExecutionState {
public:
    void SetProgress(std::int32_t value) override {
        if (value <= shown_) return;
        shown_ = std::min<std::int32_t>(value, 100);
        const int filled = shown_ * 40 / 100;
        std::fprintf(stderr,
                     "\r[%s%s] %3d%%",
                     std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(40 - filled), ' ').c_str(),
                     shown_);
        std::fflush(stderr);
    }
    void Finish() {
        if (shown_ >= 0) std::fprintf(stderr, "\n");
    }

private:
    std::int32_t shown_ = -1;
};

struct Source {
    std::string name;
    std::string text;
};

Source ReadSource(const std::string& path) {
    std::ostringstream buffer;
    if (path == "-") {
        buffer << std::cin.rdbuf();
        return {"<stdin>", buffer.str()};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw geomfit::InputError(fmt::format("{}: cannot open the file", path));
    buffer << in.rdbuf();
    return {path, buffer.str()};
}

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

std::string DescribeFailure(ErrorCode code, const std::vector<WPoint>& points, const std::vector<int>& lines) {
    switch (code) {
        case ErrorCode::PointsTooClose:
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
            return "two consecutive points lie too close together for their tolerances";
        case ErrorCode::InvalidInput:
            return "invalid input or degenerate geometry (for example too few points)";
        case ErrorCode::SelfIntersection:
            return "the points turn back along the fitted element";
        case ErrorCode::InconsistentDirection:
            return "no circle zone with one consistent turning direction can be built through the points";
        case ErrorCode::NoCircleFits:
            return "no circle fits the points within their tolerances";
        case ErrorCode::NoLineZone:
            return "no line zone can be built for the points";
        default:
            return "the fit failed";
    }
}

void Emit(const std::string& format, const geomfit::FitSummary& s, const std::vector<WPoint>& points) {
    if (format == "json") {
        std::cout << geomfit::FormatJson(s, points);
    } else if (format == "csv") {
        std::cout << geomfit::FormatCsv(s, points);
    } else {
        std::cout << geomfit::FormatText(s, points);
    }
}

int RunFit(const std::string& input,
           std::optional<double> tolerance,
           GeometryUtils::FittingStrategy strategy,
           const std::string& format,
           const std::string& svgPath,
           std::optional<bool> progress) {
    const Source src = ReadSource(input);
    std::istringstream in(src.text);
    const geomfit::PointFile file = geomfit::ReadPoints(in, src.name, tolerance, true);
    const std::vector<WPoint>& points = file.points;

    const bool showProgress = progress.value_or(isatty(STDERR_FILENO) && points.size() > kProgressThreshold);
    ProgressBar bar;
    std::vector<GeometryUtils::Elem> curve;
    double maxDeviation = -1.0;
    std::int32_t maxDeviationIndex = -1;
    const ErrorCode code = GeometryUtils::CreateFittingCurve(
        points, strategy, &curve, &maxDeviation, &maxDeviationIndex, showProgress ? &bar : nullptr, 100);
    if (showProgress) bar.Finish();
    if (code != ErrorCode::Success) {
        std::cerr << fmt::format("geomfit: {}: cannot fit ({} points, error {}): {}\n",
                                 src.name,
                                 points.size(),
                                 static_cast<int>(code),
                                 DescribeFailure(code, points, file.lines));
        return kExitLibrary;
    }
    const geomfit::FitSummary summary =
        geomfit::Summarize(StrategyName(strategy), points, std::move(curve), maxDeviation, maxDeviationIndex);
    if (!svgPath.empty()) geomfit::WriteFileAtomically(svgPath, geomfit::RenderSvg(summary, points));
    Emit(format, summary, points);
    return 0;
}

int RunOutline(const std::string& input, const std::string& format) {
    const Source src = ReadSource(input);
    std::istringstream in(src.text);
    std::vector<WPoint> vertices = geomfit::ReadPoints(in, src.name, std::nullopt, false).points;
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
    const std::vector<std::int32_t> indices{static_cast<std::int32_t>(coords.size())};
    coords.push_back(vertices.front().x);  // the closing vertex, which the area reads
    coords.push_back(vertices.front().y);

    double area = 0.0;
    bool intersects = false;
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
    if (format == "json") {
        nlohmann::json j = {{"vertices", vertices.size()},
                            {"signedArea", area},
                            {"orientation", orientation},
                            {"selfIntersecting", intersects}};
        std::cout << j.dump(2) << "\n";
    } else if (format == "csv") {
        std::cout << "vertices,signed_area,orientation,self_intersecting\n"
                  << fmt::format("{},{:.17g},{},{}\n", vertices.size(), area, orientation, intersects);
    } else {
        std::cout << fmt::format("vertices:            {}\n", vertices.size())
                  << fmt::format("signed area:         {:.10g} (positive for clockwise, y up)\n", area)
                  << fmt::format("orientation:         {}\n", orientation)
                  << fmt::format("self-intersecting:   {}\n", intersects ? "yes" : "no");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"geomfit: fit straight segments and circular arcs to toleranced points"};
    app.set_version_flag("--version", std::string("geomfit ") + GEOMFIT_VERSION);
    app.require_subcommand(1);
    app.footer(
        "Examples:\n"
        "  geomfit fit examples/road.csv --svg road.svg\n"
        "  geomfit fit points.txt --tolerance 0.05 --strategy single-arc --format json\n"
        "  geomfit outline outline.csv");

    std::string format = "text";
    const std::vector<std::string> formats{"text", "json", "csv"};

    CLI::App* fit = app.add_subcommand("fit", "Fit a chain of segments and arcs to points (x y [w] per line)");
    std::string fitInput = "-";
    std::optional<double> tolerance;
    std::string strategyName = "line-or-arc";
    std::string svgPath;
    bool forceProgress = false, noProgress = false;
    fit->add_option("FILE", fitInput, "Point file, or - for standard input")->capture_default_str();
    fit->add_option("--tolerance,-w", tolerance, "Tolerance of every point (needed when rows have no third column)")
        ->check(CLI::NonNegativeNumber);
    fit->add_option("--strategy,-s", strategyName, "Fitting strategy")
        ->check(CLI::IsMember({"line-or-arc", "lines-joined-by-arcs", "single-arc"}))
        ->capture_default_str();
    fit->add_option("--format,-f", format, "Output format")->check(CLI::IsMember(formats))->capture_default_str();
    fit->add_option("--svg", svgPath, "Also draw the fit into this SVG file");
    fit->add_flag("--progress", forceProgress, "Always show a progress bar on standard error");
    fit->add_flag("--no-progress", noProgress, "Never show a progress bar");
    fit->footer("Example:\n  geomfit fit examples/road.csv --svg road.svg");

    CLI::App* outline = app.add_subcommand("outline", "Area, orientation and self-intersection of a closed outline");
    std::string outlineInput = "-";
    outline->add_option("FILE", outlineInput, "Vertex file (x y per line), or - for standard input")
        ->capture_default_str();
    outline->add_option("--format,-f", format, "Output format")->check(CLI::IsMember(formats))->capture_default_str();
    outline->footer("Example:\n  geomfit outline outline.csv --format json");

    geomfit::GcodeOptions gcodeOptions;
    CLI::App* gcode = geomfit::AddGcodeCommand(app, &gcodeOptions);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? 0 : kExitInput;
    }

    try {
        if (gcode->parsed()) return geomfit::RunGcodeCommand(gcodeOptions);
        if (fit->parsed()) {
            const GeometryUtils::FittingStrategy strategy =
                strategyName == "lines-joined-by-arcs" ? GeometryUtils::FittingStrategy::LinesJoinedByArcs
                : strategyName == "single-arc"         ? GeometryUtils::FittingStrategy::SingleArc
                                                       : GeometryUtils::FittingStrategy::LineOrArc;
            std::optional<bool> progress;
            if (forceProgress) progress = true;
            if (noProgress) progress = false;
            return RunFit(fitInput, tolerance, strategy, format, svgPath, progress);
        }
        return RunOutline(outlineInput, format);
    } catch (const geomfit::InputError& e) {
        std::cerr << "geomfit: " << e.what() << "\n";
        return kExitInput;
    } catch (const std::exception& e) {
        std::cerr << "geomfit: " << e.what() << "\n";
        return kExitInput;
    }
}
