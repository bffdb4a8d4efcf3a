// The run fit: close points left out and checked afterwards, covered ranges carried back to the
// caller's indices, and every point measured against the curve as drawn. Ranges still to fit
// wait on an explicit stack (not recursion), so a long run with many splits cannot overflow it;
// what still fails is halved, and what cannot be fitted is kept as measured.

#include "RunFit.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "RunFitInternal.h"
#include "ThreadScratch.h"

namespace ZuvUz {

namespace {

using GU = GeometryUtils;
using detail::drawn::DrawnElement;
using detail::drawn::Elem;
using detail::drawn::Point;
using detail::runfit::At;
using detail::runfit::Drawn;
using detail::runfit::Rounded;
using detail::runfit::RunCheck;
using detail::runfit::Segment;
using detail::runfit::Verdict;

// The largest distance / w of the points each element stands for, from the element as drawn.
std::vector<double> ElementDeviations(const std::vector<WPoint>& points,
                                      const std::vector<Elem>& curve,
                                      const std::vector<GU::PointRange>& covered) {
    std::vector<double> deviation(curve.size(), 0.0);
    for (std::size_t k = 1; k < curve.size() && k < covered.size(); ++k) {
        const DrawnElement element(curve[k - 1].arc.end, curve[k]);
        for (std::int32_t i = covered[k].first; i <= covered[k].last; ++i) {
            const WPoint& p = points[static_cast<std::size_t>(i)];
            const double d = element.Distance(At(p), nullptr);
            deviation[k] = std::max(deviation[k], p.w > 0.0 ? d / p.w : (d > 0.0 ? HUGE_VAL : 0.0));
        }
    }
    return deviation;
}

// Storage the run fit reuses from fit to fit and from run to run (one per thread): a G-code
// file is many short runs, each fitted, redrawn and merged many times.
struct FitScratch {
    std::vector<WPoint> fitPoints;
    std::vector<char> kept;
    std::vector<std::int32_t> idx;
    std::vector<WPoint> sub;
    std::vector<double> distance, along;
    RunCheck check, arcCheck;
    std::vector<char> arcFollows;
    std::vector<Elem> curve, arcCurve, part, best, before;
    std::vector<Elem> elems;
    std::vector<GU::PointRange> partCovered, bestCovered, beforeCovered, spare, ranges;
    std::vector<char> bestFollows, follows, changed, followsPath;
    std::vector<std::size_t> corners;
    std::vector<Elem> cornerPart;
    std::vector<GU::PointRange> cornerRanges;

    // Storage that a long input grew is given back rather than held by the thread for good.
    void Trim() {
        constexpr std::size_t kKeptPoints = 1U << 16;
        if (fitPoints.capacity() > kKeptPoints || distance.capacity() > kKeptPoints || curve.capacity() > kKeptPoints ||
            sub.capacity() > kKeptPoints) {
            *this = FitScratch{};
        }
    }
};

class RunFitter {
public:
    RunFitter(const std::vector<WPoint>& points, const RunFitOptions& o, RunFitResult* r, ZuvUz::ExecutionState* s)
        : points_(points), options_(o), result_(r), state_(s), x_(lease_.Get()) {
        kept_.assign(points.size(), 0);
        fitPoints_ = points;
        if (o.grid > 0.0) {
            // Leave room for rounding: the fit aims inside the tolerance by one grid step.
            for (WPoint& p : fitPoints_) p.w = p.w > 2.0 * o.grid ? p.w - o.grid : p.w / 2.0;
        }
    }

    void Run() {
        const auto n = static_cast<std::int32_t>(points_.size());
        result_->distance.assign(points_.size(), 0.0);
        if (n == 0) return;
        std::vector<std::pair<std::int32_t, std::int32_t>> todo{{0, n - 1}};
        while (!todo.empty()) {
            const auto [a, b] = todo.back();
            todo.pop_back();
            FitRange(a, b, &todo);
        }
    }

private:
    void Raw(std::int32_t a, std::int32_t b) {
        Record(a, std::vector<double>(static_cast<std::size_t>(b - a + 1), 0.0));
        RunPiece piece;
        piece.first = a;
        piece.last = b;
        result_->pieces.push_back(std::move(piece));
    }

    // Distances of a piece about to be added, starting at point a; the point it shares with the
    // piece before keeps the smaller of its two distances.
    void Record(std::int32_t a, const std::vector<double>& d) {
        const bool shared = !result_->pieces.empty() && result_->pieces.back().last == a;
        for (std::size_t i = 0; i < d.size(); ++i) {
            double& slot = result_->distance[static_cast<std::size_t>(a) + i];
            slot = i == 0 && shared ? std::min(slot, d[i]) : d[i];
        }
    }

    // The library's fit of points a to b, drawn (rounded, firmware-safe). With `pin` the curve
    // starts at `first` (point a when null) and ends at `last` (the last point reached when
    // null). `end` gets the last point reached: before b when the fit stopped early. False when
    // the library refuses. `atCorners`: cut the fit beforehand at corners no element can round
    // (FindCorners), when the curve is pinned and must follow the polyline.
    bool FitDrawn(std::int32_t a,
                  std::int32_t b,
                  bool pin,
                  const Point* first,
                  const Point* last,
                  std::vector<Elem>* drawn,
                  std::vector<GU::PointRange>* covered,
                  std::int32_t* end,
                  bool atCorners = false) {
        // Keep the ends; leave out every point too close to the last one kept. The last point
        // stays, so a kept point too close to it gives way instead.
        std::vector<std::int32_t>& idx = idx_;
        idx.assign(1, a);
        for (std::int32_t i = a + 1; i < b; ++i) {
            if (GU::IsPointValidToFit(FitPoint(idx.back()), FitPoint(i))) idx.push_back(i);
        }
        while (idx.size() > 1 && !GU::IsPointValidToFit(FitPoint(idx.back()), FitPoint(b))) idx.pop_back();
        idx.push_back(b);
        for (std::int32_t i = a; i <= b; ++i) kept_[static_cast<std::size_t>(i)] = 0;
        for (std::int32_t i : idx) kept_[static_cast<std::size_t>(i)] = 1;

        std::vector<Elem>& curve = x_.curve;
        if (atCorners && pin && FindCorners()) {
            const Point from = first != nullptr ? *first : At(points_[static_cast<std::size_t>(a)]);
            return FitBetweenCorners(from, last, drawn, covered, end);
        }
        if (idx.size() == 2) {
            // Nothing between the ends but close points: one segment, checked like any fit.
            curve = {Segment(At(points_[static_cast<std::size_t>(a)])),
                     Segment(At(points_[static_cast<std::size_t>(b)]))};
            *covered = {{a, a}, {a, b}};
        } else if (!FitKept(0, idx.size() - 1, &curve, covered)) {
            return false;
        }
        *end = covered->back().last;
        const Point from = first != nullptr ? *first : At(points_[static_cast<std::size_t>(a)]);
        const Point to = last != nullptr ? *last : At(points_[static_cast<std::size_t>(*end)]);
        Drawn(&curve, covered, points_, from, to, pin, options_, drawn, &x_.spare);
        return true;
    }

    // The library's fit of the kept points at positions u to v of idx_, its ranges in run indices.
    // False when the library refuses.
    bool FitKept(std::size_t u, std::size_t v, std::vector<Elem>* curve, std::vector<GU::PointRange>* ranges) {
        std::vector<WPoint>& sub = sub_;
        sub.clear();
        for (std::size_t i = u; i <= v; ++i) sub.push_back(FitPoint(idx_[i]));
        double dev = 0.0;
        std::int32_t devIndex = -1;
        // The library appends to what the curve holds.
        curve->clear();
        ranges->clear();
        const ErrorCode code =
            GU::CreateFittingCurve(sub, options_.strategy, curve, ranges, &dev, &devIndex, state_, 100);
        if (code != ErrorCode::Success || curve->size() < 2 || ranges->size() != curve->size()) return false;
        for (GU::PointRange& r : *ranges) {
            r.first = idx_[u + static_cast<std::size_t>(r.first)];
            r.last = idx_[u + static_cast<std::size_t>(r.last)];
        }
        return true;
    }

    // Whether no element can stand for the kept points before, at and after position u of idx_
    // and pass the checks: the path turns so sharply there that every curve rounding the point
    // leaves the longer of its two moves by more than the polyline tolerance, and no segment
    // holds all three points. Each point may move by its tolerance: the direction of a move of
    // length d then turns by at most asin((w1 + w2) / d) <= pi / 2 (w1 + w2) / d, and what is
    // left of the turn is the least a circle through the three turns by at the middle one. Its
    // central angle over the longer move is then at least twice that, shared out in proportion
    // to the moves' lengths (chords grow more slowly than their angles), and its sagitta there,
    // less the tolerances, must still exceed the polyline tolerance.
    // A gentle corner (a straight move meeting a curve) is left to the library however far the
    // curve must leave the move: its fit of the whole stretch ends the curve off the point, where
    // the elements on either side join better (on slicers' files, cutting there too gave a few
    // more moves).
    bool IsCorner(std::size_t u) const {
        const WPoint& p = points_[static_cast<std::size_t>(idx_[u - 1])];
        const WPoint& q = points_[static_cast<std::size_t>(idx_[u])];
        const WPoint& r = points_[static_cast<std::size_t>(idx_[u + 1])];
        const double ax = q.x - p.x, ay = q.y - p.y, bx = r.x - q.x, by = r.y - q.y;
        const double cx = r.x - p.x, cy = r.y - p.y;
        const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
        const double lc = std::sqrt(cx * cx + cy * cy);
        // q's distance from the line through p and r, against what a segment near both can take.
        if (!(std::fabs(ax * cy - ay * cx) > (p.w + q.w + r.w) * lc)) return false;
        const double shiftA = (p.w + q.w) / la, shiftB = (q.w + r.w) / lb;
        if (!(shiftA < 1.0 && shiftB < 1.0)) return false;
        const double turn = std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by);
        const double least = turn - detail::kHalfPi * (shiftA + shiftB);
        if (!(least > kLeastCornerTurn)) return false;
        const double w = std::max({p.w, q.w, r.w});
        const double longer = std::max(la, lb) - 2.0 * w;
        if (!(longer > 0.0)) return false;
        const double central = 2.0 * least * longer / (la + lb + 4.0 * w);
        const double sagitta = longer / 2.0 * std::tan(std::min(central / 4.0, detail::kPi / 4.0));
        return sagitta - 2.0 * w > options_.polylineTolerance;
    }

    // The inner positions of idx_ that are corners (IsCorner), into the scratch list; true when
    // there is one. The library's fit takes no notice of the polyline and rounds such a point;
    // the check then finds the curve off the path, and the stretch is fitted again and again in
    // ever smaller halves until every element stops there: as many fits as elements, for a
    // zigzag of infill that ends as one segment per move.
    bool FindCorners() {
        std::vector<std::size_t>& corners = x_.corners;
        corners.clear();
        if (!(options_.polylineTolerance > 0.0)) return false;
        for (std::size_t u = 1; u + 1 < idx_.size(); ++u) {
            if (IsCorner(u)) corners.push_back(u);
        }
        return !corners.empty();
    }

    // FitDrawn cut at the corners FindCorners found: each stretch between two of them fitted
    // (one move: a segment) and drawn on its own, each starting where the one before ends (as
    // the library's elements do: on the fitted end, not necessarily on the corner itself), the
    // first at `from`, the last at `last` (the last point reached when null).
    bool FitBetweenCorners(const Point& from,
                           const Point* last,
                           std::vector<Elem>* drawn,
                           std::vector<GU::PointRange>* covered,
                           std::int32_t* end) {
        const std::vector<std::int32_t>& idx = idx_;
        const std::vector<std::size_t>& corners = x_.corners;
        std::vector<Elem>& curve = x_.curve;
        std::vector<GU::PointRange>& ranges = x_.cornerRanges;
        std::vector<Elem>& part = x_.cornerPart;
        const auto point = [&](std::size_t u) { return At(points_[static_cast<std::size_t>(idx[u])]); };
        drawn->clear();
        covered->clear();
        Point start = from;
        std::size_t u = 0;
        for (std::size_t k = 0; k <= corners.size(); ++k) {
            const std::size_t v = k < corners.size() ? corners[k] : idx.size() - 1;
            if (v - u == 1) {
                curve.assign({Segment(point(u)), Segment(point(v))});
                ranges.assign({{idx[u], idx[u]}, {idx[u], idx[v]}});
            } else if (!FitKept(u, v, &curve, &ranges)) {
                return false;
            }
            const std::int32_t reached = ranges.back().last;
            const bool final = v + 1 == idx.size() || reached != idx[v];
            const Point to = !final            ? curve.back().arc.end
                             : last != nullptr ? *last
                                               : At(points_[static_cast<std::size_t>(reached)]);
            Drawn(&curve, &ranges, points_, start, to, true, options_, &part, &x_.spare);
            const auto skip = static_cast<std::ptrdiff_t>(drawn->empty() ? 0 : 1);
            drawn->insert(drawn->end(), part.begin() + skip, part.end());
            covered->insert(covered->end(), ranges.begin() + skip, ranges.end());
            if (final) {
                *end = reached;
                return true;
            }
            start = to;
            u = v;
        }
        return true;
    }

    // Redraws the elements a failed check names, in place: their stretch of points is fitted
    // again in two halves that meet exactly at the failing point (or in the middle, for an
    // element that left the polyline), with the stretch's drawn start and end kept, so that
    // the rest of the piece stands as it is. A stretch of one move becomes a segment. False
    // when nothing can be redrawn there (the caller then splits the whole piece).
    bool Redraw(const Verdict& v,
                std::vector<Elem>* drawn,
                std::vector<GU::PointRange>* covered,
                std::vector<char>* followsPath) {
        const std::size_t k0 = v.firstElement, k1 = v.lastElement;
        if (k0 < 1 || k1 < k0) return false;
        const std::int32_t f = (*covered)[k0].first, l = (*covered)[k1].last;
        const Point s = (*drawn)[k0 - 1].arc.end, e = (*drawn)[k1].arc.end;
        std::vector<Elem>& elems = x_.elems;
        std::vector<GU::PointRange>& ranges = x_.ranges;
        elems.assign(1, Segment(s));
        ranges.assign(1, {f, f});
        if (l - f < 2) {
            if (k0 == k1 && (*drawn)[k0].type != kElemArc) return false;
            elems.push_back(Segment(e));
            ranges.push_back({f, l});
        } else {
            const std::int32_t m = v.split > f && v.split < l ? v.split : (f + l) / 2;
            const Point at = At(points_[static_cast<std::size_t>(m)]);
            const Point mid = options_.grid > 0.0 ? Rounded(at, options_.grid) : at;
            for (const auto& [from, to, pf, pl] : {std::tuple{f, m, s, mid}, std::tuple{m, l, mid, e}}) {
                std::vector<Elem>& part = x_.part;
                std::vector<GU::PointRange>& partCovered = x_.partCovered;
                std::int32_t end = -1;
                if (to - from < 2) {
                    part.assign({Segment(pf), Segment(pl)});
                    partCovered.assign({{from, from}, {from, to}});
                } else if (OneArcFor(from, to, pf, pl, &part, &partCovered)) {
                    // One arc holds the stretch: no need of the library's fit.
                } else if (!FitDrawn(from, to, true, &pf, &pl, &part, &partCovered, &end, true) || end != to) {
                    return false;
                }
                elems.insert(elems.end(), part.begin() + 1, part.end());
                ranges.insert(ranges.end(), partCovered.begin() + 1, partCovered.end());
            }
        }
        const auto at = static_cast<std::ptrdiff_t>(k0), past = static_cast<std::ptrdiff_t>(k1 + 1);
        drawn->erase(drawn->begin() + at, drawn->begin() + past);
        drawn->insert(drawn->begin() + at, elems.begin() + 1, elems.end());
        covered->erase(covered->begin() + at, covered->begin() + past);
        covered->insert(covered->begin() + at, ranges.begin() + 1, ranges.end());
        followsPath->erase(followsPath->begin() + at, followsPath->begin() + past);
        followsPath->insert(followsPath->begin() + at, elems.size() - 1, 0);
        return true;
    }

    void FitRange(std::int32_t a, std::int32_t b, std::vector<std::pair<std::int32_t, std::int32_t>>* todo) {
        if (b - a < 2) return Raw(a, b);
        std::vector<Elem> drawn;
        std::vector<GU::PointRange> covered;
        std::int32_t end = -1;  // before b when the fit stopped early
        if (!FitDrawn(a, b, options_.pinEnds, nullptr, nullptr, &drawn, &covered, &end)) {
            ++result_->failedPieces;
            return Raw(a, b);
        }
        std::vector<char>& followsPath = x_.followsPath;
        followsPath.assign(drawn.size(), 0);
        RunCheck& check = x_.check;
        check.Reset(points_, a, end);
        // Not cut at corners, the curve is Drawn's own.
        check.KeepDrawn(drawn);
        check.Measure(drawn, covered, 1, drawn.size());
        Verdict v = check.Check(drawn, covered, kept_, options_.polylineTolerance, &followsPath);
        // Where the drawn curve fails, redraw just the elements concerned; every redraw shortens
        // the stretches it fits, and the count is bounded besides.
        for (std::int32_t redraws = 0; v.split >= 0 && redraws <= end - a; ++redraws) {
            ++(v.splitAtClose ? result_->closeSplits : result_->splits);
            const std::size_t before = drawn.size();
            if (!Redraw(v, &drawn, &covered, &followsPath)) break;
            check.Measure(drawn, covered, v.firstElement, v.lastElement + 1 + drawn.size() - before);
            v = check.Check(drawn, covered, kept_, options_.polylineTolerance, &followsPath);
        }
        if (v.split >= 0) {
            // Fit the two sides separately, with the failing point as their common end: a
            // left-out point the curve misses, or where rounding or the polyline check failed.
            ++(v.splitAtClose ? result_->closeSplits : result_->splits);
            if (end < b) todo->push_back({end, b});
            todo->push_back({v.split, end});
            todo->push_back({a, v.split});
            return;
        }
        if (!v.failed && options_.mergeElements && drawn.size() > 2) {
            std::vector<Elem>& before = x_.before;
            std::vector<GU::PointRange>& beforeCovered = x_.beforeCovered;
            std::vector<char>& follows = x_.follows;
            std::vector<char>& changed = x_.changed;
            before = drawn;
            beforeCovered = covered;
            follows = followsPath;
            changed.assign(drawn.size(), 0);
            const bool tiled = check.Tiles(covered);
            if (Merge(&drawn, &covered, &follows, &changed)) {
                // Each merged arc passed the same checks on its own; the piece is measured again
                // for its distances, and kept as it was should that ever disagree. Elements
                // already found to follow the polyline, from the same start over the same points,
                // are not followed again; and where every element takes its points on from the
                // one before (so that no element's measure overlaps another's), only the changed
                // elements are measured again.
                if (tiled && check.Tiles(covered)) {
                    for (std::size_t k = 1; k < drawn.size();) {
                        std::size_t past = k;
                        while (past < drawn.size() && changed[past] != 0) ++past;
                        if (past > k) check.Measure(drawn, covered, k, past);
                        k = past + 1;
                    }
                } else {
                    check.Measure(drawn, covered, 1, drawn.size());
                }
                const Verdict merged = check.Check(drawn, covered, kept_, options_.polylineTolerance, &follows);
                if (merged.split >= 0 || merged.failed) {
                    drawn.swap(before);
                    covered.swap(beforeCovered);
                    check.Measure(drawn, covered, 1, drawn.size());
                } else {
                    v = merged;
                }
            }
        }
        if (v.failed) {
            ++result_->failedPieces;
            Raw(a, end);
        } else {
            for (std::int32_t i = a; i <= end; ++i)
                result_->closePoints += kept_[static_cast<std::size_t>(i)] == 0 ? 1 : 0;
            if (v.maxRelative > result_->maxRelativeDeviation) {
                result_->maxRelativeDeviation = v.maxRelative;
                result_->maxDeviationIndex = v.maxIndex;
            }
            RunPiece piece;
            piece.first = a;
            piece.last = end;
            piece.fitted = true;
            std::vector<double>& distance = distance_;
            distance.clear();
            for (std::int32_t i = a; i <= end; ++i) distance.push_back(check.Distance(i));
            Record(a, distance);
            piece.curve = std::move(drawn);
            piece.covered = std::move(covered);
            if (!check.ElementDeviations(piece.covered, &piece.deviation)) {
                piece.deviation = ElementDeviations(points_, piece.curve, piece.covered);
            }
            result_->pieces.push_back(std::move(piece));
        }
        if (end < b) todo->push_back({end, b});
    }

    // Where one arc, drawn and checked like any other, holds every point that neighbouring
    // elements stand for, it takes their place. The library's growth ends each element where the
    // next point no longer fits its circle, which is not always where the shape needs a new one:
    // at a loop's seam, or a short arc beside the long one it belongs to. True when anything
    // was merged.
    // `followsPath` (one flag per element, as RunCheck::Check keeps them) is updated in step:
    // a merged arc keeps what its own check found where it starts and ends as checked, and
    // an element after a changed end is followed again.
    // `changed` (one flag per element) marks the elements that are new or start elsewhere.
    bool Merge(std::vector<Elem>* drawn,
               std::vector<GU::PointRange>* covered,
               std::vector<char>* followsPath,
               std::vector<char>* changed) {
        bool merged = false;
        for (std::size_t i = 1; i + 1 < drawn->size(); ++i) {
            std::vector<Elem>& best = x_.best;
            std::vector<GU::PointRange>& bestCovered = x_.bestCovered;
            std::vector<char>& bestFollows = x_.bestFollows;
            std::size_t bestLast = 0;
            for (std::size_t j = i + 1; j < drawn->size() && j - i < kMostMerged; ++j) {
                std::vector<Elem>& part = x_.part;
                std::vector<GU::PointRange>& partCovered = x_.partCovered;
                if (!OneArc(*drawn, *covered, i, j, &part, &partCovered)) break;
                if (part.size() - 1 < j - i + 1) {
                    best.swap(part);
                    bestCovered.swap(partCovered);
                    bestFollows = arcFollows_;
                    bestLast = j;
                }
            }
            if (bestLast == 0) continue;
            const Point start = (*drawn)[i - 1].arc.end, end = (*drawn)[bestLast].arc.end;
            const bool sameStart = best.front().arc.end.x == start.x && best.front().arc.end.y == start.y;
            const bool sameEnd = best.back().arc.end.x == end.x && best.back().arc.end.y == end.y;
            if (!sameStart) std::fill(bestFollows.begin(), bestFollows.end(), char{0});
            const auto at = static_cast<std::ptrdiff_t>(i), past = static_cast<std::ptrdiff_t>(bestLast + 1);
            drawn->erase(drawn->begin() + at, drawn->begin() + past);
            drawn->insert(drawn->begin() + at, best.begin() + 1, best.end());
            covered->erase(covered->begin() + at, covered->begin() + past);
            covered->insert(covered->begin() + at, bestCovered.begin() + 1, bestCovered.end());
            followsPath->erase(followsPath->begin() + at, followsPath->begin() + past);
            followsPath->insert(followsPath->begin() + at, bestFollows.begin() + 1, bestFollows.end());
            changed->erase(changed->begin() + at, changed->begin() + past);
            changed->insert(changed->begin() + at, best.size() - 1, 1);
            const std::size_t after = i + best.size() - 1;
            if (!sameEnd && after < followsPath->size()) (*followsPath)[after] = 0, (*changed)[after] = 1;
            merged = true;
        }
        return merged;
    }

    // One arc from the start of element i to the end of element j, through the points they stand
    // for: its centre on the bisector of its ends, where the median of the points would put it;
    // drawn (rounded, firmware-safe) and checked. False when there is no such arc or it fails.
    bool OneArc(const std::vector<Elem>& drawn,
                const std::vector<GU::PointRange>& covered,
                std::size_t i,
                std::size_t j,
                std::vector<Elem>* part,
                std::vector<GU::PointRange>* partCovered) {
        return ArcThrough(drawn[i - 1].arc.end, drawn[j].arc.end, covered[i].first, covered[j].last, part, partCovered);
    }

    // One arc from s to e through points f to l, as OneArc above.
    bool ArcThrough(const Point& s,
                    const Point& e,
                    std::int32_t f,
                    std::int32_t l,
                    std::vector<Elem>* part,
                    std::vector<GU::PointRange>* partCovered) {
        const double dx = e.x - s.x, dy = e.y - s.y;
        const double chord = std::sqrt(dx * dx + dy * dy);
        if (l - f < 2 || !(chord > 0.0)) return false;
        const Point mid{(s.x + e.x) / 2.0, (s.y + e.y) / 2.0};
        const double nx = -dy / chord, ny = dx / chord;
        const double half2 = chord * chord / 4.0;
        // The centre mid + t n puts point p on the circle through both ends where
        // |p - mid|^2 - 2 t n.(p - mid) = |s - mid|^2.
        std::vector<double>& along = along_;
        // Sized once and cut to what was found: this runs for every merge candidate.
        along.resize(static_cast<std::size_t>(l - f - 1));
        std::size_t found = 0;
        for (std::int32_t k = f + 1; k < l; ++k) {
            const WPoint& p = points_[static_cast<std::size_t>(k)];
            const double px = p.x - mid.x, py = p.y - mid.y;
            const double off = nx * px + ny * py;
            if (std::fabs(off) > p.w / 4.0) along[found++] = (px * px + py * py - half2) / (2.0 * off);
        }
        along.resize(found);
        if (along.empty()) return false;
        auto median = along.begin() + static_cast<std::ptrdiff_t>(along.size() / 2);
        std::nth_element(along.begin(), median, along.end());
        const Point c{mid.x + *median * nx, mid.y + *median * ny};
        // Most candidates fail on the circle alone: that costs little to see.
        const double radius = detail::drawn::Dist(s, c);
        for (std::int32_t k = f + 1; k < l; ++k) {
            const WPoint& p = points_[static_cast<std::size_t>(k)];
            if (!(std::fabs(detail::drawn::Dist(At(p), c) - radius) <= p.w)) return false;
        }
        const WPoint& m = points_[static_cast<std::size_t>((f + l) / 2)];
        // Three points in their order along an arc turn the way the arc does.
        const double turn = (m.x - s.x) * dy - (m.y - s.y) * dx;
        if (turn == 0.0) return false;
        Elem arc{};
        arc.type = kElemArc;
        arc.arc.end = e;
        arc.arc.center = c;
        arc.arc.radius = radius;
        arc.arc.dir = turn > 0.0 ? 1.0 : -1.0;
        // No angles: Drawn works out those of the arc it draws from its start, centre and end.
        partCovered->assign({{f, f}, {f, l}});
        std::vector<Elem>& curve = x_.arcCurve;
        curve.assign({Segment(s), arc});
        Drawn(&curve, partCovered, points_, s, e, false, options_, part, &x_.spare);
        return Passes(f, l, part, partCovered);
    }

    // Whether a drawn part for points f to l passes the piece's checks on its own.
    bool Passes(std::int32_t f,
                std::int32_t l,
                const std::vector<Elem>* part,
                const std::vector<GU::PointRange>* partCovered) {
        // Most arcs that hold every point still fail, on the path between two points far apart:
        // that costs little to see.
        // The part comes straight from Drawn, whose arcs carry the angles of their own start and
        // end: each element is worked out once, here, for the measure and the check.
        RunCheck& check = arcCheck_;
        check.KeepDrawn(*part);
        if (part->size() == 2) {
            const GU::PointRange r = (*partCovered)[1];
            if (detail::runfit::BulgesFromPolyline(
                    check.Element(*part, 1), points_, r.first, r.last, options_.polylineTolerance)) {
                return false;
            }
        }
        check.Reset(points_, f, l);
        check.Measure(*part, *partCovered, 1, part->size());
        std::vector<char>& follows = arcFollows_;
        follows.assign(part->size(), 0);
        const Verdict v = check.Check(*part, *partCovered, kept_, options_.polylineTolerance, &follows);
        return v.split < 0 && !v.failed;
    }

    // One arc from pf to pl that holds points from to to as drawn and checked, for a stretch a
    // redraw cuts out: a long stretch that one arc holds is taken as it is, without the
    // library's fit. Short stretches still go to the library: its fit costs little there, and
    // the arc it picks joins its neighbours' merges better (one arc there gave a few more moves
    // on slicers' files); a lone segment seldom holds a stretch a check failed on.
    bool OneArcFor(std::int32_t from,
                   std::int32_t to,
                   const Point& pf,
                   const Point& pl,
                   std::vector<Elem>* part,
                   std::vector<GU::PointRange>* partCovered) {
        if (to - from < kLeastMovesForOneArc || !ArcThrough(pf, pl, from, to, part, partCovered)) return false;
        // An arc the caller straightens afterwards is left to the library's fit as well: the
        // straightening measures the chord against the points' distances as the fit left them.
        for (const Elem& e : *part) {
            if (e.type == kElemArc && e.arc.radius > options_.straightenAboveRadius) return false;
        }
        return true;
    }

    static constexpr std::int32_t kLeastMovesForOneArc = 5;

    // The least turn (radians) at a corner, once the points' tolerances are allowed for, that
    // IsCorner takes: about a third of a right angle.
    static constexpr double kLeastCornerTurn = 0.6;

    // Elements one merged arc may take the place of, at most: bounds the work per element.
    static constexpr std::size_t kMostMerged = 16;

    WPoint FitPoint(std::int32_t i) const { return fitPoints_[static_cast<std::size_t>(i)]; }

    const std::vector<WPoint>& points_;
    const RunFitOptions& options_;
    RunFitResult* result_;
    ZuvUz::ExecutionState* state_;
    // Storage reused from call to call: these run for every fit and every merge candidate.
    detail::ThreadScratch<FitScratch> lease_;
    FitScratch& x_;
    std::vector<WPoint>& fitPoints_ = x_.fitPoints;
    std::vector<char>& kept_ = x_.kept;
    std::vector<std::int32_t>& idx_ = x_.idx;
    std::vector<WPoint>& sub_ = x_.sub;
    std::vector<double>&distance_ = x_.distance, &along_ = x_.along;
    RunCheck& arcCheck_ = x_.arcCheck;
    std::vector<char>& arcFollows_ = x_.arcFollows;
};

// Fits points first..last of the run and appends the pieces to `r`. A stretch left unfitted is
// halved and each half fitted again, down to options.halveDownTo points, so that one bad element
// does not cost a whole run its fit.
void FitStretch(const std::vector<WPoint>& points,
                std::int32_t first,
                std::int32_t last,
                const RunFitOptions& options,
                ExecutionState* state,
                RunFitResult* r) {
    // The whole run is fitted as it is; only a stretch of it is copied out.
    const bool whole = first == 0 && static_cast<std::size_t>(last) + 1 == points.size();
    const std::vector<WPoint> stretch =
        whole ? std::vector<WPoint>() : std::vector<WPoint>(points.begin() + first, points.begin() + last + 1);
    const std::vector<WPoint>& part = whole ? points : stretch;
    RunFitResult result;
    RunFitter(part, options, &result, state).Run();
    r->closePoints += result.closePoints;
    r->closeSplits += result.closeSplits;
    r->splits += result.splits;
    r->failedPieces += result.failedPieces;
    if (result.maxRelativeDeviation > r->maxRelativeDeviation) {
        r->maxRelativeDeviation = result.maxRelativeDeviation;
        r->maxDeviationIndex = first + result.maxDeviationIndex;
    }
    // One arc is what the single-arc strategy is asked for, so its runs are not halved.
    const bool halve = options.halveDownTo > 0 && options.strategy != GU::FittingStrategy::SingleArc;
    for (RunPiece& p : result.pieces) {
        const std::int32_t a = first + p.first, b = first + p.last;
        if (halve && !p.fitted && b - a + 1 >= options.halveDownTo) {
            ++r->halvings;
            const std::int32_t mid = a + (b - a) / 2;
            FitStretch(points, a, mid, options, state, r);
            FitStretch(points, mid, b, options, state, r);
            continue;
        }
        p.first = a;
        p.last = b;
        for (GU::PointRange& c : p.covered) c.first += first, c.last += first;
        // A point shared with the piece before keeps the smaller of its two distances.
        for (std::int32_t i = a; i <= b; ++i) {
            const double d = result.distance[static_cast<std::size_t>(i - first)];
            double& slot = r->distance[static_cast<std::size_t>(i)];
            slot = i == a && !r->pieces.empty() ? std::min(slot, d) : d;
        }
        r->pieces.push_back(std::move(p));
    }
}

// The single-arc strategy may answer with a full circle (its end on its start), which the checks,
// drawing arcs by their sweep, cannot take. A full circle is measured here: every angle is on it,
// so a point's distance is its distance from the circle.
bool TakeFullCircle(const std::vector<WPoint>& points, RunFitResult* r) {
    std::vector<Elem> curve;
    double dev = 0.0;
    std::int32_t devIndex = -1;
    if (GU::CreateFittingCurve(points, GU::FittingStrategy::SingleArc, &curve, &dev, &devIndex, nullptr, 100) !=
            ErrorCode::Success ||
        curve.size() != 2 || curve[1].type != kElemArc || curve[1].arc.startAngle != curve[1].arc.endAngle) {
        return false;
    }
    const Elem& circle = curve[1];
    std::vector<double> distance;
    double worst = -1.0;
    std::int32_t worstIndex = -1;
    for (const WPoint& p : points) {
        distance.push_back(
            std::fabs(std::hypot(p.x - circle.arc.center.x, p.y - circle.arc.center.y) - circle.arc.radius));
        if (!(distance.back() <= p.w)) return false;
        const double rel = p.w > 0.0 ? distance.back() / p.w : 0.0;
        if (rel > worst) worst = rel, worstIndex = static_cast<std::int32_t>(distance.size()) - 1;
    }
    RunPiece piece;
    piece.first = 0;
    piece.last = static_cast<std::int32_t>(points.size()) - 1;
    piece.fitted = true;
    piece.curve = std::move(curve);
    piece.covered = {{0, 0}, {0, piece.last}};
    piece.deviation = {0.0, worst};
    *r = RunFitResult{};
    r->pieces = {std::move(piece)};
    r->distance = std::move(distance);
    r->maxRelativeDeviation = worst;
    r->maxDeviationIndex = worstIndex;
    return true;
}

// An arc above the radius limit becomes the segment between its ends where every point it stands
// for stays within tolerance of that segment; otherwise the arc stays, since it is what fits.
void StraightenFlatArcs(const std::vector<WPoint>& points, double maxRadius, RunFitResult* r) {
    bool changed = false;
    for (RunPiece& piece : r->pieces) {
        for (std::size_t k = 1; piece.fitted && k < piece.curve.size(); ++k) {
            Elem& e = piece.curve[k];
            if (e.type != kElemArc || !(e.arc.radius > maxRadius) || k >= piece.covered.size()) continue;
            const Elem chord = Segment(e.arc.end);
            const DrawnElement drawn(piece.curve[k - 1].arc.end, chord);
            std::vector<double> d;
            bool inside = true;
            double worst = 0.0;
            for (std::int32_t i = piece.covered[k].first; inside && i <= piece.covered[k].last; ++i) {
                const WPoint& p = points[static_cast<std::size_t>(i)];
                d.push_back(drawn.Distance(At(p), nullptr));
                inside = d.back() <= p.w;
                worst = std::max(worst, p.w > 0.0 ? d.back() / p.w : 0.0);
            }
            if (!inside) continue;
            e = chord;
            piece.deviation[k] = worst;
            ++r->arcsStraightened;
            changed = true;
            // A point shared with a neighbour keeps the smaller of its two distances.
            for (std::size_t j = 0; j < d.size(); ++j) {
                const auto i = static_cast<std::size_t>(piece.covered[k].first) + j;
                const bool shared = j == 0 || j + 1 == d.size();
                r->distance[i] = shared ? std::min(r->distance[i], d[j]) : d[j];
            }
        }
    }
    if (!changed) return;
    r->maxRelativeDeviation = -1.0;
    r->maxDeviationIndex = -1;
    for (const RunPiece& piece : r->pieces) {
        for (std::int32_t i = piece.first; piece.fitted && i <= piece.last; ++i) {
            const WPoint& p = points[static_cast<std::size_t>(i)];
            const double d = r->distance[static_cast<std::size_t>(i)];
            const double rel = p.w > 0.0 ? d / p.w : (d > 0.0 ? HUGE_VAL : 0.0);
            if (rel > r->maxRelativeDeviation) r->maxRelativeDeviation = rel, r->maxDeviationIndex = i;
        }
    }
}

}  // namespace

ErrorCode RunFitting::Fit(const std::vector<WPoint>& points,
                          const RunFitOptions& options,
                          RunFitResult* result,
                          ExecutionState* executionState) {
    if (points.empty() || points.size() > static_cast<std::size_t>(INT32_MAX)) return ErrorCode::InvalidInput;
    for (const WPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.w) || p.w < 0.0) {
            return ErrorCode::InvalidInput;
        }
    }
    *result = RunFitResult{};
    if (options.closePoints == ClosePointPolicy::Refuse && options.strategy != GU::FittingStrategy::SingleArc) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            if (GU::IsPointValidToFit(points[i], points[i + 1])) continue;
            result->closePair = static_cast<std::int32_t>(i);
            return ErrorCode::PointsTooClose;
        }
    }
    const auto n = static_cast<std::int32_t>(points.size());
    result->distance.assign(points.size(), 0.0);
    FitStretch(points, 0, n - 1, options, executionState, result);
    const bool unfitted =
        std::none_of(result->pieces.begin(), result->pieces.end(), [](const RunPiece& p) { return p.fitted; });
    if (unfitted && options.acceptFullCircle && options.strategy == GU::FittingStrategy::SingleArc && n >= 3) {
        TakeFullCircle(points, result);
    }
    if (options.straightenAboveRadius < HUGE_VAL) StraightenFlatArcs(points, options.straightenAboveRadius, result);
    return ErrorCode::Success;
}

}  // namespace ZuvUz
