// The region of a growing run: a convex polygon clipped zone by zone, with the exact triangle
// overlap kept for the rare zone that is not strictly convex. See RunGrowth.h for why.

#include <cmath>
#include <utility>
#include <vector>

#include "GeometryUtils.h"
#include "MathUtils.h"
#include "fitting/RunGrowth.h"
#include "zones/ConvexPolygon.h"

namespace ZuvUz {

namespace {

using Point = GeometryUtils::Point;
using Triangle = GeometryUtils::Triangle;

// A triangle region counts as the tiling of its convex hull when their areas agree to this
// relative margin; overlapping or non-convex triangle sets miss it by far more.
constexpr double kTilingMargin = 1e-9;
// A region that stays a triangle list (its zones are not strictly convex, or the overlap does not
// tile its hull, as on coordinates near the top of the double range) can multiply its pieces at
// every zone. An overlap that grows past this many triangles and past the list it came from
// counts as exhausted, and the run ends at its last point: every step stays bounded by the larger
// of this and the caller's own region. Regions of real data return to a polygon long before.
constexpr std::size_t kMaxRegionTriangles = 2048;

double AbsArea(const Triangle& t) {
    return std::fabs(detail::DoubleSignedArea(t.pt, 3)) * 0.5;
}

}  // namespace

bool GeometryUtils::RunGrowth::Zone::Prepare(const Point2D<double>* raw, int count) {
    n = count;
    for (int i = 0; i < count; ++i) v[i] = Point{raw[i].x, raw[i].y};
    triangles.clear();
    const int orientation = detail::StrictConvexOrientation(v, n);
    convex = orientation != 0;
    if (convex) {
        clockwise = orientation < 0;
        if (clockwise) {
            for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(v[i], v[j]);
        }
        return true;
    }
    // The exact overlap needs the zone's own triangles, divided as the zone builders divide them.
    const std::vector<Point> polygon(v, v + n);
    if (!ConvexPolygonDivide(polygon, 0, n, &triangles)) return false;
    clockwise = false;
    for (const Triangle& t : triangles) {
        const double area = GetArea(t);  // positive for a clockwise triangle
        if (area != 0.0) {
            clockwise = area > 0.0;
            break;
        }
    }
    return true;
}

void GeometryUtils::RunGrowth::Region::Clear() {
    polygon_.clear();
    triangles_.clear();
    triangleMode_ = false;
}

void GeometryUtils::RunGrowth::Region::AssignShape(const Region& other) {
    polygon_.assign(other.polygon_.begin(), other.polygon_.end());
    triangles_.assign(other.triangles_.begin(), other.triangles_.end());
    triangleMode_ = other.triangleMode_;
    clockwise_ = other.clockwise_;
}

bool GeometryUtils::RunGrowth::Region::AppendPolygon(std::vector<Point>* out, bool* clockwise) const {
    if (triangleMode_) return false;
    out->insert(out->end(), polygon_.begin(), polygon_.end());
    *clockwise = clockwise_;
    return true;
}

void GeometryUtils::RunGrowth::Region::AssignPolygon(const Point* v, int count, bool clockwise) {
    polygon_.assign(v, v + count);
    triangles_.clear();
    triangleMode_ = false;
    clockwise_ = clockwise;
}

void GeometryUtils::RunGrowth::Region::Set(const Zone& zone) {
    clockwise_ = zone.clockwise;
    if (zone.convex) {
        triangleMode_ = false;
        polygon_.assign(zone.v, zone.v + zone.n);
        return;
    }
    triangleMode_ = true;
    triangles_ = zone.triangles;
    BackToPolygon();
}

void GeometryUtils::RunGrowth::Region::Intersect(const Zone& zone) {
    if (!triangleMode_ && zone.convex) {
        detail::ClipToConvex(&polygon_, zone.v, zone.n, &scratch_);
        return;
    }
    if (Empty()) return;
    // The exact overlap of the two triangle lists, region triangles in the outer loop, both in
    // the zone's winding so that the overlap walk sees triangles of one orientation.
    const std::vector<Triangle>* regionTriangles = &triangles_;
    if (!triangleMode_) {
        fan_.clear();
        detail::AppendFan(polygon_, zone.clockwise, &fan_);
        regionTriangles = &fan_;
    }
    std::vector<Triangle> zoneFan;
    if (zone.convex) {
        std::vector<Point> v(zone.v, zone.v + zone.n);
        detail::AppendFan(v, zone.clockwise, &zoneFan);
    }
    const std::vector<Triangle>& zoneTriangles = zone.convex ? zoneFan : zone.triangles;
    next_.clear();
    for (const Triangle& r : *regionTriangles) {
        for (const Triangle& t : zoneTriangles) GetOverlapping(r, t, &next_);
    }
    const bool multiplied = next_.size() > kMaxRegionTriangles && next_.size() > regionTriangles->size();
    triangles_.swap(next_);
    triangleMode_ = true;
    if (multiplied) {
        triangles_.clear();
        return;
    }
    BackToPolygon();
}

void GeometryUtils::RunGrowth::Region::Assign(const std::vector<Triangle>& triangles) {
    triangles_ = triangles;
    triangleMode_ = true;
    clockwise_ = false;
    for (const Triangle& t : triangles) {
        const double area = GetArea(t);
        if (area != 0.0) {
            clockwise_ = area > 0.0;
            break;
        }
    }
    if (!FromFan()) BackToPolygon();
}

// A region handed out by AppendTriangles comes back as the very polygon it was, so that a run
// extended call by call gives the results of one grown in a single call, to the last bit.
bool GeometryUtils::RunGrowth::Region::FromFan() {
    const std::size_t n = triangles_.size();
    if (n == 0) return false;
    auto same = [](const Point& p, const Point& q) { return p.x == q.x && p.y == q.y; };
    polygon_.clear();
    polygon_.push_back(triangles_[0].pt[0]);
    for (std::size_t i = 0; i < n; ++i) {
        const Triangle& t = triangles_[i];
        // Counter-clockwise fans run (v0, v[i], v[i + 1]), clockwise ones (v0, v[i + 1], v[i]).
        const Point& a = clockwise_ ? t.pt[2] : t.pt[1];
        const Point& b = clockwise_ ? t.pt[1] : t.pt[2];
        if (!same(t.pt[0], polygon_[0])) return false;
        if (i == 0) {
            polygon_.push_back(a);
        } else if (!same(a, polygon_.back())) {
            return false;
        }
        polygon_.push_back(b);
    }
    const int m = static_cast<int>(polygon_.size());
    for (int i = 0; i < m; ++i) {
        const Point& p = polygon_[static_cast<std::size_t>(i)];
        const Point& q = polygon_[static_cast<std::size_t>((i + 1) % m)];
        const Point& r = polygon_[static_cast<std::size_t>((i + 2) % m)];
        if (!((q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x) >= 0.0)) return false;
    }
    if (!(detail::DoubleSignedArea(polygon_.data(), m) > 0.0)) return false;
    triangleMode_ = false;
    triangles_.clear();
    return true;
}

// The overlap of convex sets is convex; when the triangles tile their hull, the hull is the
// region and the run goes on clipping. A region without area, or one a non-convex zone cut,
// stays a triangle list.
void GeometryUtils::RunGrowth::Region::BackToPolygon() {
    if (triangles_.empty()) {
        triangleMode_ = false;
        polygon_.clear();
        return;
    }
    double area = 0.0;
    scratch_.clear();
    for (const Triangle& t : triangles_) {
        area += AbsArea(t);
        scratch_.insert(scratch_.end(), t.pt, t.pt + 3);
    }
    detail::ConvexHull(scratch_, &polygon_);
    const double hullArea =
        polygon_.size() >= 3 ? detail::DoubleSignedArea(polygon_.data(), static_cast<int>(polygon_.size())) * 0.5 : 0.0;
    if (area > 0.0 && std::fabs(hullArea - area) <= kTilingMargin * area) {
        triangleMode_ = false;
        triangles_.clear();
    } else {
        polygon_.clear();
    }
}

void GeometryUtils::RunGrowth::Region::AppendTriangles(std::vector<Triangle>* out) const {
    if (triangleMode_) {
        out->insert(out->end(), triangles_.begin(), triangles_.end());
    } else {
        detail::AppendFan(polygon_, clockwise_, out);
    }
}

double GeometryUtils::RunGrowth::Region::Area() const {
    if (!triangleMode_) {
        return polygon_.size() < 3 ? 0.0
                                   : detail::DoubleSignedArea(polygon_.data(), static_cast<int>(polygon_.size())) * 0.5;
    }
    double area = 0.0;
    for (const Triangle& t : triangles_) area += AbsArea(t);
    return area;
}

bool GeometryUtils::RunGrowth::Region::Center(Point* center) const {
    if (triangleMode_) return GetCenter(&triangles_, center);
    return detail::Centroid(polygon_, center);
}

bool GeometryUtils::RunGrowth::Region::CenterForLine(
    bool hasStart, const Point& start, bool hasEnd, const Point& end, bool transposed, Point* center) const {
    if (triangleMode_) return GetCenterForLine(hasStart, start, hasEnd, end, transposed, &triangles_, center);
    if (!hasStart && !hasEnd) return Center(center);
    if (hasStart && hasEnd) {
        // The one line through both ends, solved as the triangle form solves it, and kept only
        // when it is a permissible line.
        const Point& s = start;
        const Point& e = end;
        double matrix[4] = {1.0, transposed ? s.y : s.x, 1.0, transposed ? e.y : e.x};
        double rhs[2] = {transposed ? -s.x : -s.y, transposed ? -e.x : -e.y};
        double uv[2];
        if (!MathUtils::LinearEquationSystemSolve(2, matrix, rhs, uv)) return false;
        const Point p{uv[0], uv[1]};
        if (!detail::ContainsPoint(polygon_, p)) return false;
        *center = p;
        return true;
    }
    // The lines through the one fixed end: the middle of their chord through the region.
    const Point& p = hasStart ? start : end;
    Point p0{0.0, 0.0};
    Point p1{0.0, 0.0};
    if (!detail::LinePiece(polygon_, 1.0, transposed ? p.y : p.x, transposed ? p.x : p.y, &p0, &p1)) return false;
    *center = Point{(p0.x + p1.x) * 0.5, (p0.y + p1.y) * 0.5};
    return true;
}

}  // namespace ZuvUz
