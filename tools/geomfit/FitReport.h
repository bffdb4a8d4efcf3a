#pragma once
// The result of a fit as geomfit reports it (one record per run of points) and its text, JSON and
// CSV forms. Every figure a report prints about an element is computed once, in DescribeElements,
// so that the three forms cannot disagree.
//
// Angles are degrees in every form. Bearings are clockwise from the +y axis (north for grid
// coordinates), in [0, 360); the other angles are counter-clockwise from the +x axis.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GeometryUtils.h"

namespace geomfit {

using Elem = ZuvUz::GeometryUtils::Elem;

/// Version of the JSON report; raised whenever a field changes meaning or disappears.
inline constexpr int kJsonSchemaVersion = 1;

struct RunSummary {
    int run = 0;  // 1-based, in file order
    int firstLine = 0, lastLine = 0;
    std::size_t points = 0;
    double toleranceMin = 0.0, toleranceMax = 0.0;
    ZuvUz::WPoint lastPoint{};

    // A run the library refused: no curve, and the reason.
    bool failed = false;
    std::int32_t errorCode = 0;
    std::string error;

    std::size_t segments = 0;
    std::size_t arcs = 0;
    std::size_t arcsStraightened = 0;  // arcs above the radius limit written as segments

    // The deviation as the library reported it: relative to w, absolute, or none.
    bool deviationReported = false;
    bool deviationAbsolute = false;
    double maxDeviation = -1.0;
    std::int32_t maxDeviationIndex = -1;  // index into the run
    ZuvUz::WPoint maxDeviationPoint{};

    bool reachesLastPoint = false;
    std::vector<Elem> curve;
    std::vector<std::int32_t> elementFirst, elementLast;  // input points each element stands for, per element (index 0 unused); empty when unknown
};

struct FitReport {
    std::string input;
    std::string strategy;
    std::optional<double> tolerance;  // the --tolerance value, when given
    std::optional<double> maxRadius;  // the radius limit in force, if any
    std::vector<RunSummary> runs;
};

/// Figures of one element k >= 1 of a curve.
struct ElementFigures {
    std::size_t index = 0;
    bool arc = false;
    double startX = 0, startY = 0, endX = 0, endY = 0;
    double length = 0;
    double chainageStart = 0, chainageEnd = 0;
    double startBearingDeg = 0, endBearingDeg = 0;
    double centerX = 0, centerY = 0, radius = 0, sweepDeg = 0;
    bool ccw = false;
    std::int32_t firstPoint = -1, lastPoint = -1;  // -1 when unknown
};

/// Fills the counts and the reach test of `run` from its curve and its points.
void Summarize(const std::vector<ZuvUz::WPoint>& points, RunSummary* run);

/// Swept angle of an arc element in radians, in (0, 2 pi]; a full circle when both angles match.
double SweepRad(const Elem& arc);

std::vector<ElementFigures> DescribeElements(const RunSummary& run);

std::string FormatText(const FitReport& report);
std::string FormatJson(const FitReport& report);
std::string FormatCsv(const FitReport& report);
/// One line per run and a total, for standard error or the end of the text report.
std::string FormatSummaryLines(const FitReport& report);

}  // namespace geomfit
