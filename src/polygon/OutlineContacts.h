#pragma once
// Contacts between the pieces of a closed outline: the rules both self-intersection tests share,
// the quadratic search over all pairs of pieces and the sweep that finds the same contacts in
// O(n log n).
//
// A piece is a segment or an arc of the outline, in outline order, zero-length pieces left out.
// Pieces i and j are neighbours when j = i + 1, or when they are the first and the last piece;
// neighbours share a vertex and are judged by their own rule (NeighbourPairCrosses). Any other
// two pieces are in contact when they cross, touch, overlap or come within the contact tolerance
// of each other anywhere, an arc's end points included.

#include <cstddef>
#include <vector>

#include "GeometryUtils.h"
#include "Numeric.h"

namespace ZuvUz::detail {

struct Piece {
    bool isArc;
    double x0, y0;                  // start vertex
    double x1, y1;                  // end vertex
    double cx, cy, r, dir, a0, a1;  // arcs only; the arc runs from angle a0 to a1, ccw for dir > 0
};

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

// The intersection primitives are private members of GeometryUtils; its members hand them over.
struct IntersectionPrimitives {
    SegSegFn segSeg;
    SegArcFn segArc;
    ArcArcFn arcArc;
};

enum class Outcome { Simple, Intersects, InvalidArc, NonPositiveRadius };

// Pieces closer than this to each other are in contact: kContactUlps units of double epsilon
// times the largest coordinate magnitude of the outline. A rounding step of a coordinate is at
// most one epsilon of that magnitude, and the distances below are computed to within a few more,
// so two pieces that come within two rounding steps of each other are always reported; pieces
// further apart than the tolerance never are.
inline constexpr double kContactUlps = 8.0;

// The contact tolerance of a set of pieces (see kContactUlps). Non-finite values are skipped;
// they take part in no contact.
double ContactTolerance(const std::vector<Piece>& pieces);

// Largest finite coordinate magnitude a piece reaches (for an arc, its whole circle).
double PieceMagnitude(const Piece& piece);

// Whether any value of the pieces is non-finite or so large that squares of coordinate
// differences could overflow: the sweep then leaves the search to the pairwise test, whose
// answer does not depend on an order that such values cannot give.
bool NeedsPairwiseSearch(const std::vector<Piece>& pieces);

bool AreNeighbours(std::size_t i, std::size_t j, std::size_t count);

// Distance of (px, py) from the piece within `tolerance`.
bool PointNearPiece(double px, double py, const Piece& piece, double tolerance);

// Whether an arc passes through the point at `angle` about its centre; its end angles included.
bool AngleOnArc(const Piece& arc, double angle);

// Contact of two pieces that are not neighbours.
bool PiecesTouch(const Piece& a, const Piece& b, double tolerance);

// An arc with equal start and end angles met by a segment, or an arc of radius <= 0 met by
// another arc, anywhere in the outline: the first such pair in outline order decides which.
Outcome FindInvalidArcs(const std::vector<Piece>& pieces);

// Neighbouring pieces that meet anywhere but at their shared vertex.
bool NeighboursCross(const IntersectionPrimitives& prim, const std::vector<Piece>& pieces, double tolerance);

// The pieces without those shorter than the tolerance, each piece starting where the one kept
// before it ends.
std::vector<Piece> WithoutShortPieces(const std::vector<Piece>& pieces, double tolerance);

// The whole test: invalid arcs first, then neighbours, then every other pair of pieces; by the
// sweep, or pair by pair (quadratic; the reference the sweep is tested against).
Outcome FindSelfIntersection(const IntersectionPrimitives& prim, const std::vector<Piece>& pieces);
Outcome FindSelfIntersectionPairwise(const IntersectionPrimitives& prim, const std::vector<Piece>& pieces);

// Contact search of the sweep over pieces that NeedsPairwiseSearch accepts: true when some two
// pieces that are not neighbours touch.
bool SweepFindsContact(const std::vector<Piece>& pieces, double tolerance);
bool PairwiseFindsContact(const std::vector<Piece>& pieces, double tolerance);

}  // namespace ZuvUz::detail
