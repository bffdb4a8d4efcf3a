// Pixel sizes are fixed and the model is scaled into them, so a drawing of millimetres and one of
// kilometres look alike; the scale bar says which it is.

#include "SvgWriter.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace geomfit {

namespace {

// The longer of the two model spans is scaled to this many pixels, so an ordinary drawing is at
// most 1000 px wide or high. For example, a model 400 by 300 units gets a scale of 2.5 px per
// unit.
constexpr double kDrawSide = 1000.0;      // longer side of the drawing area of an ordinary picture, pixels
// A model whose longer span is at least kLongAspect times its shorter one is scaled to this
// instead. For example, 300 by 100 units gets a scale of 2000 / 300, which draws it about 2000 by
// 667 px.
constexpr double kLongDrawSide = 2000.0;  // of a long one, kLongAspect times as long as it is wide
constexpr double kLongAspect = 2.5;
// The bar is cut to a round length of at most this many pixels. Round lengths step by a factor of
// at most 2.5 (2 to 5), so the bar ends up between 80 and 200 px long.
constexpr double kScaleBarPixels = 200.0;  // about the length of the scale bar
constexpr double kMargin = 40.0;           // around the drawing
constexpr double kLegendLine = 22.0;
// This is multiplied by each legend line's size in bytes to widen the canvas, so the legend text
// is not cut off at the right edge.
constexpr double kCharWidth = 7.6;  // of the legend's 14 px sans-serif text, generously
constexpr double kPi = 3.141592653589793;
// Neighbouring elements take the two shades in turn, picked by the parity of a running count.
constexpr const char* kSegmentColours[2] = {"#1f77b4", "#7fb8e0"};
constexpr const char* kArcColours[2] = {"#d62728", "#f08a5d"};
constexpr const char* kOutsideColour = "#e00000";

// The bounds start at +infinity and -infinity, so the first Add sets all four. A box that nothing
// was added to keeps xmin > xmax, which RenderSvg checks for.
struct Box {
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    // With r the box grows by a radius around the point. Tolerance circles use this so that they
    // fit inside the frame.
    void Add(double x, double y, double r = 0.0) {
        xmin = std::min(xmin, x - r);
        xmax = std::max(xmax, x + r);
        ymin = std::min(ymin, y - r);
        ymax = std::max(ymax, y + r);
    }
};

// Maps model coordinates (y up) to pixels (y down), same scale on both axes.
struct View {
    // x0 is the model's left edge and y1 its top edge. Both map to kMargin, so the box's top-left
    // corner sits at pixel (40, 40).
    double scale, x0, y1;
    double X(double x) const { return kMargin + (x - x0) * scale; }
    // The y axis is flipped: a larger model y gives a smaller pixel y, so y1 lands on the top
    // margin.
    double Y(double y) const { return kMargin + (y1 - y) * scale; }
};

// Each character is replaced on its own, so an ampersand in the input becomes "&amp;" once and the
// replacements are never escaped again. Units and legend lines pass through here before they go
// into text elements.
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

// Adds 65 points of the arc to the box, at angles startAngle + sign·sweep·k/64 for k = 0..64. The
// sign follows dir, so the samples run the same way the arc does from its start angle.
void AddArcExtent(Box* box, const ZuvUz::GeometryUtils::Point& start, const Elem& e) {
    // Sample the arc: exact extremes are not needed for framing the picture.
    const double sweep = SweepRad(start, e);
    const double sign = e.arc.dir > 0 ? 1.0 : -1.0;
    for (int k = 0; k <= 64; ++k) {
        const double a = e.arc.startAngle + sign * sweep * k / 64.0;
        box->Add(e.arc.center.x + e.arc.radius * std::cos(a), e.arc.center.y + e.arc.radius * std::sin(a));
    }
}

// A round length (1, 2 or 5 times a power of ten) of at most `target`.
double ScaleBarLength(double target) {
    // Example: a target of 37.5 gives floor(log10) = 1 and power 10. 50 is too long, so the result
    // is 20. A target of 0.8 gives power 0.1, and 0.5 fits.
    const double power = std::pow(10.0, std::floor(std::log10(target)));
    for (double m : {5.0, 2.0, 1.0}) {
        if (m * power <= target) return m * power;
    }
    return power;
}

// Draws element e from the end point of the element before it to e's own end point. A curve
// element stores only where it ends, so prev supplies the start. Segments become a straight line,
// and arcs an SVG circular arc of radius r in pixels.
std::string ElementPath(const View& view, const Elem& prev, const Elem& e, const std::string& colour) {
    const double x0 = view.X(prev.arc.end.x), y0 = view.Y(prev.arc.end.y);
    const double x1 = view.X(e.arc.end.x), y1 = view.Y(e.arc.end.y);
    if (e.type != ZuvUz::kElemArc) {
        return fmt::format(
            "<path class=\"segment\" stroke=\"{}\" d=\"M {:.3f} {:.3f} L {:.3f} {:.3f}\"/>\n", colour, x0, y0, x1, y1);
    }
    // The picture is mirrored into SVG's y-down space, so a counter-clockwise arc (y up) runs
    // toward decreasing SVG angles: sweep flag 0.
    const double r = e.arc.radius * view.scale;
    const int sweepFlag = e.arc.dir > 0 ? 0 : 1;
    // The sweep is measured from the previous element's end point, the arc's actual start. It
    // decides both the full-circle case and the large-arc flag.
    const double sweep = SweepRad(prev.arc.end, e);
    std::string d = fmt::format("M {:.3f} {:.3f}", x0, y0);
    // A sweep this close to 2π counts as a full circle. Its start and end coincide, and an SVG arc
    // between equal points draws nothing.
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
        // Two circles of radius r pass through both end points. The sweep flag picks the
        // direction, and the large-arc flag (1 above π) picks the longer way round.
        d += fmt::format(" A {0:.3f} {0:.3f} 0 {1} {2} {3:.3f} {4:.3f}", r, sweep > kPi ? 1 : 0, sweepFlag, x1, y1);
    }
    return fmt::format("<path class=\"arc\" stroke=\"{}\" d=\"{}\"/>\n", colour, d);
}

}  // namespace

// The bounding box is built first from the points, including their tolerances, and the curves,
// because it fixes the scale everything else uses. The output is then laid out in a fixed order:
// tolerance circles, points, curves, joints, red points, start squares and worst-deviation rings,
// and finally the scale bar, key and legend. SVG paints in document order, so later layers sit on
// top.
std::string RenderSvg(const FitReport& report, const SvgInput& input) {
    Box box;
    for (const auto& run : input.points) {
        for (const auto& p : run) box.Add(p.x, p.y, p.w);
    }
    for (const auto& r : report.runs) {
        for (const auto& piece : r.pieces) {
            for (std::size_t i = 0; i < piece.curve.size(); ++i) {
                // Element 0 of a curve adds only its end point, which is the start of the first
                // drawn element. Arcs are sampled from the previous element's end.
                box.Add(piece.curve[i].arc.end.x, piece.curve[i].arc.end.y);
                if (i > 0 && piece.curve[i].type == ZuvUz::kElemArc)
                    AddArcExtent(&box, piece.curve[i - 1].arc.end, piece.curve[i]);
            }
        }
    }
    // The negated comparison is true for an empty box (+inf > -inf) and also when any bound is
    // NaN. Both cases fall back to a unit square from (0, 0) to (1, 1).
    if (!(box.xmin <= box.xmax)) box = Box{0, 0, 1, 1};
    // The floor keeps the scale finite when every point shares an x (or y), or when there is only
    // one point.
    const double spanX = std::max(box.xmax - box.xmin, 1e-12);
    const double spanY = std::max(box.ymax - box.ymin, 1e-12);
    // Long alignments get a longer canvas along their length, never a distorted one.
    const bool longShape = std::max(spanX, spanY) >= kLongAspect * std::min(spanX, spanY);
    const double scale = (longShape ? kLongDrawSide : kDrawSide) / std::max(spanX, spanY);
    const View view{scale, box.xmin, box.ymax};
    const double drawH = spanY * scale;

    // Legend text, one line each, measured so that the canvas can be made wide enough for it.
    std::vector<std::string> legend;
    for (const auto& r : report.runs) {
        // The "run N" prefix appears only when the report has more than one run.
        std::string line = fmt::format("{}{}: {} points; ",
                                       report.runs.size() > 1 ? fmt::format("run {} ", r.run) : "",
                                       report.strategy,
                                       r.points.size());
        if (r.failed) {
            line += "not fitted";
        } else {
            line += Count(r.segments, "segment", "segments") + ", " + Count(r.arcs, "arc", "arcs") + "; ";
            // A negative maxDeviationIndex means no deviation was measured for the run. The same
            // test guards the orange ring below.
            line += r.maxDeviationIndex >= 0 ? fmt::format("largest relative deviation {:.4g}", r.maxDeviation)
                                             : std::string("nothing fitted");
            if (r.unfittedPieces > 0)
                line += "; " + Count(r.unfittedPieces, "stretch", "stretches") + " not fitted (dashed)";
        }
        legend.push_back(line);
    }
    legend.push_back("green square: start; dots on the curve: joints; orange ring: largest deviation;");
    legend.push_back("grey circles: tolerances; red: points outside their tolerance");
    // The floor of 40 characters keeps the canvas at least 40·7.6 + 80 = 384 px wide.
    std::size_t longest = 40;
    for (const auto& l : legend) longest = std::max(longest, l.size());
    // The key row sits at drawH + 2·kMargin and its label text reaches about 18 px lower. The
    // legend lines start 36 px below the key, one every 22 px.
    const double legendTop = drawH + 2 * kMargin + 36.0;  // below the key line
    // The wider of drawing and legend wins. For example, a 120-character line needs 120·7.6 + 80 =
    // 992 px.
    const double totalW =
        std::max(spanX * scale + 2 * kMargin, static_cast<double>(longest) * kCharWidth + 2 * kMargin);
    const double totalH = legendTop + static_cast<double>(legend.size()) * kLegendLine + kMargin / 2;

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Width, height and viewBox are equal, so one user unit is one pixel.
    svg += fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.0f}\" height=\"{:.0f}\" viewBox=\"0 0 {:.2f} {:.2f}\">\n",
        std::ceil(totalW),
        std::ceil(totalH),
        std::ceil(totalW),
        std::ceil(totalH));
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

    // The bounds checks let distances be empty or shorter than points, and then no point is
    // marked. A point counts as outside only when its distance strictly exceeds its tolerance w.
    auto isOutside = [&](std::size_t run, std::size_t i) {
        return run < input.distances.size() && i < input.distances[run].size() &&
               input.distances[run][i] > input.points[run][i].w;
    };
    svg += "<g class=\"tolerances\" fill=\"none\" stroke=\"#bbbbbb\" stroke-width=\"0.6\">\n";
    for (const auto& run : input.points) {
        for (const auto& p : run) {
            // The 0.3 px floor leaves a visible ring around points with zero tolerance.
            svg += fmt::format("<circle cx=\"{:.3f}\" cy=\"{:.3f}\" r=\"{:.3f}\"/>\n",
                               view.X(p.x),
                               view.Y(p.y),
                               std::max(p.w * scale, 0.3));
        }
    }
    svg += "</g>\n<g class=\"points\" fill=\"#444444\">\n";
    // Outside points are collected here and written after the curves, so that the red dots are
    // painted over the lines.
    std::string outside;
    for (std::size_t k = 0; k < input.points.size(); ++k) {
        for (std::size_t i = 0; i < input.points[k].size(); ++i) {
            const auto& p = input.points[k][i];
            if (isOutside(k, i)) {
                outside += fmt::format("<circle cx=\"{:.3f}\" cy=\"{:.3f}\" r=\"4\"/>\n", view.X(p.x), view.Y(p.y));
            } else {
                svg += fmt::format("<circle cx=\"{:.3f}\" cy=\"{:.3f}\" r=\"2\"/>\n", view.X(p.x), view.Y(p.y));
            }
        }
    }
    svg += "</g>\n<g class=\"curve\" fill=\"none\" stroke-width=\"2.5\">\n";
    // Joints are collected and written after all curves, so that their white dots cover the line
    // ends.
    std::string joints;
    for (const auto& r : report.runs) {
        std::size_t count = 0;  // along the run, so that colours alternate across pieces too
        for (const auto& piece : r.pieces) {
            if (!piece.fitted) {
                // The measured polyline, dashed: no curve stands for these points.
                std::string d;
                // first and last are inclusive indices into the run's points.
                for (std::int32_t i = piece.first; i <= piece.last; ++i) {
                    const auto& p = r.points[static_cast<std::size_t>(i)];
                    d += fmt::format("{} {:.3f} {:.3f} ", i == piece.first ? "M" : "L", view.X(p.x), view.Y(p.y));
                }
                // Fewer than three points (last − first < 2) are drawn solid in a segment shade,
                // and count as one element for the alternation. Longer unfitted stretches are
                // dashed grey.
                const bool segment = piece.last - piece.first < 2;
                if (segment) ++count;
                svg += fmt::format("<path class=\"{}\" stroke=\"{}\"{} d=\"{}\"/>\n",
                                   segment ? "segment" : "unfitted",
                                   segment ? kSegmentColours[count % 2] : "#888888",
                                   segment ? "" : " stroke-dasharray=\"6 4\"",
                                   d);
                continue;
            }
            // This starts at 1 because curve[0] supplies only the start point.
            for (std::size_t i = 1; i < piece.curve.size(); ++i) {
                const Elem& e = piece.curve[i];
                // The shade is picked in its own statement: an increment inside the subscript of a
                // conditional array was dropped by one compiler under the sanitizers.
                ++count;
                const char* colour = e.type == ZuvUz::kElemArc ? kArcColours[count % 2] : kSegmentColours[count % 2];
                svg += ElementPath(view, piece.curve[i - 1], e, colour);
                // The joint goes at each element's start. The end of a piece's final element gets
                // no dot.
                joints += fmt::format("<circle cx=\"{:.3f}\" cy=\"{:.3f}\" r=\"2\"/>\n",
                                      view.X(piece.curve[i - 1].arc.end.x),
                                      view.Y(piece.curve[i - 1].arc.end.y));
            }
        }
    }
    svg += "</g>\n<g class=\"joints\" fill=\"white\" stroke=\"#222222\" stroke-width=\"0.8\">\n" + joints + "</g>\n";
    if (!outside.empty()) svg += fmt::format("<g class=\"outside\" fill=\"{}\">\n{}</g>\n", kOutsideColour, outside);

    // Start squares and worst rings come last, so they lie on top of everything.
    for (const auto& r : report.runs) {
        if (r.points.empty()) continue;
        const auto& st = r.points.front();
        svg += fmt::format(
            "<g class=\"start\"><rect x=\"{:.3f}\" y=\"{:.3f}\" width=\"10\" height=\"10\" fill=\"#2ca02c\"/></g>\n",
            view.X(st.x) - 5,
            view.Y(st.y) - 5);
        if (r.maxDeviationIndex >= 0) {
            const auto& p = r.points[static_cast<std::size_t>(r.maxDeviationIndex)];
            svg += fmt::format(
                "<g class=\"worst\"><circle cx=\"{:.3f}\" cy=\"{:.3f}\" r=\"{:.3f}\" fill=\"none\" stroke=\"#ff7f0e\" "
                "stroke-width=\"3\"/></g>\n",
                view.X(p.x),
                view.Y(p.y),
                std::max(p.w * scale, 4.0) + 4.0);
        }
    }

    // Scale bar and key, below the drawing.
    const double keyY = drawH + 2 * kMargin;
    // The bar's model length is the round value below 200 px worth of units. For example, scale 3
    // gives a target of 66.7, a 50-unit bar and 150 px. Scale 2 gives a 100-unit bar and 200 px.
    const double bar = ScaleBarLength(kScaleBarPixels / scale);
    svg += "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#222222\">\n";
    svg += fmt::format(
        "<g class=\"scale-bar\"><rect x=\"{0:.1f}\" y=\"{1:.1f}\" width=\"{2:.1f}\" height=\"6\" fill=\"#222222\"/>"
        "<text x=\"{0:.1f}\" y=\"{3:.1f}\">{4:g} {5}</text></g>\n",
        kMargin,
        keyY - 4,
        bar * scale,
        keyY + 18,
        bar,
        Escape(input.units));
    // The key starts 30 px right of the bar, or right of 80 px if the bar is shorter.
    const double keyX = kMargin + std::max(bar * scale, 80.0) + 30.0;
    const char* names[4] = {"segment", "segment", "arc", "arc"};
    const char* colours[4] = {kSegmentColours[0], kSegmentColours[1], kArcColours[0], kArcColours[1]};
    // k takes 0 and 2, giving one key entry per element type. Each entry has two 15 px strokes in
    // the paired shades and a label, with entries 150 px apart.
    for (int k = 0; k < 4; k += 2) {
        const double x = keyX + 150.0 * k / 2;
        svg += fmt::format(
            "<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{2:.1f}\" y2=\"{1:.1f}\" stroke=\"{3}\" stroke-width=\"3\"/>"
            "<line x1=\"{2:.1f}\" y1=\"{1:.1f}\" x2=\"{4:.1f}\" y2=\"{1:.1f}\" stroke=\"{5}\" stroke-width=\"3\"/>"
            "<text x=\"{6:.1f}\" y=\"{7:.1f}\">{8}</text>\n",
            x,
            keyY,
            x + 15,
            colours[k],
            x + 30,
            colours[k + 1],
            x + 38,
            keyY + 5,
            names[k]);
    }
    // The last two lines are the fixed explanations of the markers, drawn in grey.
    for (std::size_t i = 0; i < legend.size(); ++i) {
        svg += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\"{}>{}</text>\n",
                           kMargin,
                           legendTop + static_cast<double>(i) * kLegendLine,
                           i + 2 >= legend.size() ? " fill=\"#666666\"" : "",
                           Escape(legend[i]));
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace geomfit
