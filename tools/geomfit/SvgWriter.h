#pragma once
// Draws a fit as SVG: points with their tolerance circles, segments and arcs in two colours,
// the start point and the point of largest deviation marked, and a legend with the summary.

#include <string>
#include <vector>

#include "FitReport.h"

namespace geomfit {

std::string RenderSvg(const FitSummary& s, const std::vector<ZuvUz::WPoint>& points);

}  // namespace geomfit
