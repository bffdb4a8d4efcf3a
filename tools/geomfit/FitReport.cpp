#include "FitReport.h"

#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace geomfit {

namespace {

constexpr double kFullTurn = 6.283185307179586;

// The fit ends on the last element's projection of the last point, so "reached" means within that
// point's tolerance (with a little slack for rounding), not equality.
bool EndsAtPoint(const Elem& last, const ZuvUz::WPoint& p) {
    const double d = std::hypot(last.arc.end.x - p.x, last.arc.end.y - p.y);
    return d <= p.w * (1.0 + 1e-9) + 1e-12 * (1.0 + std::fabs(p.x) + std::fabs(p.y));
}

const char* KindName(const Elem& e, std::size_t i) {
    if (i == 0) return "start";
    return e.type == 1 ? "arc" : "segment";
}

std::string DeviationText(const FitSummary& s, const std::vector<ZuvUz::WPoint>& points) {
    if (!s.deviationReported) return "not computed by this strategy";
    if (s.deviationAbsolute)
        return fmt::format("{:.6g} in coordinate units (this strategy reports no relative value)", s.maxDeviation);
    std::string text = fmt::format("{:.6g}", s.maxDeviation);
    if (s.maxDeviationIndex >= 0 && static_cast<std::size_t>(s.maxDeviationIndex) < points.size()) {
        const auto& p = points[static_cast<std::size_t>(s.maxDeviationIndex)];
        text += fmt::format(" at point {} ({:.6g}, {:.6g})", s.maxDeviationIndex, p.x, p.y);
    }
    return text;
}

std::string ReachText(const FitSummary& s) {
    return s.reachesLastPoint ? "yes" : "no: the fit stopped early, the curve does not reach the last point";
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

FitSummary Summarize(std::string strategy,
                     const std::vector<ZuvUz::WPoint>& points,
                     std::vector<Elem> curve,
                     double maxDeviation,
                     std::int32_t maxDeviationIndex) {
    FitSummary s;
    s.strategy = std::move(strategy);
    s.pointsRead = points.size();
    for (std::size_t i = 1; i < curve.size(); ++i) (curve[i].type == 1 ? s.arcs : s.segments)++;
    s.deviationReported = maxDeviation >= 0.0;
    s.deviationAbsolute = s.strategy == "single-arc";
    s.maxDeviation = maxDeviation;
    s.maxDeviationIndex = maxDeviationIndex;
    // A full circle ends where it starts; it stands for all points, wherever the last one lies.
    const bool fullCircle =
        curve.size() > 1 && curve.back().type == 1 && curve.back().arc.startAngle == curve.back().arc.endAngle;
    s.reachesLastPoint = !curve.empty() && !points.empty() && (fullCircle || EndsAtPoint(curve.back(), points.back()));
    s.curve = std::move(curve);
    return s;
}

std::string FormatText(const FitSummary& s, const std::vector<ZuvUz::WPoint>& points) {
    std::string out;
    out += fmt::format("strategy:                     {}\n", s.strategy);
    out += fmt::format("points read:                  {}\n", s.pointsRead);
    out += fmt::format("elements:                     {} segments, {} arcs\n", s.segments, s.arcs);
    out += fmt::format("{:<30}{}\n",
                       s.deviationAbsolute ? "largest deviation:" : "largest relative deviation:",
                       DeviationText(s, points));
    out += fmt::format("reaches the last point:       {}\n", ReachText(s));
    out += "\n";
    out += fmt::format("{:>4}  {:<8} {:>14} {:>14} {:>14} {:>14} {:>12} {:>4} {:>10}\n",
                       "#",
                       "kind",
                       "end x",
                       "end y",
                       "centre x",
                       "centre y",
                       "radius",
                       "dir",
                       "sweep deg");
    for (std::size_t i = 0; i < s.curve.size(); ++i) {
        const Elem& e = s.curve[i];
        out += fmt::format("{:>4}  {:<8} {:>14.6f} {:>14.6f}", i, KindName(e, i), e.arc.end.x, e.arc.end.y);
        if (i > 0 && e.type == 1) {
            out += fmt::format(" {:>14.6f} {:>14.6f} {:>12.6f} {:>4} {:>10.4f}",
                               e.arc.center.x,
                               e.arc.center.y,
                               e.arc.radius,
                               e.arc.dir > 0 ? "ccw" : "cw",
                               SweepRad(e) * 180.0 / (kFullTurn / 2.0));
        }
        out += "\n";
    }
    return out;
}

std::string FormatJson(const FitSummary& s, const std::vector<ZuvUz::WPoint>& points) {
    nlohmann::json j;
    j["strategy"] = s.strategy;
    j["pointsRead"] = s.pointsRead;
    j["segments"] = s.segments;
    j["arcs"] = s.arcs;
    j["deviationUnits"] = !s.deviationReported ? "none" : s.deviationAbsolute ? "absolute" : "relative";
    if (s.deviationReported) {
        j["maxDeviation"] = s.maxDeviation;
        j["maxDeviationIndex"] = s.maxDeviationIndex;
        if (s.maxDeviationIndex >= 0 && static_cast<std::size_t>(s.maxDeviationIndex) < points.size()) {
            const auto& p = points[static_cast<std::size_t>(s.maxDeviationIndex)];
            j["maxDeviationPoint"] = {p.x, p.y};
        }
    } else {
        j["maxDeviation"] = nullptr;
        j["maxDeviationIndex"] = nullptr;
    }
    j["reachesLastPoint"] = s.reachesLastPoint;
    nlohmann::json elems = nlohmann::json::array();
    for (std::size_t i = 0; i < s.curve.size(); ++i) {
        const Elem& e = s.curve[i];
        nlohmann::json el = {{"kind", KindName(e, i)}, {"end", {e.arc.end.x, e.arc.end.y}}};
        if (i > 0 && e.type == 1) {
            el["center"] = {e.arc.center.x, e.arc.center.y};
            el["radius"] = e.arc.radius;
            el["dir"] = e.arc.dir > 0 ? 1 : -1;
            el["startAngle"] = e.arc.startAngle;
            el["endAngle"] = e.arc.endAngle;
            el["sweep"] = SweepRad(e);
        }
        elems.push_back(std::move(el));
    }
    j["elements"] = std::move(elems);
    return j.dump(2) + "\n";
}

std::string FormatCsv(const FitSummary& s, const std::vector<ZuvUz::WPoint>& points) {
    std::string out;
    out += fmt::format("# strategy: {}\n", s.strategy);
    out += fmt::format("# points read: {}\n", s.pointsRead);
    out += fmt::format("# elements: {} segments, {} arcs\n", s.segments, s.arcs);
    out += fmt::format("# {} {}\n",
                       s.deviationAbsolute ? "largest deviation:" : "largest relative deviation:",
                       DeviationText(s, points));
    out += fmt::format("# reaches the last point: {}\n", ReachText(s));
    out += "kind,end_x,end_y,center_x,center_y,radius,dir,sweep_rad\n";
    for (std::size_t i = 0; i < s.curve.size(); ++i) {
        const Elem& e = s.curve[i];
        out += fmt::format("{},{:.17g},{:.17g}", KindName(e, i), e.arc.end.x, e.arc.end.y);
        if (i > 0 && e.type == 1) {
            out += fmt::format(",{:.17g},{:.17g},{:.17g},{},{:.17g}",
                               e.arc.center.x,
                               e.arc.center.y,
                               e.arc.radius,
                               e.arc.dir > 0 ? 1 : -1,
                               SweepRad(e));
        } else {
            out += ",,,,,";
        }
        out += "\n";
    }
    return out;
}

}  // namespace geomfit
