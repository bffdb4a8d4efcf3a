#pragma once
// Ear clipping of a polygon of a few vertices into a caller-owned fixed array.
//
// The triangle overlap builds polygons of at most a handful of vertices in the innermost loop of
// the fitting, so it cannot afford the vector copies of ConvexPolygonDivide. These functions apply
// exactly the same rules (same crossing-number test, same ear order, same vertex order in every
// triangle), so a polygon divided here gives the triangles ConvexPolygonDivide would give, bit for
// bit, including the degenerate polygons (repeated or collinear vertices) that chord overlaps make.

#include "GeometryUtils.h"

namespace ZuvUz::detail {

using SmallPoint = GeometryUtils::Point;
using SmallTriangle = GeometryUtils::Triangle;

// Crossing-number test of p against the closed polygon poly[0 .. n-1]. Points on an edge or at a
// vertex fall either way by the >= tests below; there is deliberately no tolerance, because the
// ear order (and with it the output) depends on exactly these decisions.
inline bool SmallPointInPolygon(const SmallPoint& p, const SmallPoint* poly, int n) {
    if (n <= 0) return false;
    bool inside = false;
    SmallPoint prev = poly[n - 1];
    bool above0 = (prev.y >= p.y);
    for (int i = 0; i < n; ++i) {
        const SmallPoint cur = poly[i];
        const bool above1 = (cur.y >= p.y);
        if (above0 != above1 && (((cur.y - p.y) * (prev.x - cur.x) >= (prev.y - cur.y) * (cur.x - p.x)) == above1)) {
            inside = !inside;
        }
        above0 = above1;
        prev = cur;
    }
    return inside;
}

// Is the ear of the three consecutive vertices s, s+1, s+2 (cyclic in a polygon of c vertices)
// free of every other vertex?
inline bool SmallEarIsValid(const SmallPoint* poly, int s, int c) {
    if (c < 3) return false;
    if (c == 3) return true;
    const SmallPoint ear[3] = {poly[s % c], poly[(s + 1) % c], poly[(s + 2) % c]};
    for (int k = 3; k < c; ++k) {
        if (SmallPointInPolygon(poly[(s + k) % c], ear, 3)) return false;
    }
    return true;
}

// Divides poly[0 .. n-1] (n <= kCapacity) into n - 2 triangles written to out[0 ..]. For a convex
// polygon the result is the fan from vertex 0. Returns the number of triangles, or -1 when fewer
// than three vertices are given, the polygon is too large, or no ear passes the test (a polygon
// that is not a proper outline); out may then hold partial results the caller must ignore.
template <int kCapacity>
int DivideSmallPolygon(const SmallPoint* poly, int n, SmallTriangle* out) {
    if (n < 3 || n > kCapacity) return -1;
    if (n == 3) {
        out[0] = SmallTriangle{{poly[0], poly[1], poly[2]}};
        return 1;
    }
    SmallPoint work[kCapacity];
    for (int i = 0; i < n; ++i) work[i] = poly[i];
    int count = 0;
    int c = n;
    int s = 0;
    while (c >= 3) {
        if (!SmallEarIsValid(work, s, c)) {
            if (++s == c) return -1;
            continue;
        }
        out[count++] = SmallTriangle{{work[s], work[(s + 1) % c], work[(s + 2) % c]}};
        const int removed = (s + 1) % c;
        for (int i = removed; i + 1 < c; ++i) work[i] = work[i + 1];
        --c;
        s = 0;
    }
    return count;
}

}  // namespace ZuvUz::detail
