// Contact rules between the pieces of an outline, and the pairwise search.
//
// Two pieces that are not neighbours are in contact when they have a common point or come within
// the contact tolerance of each other. That is decided from distances that stay well conditioned
// wherever the outline lies: an end point of either piece near the other piece (so contacts at
// vertices, at an arc's end and at the joint of two arcs count as they do for segments), a proper
// crossing of the interiors, and for arcs the points where a line or another circle meets or
// nearly touches the circle. The intersection primitives are not used here: they leave out an
// arc's end angles, so a contact at an arc's end would be found only when rounding happened to
// move it inside.
//
// Neighbours keep their own rule: they meet at their shared vertex, and only a second common
// point, away from that vertex, is a self-intersection.

#include "polygon/OutlineContacts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Numeric.h"

namespace ZuvUz::detail {

namespace {

// Coordinates beyond this could overflow the squares of their differences; the sweep then
// leaves the search to the pairwise test.
constexpr double kLargestSweptMagnitude = 1e150;

// Shared vertices of two neighbouring pieces: the end of the first (consecutive pieces) and the
// start of the outline (first and last piece of a closed outline; both for a two-piece outline).
struct SharedVertices {
    double x[2];
    double y[2];
    int count;
};

// A computed second contact of two neighbours this close to a shared vertex is that vertex.
// Relative to the magnitudes involved (coordinates, lengths, radii): the other contact of two
// neighbours is found by a well-conditioned construction below, so only rounding of that order
// can move it.
constexpr double kVertexContactTolerance = 1e-9;

double Sq(double v) {
    return v * v;
}

bool IsVertex(double x, double y, double vx, double vy) {
    return x == vx && y == vy;
}

double PieceScale(const Piece& p) {
    return std::fabs(p.x1 - p.x0) + std::fabs(p.y1 - p.y0) + (p.isArc ? std::fabs(p.r) : 0.0);
}

bool NearSharedVertex(double x, double y, const SharedVertices& shared, double tolerance) {
    for (int k = 0; k < shared.count; ++k) {
        if (std::fabs(x - shared.x[k]) <= tolerance && std::fabs(y - shared.y[k]) <= tolerance) return true;
    }
    return false;
}

// Strictly inside the open angular range of an arc; the same membership rule as the arc
// intersection primitives (end angles excluded, ranges through +-pi cut at kArcCut). Only the
// neighbour rule uses it: there the shared vertex must not count.
bool AngleInsideArc(const Piece& arc, double x, double y) {
    const double angle = std::atan2(y - arc.cy, x - arc.cx);
    const double lo = arc.dir > 0.0 ? arc.a0 : arc.a1;
    const double hi = arc.dir > 0.0 ? arc.a1 : arc.a0;
    if (hi > lo) return lo < angle && angle < hi;
    return (lo < angle && angle < kArcCut) || (-kArcCut < angle && angle < hi);
}

// Neighbouring segment and arc: the segment's line meets the circle at the shared vertex V and at
// one more point. That other root is taken from a numerically stable quadratic in the parameter
// t along the segment from V, so a tangent continuation (both roots at V) is never mistaken for a
// crossing, and a segment that cuts back through its neighbouring arc is never missed.
bool NeighbourSegmentCrossesArc(const Piece& seg, const Piece& arc, const SharedVertices& shared, double tolerance) {
    const double vx = shared.x[0];
    const double vy = shared.y[0];
    const bool startsAtV = seg.x0 == vx && seg.y0 == vy;
    const double ox = startsAtV ? seg.x1 : seg.x0;
    const double oy = startsAtV ? seg.y1 : seg.y0;
    const double dx = ox - vx;
    const double dy = oy - vy;
    const double fx = vx - arc.cx;
    const double fy = vy - arc.cy;
    const double a = dx * dx + dy * dy;
    if (!(a > kTiny)) return false;
    const double b = 2.0 * (fx * dx + fy * dy);
    const double c = (fx * fx + fy * fy) - arc.r * arc.r;
    const double disc = b * b - 4.0 * a * c;
    if (!(disc >= 0.0)) return false;
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    const double t1 = q / a;
    const double t2 = q != 0.0 ? c / q : 0.0;
    const double t = std::fabs(t1) >= std::fabs(t2) ? t1 : t2;
    if (!(t > 0.0 && t <= 1.0)) return false;
    const double wx = vx + t * dx;
    const double wy = vy + t * dy;
    if (NearSharedVertex(wx, wy, shared, tolerance)) return false;
    return AngleInsideArc(arc, wx, wy);
}

// Neighbouring arcs: their circles meet at V and at the mirror image of V in the line of centres.
// Arcs on one circle run over each other from V exactly when they turn opposite ways.
bool NeighbourArcsCross(const Piece& a, const Piece& b, const SharedVertices& shared, double tolerance) {
    const double ex = b.cx - a.cx;
    const double ey = b.cy - a.cy;
    const double d = std::sqrt(ex * ex + ey * ey);
    if (!(d > kTiny)) return (a.dir > 0.0) != (b.dir > 0.0);
    const double ux = ex / d;
    const double uy = ey / d;
    const double px = shared.x[0] - a.cx;
    const double py = shared.y[0] - a.cy;
    const double along = px * ux + py * uy;
    const double wx = a.cx + (2.0 * along * ux - px);
    const double wy = a.cy + (2.0 * along * uy - py);
    if (NearSharedVertex(wx, wy, shared, tolerance)) return false;
    return AngleInsideArc(a, wx, wy) && AngleInsideArc(b, wx, wy);
}

// Neighbours a and b (a before b in the outline) meet somewhere else than at a shared vertex.
bool NeighbourPairCrosses(const IntersectionPrimitives& prim,
                          const Piece& a,
                          const Piece& b,
                          const SharedVertices& shared) {
    double xa = 0.0;
    double ya = 0.0;
    double xb = 0.0;
    double yb = 0.0;
    if (!a.isArc && !b.isArc) {
        // Neighbours meet at their shared vertex (value 2 there, or 1 when they run on in one
        // line, the degenerate overlap being centred on the vertex). Only an overlap centred
        // elsewhere means that the outline doubles back over itself.
        const SegmentsRelPosition rel = prim.segSeg(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0, b.x1, b.y1, &xa, &ya);
        if (rel != SegmentsRelPosition::Overlapping) return false;
        for (int k = 0; k < shared.count; ++k) {
            if (IsVertex(xa, ya, shared.x[k], shared.y[k])) return false;
        }
        return true;
    }
    if (shared.count == 0) {
        // First and last piece of an outline that does not return to its start: no vertex is
        // known to be shared, so only a second contact is evidence of a crossing.
        int count = 0;
        if (a.isArc && b.isArc) {
            count =
                prim.arcArc(a.cx, a.cy, a.r, a.dir, a.a0, a.a1, b.cx, b.cy, b.r, b.dir, b.a0, b.a1, &xa, &ya, &xb, &yb);
        } else {
            const Piece& seg = a.isArc ? b : a;
            const Piece& arc = a.isArc ? a : b;
            count = prim.segArc(
                seg.x0, seg.y0, seg.x1, seg.y1, arc.cx, arc.cy, arc.r, arc.dir, arc.a0, arc.a1, &xa, &ya, &xb, &yb);
        }
        return count >= 2;
    }
    // The primitives see the shared vertex only by the rounding of its angle against the arc's end
    // angle; the other contact is constructed directly instead.
    const double tolerance =
        kVertexContactTolerance * (std::fabs(shared.x[0]) + std::fabs(shared.y[0]) + PieceScale(a) + PieceScale(b));
    if (a.isArc && b.isArc) return NeighbourArcsCross(a, b, shared, tolerance);
    return NeighbourSegmentCrossesArc(a.isArc ? b : a, a.isArc ? a : b, shared, tolerance);
}

// ------------------------------------------------------------------ contacts of non-neighbours

double Orientation(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool PointNearSegment(double px, double py, const Piece& s, double tolerance) {
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double rx = px - s.x0;
    const double ry = py - s.y0;
    const double along = rx * dx + ry * dy;
    const double len2 = dx * dx + dy * dy;
    const double tol2 = tolerance * tolerance;
    if (along <= 0.0 || !(len2 > kTiny)) return rx * rx + ry * ry <= tol2;
    if (along >= len2) return Sq(px - s.x1) + Sq(py - s.y1) <= tol2;
    // Perpendicular distance, from the cross product: well conditioned however long the segment.
    const double cross = rx * dy - ry * dx;
    return cross * cross <= tol2 * len2;
}

bool PointNearArc(double px, double py, const Piece& arc, double tolerance) {
    const double tol2 = tolerance * tolerance;
    if (Sq(px - arc.x0) + Sq(py - arc.y0) <= tol2) return true;
    if (Sq(px - arc.x1) + Sq(py - arc.y1) <= tol2) return true;
    const double dx = px - arc.cx;
    const double dy = py - arc.cy;
    const double dist = std::sqrt(dx * dx + dy * dy);
    if (!(std::fabs(dist - arc.r) <= tolerance)) return false;
    return AngleOnArc(arc, std::atan2(dy, dx));
}

bool SegmentsCross(const Piece& a, const Piece& b) {
    const double o1 = Orientation(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0);
    const double o2 = Orientation(a.x0, a.y0, a.x1, a.y1, b.x1, b.y1);
    if (!((o1 > 0.0 && o2 < 0.0) || (o1 < 0.0 && o2 > 0.0))) return false;
    const double o3 = Orientation(b.x0, b.y0, b.x1, b.y1, a.x0, a.y0);
    const double o4 = Orientation(b.x0, b.y0, b.x1, b.y1, a.x1, a.y1);
    return (o3 > 0.0 && o4 < 0.0) || (o3 < 0.0 && o4 > 0.0);
}

bool PointOnSegmentSpan(const Piece& s, double px, double py) {
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double along = (px - s.x0) * dx + (py - s.y0) * dy;
    return along >= 0.0 && along <= dx * dx + dy * dy;
}

// A segment and an arc whose end points are all apart from the other piece: they meet where the
// segment's line cuts the circle inside both, or touch where the circle comes within the
// tolerance of the line without cutting it.
bool SegmentMeetsArc(const Piece& s, const Piece& arc, double tolerance) {
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double fx = s.x0 - arc.cx;
    const double fy = s.y0 - arc.cy;
    const double a = dx * dx + dy * dy;
    if (!(a > kTiny)) return false;
    const double b = 2.0 * (fx * dx + fy * dy);
    const double c = (fx * fx + fy * fy) - arc.r * arc.r;
    const double disc = b * b - 4.0 * a * c;
    if (disc >= 0.0) {
        // Both roots without cancellation.
        const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
        const double roots[2] = {q / a, q != 0.0 ? c / q : 0.0};
        for (const double t : roots) {
            if (!(t >= 0.0 && t <= 1.0)) continue;
            const double x = s.x0 + t * dx;
            const double y = s.y0 + t * dy;
            if (AngleOnArc(arc, std::atan2(y - arc.cy, x - arc.cx))) return true;
        }
        return false;
    }
    // The line misses the circle: the circle's point nearest to it, if it lies on the arc and
    // beside the segment, touches within the tolerance.
    const double len = std::sqrt(a);
    // The foot of the centre on the line lies at h * (dy, -dx) / len from the centre.
    const double h = (fx * dy - fy * dx) / len;
    if (!(std::fabs(std::fabs(h) - arc.r) <= tolerance)) return false;
    const double nx = dy / len * (h > 0.0 ? 1.0 : -1.0);  // unit normal from the centre to the line
    const double ny = -dx / len * (h > 0.0 ? 1.0 : -1.0);
    const double tx = arc.cx + arc.r * nx;
    const double ty = arc.cy + arc.r * ny;
    return PointOnSegmentSpan(s, tx, ty) && AngleOnArc(arc, std::atan2(ny, nx));
}

bool ArcsMeet(const Piece& a, const Piece& b, double tolerance) {
    const double ex = b.cx - a.cx;
    const double ey = b.cy - a.cy;
    const double d = std::sqrt(ex * ex + ey * ey);
    // Arcs of one circle overlap only where an end of one lies on the other: tested before.
    if (!(d > kTiny)) return false;
    const double ux = ex / d;
    const double uy = ey / d;
    // Where the circles cross: the foot on the line of centres and the half chord.
    const double along = ((a.r - b.r) * (a.r + b.r) + d * d) / (2.0 * d);
    const double h2 = (a.r - along) * (a.r + along);
    if (h2 >= 0.0) {
        const double h = std::sqrt(h2);
        const double mx = a.cx + along * ux;
        const double my = a.cy + along * uy;
        for (const double side : {1.0, -1.0}) {
            const double x = mx - side * h * uy;
            const double y = my + side * h * ux;
            if (AngleOnArc(a, std::atan2(y - a.cy, x - a.cx)) && AngleOnArc(b, std::atan2(y - b.cy, x - b.cx))) {
                return true;
            }
        }
    }
    // Circles that miss each other by no more than the tolerance touch on the line of centres:
    // outside each other, or the smaller one inside the larger.
    const double angleAlong = std::atan2(uy, ux);
    const double angleBack = std::atan2(-uy, -ux);
    if (std::fabs(d - (a.r + b.r)) <= tolerance && AngleOnArc(a, angleAlong) && AngleOnArc(b, angleBack)) return true;
    if (std::fabs(d - std::fabs(a.r - b.r)) <= tolerance) {
        const double angle = a.r >= b.r ? angleAlong : angleBack;
        if (AngleOnArc(a, angle) && AngleOnArc(b, angle)) return true;
    }
    return false;
}

struct Box {
    double xmin, ymin, xmax, ymax;
};

// A box around the piece (for an arc its whole circle and its vertices, which rounding can leave
// off the circle), grown by the tolerance.
Box PieceBox(const Piece& p, double tolerance) {
    Box box{std::min(p.x0, p.x1), std::min(p.y0, p.y1), std::max(p.x0, p.x1), std::max(p.y0, p.y1)};
    if (p.isArc) {
        const double r = std::fabs(p.r);
        box = {std::min(box.xmin, p.cx - r),
               std::min(box.ymin, p.cy - r),
               std::max(box.xmax, p.cx + r),
               std::max(box.ymax, p.cy + r)};
    }
    return {box.xmin - tolerance, box.ymin - tolerance, box.xmax + tolerance, box.ymax + tolerance};
}

bool BoxesApart(const Box& a, const Box& b) {
    return a.xmin > b.xmax || b.xmin > a.xmax || a.ymin > b.ymax || b.ymin > a.ymax;
}

// Shorter than the tolerance in both directions: a vertex repeated to within rounding.
bool IsShort(const Piece& p, double tolerance) {
    return std::fabs(p.x1 - p.x0) <= tolerance && std::fabs(p.y1 - p.y0) <= tolerance;
}

bool IsInvalidForSegment(const Piece& p) {
    return p.isArc && p.a0 == p.a1;
}

bool IsInvalidForArc(const Piece& p) {
    return p.isArc && p.r <= 0.0;
}

}  // namespace

double PieceMagnitude(const Piece& p) {
    double m = 0.0;
    const auto take = [&m](double v) {
        const double a = std::fabs(v);
        if (std::isfinite(a) && a > m) m = a;
    };
    take(p.x0);
    take(p.y0);
    take(p.x1);
    take(p.y1);
    if (p.isArc) {
        take(std::fabs(p.cx) + std::fabs(p.r));
        take(std::fabs(p.cy) + std::fabs(p.r));
    }
    return m;
}

double ContactTolerance(const std::vector<Piece>& pieces) {
    double m = 0.0;
    for (const Piece& p : pieces) m = std::max(m, PieceMagnitude(p));
    return kContactUlps * kEps * m;
}

bool NeedsPairwiseSearch(const std::vector<Piece>& pieces) {
    const auto usable = [](double v) { return std::fabs(v) <= kLargestSweptMagnitude; };  // false for NaN
    for (const Piece& p : pieces) {
        if (!usable(p.x0) || !usable(p.y0) || !usable(p.x1) || !usable(p.y1)) return true;
        if (p.isArc &&
            (!usable(p.cx) || !usable(p.cy) || !usable(p.r) || !usable(p.a0) || !usable(p.a1) || !usable(p.dir) ||
             !usable(std::fabs(p.cx) + std::fabs(p.r)) || !usable(std::fabs(p.cy) + std::fabs(p.r)))) {
            return true;
        }
    }
    return false;
}

bool AreNeighbours(std::size_t i, std::size_t j, std::size_t count) {
    const std::size_t lo = std::min(i, j);
    const std::size_t hi = std::max(i, j);
    return hi == lo + 1 || (lo == 0 && hi + 1 == count);
}

bool AngleOnArc(const Piece& arc, double angle) {
    // The arc runs counter-clockwise from `from` over `span`; equal end angles make a full turn,
    // as they do for the intersection primitives.
    const double from = arc.dir > 0.0 ? arc.a0 : arc.a1;
    const double to = arc.dir > 0.0 ? arc.a1 : arc.a0;
    double span = std::fmod(to - from, kFullTurn);
    if (span <= 0.0) span += kFullTurn;
    double offset = std::fmod(angle - from, kFullTurn);
    if (offset < 0.0) offset += kFullTurn;
    return offset <= span;
}

bool PointNearPiece(double px, double py, const Piece& piece, double tolerance) {
    return piece.isArc ? PointNearArc(px, py, piece, tolerance) : PointNearSegment(px, py, piece, tolerance);
}

bool PiecesTouch(const Piece& a, const Piece& b, double tolerance) {
    if (BoxesApart(PieceBox(a, tolerance), PieceBox(b, tolerance))) return false;
    if (PointNearPiece(a.x0, a.y0, b, tolerance) || PointNearPiece(a.x1, a.y1, b, tolerance) ||
        PointNearPiece(b.x0, b.y0, a, tolerance) || PointNearPiece(b.x1, b.y1, a, tolerance)) {
        return true;
    }
    if (!a.isArc && !b.isArc) return SegmentsCross(a, b);
    // Both ways round: near tangency the constructions depend on which circle they start from,
    // and the answer must not depend on the order in which a search meets the two pieces.
    if (a.isArc && b.isArc) return ArcsMeet(a, b, tolerance) || ArcsMeet(b, a, tolerance);
    return SegmentMeetsArc(a.isArc ? b : a, a.isArc ? a : b, tolerance);
}

Outcome FindInvalidArcs(const std::vector<Piece>& pieces) {
    const std::size_t n = pieces.size();
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    // For each position, the first piece from there on of each kind; the earliest pair (i, j),
    // i < j, that the primitives would refuse decides the error.
    std::vector<std::size_t> nextSegment(n + 1, none);
    std::vector<std::size_t> nextArc(n + 1, none);
    std::vector<std::size_t> nextEqualAngles(n + 1, none);
    std::vector<std::size_t> nextNoRadius(n + 1, none);
    for (std::size_t k = n; k-- > 0;) {
        const Piece& p = pieces[k];
        nextSegment[k] = p.isArc ? nextSegment[k + 1] : k;
        nextArc[k] = p.isArc ? k : nextArc[k + 1];
        nextEqualAngles[k] = IsInvalidForSegment(p) ? k : nextEqualAngles[k + 1];
        nextNoRadius[k] = IsInvalidForArc(p) ? k : nextNoRadius[k + 1];
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Piece& p = pieces[i];
        std::size_t j = none;
        if (!p.isArc) j = std::min(j, nextEqualAngles[i + 1]);
        if (IsInvalidForSegment(p)) j = std::min(j, nextSegment[i + 1]);
        if (p.isArc) j = std::min(j, nextNoRadius[i + 1]);
        if (IsInvalidForArc(p)) j = std::min(j, nextArc[i + 1]);
        if (j == none) continue;
        return p.isArc && pieces[j].isArc ? Outcome::NonPositiveRadius : Outcome::InvalidArc;
    }
    return Outcome::Simple;
}

bool NeighboursCross(const IntersectionPrimitives& prim, const std::vector<Piece>& pieces, double tolerance) {
    const std::size_t n = pieces.size();
    if (n < 2) return false;
    const Piece& first = pieces.front();
    const Piece& last = pieces.back();
    const bool closed = std::fabs(last.x1 - first.x0) <= kTiny && std::fabs(last.y1 - first.y0) <= kTiny;
    // Consecutive pieces, then the closing pair (which for two pieces is the same pair, sharing
    // both of its vertices). Besides the rule above, the far end of either piece on the other
    // piece, to within the contact tolerance, means that the outline runs back over itself.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Piece& a = pieces[i];
        const Piece& b = pieces[i + 1];
        SharedVertices shared{{a.x1, 0.0}, {a.y1, 0.0}, 1};
        if (n == 2 && closed) {
            shared.x[1] = first.x0;
            shared.y[1] = first.y0;
            shared.count = 2;
        } else if (PointNearPiece(a.x0, a.y0, b, tolerance) || PointNearPiece(b.x1, b.y1, a, tolerance)) {
            return true;
        }
        if (NeighbourPairCrosses(prim, a, b, shared)) return true;
    }
    if (n > 2) {
        SharedVertices shared{{first.x0, 0.0}, {first.y0, 0.0}, closed ? 1 : 0};
        if (closed && (PointNearPiece(first.x1, first.y1, last, tolerance) ||
                       PointNearPiece(last.x0, last.y0, first, tolerance))) {
            return true;
        }
        if (NeighbourPairCrosses(prim, first, last, shared)) return true;
    }
    return false;
}

std::vector<Piece> WithoutShortPieces(const std::vector<Piece>& pieces, double tolerance) {
    std::vector<Piece> kept;
    kept.reserve(pieces.size());
    for (const Piece& p : pieces) {
        if (IsShort(p, tolerance)) continue;
        kept.push_back(p);
        if (kept.size() > 1) {
            // The piece starts where the last one kept ends, as after a repeated vertex.
            kept.back().x0 = kept[kept.size() - 2].x1;
            kept.back().y0 = kept[kept.size() - 2].y1;
        } else {
            kept.back().x0 = pieces.front().x0;
            kept.back().y0 = pieces.front().y0;
        }
    }
    return kept;
}

bool PairwiseFindsContact(const std::vector<Piece>& pieces, double tolerance) {
    const std::size_t n = pieces.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
            if (AreNeighbours(i, j, n)) continue;
            if (PiecesTouch(pieces[i], pieces[j], tolerance)) return true;
        }
    }
    return false;
}

namespace {

Outcome FindSelfIntersectionWith(const IntersectionPrimitives& prim,
                                 const std::vector<Piece>& pieces,
                                 bool (*search)(const std::vector<Piece>&, double)) {
    const Outcome invalid = FindInvalidArcs(pieces);
    if (invalid != Outcome::Simple) return invalid;
    const double tolerance = ContactTolerance(pieces);
    // Pieces within the tolerance of a point are no pieces: otherwise the pieces on either side
    // of one, no neighbours of each other, would touch at it.
    const bool anyShort =
        std::any_of(pieces.begin(), pieces.end(), [tolerance](const Piece& p) { return IsShort(p, tolerance); });
    std::vector<Piece> shortened;
    if (anyShort) shortened = WithoutShortPieces(pieces, tolerance);
    const std::vector<Piece>& kept = anyShort ? shortened : pieces;
    if (NeighboursCross(prim, kept, tolerance)) return Outcome::Intersects;
    return search(kept, tolerance) ? Outcome::Intersects : Outcome::Simple;
}

bool SweepOrPairwise(const std::vector<Piece>& pieces, double tolerance) {
    if (NeedsPairwiseSearch(pieces)) return PairwiseFindsContact(pieces, tolerance);
    return SweepFindsContact(pieces, tolerance);
}

}  // namespace

Outcome FindSelfIntersection(const IntersectionPrimitives& prim, const std::vector<Piece>& pieces) {
    return FindSelfIntersectionWith(prim, pieces, &SweepOrPairwise);
}

Outcome FindSelfIntersectionPairwise(const IntersectionPrimitives& prim, const std::vector<Piece>& pieces) {
    return FindSelfIntersectionWith(prim, pieces, &PairwiseFindsContact);
}

}  // namespace ZuvUz::detail
