// Reports print coordinates with enough digits for the data: JSON and CSV carry every digit of a
// double, the text table at least a thousandth of the smallest tolerance, and single coordinates
// in sentences their shortest exact form (a UTM northing printed to 6 significant digits was off
// by 100 m).

#include "FitReport.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace geomfit {

namespace {

constexpr double kFullTurn = 6.283185307179586;
constexpr double kDegPerRad = 360.0 / kFullTurn;

// The fit ends on the last element's projection of the last point, so "reached" means within that
// point's tolerance (with a little slack for rounding), not equality.
bool EndsAtPoint(const Elem& last, const ZuvUz::WPoint& p) {
    const double d = std::hypot(last.arc.end.x - p.x, last.arc.end.y - p.y);
    return d <= p.w * (1.0 + 1e-9) + 1e-12 * (1.0 + std::fabs(p.x) + std::fabs(p.y));
}

// Clockwise from +y, in [0, 360).
double BearingDeg(double dx, double dy) {
    double b = std::atan2(dx, dy) * kDegPerRad;
    if (b < 0.0) b += 360.0;
    return b >= 360.0 ? 0.0 : b;
}

// Bearing of the direction of travel on an arc at the natural angle `angle`.
double ArcBearingDeg(const Elem& e, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return e.arc.dir > 0 ? BearingDeg(-s, c) : BearingDeg(s, -c);
}

std::string DeviationText(const RunSummary& r) {
    if (!r.deviationReported) return "not computed by this strategy";
    if (r.deviationAbsolute)
        return fmt::format("{:.6g} in coordinate units (this strategy reports no relative value)", r.maxDeviation);
    std::string text = fmt::format("{:.6g}", r.maxDeviation);
    if (r.maxDeviationIndex >= 0) {
        text += fmt::format(
            " at point {} ({}, {})", r.maxDeviationIndex, r.maxDeviationPoint.x, r.maxDeviationPoint.y);
    }
    return text;
}

// Decimals that show a thousandth of the smallest tolerance, and never fewer than six.
int TableDecimals(const RunSummary& r) {
    if (!(r.toleranceMin > 0.0)) return 9;
    const double d = std::ceil(-std::log10(r.toleranceMin)) + 3.0;
    return static_cast<int>(std::clamp(d, 6.0, 12.0));
}

double Length(const RunSummary& r) {
    double total = 0.0;
    for (const auto& e : DescribeElements(r)) total += e.length;
    return total;
}

std::string RunTitle(const RunSummary& r) {
    return fmt::format("run {} (lines {}-{})", r.run, r.firstLine, r.lastLine);
}

}  // namespace

double SweepRad(const Elem& e) {
    const double s = e.arc.startAngle;
    const double t = e.arc.endAngle;
    if (s == t) return kFullTurn;
    double sweep = e.arc.dir > 0 ? t - s : s - t;
    if (sweep <= 0) sweep += kFullTurn;
    return sweep;
}

void Summarize(const std::vector<ZuvUz::WPoint>& points, RunSummary* r) {
    r->points = points.size();
    r->segments = r->arcs = 0;
    for (std::size_t i = 1; i < r->curve.size(); ++i) (r->curve[i].type == 1 ? r->arcs : r->segments)++;
    if (!points.empty()) {
        r->lastPoint = points.back();
        r->toleranceMin = r->toleranceMax = points.front().w;
        for (const auto& p : points) {
            r->toleranceMin = std::min(r->toleranceMin, p.w);
            r->toleranceMax = std::max(r->toleranceMax, p.w);
        }
    }
    if (r->maxDeviationIndex >= 0 && static_cast<std::size_t>(r->maxDeviationIndex) < points.size()) {
        r->maxDeviationPoint = points[static_cast<std::size_t>(r->maxDeviationIndex)];
    } else {
        r->maxDeviationIndex = -1;
    }
    // A full circle ends where it starts; it stands for all points, wherever the last one lies.
    const auto& c = r->curve;
    const bool fullCircle = c.size() > 1 && c.back().type == 1 && c.back().arc.startAngle == c.back().arc.endAngle;
    r->reachesLastPoint = !c.empty() && !points.empty() && (fullCircle || EndsAtPoint(c.back(), points.back()));
}

std::vector<ElementFigures> DescribeElements(const RunSummary& r) {
    std::vector<ElementFigures> out;
    double chainage = 0.0;
    for (std::size_t i = 1; i < r.curve.size(); ++i) {
        const Elem& prev = r.curve[i - 1];
        const Elem& e = r.curve[i];
        ElementFigures f;
        f.index = i;
        f.arc = e.type == 1;
        f.startX = prev.arc.end.x;
        f.startY = prev.arc.end.y;
        f.endX = e.arc.end.x;
        f.endY = e.arc.end.y;
        if (f.arc) {
            const double sweep = SweepRad(e);
            f.centerX = e.arc.center.x;
            f.centerY = e.arc.center.y;
            f.radius = e.arc.radius;
            f.ccw = e.arc.dir > 0;
            f.sweepDeg = sweep * kDegPerRad;
            f.length = e.arc.radius * sweep;
            const double a0 = std::atan2(f.startY - f.centerY, f.startX - f.centerX);
            f.startBearingDeg = ArcBearingDeg(e, a0);
            f.endBearingDeg = ArcBearingDeg(e, a0 + (f.ccw ? sweep : -sweep));
        } else {
            f.length = std::hypot(f.endX - f.startX, f.endY - f.startY);
            f.startBearingDeg = f.endBearingDeg = BearingDeg(f.endX - f.startX, f.endY - f.startY);
        }
        f.chainageStart = chainage;
        chainage += f.length;
        f.chainageEnd = chainage;
        if (i < r.elementFirst.size() && i < r.elementLast.size()) {
            f.firstPoint = r.elementFirst[i];
            f.lastPoint = r.elementLast[i];
        }
        out.push_back(f);
    }
    return out;
}

std::string FormatSummaryLines(const FitReport& report) {
    std::string out;
    std::size_t points = 0, segments = 0, arcs = 0, failed = 0;
    double length = 0.0;
    for (const auto& r : report.runs) {
        points += r.points;
        if (r.failed) {
            ++failed;
            out += fmt::format("{}: {} points, not fitted: {}\n", RunTitle(r), r.points, r.error);
            continue;
        }
        const double len = Length(r);
        segments += r.segments;
        arcs += r.arcs;
        length += len;
        out += fmt::format("{}: {} points, {} segments, {} arcs, length {:.6g}, largest {}deviation {}\n",
                           RunTitle(r),
                           r.points,
                           r.segments,
                           r.arcs,
                           len,
                           r.deviationAbsolute ? "" : "relative ",
                           r.deviationReported ? fmt::format("{:.6g}", r.maxDeviation) : "not computed");
    }
    out += fmt::format("total: {} runs ({} not fitted), {} points, {} segments, {} arcs, length {:.6g}\n",
                       report.runs.size(),
                       failed,
                       points,
                       segments,
                       arcs,
                       length);
    return out;
}

std::string FormatText(const FitReport& report) {
    std::string out;
    for (const RunSummary& r : report.runs) {
        if (report.runs.size() > 1) out += fmt::format("== {} ==\n", RunTitle(r));
        out += fmt::format("strategy:                     {}\n", report.strategy);
        out += fmt::format("points read:                  {}\n", r.points);
        out += fmt::format("tolerance:                    {}\n",
                           r.toleranceMin == r.toleranceMax ? fmt::format("{}", r.toleranceMin)
                                                            : fmt::format("{} to {}", r.toleranceMin, r.toleranceMax));
        if (r.failed) {
            out += fmt::format("not fitted:                   {}\n\n", r.error);
            continue;
        }
        out += fmt::format("elements:                     {} segments, {} arcs\n", r.segments, r.arcs);
        if (r.arcsStraightened > 0 && report.maxRadius) {
            out += fmt::format("arcs written as segments:     {} (radius above {})\n",
                               r.arcsStraightened,
                               *report.maxRadius);
        }
        out += fmt::format("{:<30}{}\n",
                           r.deviationAbsolute ? "largest deviation:" : "largest relative deviation:",
                           DeviationText(r));
        out += fmt::format("reaches the last point:       {}\n",
                           r.reachesLastPoint ? "yes"
                                              : "no: the fit stopped early, the curve does not reach the last point");
        const std::vector<ElementFigures> figures = DescribeElements(r);
        out += fmt::format("length:                       {:.6f}\n", figures.empty() ? 0.0 : figures.back().chainageEnd);
        out += "\n";
        const int dec = TableDecimals(r);
        const int wide = dec + 9;
        out += fmt::format("{:>4}  {:<8} {:>{}} {:>{}} {:>{}} {:>{}} {:>{}} {:>{}} {:>4} {:>10} {:>9} {:>9} {:>11}\n",
                           "#", "kind",
                           "end x", wide, "end y", wide, "length", wide, "centre x", wide, "centre y", wide,
                           "radius", wide, "dir", "sweep deg", "brg in", "brg out", "points");
        if (!r.curve.empty()) {
            const auto& s = r.curve.front().arc.end;
            out += fmt::format("{:>4}  {:<8} {:>{}.{}f} {:>{}.{}f}\n", 0, "start", s.x, wide, dec, s.y, wide, dec);
        }
        for (const ElementFigures& f : figures) {
            out += fmt::format("{:>4}  {:<8} {:>{}.{}f} {:>{}.{}f} {:>{}.{}f}",
                               f.index, f.arc ? "arc" : "segment",
                               f.endX, wide, dec, f.endY, wide, dec, f.length, wide, dec);
            if (f.arc) {
                out += fmt::format(" {:>{}.{}f} {:>{}.{}f} {:>{}.{}f} {:>4} {:>10.4f}",
                                   f.centerX, wide, dec, f.centerY, wide, dec, f.radius, wide, dec,
                                   f.ccw ? "ccw" : "cw", f.sweepDeg);
            } else {
                out += fmt::format(" {:>{}} {:>{}} {:>{}} {:>4} {:>10}", "", wide, "", wide, "", wide, "", "");
            }
            out += fmt::format(" {:>9.4f} {:>9.4f}", f.startBearingDeg, f.endBearingDeg);
            if (f.firstPoint >= 0) out += fmt::format(" {:>11}", fmt::format("{}-{}", f.firstPoint, f.lastPoint));
            out += "\n";
        }
        out += "\n";
    }
    if (report.runs.size() > 1) out += FormatSummaryLines(report);
    return out;
}

std::string FormatJson(const FitReport& report) {
    using json = nlohmann::ordered_json;
    json j;
    j["schemaVersion"] = kJsonSchemaVersion;
    j["angleUnit"] = "degree";
    j["input"] = report.input;
    j["strategy"] = report.strategy;
    j["tolerance"] = report.tolerance ? json(*report.tolerance) : json(nullptr);
    j["maxRadius"] = report.maxRadius ? json(*report.maxRadius) : json(nullptr);
    json runs = json::array();
    std::size_t points = 0, segments = 0, arcs = 0, failed = 0;
    double length = 0.0;
    for (const RunSummary& r : report.runs) {
        json jr;
        jr["run"] = r.run;
        jr["firstLine"] = r.firstLine;
        jr["lastLine"] = r.lastLine;
        jr["pointsRead"] = r.points;
        jr["toleranceMin"] = r.toleranceMin;
        jr["toleranceMax"] = r.toleranceMax;
        points += r.points;
        if (r.failed) {
            ++failed;
            jr["status"] = "failed";
            jr["error"] = {{"code", r.errorCode}, {"message", r.error}};
            runs.push_back(std::move(jr));
            continue;
        }
        jr["status"] = "fitted";
        jr["segments"] = r.segments;
        jr["arcs"] = r.arcs;
        jr["arcsStraightened"] = r.arcsStraightened;
        jr["deviationUnits"] = !r.deviationReported ? "none" : r.deviationAbsolute ? "absolute" : "relative";
        if (r.deviationReported && r.deviationAbsolute) jr["maxDeviationAbsolute"] = r.maxDeviation;
        // The relative deviation, its point's index in the run and the point come together or not at all.
        if (r.deviationReported && !r.deviationAbsolute && r.maxDeviationIndex >= 0) {
            jr["maxDeviation"] = r.maxDeviation;
            jr["maxDeviationIndex"] = r.maxDeviationIndex;
            jr["maxDeviationPoint"] = {r.maxDeviationPoint.x, r.maxDeviationPoint.y};
        }
        jr["reachesLastPoint"] = r.reachesLastPoint;
        const std::vector<ElementFigures> figures = DescribeElements(r);
        const double len = figures.empty() ? 0.0 : figures.back().chainageEnd;
        jr["length"] = len;
        if (!r.curve.empty()) jr["start"] = {r.curve.front().arc.end.x, r.curve.front().arc.end.y};
        json elems = json::array();
        for (const ElementFigures& f : figures) {
            json el = {{"kind", f.arc ? "arc" : "segment"},
                       {"start", {f.startX, f.startY}},
                       {"end", {f.endX, f.endY}},
                       {"length", f.length},
                       {"chainageStart", f.chainageStart},
                       {"chainageEnd", f.chainageEnd},
                       {"startBearing", f.startBearingDeg},
                       {"endBearing", f.endBearingDeg}};
            if (f.arc) {
                el["center"] = {f.centerX, f.centerY};
                el["radius"] = f.radius;
                el["direction"] = f.ccw ? "ccw" : "cw";
                el["sweep"] = f.sweepDeg;
            }
            if (f.firstPoint >= 0) {
                el["firstPoint"] = f.firstPoint;
                el["lastPoint"] = f.lastPoint;
            }
            elems.push_back(std::move(el));
        }
        jr["elements"] = std::move(elems);
        segments += r.segments;
        arcs += r.arcs;
        length += len;
        runs.push_back(std::move(jr));
    }
    j["runs"] = std::move(runs);
    j["total"] = {{"runs", report.runs.size()},
                  {"failedRuns", failed},
                  {"points", points},
                  {"segments", segments},
                  {"arcs", arcs},
                  {"length", length}};
    return j.dump(2) + "\n";
}

std::string FormatCsv(const FitReport& report) {
    std::string out =
        "run,element,kind,start_x,start_y,end_x,end_y,length,chainage_start,chainage_end,start_bearing_deg,"
        "end_bearing_deg,center_x,center_y,radius,dir,sweep_deg,first_point,last_point\n";
    for (const RunSummary& r : report.runs) {
        for (const ElementFigures& f : DescribeElements(r)) {
            out += fmt::format("{},{},{},{:.17g},{:.17g},{:.17g},{:.17g},{:.17g},{:.17g},{:.17g},{:.17g},{:.17g}",
                               r.run, f.index, f.arc ? "arc" : "segment",
                               f.startX, f.startY, f.endX, f.endY, f.length,
                               f.chainageStart, f.chainageEnd, f.startBearingDeg, f.endBearingDeg);
            if (f.arc) {
                out += fmt::format(",{:.17g},{:.17g},{:.17g},{},{:.17g}",
                                   f.centerX, f.centerY, f.radius, f.ccw ? "ccw" : "cw", f.sweepDeg);
            } else {
                out += ",,,,,";
            }
            out += f.firstPoint >= 0 ? fmt::format(",{},{}\n", f.firstPoint, f.lastPoint) : ",,\n";
        }
    }
    return out;
}

}  // namespace geomfit
