#pragma once
// Quick placement of a region triangle against one triangle of a new zone, shared by the line and
// circle fits: most region triangles lie clearly inside one zone triangle or clearly beyond one of
// its edges, and for those the overlap is known without the full triangle overlap (the triangle
// itself, or nothing). Only triangles near a zone edge need the full test.

#include <algorithm>
#include <cmath>

#include "GeometryUtils.h"

namespace ZuvUz::detail {

// Where a region triangle lies relative to one triangle of a new zone, decided only when the
// answer is beyond any doubt from rounding.
enum class Placement { Inside, Outside, Unclear };

// Orientation tests must clear this multiple of the squared coordinate magnitude. The overlap
// test evaluates its orientations on absolute coordinates (error of a few eps times that square)
// and treats crossings within 8 eps of that square as collinear; a margin some five hundred
// times larger leaves no case where it could see the pair otherwise. Far from the origin the
// margin grows with the square of the coordinates, so it must not be larger than that: a
// million times eps left most triangles of a fit a few thousand units out undecided.
constexpr double kClearMargin = 1e-12;

struct ZoneTriangle {
    GeometryUtils::Triangle t;
    double ex[3], ey[3];  // edge vectors pt[i] -> pt[i + 1]
    double sign;          // +1 or -1 with the winding; 0 when too thin to decide anything
    double magnitude;     // largest absolute coordinate
};

inline double Magnitude(const GeometryUtils::Triangle& t) {
    double m = 0.0;
    for (const auto& p : t.pt) m = std::max({m, std::fabs(p.x), std::fabs(p.y)});
    return m;
}

inline ZoneTriangle PrepareZoneTriangle(const GeometryUtils::Triangle& t) {
    ZoneTriangle z{t, {}, {}, 0.0, Magnitude(t)};
    for (int i = 0; i < 3; ++i) {
        z.ex[i] = t.pt[(i + 1) % 3].x - t.pt[i].x;
        z.ey[i] = t.pt[(i + 1) % 3].y - t.pt[i].y;
    }
    const double orientation = z.ex[0] * (t.pt[2].y - t.pt[0].y) - z.ey[0] * (t.pt[2].x - t.pt[0].x);
    const double margin = kClearMargin * z.magnitude * z.magnitude;
    if (orientation > margin) z.sign = 1.0;
    if (orientation < -margin) z.sign = -1.0;
    return z;
}

// Inside: every vertex of r lies strictly within z; the overlap is then r itself. Outside: all of
// r lies strictly beyond one edge line of z; there is no overlap. NaN never decides.
// `rMagnitude` is Magnitude(r), computed once per region triangle by the caller.
inline Placement Place(const GeometryUtils::Triangle& r, double rMagnitude, const ZoneTriangle& z) {
    if (z.sign == 0.0) return Placement::Unclear;
    const double m = std::max(rMagnitude, z.magnitude);
    const double margin = kClearMargin * m * m;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const GeometryUtils::Point& a = z.t.pt[i];
        int beyond = 0;
        for (const auto& p : r.pt) {
            const double side = z.sign * (z.ex[i] * (p.y - a.y) - z.ey[i] * (p.x - a.x));
            if (!(side > margin)) inside = false;
            if (side < -margin) ++beyond;
        }
        if (beyond == 3) return Placement::Outside;
    }
    return inside ? Placement::Inside : Placement::Unclear;
}

}  // namespace ZuvUz::detail
