// Order of work: output paths are checked before the input is read, the whole input is read and
// checked before anything is fitted, and every run is fitted before anything is written. A user
// never waits for a fit whose result cannot be saved, and never gets half a report.

#include "FitCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "FitReport.h"
#include "SvgWriter.h"

namespace geomfit {

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::GeometryUtils;
using ZuvUz::WPoint;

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

void Note(const FitOptions& o, const std::string& text) {
    if (!o.quiet) std::cerr << "geomfit: " << text << "\n";
}

PointFile ReadInput(const FitOptions& o, std::string* name) {
    if (o.input == "-") {
        *name = "<stdin>";
        if (isatty(STDIN_FILENO)) Note(o, "reading points from standard input (end with Ctrl-D)");
        return ReadPoints(std::cin, *name, o.read);
    }
    *name = o.input;
    struct stat st {};
    if (stat(o.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw InputError(fmt::format("{}: is a directory, not a file of points", o.input));
    }
    std::ifstream in(o.input, std::ios::binary);
    if (!in) throw InputError(fmt::format("{}: cannot open the file", o.input));
    return ReadPoints(in, *name, o.read);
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
            return "invalid input or degenerate geometry";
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

RunSummary FitOneRun(const FitOptions& o, const PointRun& run, int number, bool* libraryFailed) {
    RunSummary r;
    r.run = number;
    r.firstLine = run.lines.front();
    r.lastLine = run.lines.back();
    const std::vector<WPoint>& points = run.points;
    const bool showProgress = o.progress.value_or(!o.quiet && isatty(STDERR_FILENO) && points.size() > kProgressThreshold);
    ProgressBar bar;
    double maxDeviation = -1.0;
    std::int32_t maxDeviationIndex = -1;
    const ErrorCode code = GeometryUtils::CreateFittingCurve(
        points, o.strategy, &r.curve, &maxDeviation, &maxDeviationIndex, showProgress ? &bar : nullptr, 100);
    if (showProgress) bar.Finish();
    if (code != ErrorCode::Success) {
        r.curve.clear();
        r.failed = true;
        r.errorCode = static_cast<std::int32_t>(code);
        r.error = fmt::format("error {}: {}", r.errorCode, DescribeFailure(code, points, run.lines));
        *libraryFailed = true;
    } else {
        r.deviationReported = maxDeviation >= 0.0;
        r.deviationAbsolute = o.strategy == GeometryUtils::FittingStrategy::SingleArc;
        r.maxDeviation = maxDeviation;
        r.maxDeviationIndex = maxDeviationIndex;
    }
    Summarize(points, &r);
    return r;
}

}  // namespace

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

int RunFitCommand(const FitOptions& o) {
    const bool svgToStdout = o.svgPath == "-";
    if (!o.svgPath.empty() && !svgToStdout) CheckWritable(o.svgPath);
    if (!o.outputPath.empty()) CheckWritable(o.outputPath);

    std::string name;
    const PointFile file = ReadInput(o, &name);
    if (file.headerLine > 0) Note(o, fmt::format("{}:{}: taken as a header: {}", name, file.headerLine, file.header));
    if (file.runs.empty()) {
        throw InputError(fmt::format("{}: no points read{}", name, file.headerLine > 0 ? " (only a header line)" : ""));
    }
    for (std::size_t i = 0; i < file.runs.size(); ++i) {
        const PointRun& run = file.runs[i];
        if (run.points.size() >= 2) continue;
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
    bool libraryFailed = false;
    for (std::size_t i = 0; i < file.runs.size(); ++i) {
        report.runs.push_back(FitOneRun(o, file.runs[i], static_cast<int>(i + 1), &libraryFailed));
        const RunSummary& r = report.runs.back();
        if (r.failed) {
            std::cerr << fmt::format("geomfit: {}{}: cannot fit ({} points, {})\n",
                                     name,
                                     file.runs.size() > 1 ? fmt::format(": run {}", r.run) : "",
                                     r.points,
                                     r.error);
        }
    }

    SvgInput picture;
    for (const auto& run : file.runs) picture.points.push_back(run.points);
    std::string text;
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
        if (svgToStdout) {
            std::cout << svg;
        } else {
            WriteFileAtomically(o.svgPath, svg);
        }
    }
    if (!o.outputPath.empty()) {
        WriteFileAtomically(o.outputPath, text);
    } else if (!svgToStdout) {
        std::cout << text;
    }
    std::cout.flush();
    if (!std::cout) throw WriteError("cannot write to standard output");
    return libraryFailed ? kExitLibrary : 0;
}

}  // namespace geomfit
