// Self-intersection of closed outlines (Elem curves and packed polylines) and the area of an
// Elem curve.
//
// Both tests reduce the outline to its pieces in outline order (zero-length elements and repeated
// vertices skipped) and hand them to the contact search of OutlineContacts.h: neighbouring pieces
// may share their vertex, any other common point of two pieces is a self-intersection.

#include <cmath>
#include <cstddef>

#include "CurveElements.h"
#include "GeometryUtils.h"
#include "Numeric.h"
#include "polygon/OutlineContacts.h"
#include "polygon/PolygonInternal.h"

namespace ZuvUz {

using detail::IsValidElemType;
using detail::kArcElem;
using detail::kSegmentElem;

namespace {

using detail::IntersectionPrimitives;
using detail::Outcome;
using detail::Piece;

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

bool IsZeroLength(const Piece& piece) {
    return std::fabs(piece.x1 - piece.x0) <= detail::kTiny && std::fabs(piece.y1 - piece.y0) <= detail::kTiny;
}

using SearchFn = Outcome (*)(const IntersectionPrimitives&, const std::vector<Piece>&);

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

namespace {

// The pieces of a curve: element 0 holds the start, each later element that moves away from the
// previous piece's end is one piece. InvalidInput for an element of unknown type anywhere (also
// behind the last piece the walk would reach: a curve is never reported simple on the strength of
// a partial walk) and for too few pieces to compare.
ErrorCode CurvePieces(const std::vector<GeometryUtils::Elem>& curve, std::vector<Piece>* pieces) {
    if (curve.empty() || curve.front().type != kSegmentElem) return ErrorCode::InvalidInput;
    for (const GeometryUtils::Elem& elem : curve) {
        if (!IsValidElemType(elem.type)) return ErrorCode::InvalidInput;
    }
    pieces->reserve(curve.size());
    // Zero-length elements are skipped exactly as the curve walkers skip them.
    const GeometryUtils::Point* start = &curve.front().arc.end;
    for (std::size_t k = 1; k < curve.size(); ++k) {
        const GeometryUtils::Elem& elem = curve[k];
        if (std::fabs(elem.arc.end.x - start->x) <= detail::kTiny &&
            std::fabs(elem.arc.end.y - start->y) <= detail::kTiny) {
            continue;
        }
        pieces->push_back(MakePiece(*start, elem));
        start = &elem.arc.end;
    }
    // One piece has nothing to be compared with; two segments share only their vertices.
    if (pieces->size() < 2) return ErrorCode::InvalidInput;
    if (pieces->size() == 2 && !(*pieces)[0].isArc && !(*pieces)[1].isArc) return ErrorCode::InvalidInput;
    return ErrorCode::Success;
}

ErrorCode CheckCurve(const std::vector<GeometryUtils::Elem>& curve,
                     const IntersectionPrimitives& prim,
                     SearchFn search) {
    std::vector<Piece> pieces;
    const ErrorCode rc = CurvePieces(curve, &pieces);
    if (rc != ErrorCode::Success) return rc;
    switch (search(prim, pieces)) {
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

// The pieces of a packed outline, in record order, repeated vertices left out.
ErrorCode PackedPieces(const std::vector<double>& coords,
                       const std::vector<std::int32_t>& indices,
                       std::vector<Piece>* pieces) {
    if (indices.empty() || coords.empty()) return ErrorCode::InvalidInput;
    if (!detail::PackedLayoutIsValid(coords, indices)) return ErrorCode::InvalidInput;
    // The closing vertex is read where it lies (after the last record, or the first vertex when
    // it is not stored), so the caller's coordinates are never modified, even temporarily.
    std::size_t closing = 0;
    if (!detail::ClosingVertexPosition(coords, indices, &closing)) return ErrorCode::InvalidInput;

    const std::size_t lastEnd = detail::GroupEnd(indices.back());
    pieces->reserve(lastEnd / 2);
    std::size_t start = 0;
    for (const std::int32_t value : indices) {
        const std::size_t end = detail::GroupEnd(value);
        const bool arcs = detail::RecordSize(value) == detail::kArcRecordSize;
        const std::size_t increment = detail::RecordSize(value);
        for (std::size_t p = start; p < end; p += increment) {
            const std::size_t q = p + increment < lastEnd ? p + increment : closing;
            Piece piece{arcs, coords[p], coords[p + 1], coords[q], coords[q + 1], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
            // A repeated vertex (including a last record that repeats the first vertex) is no
            // piece, exactly as a zero-length element of a curve; otherwise its neighbours would
            // stop being neighbours and their shared vertex would count as a contact.
            if (IsZeroLength(piece)) continue;
            if (arcs) {
                piece.cx = coords[p + 2];
                piece.cy = coords[p + 3];
                piece.r = coords[p + 4];
                piece.dir = coords[p + 5];
                piece.a0 = coords[p + 6];
                piece.a1 = coords[p + 7];
            }
            pieces->push_back(piece);
        }
        start = end;
    }
    return ErrorCode::Success;
}

ErrorCode CheckPacked(const std::vector<double>& coords,
                      const std::vector<std::int32_t>& indices,
                      bool* intersects,
                      const IntersectionPrimitives& prim,
                      SearchFn search) {
    std::vector<Piece> pieces;
    const ErrorCode rc = PackedPieces(coords, indices, &pieces);
    if (rc != ErrorCode::Success) return rc;
    switch (search(prim, pieces)) {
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

}  // namespace

ErrorCode GeometryUtils::CheckPolySelfIntersection(const std::vector<Elem>& curve) {
    const IntersectionPrimitives primitives = {
        &GetLineSegmentsIntersection, &GetLineSegmentAndCircleArcIntersection, &GetCircleArcAndCircleArcIntersection};
    return CheckCurve(curve, primitives, &detail::FindSelfIntersection);
}

ErrorCode GeometryUtils::CheckPolySelfIntersectionPairwise(const std::vector<Elem>& curve) {
    const IntersectionPrimitives primitives = {
        &GetLineSegmentsIntersection, &GetLineSegmentAndCircleArcIntersection, &GetCircleArcAndCircleArcIntersection};
    return CheckCurve(curve, primitives, &detail::FindSelfIntersectionPairwise);
}

ErrorCode GeometryUtils::CheckPolySelfIntersection(std::vector<double>& coords,
                                                   const std::vector<std::int32_t>& indices,
                                                   bool* intersects) {
    const IntersectionPrimitives primitives = {
        &GetLineSegmentsIntersection, &GetLineSegmentAndCircleArcIntersection, &GetCircleArcAndCircleArcIntersection};
    return CheckPacked(coords, indices, intersects, primitives, &detail::FindSelfIntersection);
}

ErrorCode GeometryUtils::CheckPolySelfIntersectionPairwise(std::vector<double>& coords,
                                                           const std::vector<std::int32_t>& indices,
                                                           bool* intersects) {
    const IntersectionPrimitives primitives = {
        &GetLineSegmentsIntersection, &GetLineSegmentAndCircleArcIntersection, &GetCircleArcAndCircleArcIntersection};
    return CheckPacked(coords, indices, intersects, primitives, &detail::FindSelfIntersectionPairwise);
}

ErrorCode GeometryUtils::GetArea(const std::vector<Elem>& curve, double* area) {
    if (curve.empty()) return ErrorCode::InvalidInput;
    const ErrorCode rc = CheckPolySelfIntersection(curve);
    if (rc != ErrorCode::Success) return rc;
    if (curve.front().type != kSegmentElem) return ErrorCode::InvalidInput;

    // Trapezoid form throughout (twice the area between each piece and a horizontal line,
    // clockwise positive); an arc is the path start -> centre -> end plus its sector, signed by
    // dir. The line is the one through the start point, not the x axis: far from the origin the
    // terms would otherwise be products of large coordinates whose rounding swamps a small
    // outline. Moving the line adds 2 * oy * (last x - first x), which is added back at the end
    // (zero for a closed curve). Products and sums are compensated.
    const double oy = curve.front().arc.end.y;
    const Point first = curve.front().arc.end;
    Point p = first;
    detail::CompensatedSum sum;
    for (std::size_t k = 1; k < curve.size(); ++k) {
        const Elem& elem = curve[k];
        const Point q = elem.arc.end;
        // Zero-length elements are no pieces of the outline (the self-intersection walk skips
        // them too), whatever their arc fields say.
        if (std::fabs(q.x - p.x) <= detail::kTiny && std::fabs(q.y - p.y) <= detail::kTiny) continue;
        const double py = p.y - oy;
        const double qy = q.y - oy;
        if (elem.type == kSegmentElem) {
            const double dx = q.x - p.x;
            sum.AddProduct(dx, qy);
            sum.AddProduct(dx, py);
        } else if (elem.type == kArcElem) {
            const Point c = elem.arc.center;
            const double r = elem.arc.radius;
            double a0 = elem.arc.startAngle;
            double a1 = elem.arc.endAngle;
            if (elem.arc.dir < 0.0 && a1 > a0) a0 += detail::kTwoPi;
            if (elem.arc.dir >= 0.0 && a0 > a1) a1 += detail::kTwoPi;
            sum.AddProduct(q.x - p.x, c.y - oy);
            sum.AddProduct(q.x - c.x, qy);
            sum.AddProduct(c.x - p.x, py);
            sum.AddProduct(r * r, a0 - a1);
        } else {
            return ErrorCode::InvalidInput;
        }
        p = q;
    }
    sum.AddProduct(2.0 * oy, p.x - first.x);
    *area = sum.Value() * 0.5;
    return ErrorCode::Success;
}

}  // namespace ZuvUz
