// Direct circle estimate from a point set, and the weighted least-squares correction of a
// circle's centre from radial deviation samples. The single-arc strategy uses these to seed
// and then refine its circle.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "CurveElements.h"
#include "FittingInternal.h"
#include "GeometryUtils.h"
#include "MathUtils.h"
#include "Numeric.h"

namespace ZuvUz {

namespace {

using Point = GeometryUtils::Point;

// The search window of the closest pair is widened by this factor over the best distance so far,
// far more than the rounding of a square root and a square.
constexpr double kSweepMargin = 1.0 + 1e-9;

// The deviation bound of an estimate must stay clearly below a third of the smallest point
// spacing; this factor keeps a margin so that equality is never taken for "fits".
constexpr double kSpacingMargin = 0.99;

using detail::XYOf;

Point At(const std::vector<WPoint>& points, std::size_t i) {
    return XYOf(points[i]);
}

// Cross product of (a - o) and (b - o).
double Cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull of the points, counter-clockwise, as indices; points on an edge are left out,
// and a position taken by several points appears once, by its smallest index.
std::vector<std::size_t> HullIndices(const std::vector<WPoint>& points) {
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&points](std::size_t i, std::size_t j) {
        const WPoint& p = points[i];
        const WPoint& q = points[j];
        if (p.x != q.x) return p.x < q.x;
        if (p.y != q.y) return p.y < q.y;
        return i < j;
    });
    order.erase(std::unique(order.begin(),
                            order.end(),
                            [&points](std::size_t i, std::size_t j) {
                                return points[i].x == points[j].x && points[i].y == points[j].y;
                            }),
                order.end());
    if (order.size() < 3) return order;
    // Monotone chain: the lower hull left to right, then the upper hull back.
    std::vector<std::size_t> hull(2 * order.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        while (k >= 2 && Cross(At(points, hull[k - 2]), At(points, hull[k - 1]), At(points, order[i])) <= 0.0) --k;
        hull[k++] = order[i];
    }
    for (std::size_t i = order.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(At(points, hull[k - 2]), At(points, hull[k - 1]), At(points, order[i])) <= 0.0) {
            --k;
        }
        hull[k++] = order[i];
    }
    hull.resize(k - 1);  // the last point repeats the first
    return hull;
}

}  // namespace

// The farthest pair lies on the convex hull, where rotating a pair of parallel supporting lines
// round it visits every antipodal pair in linear time. Of several pairs equally far apart, the
// one first in the order of all pairs (i < j, by i then j) is taken.
void GeometryUtils::GetFarthestPair(const std::vector<WPoint>& points, std::size_t* first, std::size_t* second) {
    *first = 0;
    *second = 1;
    const std::vector<std::size_t> hull = HullIndices(points);
    const std::size_t m = hull.size();
    if (m < 2) return;  // every point in one place: any pair, the first one
    double best = GetDist2(At(points, 0), At(points, 1));
    auto consider = [&](std::size_t u, std::size_t v) {
        std::size_t i = std::min(hull[u], hull[v]);
        std::size_t j = std::max(hull[u], hull[v]);
        if (i == j) return;
        const double d = GetDist2(At(points, i), At(points, j));
        if (d > best || (d == best && (i < *first || (i == *first && j < *second)))) {
            best = d;
            *first = i;
            *second = j;
        }
    };
    if (m == 2) {
        consider(0, 1);
        return;
    }
    auto edge = [&](std::size_t u) {
        const Point p = At(points, hull[u]);
        const Point q = At(points, hull[(u + 1) % m]);
        return Point{q.x - p.x, q.y - p.y};
    };
    std::size_t j = 1;
    for (std::size_t i = 0; i < m; ++i) {
        const Point e = edge(i);
        // Advance the opposite vertex while its next edge still turns away from edge i.
        for (std::size_t steps = 0; steps < m; ++steps) {
            const Point f = edge(j);
            if (!(e.x * f.y - e.y * f.x > 0.0)) break;
            j = (j + 1) % m;
        }
        const std::size_t next = (i + 1) % m;
        const std::size_t after = (j + 1) % m;
        consider(i, j);
        consider(next, j);
        // Parallel edges: both ends of the opposite edge are antipodal too.
        consider(i, after);
        consider(next, after);
    }
}

// Sweeps the points in order of x, keeping those within the best distance so far in x in a
// set ordered by y; only the few of them within that distance in y are compared.
double GeometryUtils::GetSmallestDist2(const std::vector<WPoint>& points) {
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(
        order.begin(), order.end(), [&points](std::size_t i, std::size_t j) { return points[i].x < points[j].x; });
    double best = std::numeric_limits<double>::infinity();
    std::set<std::pair<double, std::size_t>> active;
    std::size_t left = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Point p = At(points, order[k]);
        while (left < k) {
            const double dx = p.x - points[order[left]].x;
            if (!(dx * dx > best)) break;
            active.erase({points[order[left]].y, order[left]});
            ++left;
        }
        // A little wider than the best distance: a pair outside it is farther in y alone.
        const double reach = std::sqrt(best) * kSweepMargin;
        for (auto it = active.lower_bound({p.y - reach, 0}); it != active.end() && it->first <= p.y + reach; ++it) {
            best = std::min(best, GetDist2(p, At(points, it->second)));
        }
        if (best == 0.0) return 0.0;
        active.insert({p.y, order[k]});
    }
    return best;
}

bool GeometryUtils::GetEstimatedCircle(const std::vector<WPoint>& points,
                                       Point* a,
                                       Point* b,
                                       Point* c,
                                       Point* center,
                                       double* radius,
                                       double* minDistance) {
    const std::size_t n = points.size();
    if (n < 3) return false;

    // The farthest pair (of all pairs in order, the first found wins on ties) and the smallest
    // pair distance, each without comparing all pairs.
    std::size_t bestI = 0;
    std::size_t bestJ = 1;
    GetFarthestPair(points, &bestI, &bestJ);
    const double smallest = GetSmallestDist2(points);

    // The third point is the one nearest the perpendicular bisector of the pair, which spreads
    // the three points as evenly as the set allows.
    const Point pi = XYOf(points[bestI]);
    const Point pj = XYOf(points[bestJ]);
    bool found = false;
    std::size_t bestK = 0;
    double bestSkew = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k == bestI || k == bestJ) continue;
        const Point pk = XYOf(points[k]);
        const double skew = std::fabs(std::sqrt(GetDist2(pk, pi)) - std::sqrt(GetDist2(pk, pj)));
        if (!found || skew < bestSkew) {
            found = true;
            bestSkew = skew;
            bestK = k;
        }
    }
    const Point pk = XYOf(points[bestK]);

    Point centre{};
    double r = 0.0;
    if (!GetCircle(pi, pk, pj, &centre, &r)) return false;

    *a = pi;
    *b = pk;
    *c = pj;
    *center = centre;
    *radius = r;
    *minDistance = std::sqrt(smallest);
    return true;
}

bool GeometryUtils::GetEstimatedMaxDeviationForCircle(
    const Point& a, const Point& b, const Point& c, double radius, double* bound) {
    // The sagitta of the shorter chord: how far a circle through three points can be off when
    // the points themselves are off by that much.
    const double chord2 = std::min(GetDist2(b, c), GetDist2(a, b));
    *bound = std::min(radius * 0.25, chord2 / (radius * 4.0));
    return true;
}

bool GeometryUtils::GetEstimatedDeviationForCircle(const std::vector<WPoint>& points,
                                                   double* deviation,
                                                   std::vector<std::int32_t>* outliers,
                                                   Point* center,
                                                   double* radius) {
    const std::size_t n = points.size();
    if (n < 3) return false;
    Point a{}, b{}, c{}, centre{};
    double r = 0.0;
    double spacing = 0.0;
    if (!GetEstimatedCircle(points, &a, &b, &c, &centre, &r, &spacing)) return false;
    double bound = 0.0;
    GetEstimatedMaxDeviationForCircle(a, b, c, r, &bound);

    const double third = spacing / 3.0;
    const double limit = third * kSpacingMargin;
    if (limit == third || limit <= detail::kTiny) return false;  // coincident points

    outliers->clear();
    if (!(bound <= limit)) {
        // Points closer together than three times the bound cannot all be told apart by the
        // estimate: drop the later one of each such pair.
        const auto n32 = static_cast<std::int32_t>(n);
        std::int32_t lastKept = 0;
        bool lastTooClose = false;
        for (std::int32_t i = 1; i < n32; ++i) {
            const double gap = std::sqrt(
                GetDist2(XYOf(points[static_cast<std::size_t>(i)]), XYOf(points[static_cast<std::size_t>(lastKept)])));
            if (bound > gap / 3.0) {
                if (i == n32 - 1) {
                    lastTooClose = true;
                    break;
                }
                outliers->push_back(i);
            } else {
                lastKept = i;
            }
        }

        if (lastTooClose) {
            // The last point must stay (it ends the arc), so something before it gives way.
            std::vector<std::int32_t>& list = *outliers;
            if (list.empty()) {
                if (n <= 3) return false;
                list.push_back(n32 - 2);
            } else if (list.size() >= 2) {
                int gaps = 0;
                for (std::size_t e = list.size() - 1; e >= 1; --e) {
                    if (list[e] == list[e - 1] + 1) continue;
                    ++gaps;
                    if (gaps < 2) continue;
                    const std::int32_t kept = list[e] - 1;
                    const double gap =
                        std::sqrt(GetDist2(XYOf(points[n - 1]), XYOf(points[static_cast<std::size_t>(kept)])));
                    if (bound > gap / 3.0) {
                        list.push_back(n32 - 1);
                    } else {
                        list.insert(list.begin() + static_cast<std::ptrdiff_t>(e), kept);
                    }
                    break;
                }
            }
        }

        if (n - outliers->size() < 3) {
            outliers->clear();
            return false;
        }
    }

    *center = centre;
    *radius = r;
    *deviation = bound;
    return true;
}

bool GeometryUtils::CalcDeviationCurve(const std::vector<WPoint>& points,
                                       int first,
                                       int count,
                                       const Point& center,
                                       double radius,
                                       std::vector<WPoint2>* samples) {
    if (count < 1) return false;
    if (!detail::IsRunInside(points, first, count)) return false;

    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const WPoint& p = points[static_cast<std::size_t>(first) + static_cast<std::size_t>(i)];
        const double dist = std::sqrt(GetDist2(XYOf(p), center));
        samples->push_back(WPoint2{p.x - center.x, p.y - center.y, dist - radius, p.w});
        sum += p.w;
    }
    if (sum <= detail::kTiny) return false;

    // Weights relative to the mean tolerance, so that they average 1 and the least-squares
    // system can use the sample count in place of the weight sum. Samples already in the
    // vector are rescaled too.
    const double mean = sum / count;
    for (WPoint2& s : *samples) s.w = s.w / mean;
    return true;
}

bool GeometryUtils::CalcCorrectionShiftForCircle(const std::vector<WPoint2>& samples, Point* shift) {
    const std::size_t m = samples.size();
    if (m < 3) return false;

    double sUy = 0.0, sUx = 0.0, sUy2 = 0.0, sUxUy = 0.0, sUx2 = 0.0;
    double sDev = 0.0, sUyDev = 0.0, sUxDev = 0.0;
    for (const WPoint2& s : samples) {
        const double r2 = s.x * s.x + s.y * s.y;
        if (r2 <= detail::kTiny) return false;  // a sample at the centre has no direction
        const double rho = std::sqrt(r2);
        const double ux = s.x / rho;
        const double uy = s.y / rho;
        sUy += s.w * uy;
        sUx += s.w * ux;
        sUy2 += s.w * (s.y * s.y / r2);
        sUxUy += s.w * (s.x * s.y / r2);
        sUx2 += s.w * (s.x * s.x / r2);
        sDev += s.w * s.dev;
        sUyDev += s.w * (uy * s.dev);
        sUxDev += s.w * (ux * s.dev);
    }

    // Unknowns: radius change a, centre shift along y (b) and along x (e). The weights average
    // 1, so the sample count stands in for their sum in the first element.
    double matrix[9] = {static_cast<double>(m), sUy, sUx, sUy, sUy2, sUxUy, sUx, sUxUy, sUx2};
    double rhs[3] = {sDev, sUyDev, sUxDev};
    double solution[3] = {0.0, 0.0, 0.0};
    if (!MathUtils::LinearEquationSystemSolve(3, matrix, rhs, solution)) return false;

    const double b = solution[1];
    const double e = solution[2];
    const double length = std::sqrt(e * e + b * b);
    const double theta = detail::kHalfPi - std::atan2(e, b);
    *shift = Point{std::cos(theta) * length, std::sin(theta) * length};
    return true;
}

double GeometryUtils::GetMaxObtainedDeviation(
    const std::vector<WPoint>& points, int first, int count, const Point& center, double radius, int* index) {
    if (count <= 0 || !detail::IsRunInside(points, first, count)) {
        *index = -1;
        return -1.0;
    }
    double worst = 0.0;
    int worstAt = 0;
    for (int i = 0; i < count; ++i) {
        const WPoint& p = points[static_cast<std::size_t>(first) + static_cast<std::size_t>(i)];
        const double e = std::fabs(radius - std::sqrt(GetDist2(XYOf(p), center)));
        if (i == 0 || e > worst) {
            worst = e;
            worstAt = i;
        }
    }
    *index = worstAt;
    return worst;
}

bool GeometryUtils::GetMaxObtainedDeviation(const std::vector<WPoint>& points,
                                            int first,
                                            int count,
                                            const Point& center,
                                            double radius,
                                            double* smallest,
                                            double* largest) {
    if (count <= 0 || !detail::IsRunInside(points, first, count)) {
        *smallest = -1.0;
        *largest = -1.0;
        return true;
    }
    double lo = 0.0;
    double hi = 0.0;
    for (int i = 0; i < count; ++i) {
        const WPoint& p = points[static_cast<std::size_t>(first) + static_cast<std::size_t>(i)];
        const double s = radius - std::sqrt(GetDist2(XYOf(p), center));
        if (i == 0 || s < lo) lo = s;
        if (i == 0 || s > hi) hi = s;
    }
    *smallest = lo;
    *largest = hi;
    return true;
}

}  // namespace ZuvUz
