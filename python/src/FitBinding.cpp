// geometryutils._core.fit: validates a point table, runs the fitting with the interpreter lock
// released and returns the curve as flat arrays (the Python side wraps them in a FitResult).
// Progress reaches a Python callable through a throttled ExecutionState that takes the lock
// only when a call is due, so a long fit does not stall the caller's other threads.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Binding.h"
#include "GeometryUtils.h"

namespace geometryutils_py {

namespace {

using GU = ZuvUz::GeometryUtils;
using Elem = GU::Elem;

// The progress value that stands for "done"; the callable sees percentages.
constexpr std::int32_t kProgressEnd = 100;

// Reports the largest progress value seen so far, at most once per interval, and always the
// first one. A callable that raises is not called again; its exception is re-raised when the
// fit returns (the library cannot be cancelled, so the fit runs to its end).
class ThrottledProgress final : public ZuvUz::ExecutionState {
public:
    ThrottledProgress(py::object callback, double intervalSeconds)
        : callback_(std::move(callback)),
          interval_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(intervalSeconds))) {}

    // Called by the library on the fitting thread, without the interpreter lock.
    void SetProgress(std::int32_t value) override {
        if (error_ || value <= sent_) return;
        const auto now = Clock::now();
        if (sent_ >= 0 && now - lastCall_ < interval_) return;
        lastCall_ = now;
        sent_ = value;
        py::gil_scoped_acquire acquire;
        Call(value);
    }

    // With the lock held, after a successful fit: the final value unless already reported.
    void Finish() {
        if (!error_ && sent_ < kProgressEnd) {
            sent_ = kProgressEnd;
            Call(kProgressEnd);
        }
    }

    // With the lock held: re-raises what the callable raised, if anything.
    void RethrowError() {
        if (error_) throw py::error_already_set(std::move(*error_));
    }

private:
    using Clock = std::chrono::steady_clock;

    void Call(std::int32_t value) {
        try {
            callback_(value);
        } catch (py::error_already_set& e) {
            error_ = std::make_unique<py::error_already_set>(std::move(e));
        }
    }

    py::object callback_;
    Clock::duration interval_;
    Clock::time_point lastCall_{};
    std::int32_t sent_ = -1;
    std::unique_ptr<py::error_already_set> error_;
};

std::string FormatDouble(double v) {
    return py::str(py::float_(v)).cast<std::string>();
}

// The library answers a too-close pair with one code and no position; finding the pair here
// lets the exception name it.
void CheckSpacing(const std::vector<ZuvUz::WPoint>& points) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        const ZuvUz::WPoint& a = points[i - 1];
        const ZuvUz::WPoint& b = points[i];
        if (GU::IsPointValidToFit(a, b)) continue;
        const double distance = std::hypot(b.x - a.x, b.y - a.y);
        std::ostringstream message;
        message << "points " << i - 1 << " and " << i << " are too close: " << FormatDouble(distance)
                << " apart, must be more than 1.5 x (w" << i - 1 << " + w" << i
                << ") = " << FormatDouble(1.5 * (a.w + b.w));
        py::dict extra;
        extra["indices"] = py::make_tuple(i - 1, i);
        Raise("PointsTooCloseError", message.str(), static_cast<std::int32_t>(ZuvUz::ErrorCode::PointsTooClose), extra);
    }
}

py::tuple Fit(const DoubleArray& table, std::int32_t strategyValue, const py::object& progress, double interval) {
    const auto strategy = static_cast<GU::FittingStrategy>(strategyValue);
    if (strategy != GU::FittingStrategy::LineOrArc && strategy != GU::FittingStrategy::LinesJoinedByArcs &&
        strategy != GU::FittingStrategy::SingleArc) {
        Raise("InvalidInputError",
              "unknown fitting strategy " + std::to_string(strategyValue),
              static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput));
    }
    const bool singleArc = strategy == GU::FittingStrategy::SingleArc;
    CheckTable(table, 3, singleArc ? 3 : 2, "points");
    const auto n = static_cast<std::size_t>(table.shape(0));
    std::vector<ZuvUz::WPoint> points(n);
    const double* data = table.data();
    for (std::size_t i = 0; i < n; ++i) {
        points[i] = ZuvUz::WPoint{data[3 * i], data[3 * i + 1], data[3 * i + 2]};
        if (points[i].w < 0.0) {
            py::dict extra;
            extra["indices"] = py::make_tuple(i);
            Raise("InvalidInputError",
                  "points: point " + std::to_string(i) + " has a negative tolerance w (" + FormatDouble(points[i].w) +
                      ")",
                  static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput),
                  extra);
        }
    }
    if (!singleArc) CheckSpacing(points);
    if (!(interval >= 0.0) || !std::isfinite(interval)) {
        Raise("InvalidInputError",
              "progress_interval must be a finite number of seconds >= 0",
              static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput));
    }

    std::unique_ptr<ThrottledProgress> state;
    if (!progress.is_none()) state = std::make_unique<ThrottledProgress>(progress, interval);
    std::vector<Elem> curve;
    std::vector<GU::PointRange> covered;
    double maxDeviation = 0.0;
    std::int32_t maxDeviationIndex = -1;
    ZuvUz::ErrorCode rc;
    {
        py::gil_scoped_release release;
        rc = GU::CreateFittingCurve(
            points, strategy, &curve, &covered, &maxDeviation, &maxDeviationIndex, state.get(), kProgressEnd);
    }
    if (state) state->RethrowError();
    if (rc != ZuvUz::ErrorCode::Success) RaiseForCode(rc, "fit");
    if (state) {
        state->Finish();
        state->RethrowError();
    }

    const auto count = static_cast<py::ssize_t>(curve.size());
    py::array_t<std::int32_t> kinds(count);
    py::array_t<double> elems({count, kElemColumns});
    py::array_t<std::int32_t> ranges({count, static_cast<py::ssize_t>(2)});
    auto k = kinds.mutable_unchecked<1>();
    auto e = elems.mutable_unchecked<2>();
    auto r = ranges.mutable_unchecked<2>();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (py::ssize_t i = 0; i < count; ++i) {
        const Elem& el = curve[static_cast<std::size_t>(i)];
        k(i) = el.type;
        e(i, 0) = el.arc.end.x;
        e(i, 1) = el.arc.end.y;
        // A segment's other fields carry no meaning; NaN keeps them from looking like data.
        const bool arc = el.type == 1;
        e(i, 2) = arc ? el.arc.center.x : nan;
        e(i, 3) = arc ? el.arc.center.y : nan;
        e(i, 4) = arc ? el.arc.radius : nan;
        e(i, 5) = arc ? el.arc.dir : nan;
        e(i, 6) = arc ? el.arc.startAngle : nan;
        e(i, 7) = arc ? el.arc.endAngle : nan;
        // One range per element on success; a missing one would be a library fault, shown as -1.
        const bool haveRange = static_cast<std::size_t>(i) < covered.size();
        r(i, 0) = haveRange ? covered[static_cast<std::size_t>(i)].first : -1;
        r(i, 1) = haveRange ? covered[static_cast<std::size_t>(i)].last : -1;
    }
    return py::make_tuple(kinds, elems, ranges, maxDeviation, maxDeviationIndex);
}

}  // namespace

void RegisterFit(py::module_& m) {
    m.def("fit",
          &Fit,
          py::arg("points"),
          py::arg("strategy"),
          py::arg("progress"),
          py::arg("progress_interval"),
          "Fits an (n, 3) float64 table of x, y, w. Returns (kinds, elements, covered, max_deviation, "
          "max_deviation_index): kinds (m,) int32 with 0 for the start element, 0 segment, 1 arc; elements (m, 8) "
          "end x, end y, centre x, centre y, radius, dir, start angle, end angle (NaN for segments); covered (m, 2) "
          "int32 first and last input index each element stands for.");
}

}  // namespace geometryutils_py
