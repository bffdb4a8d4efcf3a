#pragma once
// The result of one fit as geomfit reports it, and its text, JSON and CSV forms.

#include <cstdint>
#include <string>
#include <vector>

#include "GeometryUtils.h"

namespace geomfit {

using Elem = ZuvUz::GeometryUtils::Elem;

struct FitSummary {
    std::string strategy;
    std::size_t pointsRead = 0;
    std::size_t segments = 0;
    std::size_t arcs = 0;
    bool deviationReported = false;  // one strategy computes no deviation
    bool deviationAbsolute = false;  // the single-arc fit reports coordinate units, not w multiples
    double maxDeviation = -1.0;
    std::int32_t maxDeviationIndex = -1;
    bool reachesLastPoint = false;
    std::vector<Elem> curve;
};

/// Fills the counts and the reach test from the curve and the points.
FitSummary Summarize(std::string strategy,
                     const std::vector<ZuvUz::WPoint>& points,
                     std::vector<Elem> curve,
                     double maxDeviation,
                     std::int32_t maxDeviationIndex);

/// Swept angle of an arc element in radians, in (0, 2 pi]; a full circle when both angles match.
double SweepRad(const Elem& arc);

std::string FormatText(const FitSummary& s, const std::vector<ZuvUz::WPoint>& points);
std::string FormatJson(const FitSummary& s, const std::vector<ZuvUz::WPoint>& points);
std::string FormatCsv(const FitSummary& s, const std::vector<ZuvUz::WPoint>& points);

}  // namespace geomfit
