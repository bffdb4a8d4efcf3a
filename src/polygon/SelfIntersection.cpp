// Self-intersection of closed outlines (Elem curves and packed polylines) and the area of an
// Elem curve.
//
// Both tests reduce the outline to its pieces in outline order (zero-length elements and repeated
// vertices skipped) and compare every pair of pieces once, in the order (i, j) with i < j, so that
// the first event met (a crossing or an invalid arc) decides the result; nothing stops the scan
// early, so a later crossing is never hidden behind an allowed contact. Two pieces are neighbours
// when j = i + 1, or when they are the first and the last piece (the outline returns to its start
// there). Neighbours share a vertex and are allowed that one contact; any other common point is a
// self-intersection:
// - two segments: for non-neighbours any common point, a crossing, a touch or a collinear overlap;
//   for neighbours only an overlap that is more than their shared vertex (the outline folds back);
// - a segment and an arc, or two arcs: for non-neighbours any point the intersection primitives
//   find. For neighbours the primitives are no help: they exclude the arc's end angles, so they
//   see the shared vertex only through rounding. The second common point of the two curves is
//   constructed instead and counts when it lies on both pieces away from the shared vertex.

#include <cmath>
#include <cstddef>

#include "CurveElements.h"
#include "GeometryUtils.h"
#include "Numeric.h"
#include "polygon/PolygonInternal.h"

namespace ZuvUz {

using detail::IsValidElemType;
using detail::kArcElem;
using detail::kArcRecords;
using detail::kPointRecords;
using detail::kSegmentElem;

namespace {

using SegSegFn =
    SegmentsRelPosition (*)(double, double, double, double, double, double, double, double, double*, double*);
using SegArcFn = int (*)(
    double, double, double, double, double, double, double, double, double, double, double*, double*, double*, double*);
using ArcArcFn = int (*)(double,
                         double,
                         double,
                         double,
                         double,
                         double,
                         double,
                         double,
                         double,
                         double,
                         double,
                         double,
                         double*,
                         double*,
                         double*,
                         double*);

// The intersection primitives are private members; the member functions below hand them over.
struct Primitives {
    SegSegFn segSeg;
    SegArcFn segArc;
    ArcArcFn arcArc;
};

struct Piece {
    bool isArc;
    double x0, y0;                  // start vertex
    double x1, y1;                  // end vertex
    double cx, cy, r, dir, a0, a1;  // arcs only
};

enum class Outcome { Simple, Intersects, InvalidArc, NonPositiveRadius };

enum class PairResult { Separate, Intersect, InvalidArc, NonPositiveRadius };

// Shared vertices of two neighbouring pieces: the end of the first (consecutive pieces) and the
// start of the outline (first and last piece of a closed outline; both for a two-piece outline).
struct SharedVertices {
    double x[2];
    double y[2];
    int count;
};

// A computed contact this close to a shared vertex is that vertex. Relative to the magnitudes
// involved (coordinates, lengths, radii): the other contact of two neighbours is found by a
// well-conditioned construction below, so only rounding of that order can move it.
constexpr double kVertexContactTolerance = 1e-9;

bool IsVertex(double x, double y, double vx, double vy) {
    return x == vx && y == vy;
}

bool IsZeroLength(const Piece& piece) {
    return std::fabs(piece.x1 - piece.x0) <= detail::kTiny && std::fabs(piece.y1 - piece.y0) <= detail::kTiny;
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
// intersection primitives (end angles excluded, ranges through +-pi cut at kArcCut).
bool AngleOnArc(const Piece& arc, double x, double y) {
    const double angle = std::atan2(y - arc.cy, x - arc.cx);
    const double lo = arc.dir > 0.0 ? arc.a0 : arc.a1;
    const double hi = arc.dir > 0.0 ? arc.a1 : arc.a0;
    if (hi > lo) return lo < angle && angle < hi;
    return (lo < angle && angle < detail::kArcCut) || (-detail::kArcCut < angle && angle < hi);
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
    if (!(a > detail::kTiny)) return false;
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
    return AngleOnArc(arc, wx, wy);
}

// Neighbouring arcs: their circles meet at V and at the mirror image of V in the line of centres.
// Arcs on one circle run over each other from V exactly when they turn opposite ways.
bool NeighbourArcsCross(const Piece& a, const Piece& b, const SharedVertices& shared, double tolerance) {
    const double ex = b.cx - a.cx;
    const double ey = b.cy - a.cy;
    const double d = std::sqrt(ex * ex + ey * ey);
    if (!(d > detail::kTiny)) return (a.dir > 0.0) != (b.dir > 0.0);
    const double ux = ex / d;
    const double uy = ey / d;
    const double px = shared.x[0] - a.cx;
    const double py = shared.y[0] - a.cy;
    const double along = px * ux + py * uy;
    const double wx = a.cx + (2.0 * along * ux - px);
    const double wy = a.cy + (2.0 * along * uy - py);
    if (NearSharedVertex(wx, wy, shared, tolerance)) return false;
    return AngleOnArc(a, wx, wy) && AngleOnArc(b, wx, wy);
}

PairResult TestPair(
    const Primitives& prim, const Piece& a, const Piece& b, bool neighbours, const SharedVertices& shared) {
    double xa = 0.0;
    double ya = 0.0;
    double xb = 0.0;
    double yb = 0.0;
    if (!a.isArc && !b.isArc) {
        const SegmentsRelPosition rel = prim.segSeg(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0, b.x1, b.y1, &xa, &ya);
        if (!neighbours) {
            return rel == SegmentsRelPosition::Crossing || rel == SegmentsRelPosition::Overlapping
                       ? PairResult::Intersect
                       : PairResult::Separate;
        }
        // Neighbours meet at their shared vertex (value 2 there, or 1 when they run on in one
        // line, the degenerate overlap being centred on the vertex). Only an overlap centred
        // elsewhere means that the outline doubles back over itself.
        if (rel != SegmentsRelPosition::Overlapping) return PairResult::Separate;
        for (int k = 0; k < shared.count; ++k) {
            if (IsVertex(xa, ya, shared.x[k], shared.y[k])) return PairResult::Separate;
        }
        return PairResult::Intersect;
    }

    int count = 0;
    if (a.isArc && b.isArc) {
        count = prim.arcArc(a.cx, a.cy, a.r, a.dir, a.a0, a.a1, b.cx, b.cy, b.r, b.dir, b.a0, b.a1, &xa, &ya, &xb, &yb);
        if (count < 0) return PairResult::NonPositiveRadius;
    } else {
        const Piece& seg = a.isArc ? b : a;
        const Piece& arc = a.isArc ? a : b;
        count = prim.segArc(
            seg.x0, seg.y0, seg.x1, seg.y1, arc.cx, arc.cy, arc.r, arc.dir, arc.a0, arc.a1, &xa, &ya, &xb, &yb);
        // An arc whose two angles are equal has no defined range to test against.
        if (count < 0) return PairResult::InvalidArc;
    }
    if (!neighbours) return count > 0 ? PairResult::Intersect : PairResult::Separate;
    if (shared.count == 0) {
        // First and last piece of an outline that does not return to its start: no vertex is
        // known to be shared, so only a second contact is evidence of a crossing.
        return count >= 2 ? PairResult::Intersect : PairResult::Separate;
    }
    // The primitives see the shared vertex only by the rounding of its angle against the arc's end
    // angle; the other contact is constructed directly instead.
    const double tolerance =
        kVertexContactTolerance * (std::fabs(shared.x[0]) + std::fabs(shared.y[0]) + PieceScale(a) + PieceScale(b));
    bool crosses = false;
    if (a.isArc && b.isArc) {
        crosses = NeighbourArcsCross(a, b, shared, tolerance);
    } else {
        crosses = NeighbourSegmentCrossesArc(a.isArc ? b : a, a.isArc ? a : b, shared, tolerance);
    }
    return crosses ? PairResult::Intersect : PairResult::Separate;
}

Outcome FindSelfIntersection(const Primitives& prim, const std::vector<Piece>& pieces) {
    const std::size_t n = pieces.size();
    if (n == 0) return Outcome::Simple;
    const Piece& first = pieces.front();
    const Piece& last = pieces.back();
    const bool closed =
        std::fabs(last.x1 - first.x0) <= detail::kTiny && std::fabs(last.y1 - first.y0) <= detail::kTiny;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const bool consecutive = j == i + 1;
            const bool closing = i == 0 && j + 1 == n;
            SharedVertices shared{{0.0, 0.0}, {0.0, 0.0}, 0};
            if (consecutive) {
                shared.x[shared.count] = pieces[i].x1;
                shared.y[shared.count] = pieces[i].y1;
                ++shared.count;
            }
            if (closing && closed) {
                shared.x[shared.count] = first.x0;
                shared.y[shared.count] = first.y0;
                ++shared.count;
            }
            switch (TestPair(prim, pieces[i], pieces[j], consecutive || closing, shared)) {
                case PairResult::Separate:
                    break;
                case PairResult::Intersect:
                    return Outcome::Intersects;
                case PairResult::InvalidArc:
                    return Outcome::InvalidArc;
                case PairResult::NonPositiveRadius:
                    return Outcome::NonPositiveRadius;
            }
        }
    }
    return Outcome::Simple;
}

Piece MakePiece(const GeometryUtils::Point& start, const GeometryUtils::Elem& elem) {
    const GeometryUtils::Arc& arc = elem.arc;
    return Piece{elem.type == kArcElem,
                 start.x,
                 start.y,
                 arc.end.x,
                 arc.end.y,
                 arc.center.x,
                 arc.center.y,
                 arc.radius,
                 arc.dir,
                 arc.startAngle,
                 arc.endAngle};
}

}  // namespace

ErrorCode GeometryUtils::GetElemPoint(ElemIter it, Point2D<double>* point) {
    if (!IsValidElemType(it->type)) return ErrorCode::InvalidInput;
    point->x = it->arc.end.x;
    point->y = it->arc.end.y;
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::CheckLength(ElemIter a, ElemIter b, bool* zeroLength) {
    if (!IsValidElemType(a->type)) return ErrorCode::InvalidInput;
    if (!IsValidElemType(b->type)) return ErrorCode::InvalidInput;
    *zeroLength = std::fabs(a->arc.end.x - b->arc.end.x) <= detail::kTiny &&
                  std::fabs(a->arc.end.y - b->arc.end.y) <= detail::kTiny;
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::GetNextIter(const std::vector<Elem>& curve, ElemIter from, ElemIter* next) {
    if (from == curve.end()) return ErrorCode::InvalidInput;
    ElemIter candidate = from + 1;
    while (candidate != curve.end()) {
        bool zeroLength = false;
        const ErrorCode rc = CheckLength(from, candidate, &zeroLength);
        if (rc != ErrorCode::Success) return rc;
        if (!zeroLength) {
            *next = candidate;
            return ErrorCode::Success;
        }
        ++candidate;
    }
    return ErrorCode::InvalidInput;
}

ErrorCode GeometryUtils::CheckPolySelfIntersection(const std::vector<Elem>& curve) {
    if (curve.empty() || curve.front().type != kSegmentElem) return ErrorCode::InvalidInput;
    // An element of unknown type anywhere makes the curve invalid, also behind the last piece the
    // walk would reach: a curve is never reported simple on the strength of a partial walk.
    for (const Elem& elem : curve) {
        if (!IsValidElemType(elem.type)) return ErrorCode::InvalidInput;
    }

    std::vector<Piece> pieces;
    ElemIter prev = curve.begin();
    ElemIter cur;
    while (GetNextIter(curve, prev, &cur) == ErrorCode::Success) {
        Point2D<double> start{};
        GetElemPoint(prev, &start);
        pieces.push_back(MakePiece(Point{start.x, start.y}, *cur));
        prev = cur;
    }
    // One piece has nothing to be compared with; two segments share only their vertices.
    if (pieces.size() < 2) return ErrorCode::InvalidInput;
    if (pieces.size() == 2 && !pieces[0].isArc && !pieces[1].isArc) return ErrorCode::InvalidInput;

    const Primitives prim{
        &GetLineSegmentsIntersection, &GetLineSegmentAndCircleArcIntersection, &GetCircleArcAndCircleArcIntersection};
    switch (FindSelfIntersection(prim, pieces)) {
        case Outcome::Simple:
            return ErrorCode::Success;
        case Outcome::Intersects:
            return ErrorCode::SelfIntersection;
        case Outcome::InvalidArc:
        case Outcome::NonPositiveRadius:
            break;
    }
    return ErrorCode::InvalidInput;
}

ErrorCode GeometryUtils::GetArea(const std::vector<Elem>& curve, double* area) {
    if (curve.empty()) return ErrorCode::InvalidInput;
    const ErrorCode rc = CheckPolySelfIntersection(curve);
    if (rc != ErrorCode::Success) return rc;
    if (curve.front().type != kSegmentElem) return ErrorCode::InvalidInput;

    // Trapezoid form throughout (twice the area between each piece and the x axis, clockwise
    // positive); an arc is the path start -> centre -> end plus its sector, signed by dir.
    Point p = curve.front().arc.end;
    double sum = 0.0;
    for (std::size_t k = 1; k < curve.size(); ++k) {
        const Elem& elem = curve[k];
        const Point q = elem.arc.end;
        // Zero-length elements are no pieces of the outline (the self-intersection walk skips
        // them too), whatever their arc fields say.
        if (std::fabs(q.x - p.x) <= detail::kTiny && std::fabs(q.y - p.y) <= detail::kTiny) continue;
        if (elem.type == kSegmentElem) {
            sum += (q.x * p.y - q.y * p.x) + (q.y * q.x - p.y * p.x);
        } else if (elem.type == kArcElem) {
            const Point c = elem.arc.center;
            const double r = elem.arc.radius;
            double a0 = elem.arc.startAngle;
            double a1 = elem.arc.endAngle;
            if (elem.arc.dir < 0.0 && a1 > a0) a0 += detail::kTwoPi;
            if (elem.arc.dir >= 0.0 && a0 > a1) a1 += detail::kTwoPi;
            sum += (q.x - p.x) * c.y + (q.x - c.x) * q.y + (c.x - p.x) * p.y + r * r * (a0 - a1);
        } else {
            return ErrorCode::InvalidInput;
        }
        p = q;
    }
    *area = sum * 0.5;
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::CheckPolySelfIntersection(std::vector<double>& coords,
                                                   const std::vector<std::int32_t>& indices,
                                                   bool* intersects) {
    if (indices.empty() || coords.empty()) return ErrorCode::InvalidInput;
    if (!detail::PackedLayoutIsValid(coords, indices)) return ErrorCode::InvalidInput;
    // The closing vertex is read where it lies (after the last record, or the first vertex when
    // it is not stored), so the caller's coordinates are never modified, even temporarily.
    std::size_t closing = 0;
    if (!detail::ClosingVertexPosition(coords, indices, &closing)) return ErrorCode::InvalidInput;

    const std::size_t lastEnd = detail::GroupEnd(indices.back());
    std::vector<Piece> pieces;
    std::size_t start = 0;
    for (const std::int32_t value : indices) {
        PolylineParam param{};
        GetPolylineParam(value, &param);
        if (param.type != kPointRecords && param.type != kArcRecords) return ErrorCode::InvalidInput;
        const std::size_t end = detail::GroupEnd(value);
        const std::size_t increment = static_cast<std::size_t>(param.increment);
        for (std::size_t p = start; p < end; p += increment) {
            const std::size_t q = p + increment < lastEnd ? p + increment : closing;
            Piece piece{param.type == kArcRecords,
                        coords[p],
                        coords[p + 1],
                        coords[q],
                        coords[q + 1],
                        0.0,
                        0.0,
                        0.0,
                        0.0,
                        0.0,
                        0.0};
            // A repeated vertex (including a last record that repeats the first vertex) is no
            // piece, exactly as a zero-length element of a curve; otherwise its neighbours would
            // stop being neighbours and their shared vertex would count as a contact.
            if (IsZeroLength(piece)) continue;
            if (piece.isArc) {
                piece.cx = coords[p + 2];
                piece.cy = coords[p + 3];
                piece.r = coords[p + 4];
                piece.dir = coords[p + 5];
                piece.a0 = coords[p + 6];
                piece.a1 = coords[p + 7];
            }
            pieces.push_back(piece);
        }
        start = end;
    }

    const Primitives prim{
        &GetLineSegmentsIntersection, &GetLineSegmentAndCircleArcIntersection, &GetCircleArcAndCircleArcIntersection};
    switch (FindSelfIntersection(prim, pieces)) {
        case Outcome::Simple:
            *intersects = false;
            return ErrorCode::Success;
        case Outcome::Intersects:
            *intersects = true;
            return ErrorCode::Success;
        case Outcome::InvalidArc:
            return ErrorCode::InvalidInput;
        case Outcome::NonPositiveRadius:
            return ErrorCode::ArcRecordWithoutRadius;
    }
    return ErrorCode::InvalidInput;
}

}  // namespace ZuvUz
