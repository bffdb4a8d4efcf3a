#pragma once
// The result of a fit as geomfit reports it (one record per run of points) and its text, JSON and
// CSV forms. Every figure a report prints about an element is computed once, in DescribeElements,
// so that the three forms cannot disagree.
//
// Angles are degrees in every form. Bearings are clockwise from the +y axis (north for grid
// coordinates), in [0, 360); the other angles are counter-clockwise from the +x axis.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GeometryUtils.h"

namespace geomfit {

using Elem = ZuvUz::GeometryUtils::Elem;

/// Version of the JSON report; raised whenever a field changes meaning or disappears.
inline constexpr int kJsonSchemaVersion = 2;  // 2: an unfitted stretch has no maxDeviation (null)

/// One stretch of a run: a fitted curve, or the input polyline where no curve could be fitted.
struct Piece {
    std::int32_t first = 0, last = 0;  // the run's points it stands for
    bool fitted = false;
    std::vector<Elem> curve;                              // element 0 holds the start point
    std::vector<std::int32_t> elementFirst, elementLast;  // input points each element stands for
};

struct RunSummary {
    int run = 0;                      // 1-based, in file order
    std::string label;                // where a GIS run comes from (layer and feature); empty for point files
    int firstLine = 0, lastLine = 0;  // of a point file; vertex numbers of a GIS line
    std::vector<ZuvUz::WPoint> points;
    double toleranceMin = 0.0, toleranceMax = 0.0;

    // A run the library refused outright (--strict): no pieces, and the reason.
    bool failed = false;
    bool skipped = false;  // failed too: a GIS feature with nothing to fit (one vertex, empty, null)
    std::int32_t errorCode = 0;
    std::string error;

    std::vector<Piece> pieces;     // tile the run in order
    std::vector<double> distance;  // of every point from the drawn curve of its piece (0 when unfitted)
    std::size_t segments = 0, arcs = 0;
    std::size_t arcsStraightened = 0;  // arcs above the radius limit written as segments
    std::size_t unfittedPieces = 0;    // stretches with two points or more between their ends left unfitted
    std::size_t unfittedPoints = 0;    // points strictly inside those stretches
    std::int32_t closePoints = 0;      // points too close for the fit, left out and checked afterwards
    std::int32_t closeSplits = 0;      // of those, points where the run was split because the fit missed them

    // Largest distance / w over the fitted points, measured on the drawn curve; -1 when none.
    double maxDeviation = -1.0;
    std::int32_t maxDeviationIndex = -1;  // index into the run
    bool reachesLastPoint = false;        // the last piece is fitted

    // The GIS layer, feature id and 1-based part a run comes from; empty layer for point files.
    std::string sourceLayer;
    long long sourceFid = -1;
    int sourcePart = 0;
};

struct FitReport {
    std::string input;
    std::string strategy;
    std::optional<double> tolerance;  // the --tolerance value, when given
    std::optional<double> maxRadius;  // the radius limit in force, if any
    std::string crs;                  // name of the CRS of all coordinates, when known
    std::string units = "coordinate units";
    /// Longitude and latitude of a point of the working CRS, for input that came as such; may be empty.
    std::function<std::array<double, 2>(double x, double y)> toLonLat;
    std::vector<RunSummary> runs;
};

/// Figures of one element of a run: a segment or arc of a fitted piece, or an unfitted stretch.
struct ElementFigures {
    std::size_t index = 0;  // 1-based along the run
    std::size_t piece = 0;  // 1-based
    enum class Kind { Segment, Arc, Unfitted } kind = Kind::Segment;
    bool arc = false;
    double startX = 0, startY = 0, endX = 0, endY = 0;
    double length = 0;
    double chainageStart = 0, chainageEnd = 0;
    double startBearingDeg = 0, endBearingDeg = 0;
    double centerX = 0, centerY = 0, radius = 0, sweepDeg = 0;
    bool ccw = false;
    std::int32_t firstPoint = -1, lastPoint = -1;
    double maxDeviation = 0.0;  // largest distance / w of its points
};

/// Fills the counts, the largest deviation and the reach test of `run` from its pieces.
void Summarize(RunSummary* run);

/// Swept angle of an arc element drawn from `start`, in radians, in (0, 2 pi]: the drawn
/// geometry's sweep, and a full circle when both stored angles match (or the end is on the start).
double SweepRad(const ZuvUz::GeometryUtils::Point& start, const Elem& arc);

std::vector<ElementFigures> DescribeElements(const RunSummary& run);

/// "1 arc", "2 arcs": a count with the noun that agrees with it.
std::string Count(std::size_t n, const char* one, const char* many);

std::string FormatText(const FitReport& report);
std::string FormatJson(const FitReport& report);
std::string FormatCsv(const FitReport& report);
/// One line per run and a total, for standard error or the end of the text report.
std::string FormatSummaryLines(const FitReport& report);

}  // namespace geomfit
