#include "SvgWriter.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace geomfit {

namespace {

constexpr double kWidth = 1000.0;  // drawing area, pixels
constexpr double kMargin = 40.0;   // around the drawing
constexpr double kLegendHeight = 96.0;
constexpr double kPi = 3.141592653589793;
constexpr const char* kSegmentColour = "#1f77b4";
constexpr const char* kArcColour = "#d62728";

struct Box {
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    void Add(double x, double y, double r = 0.0) {
        xmin = std::min(xmin, x - r);
        xmax = std::max(xmax, x + r);
        ymin = std::min(ymin, y - r);
        ymax = std::max(ymax, y + r);
    }
};

// Maps model coordinates (y up) to pixels (y down), same scale on both axes.
struct View {
    double scale, x0, y1, height;
    double X(double x) const { return kMargin + (x - x0) * scale; }
    double Y(double y) const { return kMargin + (y1 - y) * scale; }
};

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void AddArcExtent(Box* box, const Elem& e) {
    // Sample the arc: exact extremes are not needed for framing the picture.
    const double sweep = SweepRad(e);
    const double sign = e.arc.dir > 0 ? 1.0 : -1.0;
    for (int k = 0; k <= 64; ++k) {
        const double a = e.arc.startAngle + sign * sweep * k / 64.0;
        box->Add(e.arc.center.x + e.arc.radius * std::cos(a), e.arc.center.y + e.arc.radius * std::sin(a));
    }
}

}  // namespace

std::string RenderSvg(const FitSummary& s, const std::vector<ZuvUz::WPoint>& points) {
    Box box;
    for (const auto& p : points) box.Add(p.x, p.y, p.w);
    for (std::size_t i = 0; i < s.curve.size(); ++i) {
        box.Add(s.curve[i].arc.end.x, s.curve[i].arc.end.y);
        if (i > 0 && s.curve[i].type == 1) AddArcExtent(&box, s.curve[i]);
    }
    if (!(box.xmin <= box.xmax)) box = Box{0, 0, 1, 1};
    const double spanX = std::max(box.xmax - box.xmin, 1e-12);
    const double spanY = std::max(box.ymax - box.ymin, 1e-12);
    // Fit the width; a very tall drawing is limited to the same number of pixels.
    const double scale = kWidth / std::max(spanX, spanY);
    const View view{scale, box.xmin, box.ymax, spanY * scale};
    const double totalW = spanX * scale + 2 * kMargin;
    const double totalH = view.height + 2 * kMargin + kLegendHeight;
    const double dot = 2.0;  // point marker radius, pixels

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.0f}\" height=\"{:.0f}\" viewBox=\"0 0 {:.2f} {:.2f}\">\n",
        totalW,
        totalH,
        totalW,
        totalH);
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

    svg += "<g class=\"tolerances\" fill=\"none\" stroke=\"#bbbbbb\" stroke-width=\"0.6\">\n";
    for (const auto& p : points) {
        svg += fmt::format("<circle cx=\"{:.3f}\" cy=\"{:.3f}\" r=\"{:.3f}\"/>\n",
                           view.X(p.x),
                           view.Y(p.y),
                           std::max(p.w * scale, 0.3));
    }
    svg += "</g>\n<g class=\"points\" fill=\"#444444\">\n";
    for (const auto& p : points) {
        svg += fmt::format("<circle cx=\"{:.3f}\" cy=\"{:.3f}\" r=\"{:.1f}\"/>\n", view.X(p.x), view.Y(p.y), dot);
    }
    svg += "</g>\n<g class=\"curve\" fill=\"none\" stroke-width=\"2.5\">\n";
    for (std::size_t i = 1; i < s.curve.size(); ++i) {
        const Elem& prev = s.curve[i - 1];
        const Elem& e = s.curve[i];
        const double x0 = view.X(prev.arc.end.x), y0 = view.Y(prev.arc.end.y);
        const double x1 = view.X(e.arc.end.x), y1 = view.Y(e.arc.end.y);
        if (e.type != 1) {
            svg += fmt::format("<path class=\"segment\" stroke=\"{}\" d=\"M {:.3f} {:.3f} L {:.3f} {:.3f}\"/>\n",
                               kSegmentColour,
                               x0,
                               y0,
                               x1,
                               y1);
            continue;
        }
        // The picture is mirrored into SVG's y-down space, so a counter-clockwise arc (y up) runs
        // toward decreasing SVG angles: sweep flag 0.
        const double r = e.arc.radius * scale;
        const int sweepFlag = e.arc.dir > 0 ? 0 : 1;
        const double sweep = SweepRad(e);
        std::string d = fmt::format("M {:.3f} {:.3f}", x0, y0);
        if (sweep > 1.999 * kPi) {
            // A full circle cannot be one SVG arc: go to the opposite point and back.
            const double ox = 2 * view.X(e.arc.center.x) - x0, oy = 2 * view.Y(e.arc.center.y) - y0;
            d += fmt::format(" A {0:.3f} {0:.3f} 0 0 {1} {2:.3f} {3:.3f} A {0:.3f} {0:.3f} 0 0 {1} {4:.3f} {5:.3f}",
                             r,
                             sweepFlag,
                             ox,
                             oy,
                             x1,
                             y1);
        } else {
            d += fmt::format(" A {0:.3f} {0:.3f} 0 {1} {2} {3:.3f} {4:.3f}", r, sweep > kPi ? 1 : 0, sweepFlag, x1, y1);
        }
        svg += fmt::format("<path class=\"arc\" stroke=\"{}\" d=\"{}\"/>\n", kArcColour, d);
    }
    svg += "</g>\n";

    if (!s.curve.empty()) {
        const auto& st = s.curve.front().arc.end;
        svg += fmt::format(
            "<g class=\"start\"><rect x=\"{:.3f}\" y=\"{:.3f}\" width=\"10\" height=\"10\" fill=\"#2ca02c\"/></g>\n",
            view.X(st.x) - 5,
            view.Y(st.y) - 5);
    }
    if (s.deviationReported && s.maxDeviationIndex >= 0 &&
        static_cast<std::size_t>(s.maxDeviationIndex) < points.size()) {
        const auto& p = points[static_cast<std::size_t>(s.maxDeviationIndex)];
        svg += fmt::format(
            "<g class=\"worst\"><circle cx=\"{:.3f}\" cy=\"{:.3f}\" r=\"{:.3f}\" fill=\"none\" stroke=\"#ff7f0e\" "
            "stroke-width=\"3\"/></g>\n",
            view.X(p.x),
            view.Y(p.y),
            std::max(p.w * scale, 4.0) + 4.0);
    }

    // Legend below the drawing.
    const double ly = view.height + 2 * kMargin;
    const std::string deviation =
        !s.deviationReported ? std::string("deviation not computed by this strategy")
        : s.deviationAbsolute
            ? fmt::format("largest deviation {:.4g} (coordinate units)", s.maxDeviation)
            : fmt::format("largest relative deviation {:.4g} at point {}", s.maxDeviation, s.maxDeviationIndex);
    svg += fmt::format("<g class=\"legend\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#222222\">\n");
    svg += fmt::format(
        "<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{2:.1f}\" y2=\"{1:.1f}\" stroke=\"{3}\" stroke-width=\"3\"/>"
        "<text x=\"{4:.1f}\" y=\"{5:.1f}\">segment ({6})</text>\n",
        kMargin,
        ly + 10,
        kMargin + 30,
        kSegmentColour,
        kMargin + 38,
        ly + 15,
        s.segments);
    svg += fmt::format(
        "<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{2:.1f}\" y2=\"{1:.1f}\" stroke=\"{3}\" stroke-width=\"3\"/>"
        "<text x=\"{4:.1f}\" y=\"{5:.1f}\">arc ({6})</text>\n",
        kMargin + 180,
        ly + 10,
        kMargin + 210,
        kArcColour,
        kMargin + 218,
        ly + 15,
        s.arcs);
    svg += fmt::format(
        "<text x=\"{:.1f}\" y=\"{:.1f}\">{}</text>\n",
        kMargin,
        ly + 40,
        Escape(fmt::format("{}: {} points; {}; {}",
                           s.strategy,
                           s.pointsRead,
                           deviation,
                           s.reachesLastPoint ? "reaches the last point" : "stopped early, last point not reached")));
    svg += fmt::format(
        "<text x=\"{:.1f}\" y=\"{:.1f}\" fill=\"#666666\">green square: start; orange ring: point of "
        "largest deviation; grey circles: tolerances</text>\n",
        kMargin,
        ly + 64);
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace geomfit
