#pragma once
// Draws a fit as SVG: points with their tolerance circles (those outside their tolerance in red),
// segments and arcs in alternating shades so that neighbouring elements stand apart, joints
// marked, a scale bar, and a legend below the drawing that is never clipped. Long, thin drawings
// get a wider canvas; the aspect ratio is always kept.

#include <string>
#include <vector>

#include "FitReport.h"

namespace geomfit {

struct SvgInput {
    std::vector<std::vector<ZuvUz::WPoint>> points;  // per run, in the report's order
    std::vector<std::vector<double>> distances;      // per run and point, distance from the curve; may be empty
    std::string units = "coordinate units";
};

std::string RenderSvg(const FitReport& report, const SvgInput& input);

}  // namespace geomfit
