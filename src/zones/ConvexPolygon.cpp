// Convex polygon operations behind the fitting's centre and line regions. A region is clipped by
// one zone after another, so everything here works in place on reused vectors and costs a few
// multiplications per vertex; nothing allocates once the vectors have grown to a region's size.

#include "zones/ConvexPolygon.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Numeric.h"

namespace ZuvUz::detail {

namespace {

// Side of p relative to the directed edge a -> b: positive on the left (inside a
// counter-clockwise polygon), zero on the edge line.
double Side(const PolyPoint& a, const PolyPoint& b, const PolyPoint& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

bool SamePoint(const PolyPoint& p, const PolyPoint& q) {
    return p.x == q.x && p.y == q.y;
}

// The side of every vertex is kept for the cut when the polygon has at most this many vertices
// (regions have a handful); a larger one measures them again.
constexpr std::size_t kKeptSides = 32;

// What one half-plane does to a polygon.
enum class HalfPlaneClip { Inside, Empty, Cut };

// The polygon cut by a half-plane that it crosses, sideAt(j) being the side of v[j]: out gets each
// vertex on the inner side or on the line and each crossing.
template <class SideAt>
std::size_t CutInto(const PolyPoint* v, std::size_t n, SideAt sideAt, PolyPoint* out) {
    std::size_t m = 0;
    double sp = sideAt(0);
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t k = j + 1 == n ? 0 : j + 1;
        const PolyPoint& p = v[j];
        const PolyPoint& q = v[k];
        const double sq = sideAt(k);
        if (sp >= 0.0) out[m++] = p;
        if ((sp > 0.0 && sq < 0.0) || (sp < 0.0 && sq > 0.0)) {
            const double t = sp / (sp - sq);
            const PolyPoint x{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
            if (m == 0 || !SamePoint(out[m - 1], x)) out[m++] = x;
        }
        sp = sq;
    }
    while (m > 1 && SamePoint(out[0], out[m - 1])) --m;
    return m;
}

// Clips v[0 .. n-1] to the half-plane on the left of a -> b. Inside: wholly on the inner side, out
// is not written. Empty: no part of positive width remains. Cut: the clipped polygon (new vertices)
// is out[0 .. *count - 1]; out has room for 2 n vertices, as each vertex adds itself and at most
// one crossing.
HalfPlaneClip ClipHalfPlaneInto(
    const PolyPoint* v, std::size_t n, const PolyPoint& a, const PolyPoint& b, PolyPoint* out, std::size_t* count) {
    if (n == 0) return HalfPlaneClip::Inside;
    // Side(a, b, p) with the edge's components taken once: the same roundings in the same order.
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    auto side = [&](const PolyPoint& p) { return dx * (p.y - a.y) - dy * (p.x - a.x); };
    const bool kept = n <= kKeptSides;
    double sides[kKeptSides];
    double lowest = side(v[0]);
    double highest = lowest;
    if (kept) {
        // The regions of a run: a small loop without branches.
        sides[0] = lowest;
        for (std::size_t j = 1; j < n; ++j) {
            const double s = side(v[j]);
            sides[j] = s;
            lowest = std::min(lowest, s);  // s < lowest ? s : lowest: a NaN side is passed over
            highest = std::max(highest, s);
        }
    } else {
        for (std::size_t j = 1; j < n; ++j) {
            const double s = side(v[j]);
            lowest = std::min(lowest, s);
            highest = std::max(highest, s);
        }
    }
    if (lowest >= 0.0) return HalfPlaneClip::Inside;    // the quick case: wholly inside this edge
    if (!(highest > 0.0)) return HalfPlaneClip::Empty;  // wholly outside, or touching only (NaN too)
    const auto keptSide = [&](std::size_t j) { return sides[j]; };
    const auto freshSide = [&](std::size_t j) { return side(v[j]); };
    const std::size_t m = kept ? CutInto(v, n, keptSide, out) : CutInto(v, n, freshSide, out);
    *count = m;
    return m >= 3 ? HalfPlaneClip::Cut : HalfPlaneClip::Empty;
}

// ClipHalfPlaneInto on vectors: false when no part of positive width remains; `cut` is set when
// the polygon was cut (it has new vertices).
bool ClipToHalfPlane(
    std::vector<PolyPoint>* poly, const PolyPoint& a, const PolyPoint& b, std::vector<PolyPoint>* out, bool* cut) {
    out->resize(2 * poly->size());
    std::size_t count = 0;
    const HalfPlaneClip clip = ClipHalfPlaneInto(poly->data(), poly->size(), a, b, out->data(), &count);
    if (clip == HalfPlaneClip::Inside) return true;
    *cut = true;
    if (clip == HalfPlaneClip::Empty) return false;
    out->resize(count);
    poly->swap(*out);
    return true;
}

// A clipped vertex carries the rounding of its coordinates, a few ulps of their magnitude. A vertex
// that lies within that rounding of the chord between its neighbours is no corner of the region
// but an artefact of clipping by lines nearly parallel to an edge, which needle-shaped regions far
// from the origin meet at every zone: kept, such vertices pile up by the thousand and every clip
// pays for them. The allowance is per axis, as the rounding of each coordinate is.
constexpr double kVertexRounding = 8.0 * kEps;

// Drops the vertices that lie within rounding of the chord of their neighbours; the polygon keeps
// at least three vertices. The region loses at most slivers of rounding width.
void DropFlatVertices(std::vector<PolyPoint>* poly, std::vector<PolyPoint>* out) {
    const std::size_t n = poly->size();
    if (n <= 3) return;
    out->clear();
    out->reserve(n);  // the two vectors trade places below: both soon hold a region's capacity
    const PolyPoint* v = poly->data();
    for (std::size_t j = 0; j < n; ++j) {
        const PolyPoint& u = out->empty() ? v[n - 1] : out->back();
        const PolyPoint& p = v[j];
        const PolyPoint& w = v[j + 1 == n ? 0 : j + 1];
        const double dx = w.x - u.x;
        const double dy = w.y - u.y;
        const double cross = dx * (p.y - u.y) - dy * (p.x - u.x);
        const double mx = std::max(std::fabs(u.x), std::max(std::fabs(p.x), std::fabs(w.x)));
        const double my = std::max(std::fabs(u.y), std::max(std::fabs(p.y), std::fabs(w.y)));
        const bool flat = std::fabs(cross) <= kVertexRounding * (mx * std::fabs(dy) + my * std::fabs(dx));
        if (flat && out->size() + (n - j - 1) >= 3) continue;
        out->push_back(p);
    }
    if (out->size() < n) poly->swap(*out);
}

}  // namespace

double DoubleSignedArea(const PolyPoint* v, int n) {
    double sum = 0.0;
    for (int i = 1; i + 1 < n; ++i) {
        sum += (v[i].x - v[0].x) * (v[i + 1].y - v[0].y) - (v[i].y - v[0].y) * (v[i + 1].x - v[0].x);
    }
    return sum;
}

int StrictConvexOrientation(const PolyPoint* v, int n) {
    if (n < 3) return 0;
    // Same-signed turns that wind round more than once make a star, not a convex polygon. The
    // edges of a polygon that winds once change the sign of their x (and of their y) component
    // exactly twice on the way round, counted over the components that are not zero.
    //
    // Every turn is measured and every edge counted before deciding, without early exits: the
    // decision is the same as stopping at the first turn that is not strict or not alike, and a
    // zone (six vertices, nearly always convex) goes through without a branch per vertex.
    bool allLeft = true, allRight = true;
    int xFlips = 0, yFlips = 0;
    int firstX = 0, firstY = 0, lastX = 0, lastY = 0;
    // The turn between an edge and the next; the edge's component signs (0 for zero or NaN), a
    // flip being a sign opposite to the last one that was not zero.
    auto turn = [&](double inX, double inY, double outX, double outY) {
        const double cross = inX * outY - inY * outX;
        allLeft &= cross > 0.0;  // a NaN turn is neither
        allRight &= cross < 0.0;
        const int sx = static_cast<int>(inX > 0.0) - static_cast<int>(inX < 0.0);
        const int sy = static_cast<int>(inY > 0.0) - static_cast<int>(inY < 0.0);
        xFlips += static_cast<int>(sx * lastX < 0);
        yFlips += static_cast<int>(sy * lastY < 0);
        firstX = firstX != 0 ? firstX : sx;
        firstY = firstY != 0 ? firstY : sy;
        lastX = sx != 0 ? sx : lastX;
        lastY = sy != 0 ? sy : lastY;
    };
    // Edge i runs from v[i] to v[i + 1] (the last back to v[0]), each difference taken once.
    constexpr int kSmall = 8;
    if (n <= kSmall) {
        double ex[kSmall], ey[kSmall];
        for (int i = 0; i + 1 < n; ++i) {
            ex[i] = v[i + 1].x - v[i].x;
            ey[i] = v[i + 1].y - v[i].y;
        }
        ex[n - 1] = v[0].x - v[n - 1].x;
        ey[n - 1] = v[0].y - v[n - 1].y;
        for (int i = 0; i + 1 < n; ++i) turn(ex[i], ey[i], ex[i + 1], ey[i + 1]);
        turn(ex[n - 1], ey[n - 1], ex[0], ey[0]);
    } else {
        double inX = v[1].x - v[0].x;
        double inY = v[1].y - v[0].y;
        for (int i = 0; i < n; ++i) {
            const int j = i + 1 < n ? i + 1 : i + 1 - n;
            const int k = j + 1 < n ? j + 1 : j + 1 - n;
            const double outX = v[k].x - v[j].x;
            const double outY = v[k].y - v[j].y;
            turn(inX, inY, outX, outY);
            inX = outX;
            inY = outY;
        }
    }
    if (!allLeft && !allRight) return 0;
    if (firstX != lastX) ++xFlips;
    if (firstY != lastY) ++yFlips;
    return xFlips <= 2 && yFlips <= 2 ? (allLeft ? 1 : -1) : 0;
}

namespace {

// ClipToConvex of src[0 .. count - 1] into `poly`; `inPlace` when src is poly's own storage.
bool ClipInto(const PolyPoint* src,
              std::size_t count,
              bool inPlace,
              std::vector<PolyPoint>* poly,
              const PolyPoint* zone,
              int n,
              std::vector<PolyPoint>* scratch) {
    bool cut = false;
    int i = 0;
    // A region of a handful of vertices goes through the zone's edges in two fixed buffers and is
    // written back once, as long as it stays small; the clip is the same.
    if (count > 0 && count <= kKeptSides) {
        PolyPoint buffers[2][2 * kKeptSides];
        const PolyPoint* current = src;
        int next = 0;
        for (; i < n && count <= kKeptSides; ++i) {
            std::size_t clipped = 0;
            const HalfPlaneClip clip =
                ClipHalfPlaneInto(current, count, zone[i], zone[i + 1 == n ? 0 : i + 1], buffers[next], &clipped);
            if (clip == HalfPlaneClip::Inside) continue;
            if (clip == HalfPlaneClip::Empty) {
                poly->clear();
                return false;
            }
            cut = true;
            current = buffers[next];
            count = clipped;
            next = 1 - next;
        }
        if (cut || !inPlace) poly->assign(current, current + count);
    } else if (!inPlace) {
        poly->assign(src, src + count);
    }
    for (; i < n && !poly->empty(); ++i) {
        if (!ClipToHalfPlane(poly, zone[i], zone[i + 1 == n ? 0 : i + 1], scratch, &cut)) poly->clear();
    }
    if (cut) DropFlatVertices(poly, scratch);
    if (!poly->empty() && !(DoubleSignedArea(poly->data(), static_cast<int>(poly->size())) > 0.0)) poly->clear();
    return !poly->empty();
}

}  // namespace

bool ClipToConvex(std::vector<PolyPoint>* poly, const PolyPoint* zone, int n, std::vector<PolyPoint>* scratch) {
    return ClipInto(poly->data(), poly->size(), true, poly, zone, n, scratch);
}

bool ClipToConvex(const std::vector<PolyPoint>& from,
                  std::vector<PolyPoint>* poly,
                  const PolyPoint* zone,
                  int n,
                  std::vector<PolyPoint>* scratch) {
    return ClipInto(from.data(), from.size(), false, poly, zone, n, scratch);
}

bool Centroid(const std::vector<PolyPoint>& poly, PolyPoint* centroid) {
    const int n = static_cast<int>(poly.size());
    if (n < 3) return false;
    const PolyPoint& o = poly[0];
    double area = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    for (int i = 1; i + 1 < n; ++i) {
        const double ax = poly[i].x - o.x, ay = poly[i].y - o.y;
        const double bx = poly[i + 1].x - o.x, by = poly[i + 1].y - o.y;
        const double a = ax * by - ay * bx;
        area += a;
        sx += a * (ax + bx);
        sy += a * (ay + by);
    }
    if (!(area > 0.0)) return false;
    *centroid = PolyPoint{o.x + sx / (3.0 * area), o.y + sy / (3.0 * area)};
    return true;
}

bool LinePiece(const std::vector<PolyPoint>& poly, double a, double b, double c, PolyPoint* p0, PolyPoint* p1) {
    const std::size_t n = poly.size();
    if (n < 3 || (a == 0.0 && b == 0.0)) return false;
    bool found = false;
    double tmin = 0.0, tmax = 0.0;
    auto take = [&](const PolyPoint& x) {
        const double t = -b * x.x + a * x.y;  // position along the line's direction (-b, a)
        if (!found || t < tmin) tmin = t, *p0 = x;
        if (!found || t > tmax) tmax = t, *p1 = x;
        found = true;
    };
    double fp = a * poly[0].x + b * poly[0].y + c;
    for (std::size_t j = 0; j < n; ++j) {
        const PolyPoint& p = poly[j];
        const PolyPoint& q = poly[j + 1 == n ? 0 : j + 1];
        const double fq = a * q.x + b * q.y + c;
        if (fp == 0.0) take(p);
        if ((fp > 0.0 && fq < 0.0) || (fp < 0.0 && fq > 0.0)) {
            const double t = fp / (fp - fq);
            take(PolyPoint{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
        }
        fp = fq;
    }
    return found;
}

bool ContainsPoint(const std::vector<PolyPoint>& poly, const PolyPoint& p) {
    const std::size_t n = poly.size();
    if (n < 3) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(Side(poly[i], poly[(i + 1) % n], p) >= 0.0)) return false;
    }
    return true;
}

void ConvexHull(std::vector<PolyPoint> points, std::vector<PolyPoint>* hull) {
    hull->clear();
    std::sort(points.begin(), points.end(), [](const PolyPoint& p, const PolyPoint& q) {
        return p.x < q.x || (p.x == q.x && p.y < q.y);
    });
    points.erase(std::unique(points.begin(), points.end(), SamePoint), points.end());
    if (points.size() < 3) {
        hull->assign(points.begin(), points.end());
        return;
    }
    std::vector<PolyPoint>& h = *hull;
    h.resize(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {  // lower chain
        while (k >= 2 && Side(h[k - 2], h[k - 1], points[i]) <= 0.0) --k;
        h[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {  // upper chain
        while (k >= lower && Side(h[k - 2], h[k - 1], points[i]) <= 0.0) --k;
        h[k++] = points[i];
    }
    h.resize(k - 1);  // the last point repeats the first
}

void AppendFan(const std::vector<PolyPoint>& poly, bool clockwise, std::vector<GeometryUtils::Triangle>* out) {
    for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
        if (clockwise) {
            out->push_back(GeometryUtils::Triangle{{poly[0], poly[i + 1], poly[i]}});
        } else {
            out->push_back(GeometryUtils::Triangle{{poly[0], poly[i], poly[i + 1]}});
        }
    }
}

}  // namespace ZuvUz::detail
