// geometryutils._core.fit and fit_batch: validate point tables, run the fitting with the
// interpreter lock released and return the curves as flat arrays (the Python side wraps them in
// FitResults). fit_batch fits a whole partition of polylines per call, so that a Dask batch moves
// a few large arrays between processes instead of thousands of small ones.
// Progress reaches a Python callable through a throttled ExecutionState that takes the lock
// only when a call is due, so a long fit does not stall the caller's other threads.

#include <algorithm>
#include <array>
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

GU::FittingStrategy CheckedStrategy(std::int32_t strategyValue) {
    const auto strategy = static_cast<GU::FittingStrategy>(strategyValue);
    if (strategy != GU::FittingStrategy::LineOrArc && strategy != GU::FittingStrategy::LinesJoinedByArcs &&
        strategy != GU::FittingStrategy::SingleArc) {
        Raise("InvalidInputError",
              "unknown fitting strategy " + std::to_string(strategyValue),
              static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput));
    }
    return strategy;
}

// Rows of x, y, w as the fits take them: an (n, 3) table, or the x, y of an (n, 2) table with
// one tolerance for every row (a batch then moves and holds a third less).
struct PointRows {
    const double* data;
    py::ssize_t columns;  // 3, or 2 with `w`
    double w;

    ZuvUz::WPoint At(py::ssize_t i) const {
        const double* row = data + columns * i;
        return ZuvUz::WPoint{row[0], row[1], columns == 3 ? row[2] : w};
    }
    PointRows From(py::ssize_t first) const { return PointRows{data + columns * first, columns, w}; }
};

py::ssize_t MinimumRows(GU::FittingStrategy strategy) {
    return strategy == GU::FittingStrategy::SingleArc ? 3 : 2;
}

// The largest magnitude of a coordinate or tolerance the fit takes: the geometry squares
// differences of coordinates, and beyond this (with room for sums of a few such squares) they
// overflow to infinity, which the library could report as a fit with absurd deviations.
constexpr double kLargestMagnitude = 1e150;

// The first thing fit() refuses in a polyline's points, in the order the checks report them:
// too few or too many rows, a non-finite value, a value too large to square, a negative
// tolerance, and (except for a single
// arc, which the library does not check so) two consecutive points too close. Found without the
// interpreter lock, so that a batch checks all its polylines so; `index` is the row concerned
// (for a too-close pair, the second point).
struct PointProblem {
    enum Kind { kNone, kRows, kNonFinite, kTooLarge, kNegativeTolerance, kTooClose } kind = kNone;
    py::ssize_t index = 0;
    py::ssize_t column = 0;  // for kTooLarge: 0 x, 1 y, 2 w
};

PointProblem FindPointProblem(const PointRows& points, py::ssize_t rows, GU::FittingStrategy strategy) {
    if (rows < MinimumRows(strategy) || rows > kMaxRows) return {PointProblem::kRows, 0};
    for (py::ssize_t i = 0; i < rows; ++i) {
        const ZuvUz::WPoint p = points.At(i);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.w)) return {PointProblem::kNonFinite, i};
    }
    for (py::ssize_t i = 0; i < rows; ++i) {
        const ZuvUz::WPoint p = points.At(i);
        const std::array<double, 3> values{p.x, p.y, p.w};
        for (std::size_t c = 0; c < values.size(); ++c) {
            if (std::fabs(values[c]) > kLargestMagnitude) {
                return {PointProblem::kTooLarge, i, static_cast<py::ssize_t>(c)};
            }
        }
    }
    for (py::ssize_t i = 0; i < rows; ++i) {
        if (points.At(i).w < 0.0) return {PointProblem::kNegativeTolerance, i};
    }
    if (strategy == GU::FittingStrategy::SingleArc) return {};
    for (py::ssize_t i = 1; i < rows; ++i) {
        if (!GU::IsPointValidToFit(points.At(i - 1), points.At(i))) return {PointProblem::kTooClose, i};
    }
    return {};
}

// Raises what fit() raises for unusable points (see FindPointProblem). The library answers a
// too-close pair with one code and no position; finding the pair here lets the exception name it.
void CheckPoints(const PointRows& points, py::ssize_t rows, GU::FittingStrategy strategy) {
    const PointProblem problem = FindPointProblem(points, rows, strategy);
    const py::ssize_t i = problem.index;
    switch (problem.kind) {
        case PointProblem::kNone:
            return;
        case PointProblem::kRows:
        case PointProblem::kNonFinite:
            // The shared table check words these (a tolerance given apart is checked by the caller).
            CheckRows(points.data, rows, points.columns, MinimumRows(strategy), "points");
            break;
        case PointProblem::kTooLarge: {
            py::dict extra;
            extra["indices"] = py::make_tuple(i);
            const std::array<double, 3> values{points.At(i).x, points.At(i).y, points.At(i).w};
            Raise("InvalidInputError",
                  "points: point " + std::to_string(i) + " has " + ColumnName(problem.column) + " = " +
                      FormatDouble(values[static_cast<std::size_t>(problem.column)]) +
                      ", beyond 1e150 in magnitude (its square would overflow); shift or scale the coordinates",
                  static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput),
                  extra);
        }
        case PointProblem::kNegativeTolerance: {
            py::dict extra;
            extra["indices"] = py::make_tuple(i);
            Raise("InvalidInputError",
                  "points: point " + std::to_string(i) + " has a negative tolerance w (" +
                      FormatDouble(points.At(i).w) + ")",
                  static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput),
                  extra);
        }
        case PointProblem::kTooClose: {
            const ZuvUz::WPoint a = points.At(i - 1);
            const ZuvUz::WPoint b = points.At(i);
            const double distance = std::hypot(b.x - a.x, b.y - a.y);
            std::ostringstream message;
            message << "points " << i - 1 << " and " << i << " are too close: " << FormatDouble(distance)
                    << " apart, must be more than 1.5 x (w" << i - 1 << " + w" << i
                    << ") = " << FormatDouble(1.5 * (a.w + b.w));
            py::dict extra;
            extra["indices"] = py::make_tuple(i - 1, i);
            Raise("PointsTooCloseError",
                  message.str(),
                  static_cast<std::int32_t>(ZuvUz::ErrorCode::PointsTooClose),
                  extra);
        }
    }
}

void ToPoints(const PointRows& rows, py::ssize_t count, std::vector<ZuvUz::WPoint>* points) {
    points->resize(static_cast<std::size_t>(count));
    for (py::ssize_t i = 0; i < count; ++i) (*points)[static_cast<std::size_t>(i)] = rows.At(i);
}

// One row of the element table (kElemColumns values) and of the covered table for `el`.
void WriteElement(const Elem& el, const GU::PointRange* range, double* row, std::int32_t* coveredRow) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    row[0] = el.arc.end.x;
    row[1] = el.arc.end.y;
    // A segment's other fields carry no meaning; NaN keeps them from looking like data.
    const bool arc = el.type == ZuvUz::kElemArc;
    row[2] = arc ? el.arc.center.x : nan;
    row[3] = arc ? el.arc.center.y : nan;
    row[4] = arc ? el.arc.radius : nan;
    row[5] = arc ? el.arc.dir : nan;
    row[6] = arc ? el.arc.startAngle : nan;
    row[7] = arc ? el.arc.endAngle : nan;
    // One range per element on success; a missing one would be a library fault, shown as -1.
    coveredRow[0] = range != nullptr ? range->first : -1;
    coveredRow[1] = range != nullptr ? range->last : -1;
}

py::tuple Fit(const DoubleArray& table, std::int32_t strategyValue, const py::object& progress, double interval) {
    const GU::FittingStrategy strategy = CheckedStrategy(strategyValue);
    CheckShape(table, 3, "points");
    const PointRows rows{table.data(), 3, 0.0};
    CheckPoints(rows, table.shape(0), strategy);
    if (!(interval >= 0.0) || !std::isfinite(interval)) {
        Raise("InvalidInputError",
              "progress_interval must be a finite number of seconds >= 0",
              static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput));
    }
    std::vector<ZuvUz::WPoint> points;
    ToPoints(rows, table.shape(0), &points);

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
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const auto row = static_cast<py::ssize_t>(i);
        kinds.mutable_data()[row] = curve[i].type;
        WriteElement(curve[i],
                     i < covered.size() ? &covered[i] : nullptr,
                     elems.mutable_data(row, 0),
                     ranges.mutable_data(row, 0));
    }
    return py::make_tuple(kinds, elems, ranges, maxDeviation, maxDeviationIndex);
}

// A numpy array over the contents of `values` (moved, not copied: the array owns them), with
// `columns` values per row when more than one.
template <typename T>
py::array_t<T> Adopt(std::vector<T>&& values, py::ssize_t columns = 1) {
    auto* owner = new std::vector<T>(std::move(values));
    const py::capsule release(owner, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    const auto rows = static_cast<py::ssize_t>(owner->size()) / columns;
    const auto size = static_cast<py::ssize_t>(sizeof(T));
    if (columns == 1) return py::array_t<T>({rows}, {size}, owner->data(), release);
    return py::array_t<T>({rows, columns}, {columns * size, size}, owner->data(), release);
}

// Many polylines in one call: rows offsets[i] to offsets[i + 1] of the table are polyline i.
// The checks and the fits run without the interpreter lock, one polyline after the other,
// appending to flat tables so that the whole batch comes back as a handful of arrays however
// many polylines it holds; only the exceptions of refused polylines are built with the lock.
// The element table comes in two parts, the end points of all elements and the other columns of
// the arcs only: most elements are segments, whose other columns are NaN, and the tables cross
// process borders.
py::tuple FitBatch(const DoubleArray& table,
                   const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& offsets,
                   std::int32_t strategyValue,
                   const py::object& tolerance) {
    const GU::FittingStrategy strategy = CheckedStrategy(strategyValue);
    const auto invalid = static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput);
    PointRows rows{table.data(), 3, 0.0};
    if (tolerance.is_none()) {
        CheckShape(table, 3, "points");
    } else {
        CheckShape(table, 2, "points");
        rows.columns = 2;
        rows.w = tolerance.cast<double>();
        if (!std::isfinite(rows.w) || rows.w < 0.0) {
            Raise("InvalidInputError", "w must be a finite number >= 0", invalid);
        }
    }
    if (offsets.ndim() != 1 || offsets.shape(0) < 1) {
        Raise("InvalidInputError", "offsets must be a one-dimensional array of at least one row", invalid);
    }
    const std::int64_t* off = offsets.data();
    const auto count = static_cast<std::size_t>(offsets.shape(0) - 1);
    if (off[0] < 0 || off[count] > table.shape(0)) {
        Raise("InvalidInputError", "offsets must lie within the rows of points", invalid);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (off[i + 1] < off[i]) Raise("InvalidInputError", "offsets must not decrease", invalid);
    }

    std::vector<std::int32_t> kinds;
    std::vector<double> ends;
    std::vector<double> arcs;
    std::vector<std::int32_t> ranges;
    std::vector<std::int64_t> elemOffsets(count + 1, 0);
    std::vector<double> maxDeviations(count, 0.0);
    std::vector<std::int32_t> maxDeviationIndices(count, -1);
    std::vector<ZuvUz::ErrorCode> codes(count, ZuvUz::ErrorCode::Success);
    std::vector<char> refused(count, 0);
    {
        py::gil_scoped_release release;
        std::vector<ZuvUz::WPoint> points;
        std::vector<Elem> curve;
        std::vector<GU::PointRange> covered;
        for (std::size_t i = 0; i < count; ++i) {
            elemOffsets[i] = static_cast<std::int64_t>(kinds.size());
            const PointRows polyline = rows.From(off[i]);
            const py::ssize_t size = off[i + 1] - off[i];
            if (FindPointProblem(polyline, size, strategy).kind != PointProblem::kNone) {
                refused[i] = 1;
                continue;
            }
            ToPoints(polyline, size, &points);
            curve.clear();
            covered.clear();
            codes[i] = GU::CreateFittingCurve(
                points, strategy, &curve, &covered, &maxDeviations[i], &maxDeviationIndices[i], nullptr, kProgressEnd);
            if (codes[i] != ZuvUz::ErrorCode::Success) continue;
            for (std::size_t k = 0; k < curve.size(); ++k) {
                std::array<double, kElemColumns> row{};
                kinds.push_back(curve[k].type);
                ranges.resize(ranges.size() + 2);
                WriteElement(curve[k], k < covered.size() ? &covered[k] : nullptr, row.data(), &*(ranges.end() - 2));
                ends.insert(ends.end(), row.begin(), row.begin() + 2);
                if (curve[k].type == ZuvUz::kElemArc) arcs.insert(arcs.end(), row.begin() + 2, row.end());
            }
        }
        elemOffsets[count] = static_cast<std::int64_t>(kinds.size());
    }
    py::dict errors;
    for (std::size_t i = 0; i < count; ++i) {
        if (refused[i]) {
            try {
                CheckPoints(rows.From(off[i]), off[i + 1] - off[i], strategy);
                // Not reached: CheckPoints raises for every problem FindPointProblem finds.
                errors[py::int_(i)] = ErrorForCode(ZuvUz::ErrorCode::InvalidInput, "fit");
            } catch (py::error_already_set& e) {
                errors[py::int_(i)] = e.value();
            }
        } else if (codes[i] != ZuvUz::ErrorCode::Success) {
            errors[py::int_(i)] = ErrorForCode(codes[i], "fit");
        }
    }
    return py::make_tuple(Adopt(std::move(kinds)),
                          Adopt(std::move(ends), 2),
                          Adopt(std::move(arcs), kElemColumns - 2),
                          Adopt(std::move(ranges), 2),
                          Adopt(std::move(elemOffsets)),
                          Adopt(std::move(maxDeviations)),
                          Adopt(std::move(maxDeviationIndices)),
                          errors);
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
    m.def("fit_batch",
          &FitBatch,
          py::arg("points"),
          py::arg("offsets"),
          py::arg("strategy"),
          py::arg("w") = py::none(),
          "Fits every polyline of an (n, 3) float64 table of x, y, w (or of an (n, 2) table of x, y with one tolerance "
          "w for all rows); polyline i is rows offsets[i] to offsets[i + 1] "
          "(int64). Returns (kinds, ends, arcs, covered, element_offsets, max_deviations, max_deviation_indices, "
          "errors): the tables of fit() for all polylines one after the other, polyline i's rows element_offsets[i] to "
          "element_offsets[i + 1], the element table split into columns 0-1 of every row (ends) and columns 2-7 of the "
          "arc rows (arcs), and {i: exception} for the polylines fit() would raise for (no rows for them).");
}

}  // namespace geometryutils_py
