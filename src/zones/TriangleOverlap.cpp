// Overlap of triangles and of a triangle with a region.
//
// Regions are unions of triangles that all wind one way, so the fitting narrows a region by
// intersecting triangle pairs. The pair overlap classifies the vertices of each triangle against
// the other, collects the points where their edges meet (at most two per edge of the first
// triangle, ordered along that edge), walks the two boundaries to build the overlap polygon and
// divides it into triangles. Where the walk's assumptions fail (vertices on the other triangle's
// boundary, crossings that rounding put out of order) two proper triangles are clipped instead.
// Everything stays in small fixed arrays: this runs once per region triangle per fitted point,
// and a heap allocation here would dominate the whole fit.

#include <algorithm>
#include <cmath>

#include "GeometryUtils.h"
#include "zones/EarClipping.h"

namespace ZuvUz {

namespace {

using Point = GeometryUtils::Point;
using Triangle = GeometryUtils::Triangle;
using CrossingPoint = GeometryUtils::CrossingPoint;
using PointStatus = GeometryUtils::PointStatus;
using OverlappingStatus = GeometryUtils::OverlappingStatus;

// Each of the three edges of the first triangle keeps at most two crossing records.
constexpr int kMaxCrossings = 6;
// Before the reduction to two, one edge can collect two records from each of the three edges of
// the second triangle (collinear overlaps).
constexpr int kMaxEdgeRecords = 6;
// The walk visits each edge of the first triangle once and appends at most six points there
// (two crossings and two vertices after each); for triangles of one orientation it never
// exceeds six vertices, but degenerate input must not overrun the array either.
constexpr int kMaxOverlapVertices = 18;
constexpr int kMaxOverlapTriangles = kMaxOverlapVertices - 2;

int Sign(double v) {
    return (v > 0.0) - (v < 0.0);  // NaN counts as 0, like a zero area
}

double Dist2(const Point& p, const Point& q) {
    const double dy = p.y - q.y;
    const double dx = p.x - q.x;
    return dy * dy + dx * dx;
}

// Fixed-capacity list of crossing records.
struct CrossingList {
    CrossingPoint rec[kMaxCrossings];
    int size = 0;
    bool reduced = false;  // some edge met the other triangle more than twice (contacts)
};

// Appends a and b in their order along the edge from `start` (a first on a tie).
void AppendOrdered(const CrossingPoint& a, const CrossingPoint& b, const Point& start, CrossingPoint* list, int* n) {
    if (Dist2(b.pt, start) < Dist2(a.pt, start)) {
        list[(*n)++] = b;
        list[(*n)++] = a;
    } else {
        list[(*n)++] = a;
        list[(*n)++] = b;
    }
}

double AxisCoord(const Point& p, bool useY) {
    return useY ? p.y : p.x;
}

// The crossing records of `first`'s edges with `second`'s edges, edge by edge of the first
// triangle, each edge contributing at most two records ordered from its start vertex.
void CollectCrossings(const Triangle& first, const Triangle& second, CrossingList* list) {
    for (int i = 0; i < 3; ++i) {
        const Point& a = first.pt[i];
        const Point& b = first.pt[(i + 1) % 3];
        CrossingPoint edgeRec[kMaxEdgeRecords];
        int n = 0;
        bool hasPending = false;
        CrossingPoint pending{};
        for (int j = 0; j < 3; ++j) {
            const Point& c = second.pt[j];
            const Point& d = second.pt[(j + 1) % 3];
            double x = 0.0;
            double y = 0.0;
            const SegmentsRelPosition r =
                GeometryUtils::GetLineSegmentsIntersection(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &x, &y);
            if (r == SegmentsRelPosition::Crossing) {
                const CrossingPoint rec{{x, y}, {i, j}};
                if (!hasPending) {
                    pending = rec;
                    hasPending = true;
                } else {
                    AppendOrdered(pending, rec, a, edgeRec, &n);
                    hasPending = false;
                }
            } else if (r == SegmentsRelPosition::Overlapping) {
                // The common stretch of two collinear edges: the two middle points of the four
                // ends sorted along the dominant axis of this edge.
                const bool useY = std::fabs(a.x - b.x) <= std::fabs(a.y - b.y);
                const double ca = AxisCoord(a, useY);
                const double cb = AxisCoord(b, useY);
                const double lo = std::min(ca, cb);
                const double hi = std::max(ca, cb);
                const double cc = AxisCoord(c, useY);
                const double cd = AxisCoord(d, useY);
                if ((cc < lo && cd < lo) || (cc > hi && cd > hi)) continue;
                Point sorted[4] = {a, b, c, d};
                // Exchange sort: equal coordinates keep their order, which decides ties below.
                for (int p = 0; p < 4; ++p) {
                    for (int q = p + 1; q < 4; ++q) {
                        if (AxisCoord(sorted[q], useY) < AxisCoord(sorted[p], useY)) std::swap(sorted[p], sorted[q]);
                    }
                }
                const CrossingPoint lower{sorted[1], {i, j}};
                const CrossingPoint upper{sorted[2], {i, j}};
                AppendOrdered(lower, upper, a, edgeRec, &n);
                hasPending = false;
            }
        }
        if (hasPending) edgeRec[n++] = pending;

        if (n > 2) {
            list->reduced = true;
            // Several contacts on one edge (vertices on edges, collinear stretches): keep the
            // outermost two, which bound everything the edge shares with the other triangle.
            int bestA = 0;
            int bestB = 1;
            double best = Dist2(edgeRec[0].pt, edgeRec[1].pt);
            for (int p = 0; p < n; ++p) {
                for (int q = p + 1; q < n; ++q) {
                    const double d2 = Dist2(edgeRec[p].pt, edgeRec[q].pt);
                    if (d2 > best) {
                        best = d2;
                        bestA = p;
                        bestB = q;
                    }
                }
            }
            const CrossingPoint ra = edgeRec[bestA];
            const CrossingPoint rb = edgeRec[bestB];
            n = 0;
            AppendOrdered(ra, rb, a, edgeRec, &n);
        }
        for (int p = 0; p < n; ++p) list->rec[list->size++] = edgeRec[p];
    }
}

// Reverses the winding of t while keeping its first vertex.
Triangle Reversed(const Triangle& t) {
    return Triangle{{t.pt[0], t.pt[2], t.pt[1]}};
}

bool IsInsideStatus(PointStatus s) {
    return s == PointStatus::Inside || s == PointStatus::OnEdge || s == PointStatus::AtVertex;
}

// True when every vertex of two proper triangles lies strictly inside or outside the other one
// and each edge is crossed an odd number of times exactly when its ends lie on opposite sides:
// the crossings are then proper and the boundary walk builds the overlap.
bool ProperCrossings(const PointStatus (&st)[2][3], const CrossingList& cps) {
    if (cps.reduced) return false;
    int count[2][3] = {{0, 0, 0}, {0, 0, 0}};
    for (int r = 0; r < cps.size; ++r) {
        ++count[0][cps.rec[r].edge[0]];
        ++count[1][cps.rec[r].edge[1]];
    }
    for (int k = 0; k < 2; ++k) {
        for (int v = 0; v < 3; ++v) {
            if (st[k][v] == PointStatus::OnEdge || st[k][v] == PointStatus::AtVertex) return false;
            const bool sidesDiffer = (st[k][v] == PointStatus::Inside) != (st[k][(v + 1) % 3] == PointStatus::Inside);
            if ((count[k][v] % 2 == 1) != sidesDiffer) return false;
        }
    }
    return true;
}

// Vertices of a clipped overlap: three, plus at most one more per clipping edge.
constexpr int kMaxClipVertices = 6;

// The overlap of two triangles of one winding, by clipping `subject` with each edge of `clip`
// (winding sign s of the clip triangle). `area` is the library's signed triangle area, so the
// inside/outside decisions agree exactly with the point classification: a vertex classified as on
// an edge is kept as it is and never produces a spurious crossing. Consecutive repeated and
// exactly collinear vertices are dropped, so a touching contact gives fewer than three vertices.
template <class AreaFn>
int ClipTriangle(const Triangle& subject, const Triangle& clip, int s, AreaFn area, Point* poly) {
    Point cur[kMaxClipVertices];
    Point next[kMaxClipVertices];
    int n = 3;
    for (int i = 0; i < 3; ++i) cur[i] = subject.pt[i];
    for (int e = 0; e < 3 && n > 0; ++e) {
        const Point& a = clip.pt[e];
        const Point& b = clip.pt[(e + 1) % 3];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const Point& p = cur[i];
            const Point& q = cur[(i + 1) % n];
            const double dp = area(Triangle{{p, a, b}}) * s;  // >= 0: on the inner side of edge e
            const double dq = area(Triangle{{q, a, b}}) * s;
            if (dp >= 0.0 && m < kMaxClipVertices) next[m++] = p;
            if (((dp > 0.0 && dq < 0.0) || (dp < 0.0 && dq > 0.0)) && m < kMaxClipVertices) {
                const double t = dp / (dp - dq);
                next[m++] = Point{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
            }
        }
        for (int i = 0; i < m; ++i) cur[i] = next[i];
        n = m;
    }
    // Drop repeated and collinear vertices until every corner turns.
    bool changed = true;
    while (changed && n >= 3) {
        changed = false;
        for (int i = 0; i < n && n >= 3; ++i) {
            const Point& prev = cur[(i + n - 1) % n];
            const Point& here = cur[i];
            const Point& after = cur[(i + 1) % n];
            if ((here.x == prev.x && here.y == prev.y) || area(Triangle{{prev, here, after}}) == 0.0) {
                for (int j = i; j + 1 < n; ++j) cur[j] = cur[j + 1];
                --n;
                changed = true;
                break;
            }
        }
    }
    if (n < 3) return 0;
    for (int i = 0; i < n; ++i) poly[i] = cur[i];
    return n;
}

// Grows the capacity of out for `extra` more elements without defeating geometric growth when
// the caller appends to one vector over many calls.
void ReserveFor(std::vector<Triangle>* out, std::size_t extra) {
    const std::size_t need = out->size() + extra;
    if (need > out->capacity()) out->reserve(std::max(need, 2 * out->capacity()));
}

}  // namespace

GeometryUtils::PointStatus GeometryUtils::GetPointStatus(const Point& p, const Triangle& t) {
    const Point& t0 = t.pt[0];
    const Point& t1 = t.pt[1];
    const Point& t2 = t.pt[2];
    if ((t0.x > p.x && t1.x > p.x && t2.x > p.x) || (t0.x < p.x && t1.x < p.x && t2.x < p.x) ||
        (t0.y > p.y && t1.y > p.y && t2.y > p.y) || (t0.y < p.y && t1.y < p.y && t2.y < p.y)) {
        return PointStatus::Outside;
    }
    const int s = Sign(GetArea(t));
    int e[3];
    int onEdge = 0;
    for (int i = 0; i < 3; ++i) {
        const Point& a = t.pt[i];
        const Point& b = t.pt[(i + 1) % 3];
        e[i] = Sign(GetArea(Triangle{{p, a, b}}));
        if (e[i] == 0) {
            // On the edge's line: on the edge itself only within its box; beyond the edge's
            // ends the point is outside this edge, whatever the other edges say.
            if (std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
                p.y <= std::max(a.y, b.y)) {
                ++onEdge;
            } else {
                e[i] = -s;
            }
        }
    }
    if (s == 0) return onEdge == 0 ? PointStatus::Outside : PointStatus::OnDegenerateEdge;
    if (onEdge == 0) return (e[0] == s && e[1] == s && e[2] == s) ? PointStatus::Inside : PointStatus::Outside;
    if (onEdge == 1) return PointStatus::OnEdge;
    if (onEdge == 2) return PointStatus::AtVertex;
    return PointStatus::Undetermined;
}

void GeometryUtils::GetCrossingPoints(const Triangle& first, const Triangle& second, std::vector<CrossingPoint>* out) {
    CrossingList list;
    CollectCrossings(first, second, &list);
    out->insert(out->end(), list.rec, list.rec + list.size);
}

bool GeometryUtils::GetCrossingPoints(const Triangle& first,
                                      int startEdge,
                                      const Triangle& second,
                                      std::vector<Point>* out) {
    const int e0 = ((startEdge % 3) + 3) % 3;
    for (int k = 0; k < 3; ++k) {
        const int i = (e0 + k) % 3;
        const Point& a = first.pt[i];
        const Point& b = first.pt[(i + 1) % 3];
        bool hasHeld = false;
        bool paired = false;
        Point held{};
        for (int j = 0; j < 3; ++j) {
            const Point& c = second.pt[j];
            const Point& d = second.pt[(j + 1) % 3];
            double x = 0.0;
            double y = 0.0;
            if (GetLineSegmentsIntersection(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &x, &y) !=
                SegmentsRelPosition::Crossing) {
                continue;
            }
            const Point cur{x, y};
            if (!hasHeld) {
                held = cur;
                hasHeld = true;
                continue;
            }
            // The held crossing stays the edge's first one and is paired with every later one.
            if (Dist2(cur, a) < Dist2(held, a)) {
                out->push_back(cur);
                out->push_back(held);
            } else {
                out->push_back(held);
                out->push_back(cur);
            }
            paired = true;
        }
        if (hasHeld && !paired) out->push_back(held);
    }
    return true;
}

GeometryUtils::OverlappingStatus GeometryUtils::GetOverlapping(const Triangle& first,
                                                               const Triangle& second,
                                                               std::vector<Triangle>* out) {
    // The boundary walk below is only correct for two triangles of one winding; the fitting never
    // mixes windings, but a caller may. Reversing the second triangle gives the true overlap then
    // and leaves same-winding (and zero-area) pairs untouched.
    const int firstSign = Sign(GetArea(first));
    const int secondSign = Sign(GetArea(second));
    const Triangle tri[2] = {
        first, (firstSign != 0 && secondSign != 0 && firstSign != secondSign) ? Reversed(second) : second};

    PointStatus st[2][3];
    int insideCount[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        for (int v = 0; v < 3; ++v) {
            st[k][v] = GetPointStatus(tri[k].pt[v], tri[1 - k]);
            if (st[k][v] == PointStatus::Undetermined) return OverlappingStatus::Undetermined;
            if (IsInsideStatus(st[k][v])) ++insideCount[k];
        }
    }

    CrossingList cps;
    CollectCrossings(tri[0], tri[1], &cps);

    // The boundary walk below assumes proper crossings: every vertex strictly inside or outside
    // the other triangle, edges crossed an odd number of times exactly when their ends lie on
    // opposite sides, and crossings in their true order along each edge. A vertex on the other's
    // boundary ((3, 1), (2, 1), (4, 4) with (3, 3), (4, 4), (4, 2)) makes crossings coincide with
    // vertices, and for a vertex within an ulp of an edge rounding can make the classification and
    // the crossings disagree; the walk then loses parts of the overlap (in the example it reports a
    // point where the overlap has area 0.3). Two proper triangles in such a contact are clipped
    // instead, which gives the true overlap polygon; so is any walk that fails the check after it.
    // Zero-area chord triangles always keep the walk: the centre choice relies on its pieces.
    const bool proper = firstSign != 0 && secondSign != 0;
    const auto clipInstead = [&]() {
        Point clipped[kMaxClipVertices];
        const int n = ClipTriangle(
            tri[1], tri[0], firstSign, [](const Triangle& t) { return GetArea(t); }, clipped);
        if (n < 3) return OverlappingStatus::NoOverlap;
        Triangle pieces[kMaxClipVertices - 2];
        const int count = detail::DivideSmallPolygon<kMaxClipVertices>(clipped, n, pieces);
        if (count < 0) return OverlappingStatus::Undetermined;
        out->insert(out->end(), pieces, pieces + count);
        return OverlappingStatus::Overlap;
    };
    if (proper && !ProperCrossings(st, cps)) return clipInstead();

    if (cps.size == 0) {
        const int total = insideCount[0] + insideCount[1];
        if (total == 0) return OverlappingStatus::NoOverlap;
        if (total != 3) return OverlappingStatus::Undetermined;
        for (int k = 0; k < 2; ++k) {
            if (insideCount[k] == 3) {
                out->push_back(tri[k]);
                return OverlappingStatus::Overlap;
            }
        }
        return OverlappingStatus::Undetermined;
    }

    // Walk: start on the first triangle's boundary at its first crossing; at each crossing switch
    // to the other triangle and take its vertices that lie in the first one, until the walk
    // reaches the next crossing.
    Point poly[kMaxOverlapVertices];
    int polySize = 0;
    bool recordUsed[kMaxCrossings] = {};
    bool vertexUsed[2][3] = {};
    const auto append = [&](const Point& p) {
        if (polySize < kMaxOverlapVertices) poly[polySize++] = p;
    };
    const auto appendRecord = [&](int r) {
        append(cps.rec[r].pt);
        recordUsed[r] = true;
    };
    const auto appendInnerVertices = [&](int k, int j) {
        const int v = (j + 1) % 3;
        if (st[k][v] == PointStatus::Outside) return false;
        append(tri[k].pt[v]);
        vertexUsed[k][v] = true;
        const int w = (j + 2) % 3;
        if (st[k][w] != PointStatus::Outside) {
            append(tri[k].pt[w]);
            vertexUsed[k][w] = true;
        }
        return true;
    };

    int k = (st[0][0] == PointStatus::Outside) ? 1 : 0;
    int e = 0;
    int c = 0;
    const int m = cps.size;
    // Every branch below moves on to a later edge (or past a record, then to a later edge), so the
    // walk ends after the third edge whichever branch took it there.
    while (e < 3) {
        if (c >= m || cps.rec[c].edge[0] != e) {
            ++e;
            continue;
        }
        appendRecord(c);
        k = 1 - k;
        if (appendInnerVertices(k, cps.rec[c].edge[k])) {
            while (c < m && cps.rec[c].edge[0] == e) ++c;
            ++e;
            continue;
        }
        ++c;
        if (c >= m) continue;
        if (cps.rec[c].edge[0] == e) {
            // The second crossing on this edge: the walk leaves the first triangle's edge here.
            appendRecord(c);
            k = 1 - k;
            appendInnerVertices(k, cps.rec[c].edge[k]);
            ++c;
            ++e;
            continue;
        }
        // The next crossing lies on a later edge of the first triangle.
        if (st[k][(cps.rec[c].edge[k] + 1) % 3] == PointStatus::Outside) continue;
        appendRecord(c);
        k = 1 - k;
        ++e;
    }

    if (proper) {
        // With proper crossings every crossing and every inner vertex is a corner of the convex
        // overlap, met once, turning one way. Anything else is a walk misled by rounding.
        bool sound = polySize >= 3 && polySize <= kMaxClipVertices;
        for (int r = 0; r < m; ++r) sound = sound && recordUsed[r];
        for (int kk = 0; kk < 2; ++kk) {
            for (int v = 0; v < 3; ++v) sound = sound && (st[kk][v] != PointStatus::Inside || vertexUsed[kk][v]);
        }
        for (int i = 0; sound && i < polySize; ++i) {
            const double turn = GetArea(Triangle{{poly[i], poly[(i + 1) % polySize], poly[(i + 2) % polySize]}});
            sound = Sign(turn) != -firstSign;
        }
        if (!sound) return clipInstead();
    }

    if (polySize < 3) return OverlappingStatus::NoOverlap;
    Triangle pieces[kMaxOverlapTriangles];
    const int count = detail::DivideSmallPolygon<kMaxOverlapVertices>(poly, polySize, pieces);
    if (count < 0) return OverlappingStatus::Undetermined;
    out->insert(out->end(), pieces, pieces + count);
    return OverlappingStatus::Overlap;
}

GeometryUtils::OverlappingStatus GeometryUtils::GetOverlapping(const Triangle& t,
                                                               const std::vector<Triangle>* region,
                                                               std::vector<Triangle>* out) {
    if (region == nullptr || region->empty()) return OverlappingStatus::NoOverlap;
    // Most region triangles give at most one or two pieces or none; one slot per region triangle
    // avoids repeated growth without reserving for the rare hexagonal overlaps.
    // By index over the original size, with copies of the triangles: then even out == region
    // (or t inside out) stays valid while out grows.
    const Triangle first = t;
    ReserveFor(out, region->size());
    const std::size_t n = region->size();
    OverlappingStatus result = OverlappingStatus::NoOverlap;
    for (std::size_t i = 0; i < n; ++i) {
        const Triangle r = (*region)[i];
        if (GetOverlapping(first, r, out) == OverlappingStatus::Overlap) result = OverlappingStatus::Overlap;
    }
    return result;
}

}  // namespace ZuvUz
