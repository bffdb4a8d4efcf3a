// Self-intersection of closed outlines (Elem curves and packed polylines) and the area of an
// Elem curve.
//
// Both tests reduce the outline to its pieces in outline order (zero-length elements skipped) and
// compare every pair of pieces once, in the order (i, j) with i < j, so that the first event met
// (a crossing or an invalid arc) decides the result. Two pieces are neighbours when j = i + 1, or
// when they are the first and the last piece (the outline returns to its start there). Neighbours
// share a vertex and are allowed that one contact; any other common point is a self-intersection:
// - two segments: for non-neighbours any common point, a crossing, a touch or a collinear overlap;
//   for neighbours only an overlap that is more than their shared vertex (the outline folds back);
// - a segment and an arc, or two arcs: the arc primitives exclude the arc's end angles, so a
//   shared vertex is normally not found at all. Rounding can still place it just inside the arc,
//   so neighbours may have one contact; two contacts, or one with a non-neighbour, count.

#include <cmath>
#include <cstddef>

#include "GeometryUtils.h"
#include "Numeric.h"
#include "polygon/PolygonInternal.h"

namespace ZuvUz {

namespace {

using SegSegFn = SegmentsRelPosition (*)(double, double, double, double, double, double, double, double, double*, double*);
using SegArcFn = int (*)(double,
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

bool IsVertex(double x, double y, double vx, double vy) { return x == vx && y == vy; }

bool IsZeroLength(const Piece& piece) {
    return std::fabs(piece.x1 - piece.x0) <= detail::kTiny && std::fabs(piece.y1 - piece.y0) <= detail::kTiny;
}

PairResult TestSegments(const Primitives& prim,
                        const Piece& a,
                        const Piece& b,
                        bool consecutive,
                        bool closing,
                        const Piece& firstPiece) {
    double x = 0.0;
    double y = 0.0;
    const SegmentsRelPosition rel = prim.segSeg(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0, b.x1, b.y1, &x, &y);
    if (!consecutive && !closing) {
        return rel == SegmentsRelPosition::Crossing || rel == SegmentsRelPosition::Overlapping
                   ? PairResult::Intersect
                   : PairResult::Separate;
    }
    // Neighbours meet at their shared vertex (value 2 there, or 1 when they run on in one line,
    // with the degenerate overlap centred on the vertex). Only an overlap centred elsewhere means
    // the outline doubles back over itself.
    if (rel != SegmentsRelPosition::Overlapping) return PairResult::Separate;
    if (consecutive && IsVertex(x, y, a.x1, a.y1)) return PairResult::Separate;
    if (closing && IsVertex(x, y, firstPiece.x0, firstPiece.y0)) return PairResult::Separate;
    return PairResult::Intersect;
}

PairResult TestPair(const Primitives& prim,
                    const Piece& a,
                    const Piece& b,
                    bool consecutive,
                    bool closing,
                    const Piece& firstPiece) {
    const bool neighbours = consecutive || closing;
    double xa = 0.0;
    double ya = 0.0;
    double xb = 0.0;
    double yb = 0.0;
    if (!a.isArc && !b.isArc) return TestSegments(prim, a, b, consecutive, closing, firstPiece);
    int count = 0;
    if (a.isArc && b.isArc) {
        count = prim.arcArc(a.cx, a.cy, a.r, a.dir, a.a0, a.a1, b.cx, b.cy, b.r, b.dir, b.a0, b.a1, &xa, &ya, &xb, &yb);
        if (count < 0) return PairResult::NonPositiveRadius;
    } else {
        const Piece& seg = a.isArc ? b : a;
        const Piece& arc = a.isArc ? a : b;
        count = prim.segArc(seg.x0, seg.y0, seg.x1, seg.y1, arc.cx, arc.cy, arc.r, arc.dir, arc.a0, arc.a1, &xa, &ya, &xb,
                            &yb);
        // An arc whose two angles are equal has no defined range to test against.
        if (count < 0) return PairResult::InvalidArc;
    }
    if (count >= 2) return PairResult::Intersect;
    if (count == 1 && !neighbours) return PairResult::Intersect;
    return PairResult::Separate;
}

Outcome FindSelfIntersection(const Primitives& prim, const std::vector<Piece>& pieces) {
    const std::size_t n = pieces.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const bool consecutive = j == i + 1;
            const bool closing = i == 0 && j + 1 == n;
            switch (TestPair(prim, pieces[i], pieces[j], consecutive, closing, pieces[0])) {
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
    return Piece{elem.type == 1,   start.x,          start.y,    arc.end.x,      arc.end.y,    arc.center.x,
                 arc.center.y,     arc.radius,       arc.dir,    arc.startAngle, arc.endAngle};
}

}  // namespace

ErrorCode GeometryUtils::GetElemPoint(ElemIter it, Point2D<double>* point) {
    if (it->type != 0 && it->type != 1) return ErrorCode::InvalidInput;
    point->x = it->arc.end.x;
    point->y = it->arc.end.y;
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::CheckLength(ElemIter a, ElemIter b, bool* zeroLength) {
    if (a->type != 0 && a->type != 1) return ErrorCode::InvalidInput;
    if (b->type != 0 && b->type != 1) return ErrorCode::InvalidInput;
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
    if (curve.empty() || curve.front().type != 0) return ErrorCode::InvalidInput;
    // An element of unknown type anywhere makes the curve invalid, also behind the last piece the
    // walk would reach: a curve is never reported simple on the strength of a partial walk.
    for (const Elem& elem : curve) {
        if (elem.type != 0 && elem.type != 1) return ErrorCode::InvalidInput;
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

    const Primitives prim{&GetLineSegmentsIntersection, &GetLineSegmentAndCircleArcIntersection,
                          &GetCircleArcAndCircleArcIntersection};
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
    if (curve.front().type != 0) return ErrorCode::InvalidInput;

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
        if (elem.type == 0) {
            sum += (q.x * p.y - q.y * p.x) + (q.y * q.x - p.y * p.x);
        } else if (elem.type == 1) {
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
        if (param.type != 0 && param.type != 1) return ErrorCode::InvalidInput;
        const std::size_t end = detail::GroupEnd(value);
        const std::size_t increment = static_cast<std::size_t>(param.increment);
        for (std::size_t p = start; p < end; p += increment) {
            const std::size_t q = p + increment < lastEnd ? p + increment : closing;
            Piece piece{param.type == 1, coords[p], coords[p + 1], coords[q], coords[q + 1], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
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

    const Primitives prim{&GetLineSegmentsIntersection, &GetLineSegmentAndCircleArcIntersection,
                          &GetCircleArcAndCircleArcIntersection};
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
