// The single-arc strategy: one circle for all points. A direct estimate drops points too close
// to be told apart and sets a common tolerance; a region fit over the kept points gives the
// first circle, which weighted least squares then refines against every input point.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FittingInternal.h"
#include "GeometryUtils.h"
#include "StrategyInternal.h"

namespace ZuvUz {

namespace {

// The refinement converges in a few steps on sound data; this bounds it on any data.
constexpr int kMaxRefinements = 100;
constexpr int kFirstFitStartCount = 3;
// One circle drawn over all points needs no limit on the angle between two of them: its
// direction and ends are fixed, so the order along it is unambiguous.
constexpr double kAnyStep = 7.0;

}  // namespace

ErrorCode GeometryUtils::CalcSingleArcCurve(const std::vector<WPoint>& points,
                                            std::vector<Elem>* curve,
                                            std::vector<PointRange>* ranges,
                                            double* maxDeviation,
                                            std::int32_t* maxDeviationIndex,
                                            const ProgressBase& progress) {
    const auto n = static_cast<std::int32_t>(points.size());
    if (n < 3) return ErrorCode::InvalidInput;
    const std::size_t entrySize = curve->size();

    if (n == 3) {
        // Three points define the circle exactly.
        const WPoint& p0 = points[0];
        const WPoint& p1 = points[1];
        const WPoint& p2 = points[2];
        double cx = 0.0, cy = 0.0, r = 0.0;
        ErrorCode rc = GetCircle(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, &cx, &cy, &r);
        if (rc != ErrorCode::Success) return rc;
        bool ccw = false;
        rc = IsCcw(detail::XYOf(p0), detail::XYOf(p1), detail::XYOf(p2), &ccw);
        if (rc != ErrorCode::Success) return rc;
        // Nearly collinear points give a circle so large that rounding alone moves it off the
        // points: degenerate, like collinear ones.
        if (!detail::IsArcSound(points, 0, 2, detail::XYOf(p0), detail::XYOf(p2), Point{cx, cy}, r, ccw, kAnyStep)) {
            return ErrorCode::InvalidInput;
        }
        curve->push_back(detail::MakeSegmentElem(detail::XYOf(p0)));
        curve->push_back(detail::MakeArcElem(detail::XYOf(p0), detail::XYOf(p2), Point{cx, cy}, r, ccw));
        ranges->push_back(PointRange{0, 0});
        ranges->push_back(PointRange{0, 2});
        *maxDeviation = 0.0;
        *maxDeviationIndex = -1;
        return ErrorCode::Success;
    }

    double estDev = 0.0;
    std::vector<std::int32_t> outliers;
    Point estCentre{0.0, 0.0};
    double estRadius = 0.0;
    if (!GetEstimatedDeviationForCircle(points, &estDev, &outliers, &estCentre, &estRadius)) {
        return ErrorCode::InvalidInput;
    }

    // The region fit sees the kept points only, all with the estimate's bound as tolerance, so
    // that it measures the circle and not the caller's individual tolerances.
    std::vector<WPoint> kept;
    kept.reserve(points.size() - outliers.size());
    std::size_t k = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (k < outliers.size() && i == outliers[k]) {
            ++k;
            continue;
        }
        kept.push_back(points[static_cast<std::size_t>(i)]);
    }
    for (WPoint& p : kept) p.w = estDev;
    const auto m = static_cast<int>(kept.size());
    if (m - 1 <= 0) return ErrorCode::InvalidInput;

    Point fitStart = detail::XYOf(kept.front());
    Point fitEnd = detail::XYOf(kept.back());
    std::vector<Triangle> fitRegion;
    int covered = 0;
    // Seeded with the estimate so that no later step reads a value the fit did not write.
    Point centre = estCentre;
    double radius = estRadius;
    bool ccw = false;
    double fitDev = 0.0;
    int fitDevIndex = -1;
    bool useEstimate = false;
    bool partial = false;

    const ErrorCode fitRc = GetFittingCircle2(kept,
                                              0,
                                              m,
                                              kFirstFitStartCount,
                                              false,
                                              &fitStart,
                                              false,
                                              &fitEnd,
                                              &fitRegion,
                                              &covered,
                                              &centre,
                                              &radius,
                                              &ccw,
                                              &fitDev,
                                              &fitDevIndex,
                                              progress);
    if (fitRc == ErrorCode::Success) {
        if (covered >= m) {
            if (curve->empty()) curve->push_back(detail::MakeSegmentElem(fitStart));
            curve->push_back(detail::MakeArcElem(fitStart, fitEnd, centre, radius, ccw));
        } else if (covered >= 2) {
            partial = true;
            useEstimate = true;
        }
    } else if (fitRc == ErrorCode::InconsistentDirection) {
        useEstimate = true;
    } else {
        return fitRc;
    }

    // Decided on what the first fit gave, as if the caller's curve had been empty: elements the
    // caller passed in say nothing about this fit (counting them once took the orientation of
    // a fit that had failed).
    const bool fittedWhole = curve->size() > entrySize;
    if (!fittedWhole) {
        if (!useEstimate) return ErrorCode::NoCircleFits;
        centre = estCentre;
        radius = estRadius;
        const std::int32_t c = partial ? covered : n;
        const Point unused{0.0, 0.0};
        if (IsCcw(points, 0, c, false, unused, false, unused, unused, &ccw) != ErrorCode::Success) {
            return ErrorCode::NoCircleFits;
        }
    }

    // The refinement starts from the better of the fitted circle and the estimate. The region
    // fit measures against the estimate's deviation bound, which can be far coarser than the
    // estimate itself; a correction step from a circle that far off is ill-conditioned.
    // The measure names the farthest point, but the strategy reports none (its deviation is in
    // coordinate units, its index always -1): the indices below are written and left unread.
    int unusedIndex = -1;
    double provisional = GetMaxObtainedDeviation(points, 0, n, centre, radius, &unusedIndex);
    if (fittedWhole) {
        int estIndex = -1;
        const double estimated = GetMaxObtainedDeviation(points, 0, n, estCentre, estRadius, &estIndex);
        if (estimated < provisional) {
            provisional = estimated;
            centre = estCentre;
            radius = estRadius;
        }
    }
    // Provisional result, left in place should the refinement fail.
    *maxDeviation = provisional;
    *maxDeviationIndex = -1;

    // Refinement: shift the centre by the weighted least-squares correction, take the mean
    // distance as radius, and stop at the first step that does not improve the worst radial
    // deviation. The best circle seen, the starting one included, is kept: a step that makes
    // it worse, or after which no radius holds the points, ends the refinement.
    std::vector<WPoint2> samples;
    samples.reserve(points.size());
    double best = provisional;
    Point bestCentre = centre;
    double bestRadius = radius;
    for (int iteration = 0; iteration < kMaxRefinements; ++iteration) {
        samples.clear();
        if (!CalcDeviationCurve(points, 0, n, centre, radius, &samples)) return ErrorCode::InvalidInput;
        Point shift{0.0, 0.0};
        if (!CalcCorrectionShiftForCircle(samples, &shift)) return ErrorCode::InvalidInput;
        centre = Point{centre.x + shift.x, centre.y + shift.y};
        if (!CalcOptimalRadius(
                points, 0, n, centre.x, centre.y, estDev, CircleRadiusFindingStrategy::MeanDistance, &radius)) {
            break;
        }
        int worstIndex = -1;
        const double d = GetMaxObtainedDeviation(points, 0, n, centre, radius, &worstIndex);
        if (!(d < best)) break;
        best = d;
        bestCentre = centre;
        bestRadius = radius;
    }
    centre = bestCentre;
    radius = bestRadius;

    Point start{0.0, 0.0};
    if (!GetNearestPointOnCircle(centre, radius, detail::XYOf(points.front()), &start)) return ErrorCode::InvalidInput;
    Point end = start;  // a partial first fit is answered with the full circle
    if (!partial && !GetNearestPointOnCircle(centre, radius, detail::XYOf(points.back()), &end)) {
        return ErrorCode::InvalidInput;
    }

    // Success promises every point within its own tolerance of the arc as drawn, in order (on
    // the full circle, anywhere). The fit above measured against a common bound instead, so
    // a circle that misses a point is no fit; the curve is put back as the call found it.
    bool sound = true;
    if (partial) {
        for (const WPoint& p : points) {
            if (!detail::IsWithin(std::fabs(detail::Distance(p.x, p.y, centre.x, centre.y) - radius), p)) sound = false;
        }
    } else {
        sound = detail::IsArcSound(points, 0, n - 1, start, end, centre, radius, ccw, kAnyStep);
    }
    if (!sound) {
        curve->resize(entrySize);
        return ErrorCode::NoCircleFits;
    }

    curve->clear();
    curve->push_back(detail::MakeSegmentElem(start));
    curve->push_back(detail::MakeArcElem(start, end, centre, radius, ccw));
    // The curve is written afresh, and so are the ranges: one arc stands for every point.
    ranges->clear();
    ranges->push_back(PointRange{0, 0});
    ranges->push_back(PointRange{0, n - 1});
    *maxDeviation = best;
    *maxDeviationIndex = -1;
    return ErrorCode::Success;
}

}  // namespace ZuvUz
