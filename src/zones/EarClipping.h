#pragma once
// The one ear clipper of the library: divides a small polygon into triangles, on a working copy
// in fixed storage.
//
// Zones are divided for every point of every run and the triangle overlap divides its polygons
// in the innermost loop of the fitting, so the clipper works on caller-owned arrays and never
// touches the heap. Every division goes through ClipEars, so all callers get the same ears in
// the same order (a convex polygon gives the fan from its first vertex), degenerate polygons
// (repeated or collinear vertices) included.

#include <cmath>

#include "GeometryUtils.h"

namespace ZuvUz::detail {

// Crossing-number test against `count` vertices taken cyclically from `first` in a ring of
// `ringSize` points. A point on an edge or vertex falls on whichever side the >= tests put it:
// there is deliberately no tolerance, because the ear order (and with it every region) depends
// on exactly these decisions.
inline bool IsInsideRing(
    const GeometryUtils::Point& p, const GeometryUtils::Point* ring, int ringSize, int first, int count) {
    // A NaN coordinate fails every comparison below, which would toggle on every crossing
    // test it takes part in; such a point is inside nothing.
    if (count < 1 || std::isnan(p.x) || std::isnan(p.y)) return false;
    bool inside = false;
    GeometryUtils::Point prev = ring[(first + count - 1) % ringSize];
    bool above0 = prev.y >= p.y;
    for (int i = 0; i < count; ++i) {
        const GeometryUtils::Point& cur = ring[(first + i) % ringSize];
        const bool above1 = cur.y >= p.y;
        if (above0 != above1 && ((cur.y - p.y) * (prev.x - cur.x) >= (prev.y - cur.y) * (cur.x - p.x)) == above1) {
            inside = !inside;
        }
        above0 = above1;
        prev = cur;
    }
    return inside;
}

// Is the run of m consecutive vertices from `first` (cyclic in a ring of n) free of the other
// vertices? Callers guarantee 0 <= first < n and that the ring holds n points.
inline bool RunIsFreeOfOthers(const GeometryUtils::Point* ring, int n, int first, int m) {
    if (m > n || m < 3) return false;
    if (m == n) return true;
    for (int k = m; k < n; ++k) {
        if (IsInsideRing(ring[(first + k) % n], ring, n, first, m)) return false;
    }
    return true;
}

// Ear clipping on a working copy of `count` vertices (modified). Each accepted ear goes to
// `emit`; the search restarts at vertex 0 after every ear, so a convex polygon yields the fan
// from its first vertex. At most count - 2 ears are emitted. False when fewer than three
// vertices are given or no ear passes the test; the ears emitted before stay emitted.
template <class Emit>
bool ClipEars(GeometryUtils::Point* work, int count, Emit&& emit) {
    if (count < 3) return false;
    int c = count;
    int s = 0;
    while (c >= 3) {
        if (!RunIsFreeOfOthers(work, c, s, 3)) {
            if (++s >= c) return false;
            continue;
        }
        const int middle = (s + 1) % c;
        emit(GeometryUtils::Triangle{{work[s], work[middle], work[(s + 2) % c]}});
        for (int i = middle; i + 1 < c; ++i) work[i] = work[i + 1];
        --c;
        s = 0;
    }
    return true;
}

// Divides poly[0 .. n-1] (n <= kCapacity) into n - 2 triangles written to out[0 ..]. Returns the
// number of triangles, or -1 when fewer than three vertices are given, the polygon is too large,
// or no ear passes the test (a polygon that is not a proper outline); out may then hold partial
// results the caller must ignore.
template <int kCapacity>
int DivideSmallPolygon(const GeometryUtils::Point* poly, int n, GeometryUtils::Triangle* out) {
    if (n < 3 || n > kCapacity) return -1;
    GeometryUtils::Point work[kCapacity];
    for (int i = 0; i < n; ++i) work[i] = poly[i];
    int count = 0;
    if (!ClipEars(work, n, [out, &count](const GeometryUtils::Triangle& t) { out[count++] = t; })) return -1;
    return count;
}

}  // namespace ZuvUz::detail
