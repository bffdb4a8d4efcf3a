// Contact search by a sweep from left to right, in O(n log n).
//
// Notation: every piece is cut into x-monotone parts (a segment is one part; an arc is cut where
// it passes its circle's leftmost and rightmost points, so each part is an upper or a lower part
// of its circle). L and R are a part's end points in (x, y) order. The status holds the parts the
// sweep line crosses, ordered from bottom to top.
//
// Two parts that do not touch keep their vertical order wherever both exist, so the order of two
// parts is read once, where the later of them begins: is that point below or above the other
// part? Contacts are looked for only between parts that are next to each other in the status:
// a part that comes in is tested against its neighbours below and above (and on past those that
// pass within the tolerance of its left end, where several pieces meet at one vertex), and a part
// that leaves lets its two neighbours meet. Before the first contact, every contact is between
// parts that are next to each other at some moment, so the first contact is found. A part that
// leaves is tested in the same way around its right end.
//
// Vertices of pieces that are not neighbours are compared with each other beforehand, through a
// grid: two that nearly meet can lie on either side of a steep part in the status.
//
// Rounding: a point within the contact tolerance of a part has no reliable side. The comparison
// then orders by where the two parts are further on, and the pair is tested; if the two are not
// neighbours, that test reports the contact. A part stays in the status until the sweep has
// passed its right end by the tolerance (continuing level from its end), so that end points that
// nearly meet, one just after the other, are still compared.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "Numeric.h"
#include "polygon/OutlineContacts.h"

namespace ZuvUz::detail {

namespace {

enum class PartKind : std::uint8_t { Segment, UpperArc, LowerArc };

struct Part {
    double lx, ly, rx, ry;
    double cx, cy, r;  // arcs only
    std::uint32_t piece;
    PartKind kind;
};

// An arc end this close (in radians) to its circle's leftmost or rightmost point is taken to lie
// there: a part that overshoots by that angle leaves x-monotonicity by about r * 1e-24.
constexpr double kExtremeAngleMargin = 1e-12;

constexpr double kHalfTurn = 0.5 * kFullTurn;

// A walk from a part's end goes on past parts within this many contact tolerances of that end.
// Testing a pair that does not touch costs one test; near the tolerance the sweep's placing of
// parts and the contact test can round differently, and a walk that stopped one part short would
// miss a contact.
constexpr double kWalkBand = 4.0;

bool LexLess(double ax, double ay, double bx, double by) {
    return ax < bx || (ax == bx && ay < by);
}

double Sq(double v) {
    return v * v;
}

double NormalizedTurn(double angle) {
    double a = std::fmod(angle, kFullTurn);
    if (a < 0.0) a += kFullTurn;
    return a;
}

void AddPart(std::vector<Part>* parts,
             double ax,
             double ay,
             double bx,
             double by,
             const Piece& piece,
             std::uint32_t index,
             PartKind kind) {
    Part part{ax, ay, bx, by, piece.cx, piece.cy, piece.r, index, kind};
    if (LexLess(bx, by, ax, ay)) {
        part.lx = bx;
        part.ly = by;
        part.rx = ax;
        part.ry = ay;
    }
    parts->push_back(part);
}

// Where an arc ends: at its vertex, unless the vertex lies further than the tolerance from the
// circle's point at the end angle (rounding in the caller's data can leave it there). The arc is
// then its circle's points between the angles, and the vertex a point of the piece on its own
// (the contact rules test both), so the vertex becomes a part of no length.
void ArcEnd(std::vector<Part>* parts,
            const Piece& arc,
            std::uint32_t index,
            double angle,
            double vx,
            double vy,
            double tol,
            double* x,
            double* y) {
    const double cx = arc.cx + arc.r * std::cos(angle);
    const double cy = arc.cy + arc.r * std::sin(angle);
    if (Sq(cx - vx) + Sq(cy - vy) <= tol * tol) {
        *x = vx;
        *y = vy;
        return;
    }
    *x = cx;
    *y = cy;
    AddPart(parts, vx, vy, vx, vy, arc, index, PartKind::Segment);
}

void SplitArc(std::vector<Part>* parts, const Piece& arc, std::uint32_t index, double tol) {
    // Counter-clockwise from the end at `from` over `span`; the vertices themselves are the outer
    // ends, so that parts meet their neighbouring pieces exactly.
    const bool ccw = arc.dir > 0.0;
    const double from = ccw ? arc.a0 : arc.a1;
    const double to = ccw ? arc.a1 : arc.a0;
    double span = std::fmod(to - from, kFullTurn);
    if (span <= 0.0) span += kFullTurn;
    double offsets[4];
    int count = 0;
    offsets[count++] = 0.0;
    double cuts[2] = {NormalizedTurn(-from), NormalizedTurn(kHalfTurn - from)};
    if (cuts[1] < cuts[0]) std::swap(cuts[0], cuts[1]);
    for (const double cut : cuts) {
        if (cut > kExtremeAngleMargin && cut < span - kExtremeAngleMargin) offsets[count++] = cut;
    }
    offsets[count++] = span;
    double px = 0.0;
    double py = 0.0;
    double endX = 0.0;
    double endY = 0.0;
    ArcEnd(parts, arc, index, from, ccw ? arc.x0 : arc.x1, ccw ? arc.y0 : arc.y1, tol, &px, &py);
    ArcEnd(parts, arc, index, to, ccw ? arc.x1 : arc.x0, ccw ? arc.y1 : arc.y0, tol, &endX, &endY);
    for (int k = 1; k < count; ++k) {
        double qx = endX;
        double qy = endY;
        if (k + 1 < count) {
            // A cut lies at angle 0 or pi: the rightmost or the leftmost point.
            const bool rightmost = std::cos(from + offsets[k]) > 0.0;
            qx = rightmost ? arc.cx + arc.r : arc.cx - arc.r;
            qy = arc.cy;
        }
        const double middle = from + 0.5 * (offsets[k - 1] + offsets[k]);
        AddPart(parts, px, py, qx, qy, arc, index, std::sin(middle) >= 0.0 ? PartKind::UpperArc : PartKind::LowerArc);
        px = qx;
        py = qy;
    }
}

bool PointNearPart(double px, double py, const Part& t, double tol) {
    const double tol2 = tol * tol;
    if (Sq(px - t.lx) + Sq(py - t.ly) <= tol2) return true;
    if (Sq(px - t.rx) + Sq(py - t.ry) <= tol2) return true;
    if (t.kind == PartKind::Segment) {
        const double dx = t.rx - t.lx;
        const double dy = t.ry - t.ly;
        const double ax = px - t.lx;
        const double ay = py - t.ly;
        const double along = ax * dx + ay * dy;
        const double len2 = dx * dx + dy * dy;
        if (along <= 0.0 || along >= len2) return false;  // nearest to an end, tested above
        const double cross = dx * ay - dy * ax;
        return cross * cross <= tol2 * len2;
    }
    if (px < t.lx - tol || px > t.rx + tol) return false;
    const double ddy = py - t.cy;
    if (t.kind == PartKind::UpperArc ? ddy < -tol : ddy > tol) return false;
    const double dist = std::sqrt(Sq(px - t.cx) + Sq(ddy));
    return std::fabs(dist - t.r) <= tol;
}

// -1 when (px, py) lies below part t, +1 above, 0 within the tolerance of it. The point lies in
// t's x-range, or after its right end by no more than the sweep's delay.
int Side(const Part& t, double px, double py, double tol) {
    if (px > t.rx) {
        // After the right end the part continues level from it.
        if (PointNearPart(px, py, t, tol)) return 0;
        return py >= t.ry ? 1 : -1;
    }
    if (t.kind == PartKind::Segment) {
        const double dx = t.rx - t.lx;
        const double dy = t.ry - t.ly;
        const double ax = px - t.lx;
        const double ay = py - t.ly;
        const double cross = dx * ay - dy * ax;
        // The cross product's rounding stays far below this bound, so its sign is the side.
        if (std::fabs(cross) > 2.0 * tol * (std::fabs(dx) + std::fabs(dy))) return cross > 0.0 ? 1 : -1;
        if (PointNearPart(px, py, t, tol)) return 0;
        // Beside the line but beyond an end of a steep segment: the end decides.
        const double along = ax * dx + ay * dy;
        if (along <= 0.0) return py >= t.ly ? 1 : -1;
        if (along >= dx * dx + dy * dy) return py >= t.ry ? 1 : -1;
        return cross > 0.0 ? 1 : -1;
    }
    const double tol2 = tol * tol;
    if (Sq(px - t.lx) + Sq(py - t.ly) <= tol2 || Sq(px - t.rx) + Sq(py - t.ry) <= tol2) return 0;
    const double ddx = px - t.cx;
    const double ddy = py - t.cy;
    const double d2 = ddx * ddx + ddy * ddy;
    bool inside = false;
    if (d2 > Sq(t.r + 2.0 * tol)) {
        inside = false;
    } else if (t.r > 2.0 * tol && d2 < Sq(t.r - 2.0 * tol)) {
        inside = true;
    } else {
        if (PointNearPart(px, py, t, tol)) return 0;
        inside = d2 < t.r * t.r;
    }
    // Inside the circle is below an upper part and above a lower one; so is the far side of the
    // centre's level.
    if (t.kind == PartKind::UpperArc) return (ddy < 0.0 || inside) ? -1 : 1;
    return (ddy > 0.0 || inside) ? 1 : -1;
}

// The point of part t above or below x (clamped to its x-range).
void PointAt(const Part& t, double x, double* px, double* py) {
    const double xc = std::min(std::max(x, t.lx), t.rx);
    *px = xc;
    if (t.kind == PartKind::Segment) {
        const double dx = t.rx - t.lx;
        *py = dx > 0.0 ? t.ly + (t.ry - t.ly) * ((xc - t.lx) / dx) : t.ly;
        return;
    }
    const double h = std::sqrt(std::max(0.0, (t.r - (xc - t.cx)) * (t.r + (xc - t.cx))));
    *py = t.kind == PartKind::UpperArc ? t.cy + h : t.cy - h;
}

class Sweep {
public:
    Sweep(const std::vector<Piece>& pieces, double tolerance)
        : pieces_(pieces), tol_(tolerance), status_(Below{this}) {}

    bool FindsContact();

private:
    struct Below {
        Sweep* sweep;
        bool operator()(std::uint32_t a, std::uint32_t b) const { return sweep->IsBelow(a, b); }
    };
    using Status = std::set<std::uint32_t, Below>;

    bool IsBelow(std::uint32_t a, std::uint32_t b);
    bool TieIsBelow(std::uint32_t a, std::uint32_t b);
    void Test(std::uint32_t a, std::uint32_t b);
    void Insert(std::uint32_t s);
    void Remove(std::uint32_t e);
    void Walk(Status::iterator it, double x, double y);

    const std::vector<Piece>& pieces_;
    double tol_;
    std::vector<Part> parts_;
    Status status_;
    std::vector<Status::iterator> where_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ties_;
    bool found_ = false;
    bool lost_ = false;
};

bool Sweep::IsBelow(std::uint32_t a, std::uint32_t b) {
    if (a == b) return false;
    const Part& pa = parts_[a];
    const Part& pb = parts_[b];
    // Read the order where the later of the two begins.
    if (LexLess(pb.lx, pb.ly, pa.lx, pa.ly)) {
        const int side = Side(pb, pa.lx, pa.ly, tol_);
        if (side != 0) return side < 0;
    } else if (LexLess(pa.lx, pa.ly, pb.lx, pb.ly)) {
        const int side = Side(pa, pb.lx, pb.ly, tol_);
        if (side != 0) return side > 0;
    }
    return TieIsBelow(a, b);
}

// The two parts begin within the tolerance of each other: the pair is tested, and the order is
// read further on: where the first of them ends, against the other; where the other ends, against
// the first (continued level beyond its end); half-way; and last by number.
bool Sweep::TieIsBelow(std::uint32_t a, std::uint32_t b) {
    // Decided for the pair in one fixed order, so that the answer for (b, a) is the opposite.
    if (b < a) return !TieIsBelow(b, a);
    ties_.emplace_back(a, b);
    const Part& pa = parts_[a];
    const Part& pb = parts_[b];
    const bool aEndsFirst = LexLess(pa.rx, pa.ry, pb.rx, pb.ry);
    const Part& first = aEndsFirst ? pa : pb;
    const Part& other = aEndsFirst ? pb : pa;
    int firstBelow = -Side(other, first.rx, first.ry, tol_);  // +1: first below other
    if (firstBelow == 0) firstBelow = Side(first, other.rx, other.ry, tol_);
    if (firstBelow == 0) {
        const double middle = 0.5 * (std::max(pa.lx, pb.lx) + first.rx);
        double x = 0.0;
        double y = 0.0;
        PointAt(first, middle, &x, &y);
        firstBelow = -Side(other, x, y, tol_);
    }
    if (firstBelow != 0) return aEndsFirst ? firstBelow > 0 : firstBelow < 0;
    return true;  // a < b
}

void Sweep::Test(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t i = parts_[a].piece;
    const std::uint32_t j = parts_[b].piece;
    if (i == j || AreNeighbours(i, j, pieces_.size())) return;
    if (PiecesTouch(pieces_[i], pieces_[j], tol_)) found_ = true;
}

void Sweep::Insert(std::uint32_t s) {
    ties_.clear();
    const auto inserted = status_.insert(s);
    if (!inserted.second) {
        // Never expected: the comparison orders any two parts. Should rounding make two parts
        // equal after all, the status could no longer be trusted; the pairwise search decides.
        lost_ = true;
        return;
    }
    const auto it = inserted.first;
    where_[s] = it;
    for (const auto& tie : ties_) {
        Test(tie.first, tie.second);
        if (found_) return;
    }
    Walk(it, parts_[s].lx, parts_[s].ly);
}

// Tests the part at `it` against the next part upwards and downwards, and on past every part
// that passes within the tolerance of (x, y), one of its ends: where several pieces meet at one
// vertex, the two that touch need not be next to each other.
void Sweep::Walk(Status::iterator it, double x, double y) {
    const std::uint32_t s = *it;
    for (auto up = std::next(it); up != status_.end(); ++up) {
        Test(s, *up);
        if (found_ || !PointNearPart(x, y, parts_[*up], kWalkBand * tol_)) break;
    }
    if (found_) return;
    for (auto down = it; down != status_.begin();) {
        --down;
        Test(s, *down);
        if (found_ || !PointNearPart(x, y, parts_[*down], kWalkBand * tol_)) break;
    }
}

void Sweep::Remove(std::uint32_t e) {
    const auto it = where_[e];
    Walk(it, parts_[e].rx, parts_[e].ry);
    if (found_) return;
    const auto above = std::next(it);
    if (it != status_.begin() && above != status_.end()) Test(*std::prev(it), *above);
    status_.erase(it);
}

bool Sweep::FindsContact() {
    parts_.reserve(pieces_.size() + pieces_.size() / 2);
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        const Piece& p = pieces_[k];
        const auto index = static_cast<std::uint32_t>(k);
        if (p.isArc) {
            SplitArc(&parts_, p, index, tol_);
        } else {
            AddPart(&parts_, p.x0, p.y0, p.x1, p.y1, p, index, PartKind::Segment);
        }
    }
    // Parts in the order they arrive, so that a part's number is its place in that order;
    // departures as compact keys, sorted apart.
    std::sort(
        parts_.begin(), parts_.end(), [](const Part& a, const Part& b) { return LexLess(a.lx, a.ly, b.lx, b.ly); });
    const std::size_t count = parts_.size();
    struct Departure {
        double x, y;
        std::uint32_t part;
    };
    std::vector<Departure> departures(count);
    for (std::size_t k = 0; k < count; ++k) departures[k] = {parts_[k].rx, parts_[k].ry, static_cast<std::uint32_t>(k)};
    std::sort(departures.begin(), departures.end(), [](const Departure& a, const Departure& b) {
        return LexLess(a.x, a.y, b.x, b.y);
    });
    where_.resize(count);

    std::size_t next = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double x = parts_[k].lx;
        // Parts whose right end lies more than the tolerance behind the sweep leave first.
        while (next < count && departures[next].x + tol_ < x) {
            Remove(departures[next++].part);
            if (found_) return true;
        }
        Insert(static_cast<std::uint32_t>(k));
        if (lost_) return PairwiseFindsContact(pieces_, tol_);
        if (found_) return true;
    }
    while (next < count) {
        Remove(departures[next++].part);
        if (found_) return true;
    }
    return false;
}

// Vertices of pieces that are not neighbours within the tolerance of each other, found through a
// grid of cells as wide as the tolerance: such a pair may lie on either side of a steep part
// whose place in the status was read elsewhere, so the sweep alone could pass it by. A cell holds
// more than a few vertices only when non-neighbours touch, so the search stops early there.
bool VerticesTouch(const std::vector<Piece>& pieces, double tol) {
    // One entry per vertex: vertex k starts piece k and ends piece k - 1; one more for the end
    // of the last piece. Sorted by column of cells, then by y.
    struct Vertex {
        std::int64_t column;
        double x, y;
        std::uint32_t index;
    };
    const std::size_t n = pieces.size();
    const double cell = tol > 0.0 ? tol : 1.0;  // no tolerance: all coordinates are 0
    std::vector<Vertex> vertices;
    vertices.reserve(n + 1);
    const auto add = [&](double x, double y, std::size_t index) {
        vertices.push_back(
            Vertex{static_cast<std::int64_t>(std::floor(x / cell)), x, y, static_cast<std::uint32_t>(index)});
    };
    for (std::size_t k = 0; k < n; ++k) add(pieces[k].x0, pieces[k].y0, k);
    add(pieces.back().x1, pieces.back().y1, n);
    const auto before = [](const Vertex& a, const Vertex& b) {
        return a.column < b.column || (a.column == b.column && a.y < b.y);
    };
    std::sort(vertices.begin(), vertices.end(), before);
    const double tol2 = tol * tol;
    // Whether some piece at one vertex and some piece at the other are not neighbours, and the
    // vertices lie within the tolerance.
    const auto touch = [&](const Vertex& u, const Vertex& w) {
        if (Sq(w.x - u.x) + Sq(w.y - u.y) > tol2) return false;
        for (std::uint32_t du = 0; du < 2; ++du) {
            for (std::uint32_t dw = 0; dw < 2; ++dw) {
                if (u.index < du || u.index - du >= n || w.index < dw || w.index - dw >= n) continue;
                const std::uint32_t p = u.index - du;
                const std::uint32_t q = w.index - dw;
                if (p != q && !AreNeighbours(p, q, n)) return true;
            }
        }
        return false;
    };
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& v = vertices[i];
        // Upwards in its own column, then the next column over the band of y about it.
        for (std::size_t j = i + 1; j < vertices.size() && vertices[j].column == v.column; ++j) {
            if (vertices[j].y - v.y > tol) break;
            if (touch(v, vertices[j])) return true;
        }
        const Vertex from{v.column + 1, 0.0, v.y - tol, 0};
        for (auto w = std::lower_bound(vertices.begin(), vertices.end(), from, before);
             w != vertices.end() && w->column == v.column + 1 && w->y <= v.y + tol;
             ++w) {
            if (touch(v, *w)) return true;
        }
    }
    return false;
}

}  // namespace

bool SweepFindsContact(const std::vector<Piece>& pieces, double tolerance) {
    // Fewer than four pieces are all neighbours of each other.
    if (pieces.size() < 4) return false;
    if (VerticesTouch(pieces, tolerance)) return true;
    Sweep sweep(pieces, tolerance);
    return sweep.FindsContact();
}

}  // namespace ZuvUz::detail
