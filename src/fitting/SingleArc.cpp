// The single-arc strategy: one circle for all points. A direct estimate drops points too close
// to be told apart and sets a common tolerance; a region fit over the kept points gives the
// first circle, which weighted least squares then refines against every input point.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GeometryUtils.h"
#include "StrategyInternal.h"

namespace ZuvUz {

namespace {

// The refinement converges in a few steps on sound data; this bounds it on any data.
constexpr int kMaxRefinements = 100;
constexpr int kFirstFitStartCount = 3;

}  // namespace

ErrorCode GeometryUtils::CalcSingleArcCurve(const std::vector<WPoint>& points,
                                            std::vector<Elem>* curve,
                                            std::vector<PointRange>* ranges,
                                            double* maxDeviation,
                                            std::int32_t* maxDeviationIndex,
                                            const ProgressBase& progress) {
    const auto n = static_cast<std::int32_t>(points.size());
    if (n < 3) return ErrorCode::InvalidInput;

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
    std::vector<std::vector<Triangle>> regions;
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
        if (!fitRegion.empty()) regions.push_back(fitRegion);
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

    const std::size_t elements = curve->size();
    if (elements == 0) {
        if (!useEstimate) return ErrorCode::NoCircleFits;
        centre = estCentre;
        radius = estRadius;
        const std::int32_t c = partial ? covered : n;
        const Point unused{0.0, 0.0};
        if (IsCcw(points, 0, c, false, unused, false, unused, unused, &ccw) != ErrorCode::Success) {
            return ErrorCode::NoCircleFits;
        }
    } else if (elements == 1) {
        curve->clear();
        return ErrorCode::NoCircleFits;
    } else if (elements > 2) {
        // A caller's curve was already there: take the centre from the common part of the
        // regions collected so far.
        if (regions.empty()) return ErrorCode::NoCircleFits;
        std::vector<Triangle> common = regions.front();
        for (std::size_t r = 1; r < regions.size(); ++r) {
            std::vector<Triangle> next;
            for (const Triangle& t : regions[r]) GetOverlapping(t, &common, &next);
            common.swap(next);
        }
        if (common.empty()) return ErrorCode::NoCircleFits;
        if (!GetCenter(&common, &centre)) return ErrorCode::InvalidInput;
        if (!CalcOptimalRadius(
                points, 0, n, centre.x, centre.y, -1.0, CircleRadiusFindingStrategy::MeanDistance, &radius)) {
            return ErrorCode::NoCircleFits;
        }
    }

    // Provisional result, left in place should the refinement fail.
    int index = -1;
    const double provisional = GetMaxObtainedDeviation(points, 0, n, centre, radius, &index);
    *maxDeviationIndex = index;
    *maxDeviation = provisional;
    *maxDeviationIndex = -1;

    // Refinement: shift the centre by the weighted least-squares correction, take the mean
    // distance as radius, and stop at the first step that does not improve the worst radial
    // deviation, keeping the best circle seen.
    std::vector<WPoint2> samples;
    samples.reserve(points.size());
    double best = -1.0;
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
            return ErrorCode::NoCircleFits;
        }
        int worstIndex = -1;
        const double d = GetMaxObtainedDeviation(points, 0, n, centre, radius, &worstIndex);
        *maxDeviationIndex = worstIndex;
        if (best >= 0.0 && d >= best) {
            centre = bestCentre;
            radius = bestRadius;
            break;
        }
        best = d;
        bestCentre = centre;
        bestRadius = radius;
    }

    Point start{0.0, 0.0};
    if (!GetNearestPointOnCircle(centre, radius, detail::XYOf(points.front()), &start)) return ErrorCode::InvalidInput;
    Point end = start;  // a partial first fit is answered with the full circle
    if (!partial && !GetNearestPointOnCircle(centre, radius, detail::XYOf(points.back()), &end)) {
        return ErrorCode::InvalidInput;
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
