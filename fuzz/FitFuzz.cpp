// Feeds decoded points to the fitting entry with each strategy and checks the curve it returns.

#include <cmath>
#include <vector>

#include "FuzzInput.h"
#include "GeometryUtils.h"

using ZuvUz::ErrorCode;
using ZuvUz::GeometryUtils;
using ZuvUz::WPoint;

namespace {

constexpr std::size_t kMaxPoints = 600;  // keeps one input well below a second

class NullState : public ZuvUz::ExecutionState {
public:
    void SetProgress(std::int32_t) override {}
};

void CheckCurve(const std::vector<GeometryUtils::Elem>& curve) {
    if (curve.size() < 2) fuzzinput::Fail("a successful fit has a start element and at least one piece");
    if (curve[0].type != ZuvUz::kElemSegment) fuzzinput::Fail("the curve starts with a point element");
    for (const auto& e : curve) {
        if (e.type != ZuvUz::kElemSegment && e.type != ZuvUz::kElemArc) fuzzinput::Fail("element types are 0 or 1");
        if (!std::isfinite(e.arc.end.x) || !std::isfinite(e.arc.end.y)) fuzzinput::Fail("finite end points");
        if (e.type == ZuvUz::kElemArc) {
            const double values[] = {e.arc.center.x, e.arc.center.y, e.arc.radius, e.arc.startAngle, e.arc.endAngle};
            for (double v : values) {
                if (!std::isfinite(v)) fuzzinput::Fail("finite arc fields");
            }
            if (e.arc.dir != 1.0 && e.arc.dir != -1.0) fuzzinput::Fail("arc direction is +1 or -1");
        }
    }
}

// The ranges of input points the elements stand for tile the input, in step with the curve.
void CheckRanges(const std::vector<GeometryUtils::PointRange>& r, std::size_t elements, std::int32_t n) {
    if (r.size() != elements) fuzzinput::Fail("one range per element");
    if (r[0].first != 0 || r[0].last != 0) fuzzinput::Fail("the start element stands for point 0");
    for (std::size_t k = 1; k < r.size(); ++k) {
        if (r[k].first != r[k - 1].last || r[k].last <= r[k].first) fuzzinput::Fail("ranges follow each other");
    }
    if (r.back().last != n - 1) fuzzinput::Fail("the ranges reach the last point");
}

// Values no fit writes, so that a failure can be seen to leave the outputs alone.
constexpr double kUnwrittenDeviation = -7.0;
constexpr std::int32_t kUnwrittenIndex = -7;

// The failures the entry reports before any strategy runs: too few points, a NaN, infinite or
// negative value, two consecutive points too close (not checked for one arc), or an unknown
// strategy value with three or more points.
bool RejectedByValidation(const std::vector<WPoint>& points, std::int32_t strategyValue, ErrorCode code) {
    if (code == ErrorCode::PointsTooClose) return true;
    if (code != ErrorCode::InvalidInput) return false;
    const bool singleArc = strategyValue == static_cast<std::int32_t>(GeometryUtils::FittingStrategy::SingleArc);
    if (points.size() < (singleArc ? 3u : 2u)) return true;
    for (const WPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.w) || p.w < 0.0) return true;
    }
    return strategyValue < 0 || strategyValue > 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    const auto strategyValue = fdp.ConsumeIntegralInRange<std::int32_t>(-1, 3);
    const bool withProgress = fdp.ConsumeBool();
    std::vector<WPoint> points;
    double x = 0.0, y = 0.0;
    while (fdp.remaining_bytes() > 0 && points.size() < kMaxPoints) {
        x = fuzzinput::Coordinate(fdp, x);
        y = fuzzinput::Coordinate(fdp, y);
        points.push_back({x, y, fuzzinput::Tolerance(fdp)});
    }

    std::vector<GeometryUtils::Elem> curve;
    std::vector<GeometryUtils::PointRange> covered;
    double maxDeviation = kUnwrittenDeviation;
    std::int32_t maxDeviationIndex = kUnwrittenIndex;
    NullState state;
    const ErrorCode code = GeometryUtils::CreateFittingCurve(points,
                                                             static_cast<GeometryUtils::FittingStrategy>(strategyValue),
                                                             &curve,
                                                             &covered,
                                                             &maxDeviation,
                                                             &maxDeviationIndex,
                                                             withProgress ? &state : nullptr,
                                                             100);
    if (code == ErrorCode::Success) {
        CheckCurve(curve);
        CheckRanges(covered, curve.size(), static_cast<std::int32_t>(points.size()));
        if (std::isnan(maxDeviation)) fuzzinput::Fail("no NaN deviation on success");
        if (maxDeviationIndex < -1 || maxDeviationIndex >= static_cast<std::int32_t>(points.size())) {
            fuzzinput::Fail("deviation index inside the input");
        }
    } else {
        if (!covered.empty()) fuzzinput::Fail("a failure appends no ranges");
        // Input rejected by validation leaves the curve untouched; failures of a strategy may
        // have appended elements already.
        if (RejectedByValidation(points, strategyValue, code) && !curve.empty()) {
            fuzzinput::Fail("input rejected by validation leaves the curve untouched");
        }
        // Only the single-arc strategy may leave a provisional deviation behind on failure.
        const bool singleArc = strategyValue == static_cast<std::int32_t>(GeometryUtils::FittingStrategy::SingleArc);
        if (!singleArc && (maxDeviation != kUnwrittenDeviation || maxDeviationIndex != kUnwrittenIndex)) {
            fuzzinput::Fail("a failed fit leaves the deviation outputs untouched");
        }
    }
    return 0;
}
