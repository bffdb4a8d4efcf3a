// Reports print coordinates with enough digits for the data: JSON and CSV carry every digit of a
// double, the text table at least a thousandth of the smallest tolerance, and single coordinates
// in sentences their shortest exact form (a UTM northing printed to 6 significant digits was off
// by 100 m).

#include "FitReport.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "RunFit.h"

namespace geomfit {

namespace {

// One full turn in radians, 2π.
constexpr double kFullTurn = 6.283185307179586;
constexpr double kDegPerRad = 360.0 / kFullTurn;

// Clockwise from +y, in [0, 360).
double BearingDeg(double dx, double dy) {
    // Arguments swapped from the usual atan2(y, x) order so 0 is +y and angles grow clockwise: (1,
    // 0) gives 90, (0, -1) gives 180 and (-1, 0) gives -90, which becomes 270.
    double b = std::atan2(dx, dy) * kDegPerRad;
    if (b < 0.0) b += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360.0, which is folded to 0 to keep the
    // range [0, 360).
    return b >= 360.0 ? 0.0 : b;
}

// An unfitted stretch is kept as measured: no curve, so no deviation from one.
bool HasDeviation(const ElementFigures& f) {
    return f.kind != ElementFigures::Kind::Unfitted;
}

// Bearing of the direction of travel on an arc at the natural angle `angle`.
double ArcBearingDeg(const Elem& e, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    // The tangent of a counter-clockwise arc at angle a is (-sin a, cos a), and a clockwise one
    // runs the other way: at a = 0, ccw heads 0 degrees and cw heads 180.
    return e.arc.dir > 0 ? BearingDeg(-s, c) : BearingDeg(s, -c);
}

std::string DeviationText(const RunSummary& r) {
    // maxDeviationIndex stays -1 when Summarize measured no point.
    if (r.maxDeviationIndex < 0) return "none measured (nothing fitted)";
    const auto& p = r.points[static_cast<std::size_t>(r.maxDeviationIndex)];
    // The coordinates use fmt's default shortest exact form, not 6 significant digits.
    return fmt::format("{:.6g} at point {} ({}, {})", r.maxDeviation, r.maxDeviationIndex, p.x, p.y);
}

// Decimals that show a thousandth of the smallest tolerance, and never fewer than six.
int TableDecimals(const RunSummary& r) {
    // A zero, negative or NaN tolerance gives 9 decimals; 0.005 gives ceil(2.30) + 3 = 6, 0.00001
    // gives 8, and 2 gives 3, raised to 6.
    if (!(r.toleranceMin > 0.0)) return 9;
    const double d = std::ceil(-std::log10(r.toleranceMin)) + 3.0;
    return static_cast<int>(std::clamp(d, 6.0, 12.0));
}

std::string RunTitle(const RunSummary& r) {
    // GIS runs are titled by their feature label, text runs by their line range.
    if (!r.label.empty()) return fmt::format("run {} ({})", r.run, r.label);
    return fmt::format("run {} (lines {}-{})", r.run, r.firstLine, r.lastLine);
}

const char* KindName(const ElementFigures& f) {
    switch (f.kind) {
        case ElementFigures::Kind::Arc:
            return "arc";
        case ElementFigures::Kind::Unfitted:
            return "unfitted";
        // Segment and any other kind print as "segment".
        default:
            return "segment";
    }
}

// Distance divided by the point's tolerance, so 0.03 with tolerance 0.1 gives 0.3; points without
// a distance (a failed run has none) give 0, and a zero tolerance gives infinity for any positive
// distance.
double RelativeDeviation(const RunSummary& r, std::int32_t i) {
    const auto k = static_cast<std::size_t>(i);
    if (k >= r.distance.size()) return 0.0;
    const double w = r.points[k].w;
    return w > 0.0 ? r.distance[k] / w : (r.distance[k] > 0.0 ? HUGE_VAL : 0.0);
}

}  // namespace

double SweepRad(const ZuvUz::GeometryUtils::Point& start, const Elem& e) {
    // Equal start and end angles mean a full circle; a non-positive drawn sweep is also taken as a
    // full turn.
    if (e.arc.startAngle == e.arc.endAngle) return kFullTurn;
    const double sweep = ZuvUz::RunFitting::DrawnSweep(start, e);
    return sweep > 0.0 ? sweep : kFullTurn;
}

// Recomputes every count from points and pieces, clearing them first, so calling it again on the
// same summary gives the same figures.
void Summarize(RunSummary* r) {
    const auto& points = r->points;
    r->segments = r->arcs = r->unfittedPieces = r->unfittedPoints = 0;
    // -1 lets any deviation, even 0, replace it; the index -1 marks that no point was measured.
    r->maxDeviation = -1.0;
    r->maxDeviationIndex = -1;
    if (!points.empty()) {
        r->toleranceMin = r->toleranceMax = points.front().w;
        for (const auto& p : points) {
            r->toleranceMin = std::min(r->toleranceMin, p.w);
            r->toleranceMax = std::max(r->toleranceMax, p.w);
        }
    }
    for (const Piece& piece : r->pieces) {
        if (!piece.fitted) {
            // A stretch from point 4 to point 9 counts once and adds 9 - 4 - 1 = 4 inner points;
            // its points stay out of the largest deviation.
            if (piece.last - piece.first >= 2) {
                ++r->unfittedPieces;
                r->unfittedPoints += static_cast<std::size_t>(piece.last - piece.first - 1);
                continue;
            }
            ++r->segments;  // two points: the segment between them is exact, and measured below
        } else {
            // Element 0 of a curve only marks its start, so counting begins at 1, as in
            // DescribeElements.
            for (std::size_t i = 1; i < piece.curve.size(); ++i)
                (piece.curve[i].type == ZuvUz::kElemArc ? r->arcs : r->segments)++;
        }
        // Points shared by two pieces are checked for both, which leaves the maximum unchanged.
        for (std::int32_t i = piece.first; i <= piece.last; ++i) {
            const double rel = RelativeDeviation(*r, i);
            if (rel > r->maxDeviation) {
                r->maxDeviation = rel;
                r->maxDeviationIndex = i;
            }
        }
    }
    // False for a run with no pieces, such as a failed one.
    r->reachesLastPoint =
        !r->pieces.empty() && (r->pieces.back().fitted || r->pieces.back().last - r->pieces.back().first < 2);
}

// Singular only for exactly one: "1 arc", "0 arcs", "2 arcs".
std::string Count(std::size_t n, const char* one, const char* many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

// Flattens all pieces into numbered elements with running chainage: an unfitted piece becomes one
// element, a fitted piece one element per curve entry after the first.
std::vector<ElementFigures> DescribeElements(const RunSummary& r) {
    std::vector<ElementFigures> out;
    double chainage = 0.0;
    // Numbers elements from 1 across the whole run and chains their lengths: lengths 10 and 5 give
    // chainages 0-10 and 10-15.
    auto add = [&](ElementFigures f) {
        f.index = out.size() + 1;
        f.chainageStart = chainage;
        chainage += f.length;
        f.chainageEnd = chainage;
        for (std::int32_t i = f.firstPoint; i <= f.lastPoint; ++i) {
            f.maxDeviation = std::max(f.maxDeviation, RelativeDeviation(r, i));
        }
        out.push_back(f);
    };
    for (std::size_t k = 0; k < r.pieces.size(); ++k) {
        const Piece& piece = r.pieces[k];
        if (!piece.fitted) {
            // A stretch of two points is its own segment; a longer one is kept as measured.
            ElementFigures f;
            // Pieces are numbered from 1; FormatText relies on 0 never being a piece number.
            f.piece = k + 1;
            f.kind = piece.last - piece.first >= 2 ? ElementFigures::Kind::Unfitted : ElementFigures::Kind::Segment;
            f.firstPoint = piece.first;
            f.lastPoint = piece.last;
            const auto& a = r.points[static_cast<std::size_t>(piece.first)];
            const auto& b = r.points[static_cast<std::size_t>(piece.last)];
            f.startX = a.x;
            f.startY = a.y;
            f.endX = b.x;
            f.endY = b.y;
            // Length is the sum of the chords between measured points; the start bearing comes
            // from the first chord and the end bearing from the last.
            for (std::int32_t i = piece.first; i < piece.last; ++i) {
                const auto& p = r.points[static_cast<std::size_t>(i)];
                const auto& q = r.points[static_cast<std::size_t>(i) + 1];
                f.length += std::hypot(q.x - p.x, q.y - p.y);
                if (i == piece.first) f.startBearingDeg = BearingDeg(q.x - p.x, q.y - p.y);
                f.endBearingDeg = BearingDeg(q.x - p.x, q.y - p.y);
            }
            add(f);
            continue;
        }
        for (std::size_t i = 1; i < piece.curve.size(); ++i) {
            const Elem& prev = piece.curve[i - 1];
            const Elem& e = piece.curve[i];
            ElementFigures f;
            f.piece = k + 1;
            f.arc = e.type == ZuvUz::kElemArc;
            f.kind = f.arc ? ElementFigures::Kind::Arc : ElementFigures::Kind::Segment;
            // Each element starts where the previous curve entry ends.
            f.startX = prev.arc.end.x;
            f.startY = prev.arc.end.y;
            f.endX = e.arc.end.x;
            f.endY = e.arc.end.y;
            if (f.arc) {
                const double sweep = SweepRad(prev.arc.end, e);
                f.centerX = e.arc.center.x;
                f.centerY = e.arc.center.y;
                f.radius = e.arc.radius;
                f.ccw = e.arc.dir > 0;
                f.sweepDeg = sweep * kDegPerRad;
                // Arc length is radius times sweep: radius 100 and sweep 0.5 rad give 50.
                f.length = e.arc.radius * sweep;
                const double a0 = std::atan2(f.startY - f.centerY, f.startX - f.centerX);
                f.startBearingDeg = ArcBearingDeg(e, a0);
                // The end bearing is taken at the start angle turned by the sweep, forward for ccw
                // and backward for cw.
                f.endBearingDeg = ArcBearingDeg(e, a0 + (f.ccw ? sweep : -sweep));
            } else {
                f.length = std::hypot(f.endX - f.startX, f.endY - f.startY);
                f.startBearingDeg = f.endBearingDeg = BearingDeg(f.endX - f.startX, f.endY - f.startY);
            }
            // Point indices are filled only when the piece has an entry for this element.
            if (i < piece.elementFirst.size() && i < piece.elementLast.size()) {
                f.firstPoint = piece.elementFirst[i];
                f.lastPoint = piece.elementLast[i];
            }
            add(f);
        }
    }
    return out;
}

// Failed and skipped runs both count as not fitted here and add to the point total, but not to
// segments, arcs or length.
std::string FormatSummaryLines(const FitReport& report) {
    std::string out;
    std::size_t points = 0, segments = 0, arcs = 0, failed = 0;
    double length = 0.0;
    for (const auto& r : report.runs) {
        points += r.points.size();
        if (r.failed) {
            ++failed;
            out += fmt::format(
                "{}: {} points, {}: {}\n", RunTitle(r), r.points.size(), r.skipped ? "skipped" : "not fitted", r.error);
            continue;
        }
        const std::vector<ElementFigures> figures = DescribeElements(r);
        // A run's length is the chainage at the end of its last element.
        const double len = figures.empty() ? 0.0 : figures.back().chainageEnd;
        segments += r.segments;
        arcs += r.arcs;
        length += len;
        out += fmt::format(
            "{}: {} points, {}, {}, length {:.6g}, largest relative deviation {}{}\n",
            RunTitle(r),
            r.points.size(),
            Count(r.segments, "segment", "segments"),
            Count(r.arcs, "arc", "arcs"),
            len,
            r.maxDeviationIndex >= 0 ? fmt::format("{:.6g}", r.maxDeviation) : "none",
            r.unfittedPieces > 0 ? ", " + Count(r.unfittedPieces, "stretch", "stretches") + " unfitted" : "");
    }
    out += fmt::format("total: {} ({} not fitted), {}, {}, {}, length {:.6g}\n",
                       Count(report.runs.size(), "run", "runs"),
                       failed,
                       Count(points, "point", "points"),
                       Count(segments, "segment", "segments"),
                       Count(arcs, "arc", "arcs"),
                       length);
    return out;
}

std::string FormatText(const FitReport& report) {
    std::string out;
    for (const RunSummary& r : report.runs) {
        // The heading appears only when there is more than one run.
        if (report.runs.size() > 1) out += fmt::format("== {} ==\n", RunTitle(r));
        out += fmt::format("strategy:                     {}\n", report.strategy);
        if (!report.crs.empty())
            out += fmt::format("coordinates:                  {} ({})\n", report.crs, report.units);
        out += fmt::format("points read:                  {}\n", r.points.size());
        // A single value when every point shares one tolerance, otherwise the range.
        out += fmt::format("tolerance:                    {}\n",
                           r.toleranceMin == r.toleranceMax ? fmt::format("{}", r.toleranceMin)
                                                            : fmt::format("{} to {}", r.toleranceMin, r.toleranceMax));
        if (r.failed) {
            out += fmt::format(
                "{}{}\n\n", r.skipped ? "skipped:                      " : "not fitted:                   ", r.error);
            continue;
        }
        out += fmt::format("elements:                     {}, {}\n",
                           Count(r.segments, "segment", "segments"),
                           Count(r.arcs, "arc", "arcs"));
        // Shown only when the command set a maximum radius, that is when --max-radius was
        // positive.
        if (r.arcsStraightened > 0 && report.maxRadius) {
            out += fmt::format("arcs written as segments:     {} (radius above {}, points within tolerance)\n",
                               r.arcsStraightened,
                               *report.maxRadius);
        }
        if (r.closePoints > 0 || r.closeSplits > 0) {
            // The first figure counts both kinds of close point; the second is the part that split
            // the curve.
            out += fmt::format("points too close for the fit: {} checked against the curve, {} split the curve there\n",
                               r.closePoints + r.closeSplits,
                               r.closeSplits);
        }
        if (r.unfittedPieces > 0) {
            out += fmt::format("NOT FITTED:                   {} ({}) kept as measured\n",
                               Count(r.unfittedPieces, "stretch", "stretches"),
                               Count(r.unfittedPoints, "inner point", "inner points"));
        }
        out += fmt::format("largest relative deviation:   {}\n", DeviationText(r));
        out += fmt::format("reaches the last point:       {}\n",
                           r.reachesLastPoint ? "yes" : "no: the last stretch could not be fitted");
        const std::vector<ElementFigures> figures = DescribeElements(r);
        out +=
            fmt::format("length:                       {:.6f}\n", figures.empty() ? 0.0 : figures.back().chainageEnd);
        out += "\n";
        const int dec = TableDecimals(r);
        // Column width is the decimals plus nine: with 6 decimals, 15 characters leave eight for
        // the sign and integer digits.
        const int wide = dec + 9;
        out += fmt::format(
            "{:>4}  {:<8} {:>{}} {:>{}} {:>{}} {:>{}} {:>{}} {:>{}} {:>{}} {:>4} {:>10} {:>9} {:>9} {:>7} {:>13}\n",
            "#",
            "kind",
            "end x",
            wide,
            "end y",
            wide,
            "chainage",
            wide,
            "length",
            wide,
            "centre x",
            wide,
            "centre y",
            wide,
            "radius",
            wide,
            "dir",
            "sweep deg",
            "brg in",
            "brg out",
            "max dev",
            "points");
        // Starts at 0, which no piece has, so the first element always prints a start row.
        std::size_t piece = 0;
        for (const ElementFigures& f : figures) {
            // Each new piece gets a row with its start point and chainage, since pieces need not
            // join.
            if (f.piece != piece) {
                piece = f.piece;
                out += fmt::format("{:>4}  {:<8} {:>{}.{}f} {:>{}.{}f} {:>{}.{}f}\n",
                                   "",
                                   "start",
                                   f.startX,
                                   wide,
                                   dec,
                                   f.startY,
                                   wide,
                                   dec,
                                   f.chainageStart,
                                   wide,
                                   dec);
            }
            out += fmt::format("{:>4}  {:<8} {:>{}.{}f} {:>{}.{}f} {:>{}.{}f} {:>{}.{}f}",
                               f.index,
                               KindName(f),
                               f.endX,
                               wide,
                               dec,
                               f.endY,
                               wide,
                               dec,
                               f.chainageEnd,
                               wide,
                               dec,
                               f.length,
                               wide,
                               dec);
            if (f.arc) {
                out += fmt::format(" {:>{}.{}f} {:>{}.{}f} {:>{}.{}f} {:>4} {:>10.4f}",
                                   f.centerX,
                                   wide,
                                   dec,
                                   f.centerY,
                                   wide,
                                   dec,
                                   f.radius,
                                   wide,
                                   dec,
                                   f.ccw ? "ccw" : "cw",
                                   f.sweepDeg);
            } else {
                // Blank arc columns keep segment rows aligned with arc rows.
                out += fmt::format(" {:>{}} {:>{}} {:>{}} {:>4} {:>10}", "", wide, "", wide, "", wide, "", "");
            }
            out += fmt::format(" {:>9.4f} {:>9.4f} {:>7} {:>13}\n",
                               f.startBearingDeg,
                               f.endBearingDeg,
                               HasDeviation(f) ? fmt::format("{:.3f}", f.maxDeviation) : "-",
                               fmt::format("{}-{}", f.firstPoint, f.lastPoint));
        }
        out += "\n";
    }
    if (report.runs.size() > 1) out += FormatSummaryLines(report);
    return out;
}

// ordered_json keeps keys in the order they are set, so the output order follows this code.
std::string FormatJson(const FitReport& report) {
    using json = nlohmann::ordered_json;
    json j;
    j["schemaVersion"] = kJsonSchemaVersion;
    j["angleUnit"] = "degree";
    j["input"] = report.input;
    j["strategy"] = report.strategy;
    j["tolerance"] = report.tolerance ? json(*report.tolerance) : json(nullptr);
    j["maxRadius"] = report.maxRadius ? json(*report.maxRadius) : json(nullptr);
    j["crs"] = report.crs.empty() ? json(nullptr) : json(report.crs);
    j["units"] = report.units;
    json runs = json::array();
    std::size_t points = 0, segments = 0, arcs = 0, failed = 0, skipped = 0, unfitted = 0;
    double length = 0.0;
    for (const RunSummary& r : report.runs) {
        json jr;
        jr["run"] = r.run;
        if (!r.label.empty()) jr["source"] = r.label;
        if (!r.sourceLayer.empty()) {
            jr["layer"] = r.sourceLayer;
            jr["featureId"] = r.sourceFid;
            jr["part"] = r.sourcePart;
        }
        jr["firstLine"] = r.firstLine;
        jr["lastLine"] = r.lastLine;
        jr["pointsRead"] = r.points.size();
        jr["toleranceMin"] = r.toleranceMin;
        jr["toleranceMax"] = r.toleranceMax;
        points += r.points.size();
        if (r.failed) {
            // Failed and skipped runs are counted apart; failedRuns excludes skipped runs.
            failed += r.skipped ? 0 : 1;
            skipped += r.skipped ? 1 : 0;
            jr["status"] = r.skipped ? "skipped" : "failed";
            jr["error"] = {{"code", r.errorCode}, {"message", r.error}};
            runs.push_back(std::move(jr));
            continue;
        }
        // A run with no segment and no arc is "not fitted" even though the library succeeded.
        jr["status"] = r.segments + r.arcs == 0 ? "not fitted" : r.unfittedPieces > 0 ? "partly fitted" : "fitted";
        jr["segments"] = r.segments;
        jr["arcs"] = r.arcs;
        jr["arcsStraightened"] = r.arcsStraightened;
        jr["unfittedStretches"] = r.unfittedPieces;
        jr["unfittedPoints"] = r.unfittedPoints;
        jr["closePointsChecked"] = r.closePoints + r.closeSplits;
        jr["closePointSplits"] = r.closeSplits;
        // The deviation, its point's index in the run and the point come together or not at all.
        if (r.maxDeviationIndex >= 0) {
            const auto& p = r.points[static_cast<std::size_t>(r.maxDeviationIndex)];
            jr["maxDeviation"] = r.maxDeviation;
            jr["maxDeviationIndex"] = r.maxDeviationIndex;
            // Listed as [x, y], matching the other coordinate pairs in this report.
            jr["maxDeviationPoint"] = {p.x, p.y};
        }
        jr["reachesLastPoint"] = r.reachesLastPoint;
        const std::vector<ElementFigures> figures = DescribeElements(r);
        const double len = figures.empty() ? 0.0 : figures.back().chainageEnd;
        jr["length"] = len;
        if (!figures.empty()) jr["start"] = {figures.front().startX, figures.front().startY};
        json elems = json::array();
        for (const ElementFigures& f : figures) {
            json el = {{"kind", KindName(f)},
                       {"piece", f.piece},
                       {"firstPoint", f.firstPoint},
                       {"lastPoint", f.lastPoint},
                       {"start", {f.startX, f.startY}},
                       {"end", {f.endX, f.endY}},
                       {"length", f.length},
                       {"chainageStart", f.chainageStart},
                       {"chainageEnd", f.chainageEnd},
                       {"startBearing", f.startBearingDeg},
                       {"endBearing", f.endBearingDeg},
                       {"maxDeviation", HasDeviation(f) ? json(f.maxDeviation) : json(nullptr)}};
            if (f.arc) {
                el["center"] = {f.centerX, f.centerY};
                el["radius"] = f.radius;
                el["direction"] = f.ccw ? "ccw" : "cw";
                el["sweep"] = f.sweepDeg;
            }
            // Longitude and latitude are added only when the report carries a converter.
            if (report.toLonLat) {
                el["startLonLat"] = report.toLonLat(f.startX, f.startY);
                el["endLonLat"] = report.toLonLat(f.endX, f.endY);
            }
            elems.push_back(std::move(el));
        }
        jr["elements"] = std::move(elems);
        segments += r.segments;
        arcs += r.arcs;
        unfitted += r.unfittedPieces;
        length += len;
        runs.push_back(std::move(jr));
    }
    j["runs"] = std::move(runs);
    j["total"] = {{"runs", report.runs.size()},
                  {"failedRuns", failed},
                  {"skippedRuns", skipped},
                  {"unfittedStretches", unfitted},
                  {"points", points},
                  {"segments", segments},
                  {"arcs", arcs},
                  {"length", length}};
    // Two-space indentation, ending with a newline.
    return j.dump(2) + "\n";
}

// One row per element across all runs; failed and skipped runs have no pieces and so add no rows.
std::string FormatCsv(const FitReport& report) {
    std::string out =
        "run,element,piece,kind,first_point,last_point,start_x,start_y,end_x,end_y,length,chainage_start,"
        "chainage_end,start_bearing_deg,end_bearing_deg,center_x,center_y,radius,dir,sweep_deg,max_deviation\n";
    for (const RunSummary& r : report.runs) {
        for (const ElementFigures& f : DescribeElements(r)) {
            // %.17g keeps every digit of a double, so values read back exactly.
            out +=
                fmt::format("{},{},{},{},{},{},{:.17g},{:.17g},{:.17g},{:.17g},{:.17g},{:.17g},{:.17g},{:.17g},{:.17g}",
                            r.run,
                            f.index,
                            f.piece,
                            KindName(f),
                            f.firstPoint,
                            f.lastPoint,
                            f.startX,
                            f.startY,
                            f.endX,
                            f.endY,
                            f.length,
                            f.chainageStart,
                            f.chainageEnd,
                            f.startBearingDeg,
                            f.endBearingDeg);
            if (f.arc) {
                out += fmt::format(",{:.17g},{:.17g},{:.17g},{},{:.17g}",
                                   f.centerX,
                                   f.centerY,
                                   f.radius,
                                   f.ccw ? "ccw" : "cw",
                                   f.sweepDeg);
            } else {
                // Five empty fields keep segment and unfitted rows the same width as arc rows.
                out += ",,,,,";
            }
            // Unfitted stretches leave the deviation field empty.
            out += HasDeviation(f) ? fmt::format(",{:.17g}\n", f.maxDeviation) : ",\n";
        }
    }
    return out;
}

}  // namespace geomfit
