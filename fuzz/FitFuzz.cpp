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
    if (curve[0].type != 0) fuzzinput::Fail("the curve starts with a point element");
    for (const auto& e : curve) {
        if (e.type != 0 && e.type != 1) fuzzinput::Fail("element types are 0 or 1");
        if (!std::isfinite(e.arc.end.x) || !std::isfinite(e.arc.end.y)) fuzzinput::Fail("finite end points");
        if (e.type == 1) {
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
    double maxDeviation = 0.0;
    std::int32_t maxDeviationIndex = 0;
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
    } else if (!covered.empty()) {
        fuzzinput::Fail("a failure appends no ranges");
    } else if (!curve.empty() && code == ErrorCode::InvalidInput && points.size() >= 2) {
        // Input rejected by validation leaves the curve untouched; later failures may have appended.
    }
    return 0;
}
