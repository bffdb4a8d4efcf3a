#pragma once
// Convex polygons in the parameter planes of the fitting: the region of a run is the intersection
// of convex zones, so it is itself one small convex polygon (a few to a few dozen vertices). These
// helpers keep it as such: one half-plane clipping routine, its area and centroid, the part of a
// line inside it, and its fan of triangles for callers that want a triangle region.
//
// Polygons are counter-clockwise vertex lists without repeated consecutive vertices. Side tests
// are evaluated on absolute coordinates, like every other orientation test of the library.

#include <vector>

#include "GeometryUtils.h"

namespace ZuvUz::detail {

using PolyPoint = GeometryUtils::Point;

// Twice the signed area of v[0 .. n-1], positive counter-clockwise; taken about v[0] so that a
// polygon far from the origin keeps its digits.
double DoubleSignedArea(const PolyPoint* v, int n);

// +1 or -1 when v[0 .. n-1] is a strictly convex polygon of that orientation (every turn strictly
// the same way, no repeated or collinear vertex, no NaN, winding once round); 0 otherwise.
int StrictConvexOrientation(const PolyPoint* v, int n);

// Clips the convex counter-clockwise `poly` to the counter-clockwise convex `zone` (n vertices),
// one half-plane per zone edge. The quick test comes first for each edge: a polygon wholly on the
// inner side of it is left as it is, one wholly beyond it is empty. After a cut, vertices that lie
// within the rounding of their coordinates of their neighbours' chord are dropped, so that a
// needle-shaped region does not collect clipping artefacts. `scratch` is reused storage.
// Returns false when nothing of positive area is left; `poly` is then emptied.
bool ClipToConvex(std::vector<PolyPoint>* poly, const PolyPoint* zone, int n, std::vector<PolyPoint>* scratch);
// The same clip of `from`, written to `poly` (another vector): saves copying the polygon first.
bool ClipToConvex(const std::vector<PolyPoint>& from,
                  std::vector<PolyPoint>* poly,
                  const PolyPoint* zone,
                  int n,
                  std::vector<PolyPoint>* scratch);

// Area-weighted centroid. False for a polygon without area.
bool Centroid(const std::vector<PolyPoint>& poly, PolyPoint* centroid);

// The part of the line a*x + b*y + c = 0 inside the polygon, as its two ends (equal when the line
// only touches a vertex). False when the line misses the polygon or (a, b) is zero.
bool LinePiece(const std::vector<PolyPoint>& poly, double a, double b, double c, PolyPoint* p0, PolyPoint* p1);

// True when p lies inside the polygon or on its boundary.
bool ContainsPoint(const std::vector<PolyPoint>& poly, const PolyPoint& p);

// Convex hull of the points, counter-clockwise, collinear points dropped (monotone chain).
void ConvexHull(std::vector<PolyPoint> points, std::vector<PolyPoint>* hull);

// Appends the fan of triangles from vertex 0, each counter-clockwise, or clockwise when
// `clockwise` (the winding of the zones the polygon came from).
void AppendFan(const std::vector<PolyPoint>& poly, bool clockwise, std::vector<GeometryUtils::Triangle>* out);

}  // namespace ZuvUz::detail
