// The single-arc strategy: one circle for all points. A direct estimate drops points too close
// to be told apart and sets a common tolerance; a region fit over the kept points gives the
// first circle, which weighted least squares then refines against every input point.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "FittingInternal.h"
#include "GeometryUtils.h"
#include "MathUtils.h"
#include "ResultCheck.h"
#include "StrategyInternal.h"

namespace ZuvUz {

namespace {

// The refinement converges in a few steps on sound data; this bounds it on any data.
constexpr int kMaxRefinements = 100;
constexpr int kFirstFitStartCount = 3;
// One circle drawn over all points needs no limit on the angle between two of them: its
// direction and ends are fixed, so the order along it is unambiguous.
constexpr double kAnyStep = 7.0;

// Rounds of reweighting towards the circle whose worst point, relative to its tolerance, is
// least off; and Gauss-Newton steps per round.
constexpr int kMinimaxRounds = 40;
constexpr int kNewtonSteps = 8;
// The reweighting stops once the worst point is this well inside its tolerance, or when this
// many rounds in a row have not brought the worst point in by the factor below.
constexpr double kEnough = 0.9;
constexpr int kStallRounds = 4;
constexpr double kHopeless = 8.0;
constexpr double kProgress = 0.99;
// A step this small relative to the radius has converged.
constexpr double kConverged = 1e-14;

struct Circle {
    GeometryUtils::Point centre{0.0, 0.0};
    double radius = 0.0;
};

// Distance from the circle over the point's tolerance.
double WorstRelative(const std::vector<WPoint>& points, const Circle& c) {
    double worst = 0.0;
    for (const WPoint& p : points) {
        const double d = std::fabs(detail::Distance(p.x, p.y, c.centre.x, c.centre.y) - c.radius);
        worst = std::max(worst, detail::RelativeDeviation(d, p.w));
    }
    return worst;
}

// The algebraic circle x^2 + y^2 + D x + E y + F = 0 nearest the points in weighted least
// squares: a start for the geometric fit that needs no start of its own.
bool AlgebraicCircle(const std::vector<WPoint>& points, const std::vector<double>& weights, Circle* out) {
    double m[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double rhs[3] = {0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double x = points[i].x, y = points[i].y, u = weights[i];
        const double z = x * x + y * y;
        const double row[3] = {x, y, 1.0};
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) m[3 * a + b] += u * row[a] * row[b];
            rhs[a] -= u * z * row[a];
        }
    }
    double sol[3] = {0.0, 0.0, 0.0};
    if (!MathUtils::LinearEquationSystemSolve(3, m, rhs, sol)) return false;
    const double cx = -0.5 * sol[0], cy = -0.5 * sol[1];
    const double r2 = cx * cx + cy * cy - sol[2];
    if (!(r2 > detail::kTiny) || !std::isfinite(r2)) return false;
    *out = Circle{GeometryUtils::Point{cx, cy}, std::sqrt(r2)};
    return true;
}

// Gauss-Newton steps of the weighted geometric fit: the sum of weight x (distance - radius)^2.
bool GeometricCircle(const std::vector<WPoint>& points, const std::vector<double>& weights, Circle* c) {
    for (int step = 0; step < kNewtonSteps; ++step) {
        double m[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        double rhs[3] = {0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double dx = points[i].x - c->centre.x, dy = points[i].y - c->centre.y;
            const double rho = std::sqrt(dx * dx + dy * dy);
            if (!(rho > detail::kTiny)) return false;
            const double row[3] = {-dx / rho, -dy / rho, -1.0};
            const double f = rho - c->radius;
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) m[3 * a + b] += weights[i] * row[a] * row[b];
                rhs[a] -= weights[i] * f * row[a];
            }
        }
        double delta[3] = {0.0, 0.0, 0.0};
        if (!MathUtils::LinearEquationSystemSolve(3, m, rhs, delta)) return false;
        c->centre = GeometryUtils::Point{c->centre.x + delta[0], c->centre.y + delta[1]};
        c->radius += delta[2];
        if (!(c->radius > detail::kTiny) || !std::isfinite(c->radius)) return false;
        if (std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]) <= kConverged * c->radius) break;
    }
    return true;
}

// The circle whose worst point is least off relative to its tolerance, approached by
// reweighted least squares: each round raises the weight of the points that lie worst.
bool MinimaxCircle(const std::vector<WPoint>& points, Circle* best, double* bestWorst) {
    double smallest = 0.0;
    for (const WPoint& p : points) {
        if (p.w > 0.0 && (smallest == 0.0 || p.w < smallest)) smallest = p.w;
    }
    if (smallest == 0.0) return false;
    std::vector<double> weights;
    weights.reserve(points.size());
    for (const WPoint& p : points) {
        // A point of tolerance 0 weighs as one far tighter than any other.
        const double w = p.w > 0.0 ? p.w / smallest : 1e-3;
        weights.push_back(1.0 / (w * w));
    }
    Circle c;
    if (!AlgebraicCircle(points, weights, &c)) return false;
    *bestWorst = std::numeric_limits<double>::infinity();
    int sinceProgress = 0;
    for (int round = 0; round < kMinimaxRounds && sinceProgress < kStallRounds; ++round) {
        if (!GeometricCircle(points, weights, &c)) break;
        const double worst = WorstRelative(points, c);
        ++sinceProgress;
        if (worst < *bestWorst * kProgress) sinceProgress = 0;
        if (worst < *bestWorst) {
            *bestWorst = worst;
            *best = c;
        }
        // Holding every point with a little room is all the caller asks for; and reweighting
        // brings the worst point in by a modest factor, never from far outside.
        if (!(worst > kEnough) || !std::isfinite(worst) || (round == 0 && worst > kHopeless)) break;
        double total = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const WPoint& p = points[i];
            const double d = std::fabs(detail::Distance(p.x, p.y, c.centre.x, c.centre.y) - c.radius);
            weights[i] *= std::max(detail::RelativeDeviation(d, p.w) / worst, 1e-6);
            total += weights[i];
        }
        for (double& u : weights) u /= total;
    }
    return std::isfinite(*bestWorst);
}

}  // namespace

// One request of the strategy with four or more points: the first circle (a region fit over the
// kept points, or the direct estimate), its refinement, and the arc written over the curve.
struct GeometryUtils::SingleArcFit {
    SingleArcFit(const std::vector<WPoint>& points,
                 std::vector<Elem>* curve,
                 std::vector<PointRange>* ranges,
                 double* maxDeviation,
                 std::int32_t* maxDeviationIndex,
                 const ProgressBase& progress)
        : points_(points),
          n_(static_cast<std::int32_t>(points.size())),
          curve_(curve),
          ranges_(ranges),
          maxDeviation_(maxDeviation),
          maxDeviationIndex_(maxDeviationIndex),
          progress_(progress),
          entrySize_(curve->size()) {}

    ErrorCode Run();

private:
    ErrorCode RegionFit();
    bool HoldingFit();
    std::vector<WPoint> KeptPoints(const std::vector<std::int32_t>& outliers) const;
    ErrorCode FirstFit();
    ErrorCode StartingCircle();
    ErrorCode Refine();
    ErrorCode WriteArc();

    const std::vector<WPoint>& points_;
    const std::int32_t n_;
    std::vector<Elem>* curve_;
    std::vector<PointRange>* ranges_;
    double* maxDeviation_;
    std::int32_t* maxDeviationIndex_;
    const ProgressBase& progress_;
    const std::size_t entrySize_;  // the curve's size as the caller passed it

    // The direct estimate: the common tolerance bound and the circle.
    double estDev_ = 0.0;
    Point estCentre_{0.0, 0.0};
    double estRadius_ = 0.0;
    // What the first fit gave.
    int covered_ = 0;
    bool useEstimate_ = false;
    bool partial_ = false;
    // The circle being refined, and the worst radial deviation of the best one so far.
    Point centre_{0.0, 0.0};
    double radius_ = 0.0;
    bool ccw_ = false;
    double best_ = 0.0;
};

ErrorCode GeometryUtils::SingleArcFit::Run() {
    const ErrorCode rc = RegionFit();
    if (rc == ErrorCode::Success) return rc;
    // The region fit measures every kept point against one common bound, as coarse as the
    // estimate's sagitta: with tolerances that differ from point to point, or points crowded
    // closer than their tolerances, it finds no circle where one holds every point with room to
    // spare. The circle that least exceeds each point's own tolerance settles those.
    return HoldingFit() ? ErrorCode::Success : rc;
}

ErrorCode GeometryUtils::SingleArcFit::RegionFit() {
    ErrorCode rc = FirstFit();
    if (rc != ErrorCode::Success) return rc;
    rc = StartingCircle();
    if (rc != ErrorCode::Success) return rc;
    rc = Refine();
    if (rc != ErrorCode::Success) return rc;
    return WriteArc();
}

// The circle nearest to holding every point in each point's own tolerance, drawn from the
// first point to the last in whichever direction holds them all. The direction of the first,
// middle and last point can mislead where the points barely bend (a zig-zag along a gentle
// curve).
bool GeometryUtils::SingleArcFit::HoldingFit() {
    Circle c;
    double worst = 0.0;
    if (!MinimaxCircle(points_, &c, &worst) || !(worst <= 1.0)) return false;
    const Point unused{0.0, 0.0};
    bool ccw = false;
    if (IsCcw(points_, 0, n_, false, unused, false, unused, unused, &ccw) != ErrorCode::Success) return false;
    centre_ = c.centre;
    radius_ = c.radius;
    int unusedIndex = -1;
    best_ = GetMaxObtainedDeviation(points_, 0, n_, centre_, radius_, &unusedIndex);
    partial_ = false;
    for (const bool direction : {ccw, !ccw}) {
        ccw_ = direction;
        if (WriteArc() == ErrorCode::Success) return true;
    }
    return false;
}

// The input without the estimate's outliers (indices ascending), all with the estimate's bound as
// tolerance, so that the region fit measures the circle and not the caller's own tolerances.
std::vector<WPoint> GeometryUtils::SingleArcFit::KeptPoints(const std::vector<std::int32_t>& outliers) const {
    std::vector<WPoint> kept;
    kept.reserve(points_.size() - outliers.size());
    std::size_t k = 0;
    for (std::int32_t i = 0; i < n_; ++i) {
        if (k < outliers.size() && i == outliers[k]) {
            ++k;
            continue;
        }
        kept.push_back(points_[static_cast<std::size_t>(i)]);
    }
    for (WPoint& p : kept) p.w = estDev_;
    return kept;
}

// The direct estimate, then the region fit over the kept points. A fit over all of them appends
// its arc at once; a partial one, or one without a consistent direction, leaves the estimate.
ErrorCode GeometryUtils::SingleArcFit::FirstFit() {
    std::vector<std::int32_t> outliers;
    if (!GetEstimatedDeviationForCircle(points_, &estDev_, &outliers, &estCentre_, &estRadius_)) {
        return ErrorCode::InvalidInput;
    }
    std::vector<WPoint> kept = KeptPoints(outliers);
    const auto m = static_cast<int>(kept.size());
    if (m - 1 <= 0) return ErrorCode::InvalidInput;

    Point fitStart = detail::XYOf(kept.front());
    Point fitEnd = detail::XYOf(kept.back());
    // Seeded with the estimate so that no later step reads a value the fit did not write.
    centre_ = estCentre_;
    radius_ = estRadius_;
    double fitDev = 0.0;
    int fitDevIndex = -1;
    const ErrorCode fitRc = GetFittingCircle2(kept,
                                              0,
                                              m,
                                              kFirstFitStartCount,
                                              false,
                                              &fitStart,
                                              false,
                                              &fitEnd,
                                              nullptr,  // the circle is all this fit needs
                                              &covered_,
                                              &centre_,
                                              &radius_,
                                              &ccw_,
                                              &fitDev,
                                              &fitDevIndex,
                                              progress_);
    if (fitRc == ErrorCode::Success) {
        if (covered_ >= m) {
            if (curve_->empty()) curve_->push_back(detail::MakeSegmentElem(fitStart));
            curve_->push_back(detail::MakeArcElem(fitStart, fitEnd, centre_, radius_, ccw_));
        } else if (covered_ >= 2) {
            partial_ = true;
            useEstimate_ = true;
        }
    } else if (fitRc == ErrorCode::InconsistentDirection) {
        useEstimate_ = true;
    } else {
        return fitRc;
    }
    return ErrorCode::Success;
}

// The circle the refinement starts from: the better of the fitted circle and the estimate. The
// region fit measures against the estimate's deviation bound, which can be far coarser than the
// estimate itself; a correction step from a circle that far off is ill-conditioned.
ErrorCode GeometryUtils::SingleArcFit::StartingCircle() {
    // Decided on what the first fit gave, as if the caller's curve had been empty: elements the
    // caller passed in say nothing about this fit (counting them once took the orientation of
    // a fit that had failed).
    const bool fittedWhole = curve_->size() > entrySize_;
    if (!fittedWhole) {
        if (!useEstimate_) return ErrorCode::NoCircleFits;
        centre_ = estCentre_;
        radius_ = estRadius_;
        const std::int32_t c = partial_ ? covered_ : n_;
        const Point unused{0.0, 0.0};
        if (IsCcw(points_, 0, c, false, unused, false, unused, unused, &ccw_) != ErrorCode::Success) {
            return ErrorCode::NoCircleFits;
        }
    }

    // The measure names the farthest point, but the strategy reports none (its deviation is in
    // coordinate units, its index always -1): the indices it writes here are left unread.
    int unusedIndex = -1;
    double provisional = GetMaxObtainedDeviation(points_, 0, n_, centre_, radius_, &unusedIndex);
    if (fittedWhole) {
        const double estimated = GetMaxObtainedDeviation(points_, 0, n_, estCentre_, estRadius_, &unusedIndex);
        if (estimated < provisional) {
            provisional = estimated;
            centre_ = estCentre_;
            radius_ = estRadius_;
        }
    }
    // Provisional result, left in place should the refinement fail.
    *maxDeviation_ = provisional;
    *maxDeviationIndex_ = -1;
    best_ = provisional;
    return ErrorCode::Success;
}

// Shifts the centre by the weighted least-squares correction, takes the mean distance as radius,
// and stops at the first step that does not improve the worst radial deviation. The best circle
// seen, the starting one included, is kept: a step that makes it worse, or after which no radius
// holds the points, ends the refinement.
ErrorCode GeometryUtils::SingleArcFit::Refine() {
    std::vector<WPoint2> samples;
    samples.reserve(points_.size());
    Point centre = centre_;
    double radius = radius_;
    for (int iteration = 0; iteration < kMaxRefinements; ++iteration) {
        samples.clear();
        if (!CalcDeviationCurve(points_, 0, n_, centre, radius, &samples)) return ErrorCode::InvalidInput;
        Point shift{0.0, 0.0};
        if (!CalcCorrectionShiftForCircle(samples, &shift)) return ErrorCode::InvalidInput;
        centre = Point{centre.x + shift.x, centre.y + shift.y};
        if (!CalcOptimalRadius(
                points_, 0, n_, centre.x, centre.y, estDev_, CircleRadiusFindingStrategy::MeanDistance, &radius)) {
            break;
        }
        int unusedIndex = -1;
        const double d = GetMaxObtainedDeviation(points_, 0, n_, centre, radius, &unusedIndex);
        if (!(d < best_)) break;
        best_ = d;
        centre_ = centre;
        radius_ = radius;
    }
    return ErrorCode::Success;
}

// Success promises every point within its own tolerance of the arc as drawn (on the full
// circle, anywhere). The fit measured against a common bound instead, so a circle that
// misses a point is no fit, and the curve is put back as the call found it. A sound arc replaces
// the curve and the ranges: one arc stands for every point.
ErrorCode GeometryUtils::SingleArcFit::WriteArc() {
    Point start{0.0, 0.0};
    if (!GetNearestPointOnCircle(centre_, radius_, detail::XYOf(points_.front()), &start)) {
        return ErrorCode::InvalidInput;
    }
    Point end = start;  // a partial first fit is answered with the full circle
    if (!partial_ && !GetNearestPointOnCircle(centre_, radius_, detail::XYOf(points_.back()), &end)) {
        return ErrorCode::InvalidInput;
    }

    // Within tolerance is all one circle promises: points crowded closer than their
    // tolerances may lie along it in any order.
    const Elem arc = detail::MakeArcElem(start, end, centre_, radius_, ccw_);
    for (const WPoint& p : points_) {
        if (!detail::IsHeld(detail::MeasurePiece(start, arc, p), p)) {
            curve_->resize(entrySize_);
            return ErrorCode::NoCircleFits;
        }
    }

    curve_->clear();
    curve_->push_back(detail::MakeSegmentElem(start));
    curve_->push_back(arc);
    ranges_->clear();
    ranges_->push_back(PointRange{0, 0});
    ranges_->push_back(PointRange{0, n_ - 1});
    *maxDeviation_ = best_;
    *maxDeviationIndex_ = -1;
    return ErrorCode::Success;
}

ErrorCode GeometryUtils::CalcSingleArcCurve(const std::vector<WPoint>& points,
                                            std::vector<Elem>* curve,
                                            std::vector<PointRange>* ranges,
                                            double* maxDeviation,
                                            std::int32_t* maxDeviationIndex,
                                            const ProgressBase& progress) {
    const auto n = static_cast<std::int32_t>(points.size());
    if (n < 3) return ErrorCode::InvalidInput;
    if (n > 3) return SingleArcFit(points, curve, ranges, maxDeviation, maxDeviationIndex, progress).Run();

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
    // Nearly collinear points give a circle so large that rounding alone moves it off the points:
    // degenerate, like collinear ones.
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

}  // namespace ZuvUz
