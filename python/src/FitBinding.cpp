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
#include "RunFit.h"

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

PointProblem FindPointProblem(const PointRows& points,
                              py::ssize_t rows,
                              GU::FittingStrategy strategy,
                              bool closePairs) {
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
    if (!closePairs || strategy == GU::FittingStrategy::SingleArc) return {};
    for (py::ssize_t i = 1; i < rows; ++i) {
        if (!GU::IsPointValidToFit(points.At(i - 1), points.At(i))) return {PointProblem::kTooClose, i};
    }
    return {};
}

// Raises what fit() raises for unusable points (see FindPointProblem; close pairs only for the
// strict fit, the robust one checks them after the fit). The library answers a
// too-close pair with one code and no position; finding the pair here lets the exception name it.
void CheckPoints(const PointRows& points, py::ssize_t rows, GU::FittingStrategy strategy, bool closePairs) {
    const PointProblem problem = FindPointProblem(points, rows, strategy, closePairs);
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

// Columns of the piece table: first and last input index, 1 when fitted, and the piece's rows
// of the element table (its start record first), or for an unfitted piece its rows of the
// measured table (the x, y of its points, so that a result draws them without the input).
constexpr py::ssize_t kPieceColumns = 5;
// The run fit's counts, in this order: close points checked after the fit, splits at close
// points, other splits, halvings, failed fits, arcs straightened.
constexpr py::ssize_t kCountColumns = 6;
// Unfitted stretches of at least this many points are halved and fitted again (as geomfit does).
constexpr std::int32_t kSmallestHalved = 6;

// How fit() fits: the run fit (robust) or CreateFittingCurve alone (strict).
struct FitMethod {
    bool robust = true;
    double maxRadius = HUGE_VAL;  // robust: larger arcs become segments where they may
};

// The tables of one or more fits, appended one after the other: element rows (the start record
// of every fitted piece, then its elements), their covered ranges and largest deviations
// (distance / w of the points each stands for, both ends included; 0 for start records), the
// points of unfitted pieces, pieces (row numbers counted from the polyline's first row) and counts.
struct FitTables {
    std::vector<std::int32_t> kinds;
    std::vector<double> ends;  // 2 per row
    std::vector<double> arcs;  // kElemColumns - 2 per arc row
    std::vector<std::int32_t> covered;
    std::vector<double> deviations;
    std::vector<double> measured;  // 2 per row
    std::vector<std::int32_t> pieces;
    std::vector<std::int32_t> counts;
    std::vector<double> maxDeviations;
    std::vector<std::int32_t> maxDeviationIndices;

    std::int32_t Rows() const { return static_cast<std::int32_t>(kinds.size()); }
    std::int32_t MeasuredRows() const { return static_cast<std::int32_t>(measured.size() / 2); }

    void AddPiece(std::int32_t first, std::int32_t last, bool fitted, std::int32_t rowBegin, std::int32_t rowEnd) {
        pieces.insert(pieces.end(), {first, last, fitted ? 1 : 0, rowBegin, rowEnd});
    }

    void AddCurve(const std::vector<Elem>& curve,
                  const std::vector<GU::PointRange>& ranges,
                  const std::vector<double>& elementDeviations) {
        for (std::size_t k = 0; k < curve.size(); ++k) {
            std::array<double, kElemColumns> row{};
            std::array<std::int32_t, 2> range{};
            WriteElement(curve[k], k < ranges.size() ? &ranges[k] : nullptr, row.data(), range.data());
            kinds.push_back(curve[k].type);
            ends.insert(ends.end(), row.begin(), row.begin() + 2);
            if (curve[k].type == ZuvUz::kElemArc) arcs.insert(arcs.end(), row.begin() + 2, row.end());
            covered.insert(covered.end(), range.begin(), range.end());
            deviations.push_back(k > 0 && k < elementDeviations.size() ? elementDeviations[k] : 0.0);
        }
    }
};

// The largest distance / w of the points each element of a library curve stands for (both ends
// included), as the run fit reports it for its own elements.
std::vector<double> ElementDeviations(const std::vector<ZuvUz::WPoint>& points,
                                      const std::vector<Elem>& curve,
                                      const std::vector<GU::PointRange>& ranges) {
    std::vector<double> out(curve.size(), 0.0);
    for (std::size_t k = 1; k < curve.size() && k < ranges.size(); ++k) {
        const GU::Point start = curve[k - 1].arc.end;
        for (std::int32_t i = ranges[k].first; i <= ranges[k].last; ++i) {
            const ZuvUz::WPoint& p = points[static_cast<std::size_t>(i)];
            const double d = ZuvUz::RunFitting::DrawnDistance(start, curve[k], GU::Point{p.x, p.y}, nullptr);
            out[k] = std::max(out[k], p.w > 0.0 ? d / p.w : (d > 0.0 ? HUGE_VAL : 0.0));
        }
    }
    return out;
}

// Fits one polyline (checked already) and appends its tables; nothing is appended on failure.
ZuvUz::ErrorCode FitOne(const std::vector<ZuvUz::WPoint>& points,
                        GU::FittingStrategy strategy,
                        const FitMethod& method,
                        ZuvUz::ExecutionState* state,
                        FitTables* out) {
    const std::int32_t base = out->Rows();
    const std::int32_t measuredBase = out->MeasuredRows();
    std::array<std::int32_t, kCountColumns> counts{};
    if (!method.robust || points.size() < 3) {
        // Two points are one segment either way; the run fit would leave them unfitted.
        std::vector<Elem> curve;
        std::vector<GU::PointRange> covered;
        double maxDeviation = 0.0;
        std::int32_t maxDeviationIndex = -1;
        const ZuvUz::ErrorCode rc = GU::CreateFittingCurve(
            points, strategy, &curve, &covered, &maxDeviation, &maxDeviationIndex, state, kProgressEnd);
        if (rc != ZuvUz::ErrorCode::Success) return rc;
        out->AddCurve(curve, covered, ElementDeviations(points, curve, covered));
        const std::int32_t last = covered.size() > 1 ? covered.back().last : 0;
        out->AddPiece(0, last, true, 0, out->Rows() - base);
        out->maxDeviations.push_back(maxDeviation);
        out->maxDeviationIndices.push_back(maxDeviationIndex);
    } else {
        ZuvUz::RunFitOptions options;
        options.strategy = strategy;
        options.closePoints = ZuvUz::ClosePointPolicy::CheckAfter;
        options.halveDownTo = kSmallestHalved;
        options.acceptFullCircle = true;
        options.straightenAboveRadius = method.maxRadius;
        ZuvUz::RunFitResult result;
        const ZuvUz::ErrorCode rc = ZuvUz::RunFitting::Fit(points, options, &result, state);
        if (rc != ZuvUz::ErrorCode::Success) return rc;
        for (const ZuvUz::RunPiece& piece : result.pieces) {
            if (piece.fitted) {
                const std::int32_t begin = out->Rows() - base;
                out->AddCurve(piece.curve, piece.covered, piece.deviation);
                out->AddPiece(piece.first, piece.last, true, begin, out->Rows() - base);
                continue;
            }
            const std::int32_t begin = out->MeasuredRows() - measuredBase;
            for (std::int32_t i = piece.first; i <= piece.last; ++i) {
                out->measured.push_back(points[static_cast<std::size_t>(i)].x);
                out->measured.push_back(points[static_cast<std::size_t>(i)].y);
            }
            out->AddPiece(piece.first, piece.last, false, begin, out->MeasuredRows() - measuredBase);
        }
        counts = {result.closePoints,
                  result.closeSplits,
                  result.splits,
                  result.halvings,
                  result.failedPieces,
                  result.arcsStraightened};
        out->maxDeviations.push_back(result.maxRelativeDeviation);
        out->maxDeviationIndices.push_back(result.maxDeviationIndex);
    }
    out->counts.insert(out->counts.end(), counts.begin(), counts.end());
    return ZuvUz::ErrorCode::Success;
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

// The whole element table of `tables` (end points of every row, the other columns of arc rows).
py::array_t<double> ElementTable(const FitTables& tables) {
    const auto count = static_cast<py::ssize_t>(tables.kinds.size());
    py::array_t<double> elems({count, kElemColumns});
    double* out = elems.mutable_data();
    std::fill(out, out + count * kElemColumns, std::numeric_limits<double>::quiet_NaN());
    std::size_t arc = 0;
    for (py::ssize_t r = 0; r < count; ++r) {
        out[r * kElemColumns] = tables.ends[static_cast<std::size_t>(2 * r)];
        out[r * kElemColumns + 1] = tables.ends[static_cast<std::size_t>(2 * r + 1)];
        if (tables.kinds[static_cast<std::size_t>(r)] != ZuvUz::kElemArc) continue;
        std::copy_n(&tables.arcs[arc], kElemColumns - 2, out + r * kElemColumns + 2);
        arc += kElemColumns - 2;
    }
    return elems;
}

void CheckInterval(double interval) {
    if (!(interval >= 0.0) || !std::isfinite(interval)) {
        Raise("InvalidInputError",
              "progress_interval must be a finite number of seconds >= 0",
              static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput));
    }
}

FitMethod CheckedMethod(bool robust, double maxRadius) {
    if (!(maxRadius > 0.0)) {
        Raise("InvalidInputError",
              "max_radius must be a positive length (or infinity for no limit)",
              static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput));
    }
    return FitMethod{robust, maxRadius};
}

py::tuple Fit(const DoubleArray& table,
              std::int32_t strategyValue,
              const py::object& progress,
              double interval,
              bool robust,
              double maxRadius) {
    const GU::FittingStrategy strategy = CheckedStrategy(strategyValue);
    const FitMethod method = CheckedMethod(robust, maxRadius);
    CheckShape(table, 3, "points");
    const PointRows rows{table.data(), 3, 0.0};
    CheckPoints(rows, table.shape(0), strategy, !method.robust);
    CheckInterval(interval);
    std::vector<ZuvUz::WPoint> points;
    ToPoints(rows, table.shape(0), &points);

    std::unique_ptr<ThrottledProgress> state;
    if (!progress.is_none()) state = std::make_unique<ThrottledProgress>(progress, interval);
    FitTables tables;
    ZuvUz::ErrorCode rc;
    {
        py::gil_scoped_release release;
        rc = FitOne(points, strategy, method, state.get(), &tables);
    }
    if (state) state->RethrowError();
    if (rc != ZuvUz::ErrorCode::Success) RaiseForCode(rc, "fit");
    if (state) {
        state->Finish();
        state->RethrowError();
    }
    py::array_t<double> elems = ElementTable(tables);
    const double maxDeviation = tables.maxDeviations.front();
    const std::int32_t maxDeviationIndex = tables.maxDeviationIndices.front();
    return py::make_tuple(Adopt(std::move(tables.kinds)),
                          elems,
                          Adopt(std::move(tables.covered), 2),
                          Adopt(std::move(tables.pieces), kPieceColumns),
                          Adopt(std::move(tables.deviations)),
                          Adopt(std::move(tables.counts)),
                          Adopt(std::move(tables.measured), 2),
                          maxDeviation,
                          maxDeviationIndex);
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
                   const py::object& tolerance,
                   bool robust,
                   double maxRadius) {
    const GU::FittingStrategy strategy = CheckedStrategy(strategyValue);
    const FitMethod method = CheckedMethod(robust, maxRadius);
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

    FitTables tables;
    std::vector<std::int64_t> elemOffsets(count + 1, 0);
    std::vector<std::int64_t> pieceOffsets(count + 1, 0);
    std::vector<std::int64_t> measuredOffsets(count + 1, 0);
    std::vector<ZuvUz::ErrorCode> codes(count, ZuvUz::ErrorCode::Success);
    std::vector<char> refused(count, 0);
    {
        py::gil_scoped_release release;
        std::vector<ZuvUz::WPoint> points;
        for (std::size_t i = 0; i < count; ++i) {
            elemOffsets[i] = static_cast<std::int64_t>(tables.kinds.size());
            pieceOffsets[i] = static_cast<std::int64_t>(tables.pieces.size()) / kPieceColumns;
            measuredOffsets[i] = tables.MeasuredRows();
            const PointRows polyline = rows.From(off[i]);
            const py::ssize_t size = off[i + 1] - off[i];
            if (FindPointProblem(polyline, size, strategy, !method.robust).kind != PointProblem::kNone) {
                refused[i] = 1;
            } else {
                ToPoints(polyline, size, &points);
                codes[i] = FitOne(points, strategy, method, nullptr, &tables);
            }
            if (refused[i] || codes[i] != ZuvUz::ErrorCode::Success) {
                // One entry per polyline in the per-polyline tables, failed ones included.
                tables.counts.insert(tables.counts.end(), kCountColumns, 0);
                tables.maxDeviations.push_back(0.0);
                tables.maxDeviationIndices.push_back(-1);
            }
        }
        elemOffsets[count] = static_cast<std::int64_t>(tables.kinds.size());
        pieceOffsets[count] = static_cast<std::int64_t>(tables.pieces.size()) / kPieceColumns;
        measuredOffsets[count] = tables.MeasuredRows();
    }
    py::dict errors;
    for (std::size_t i = 0; i < count; ++i) {
        if (refused[i]) {
            try {
                CheckPoints(rows.From(off[i]), off[i + 1] - off[i], strategy, !method.robust);
                // Not reached: CheckPoints raises for every problem FindPointProblem finds.
                errors[py::int_(i)] = ErrorForCode(ZuvUz::ErrorCode::InvalidInput, "fit");
            } catch (py::error_already_set& e) {
                errors[py::int_(i)] = e.value();
            }
        } else if (codes[i] != ZuvUz::ErrorCode::Success) {
            errors[py::int_(i)] = ErrorForCode(codes[i], "fit");
        }
    }
    return py::make_tuple(Adopt(std::move(tables.kinds)),
                          Adopt(std::move(tables.ends), 2),
                          Adopt(std::move(tables.arcs), kElemColumns - 2),
                          Adopt(std::move(tables.covered), 2),
                          Adopt(std::move(elemOffsets)),
                          Adopt(std::move(tables.maxDeviations)),
                          Adopt(std::move(tables.maxDeviationIndices)),
                          Adopt(std::move(tables.pieces), kPieceColumns),
                          Adopt(std::move(pieceOffsets)),
                          Adopt(std::move(tables.deviations)),
                          Adopt(std::move(tables.counts), kCountColumns),
                          Adopt(std::move(tables.measured), 2),
                          Adopt(std::move(measuredOffsets)),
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
          py::arg("robust") = true,
          py::arg("max_radius") = HUGE_VAL,
          "Fits an (n, 3) float64 table of x, y, w, with the run fit (robust) or the library fit alone. Returns "
          "(kinds, elements, covered, pieces, deviations, counts, max_deviation, max_deviation_index): kinds (m,) "
          "int32, 0 segment, 1 arc, a start record (kind 0) first in every fitted piece; elements (m, 8) end x, end "
          "y, centre x, centre y, radius, dir, start angle, end angle (NaN for segments); covered (m, 2) int32 first "
          "and last input index each row stands for; pieces (p, 5) int32 first, last, fitted, first row, end row; "
          "deviations (m,) largest distance / w per row; counts (6,) int32 close points, close splits, splits, "
          "halvings, failed fits, arcs straightened; measured (k, 2) the x, y of the points of unfitted pieces "
          "(an unfitted piece's rows there instead of element rows).");
    m.def("fit_batch",
          &FitBatch,
          py::arg("points"),
          py::arg("offsets"),
          py::arg("strategy"),
          py::arg("w") = py::none(),
          py::arg("robust") = true,
          py::arg("max_radius") = HUGE_VAL,
          "Fits every polyline of an (n, 3) float64 table of x, y, w (or of an (n, 2) table of x, y with one tolerance "
          "w for all rows); polyline i is rows offsets[i] to offsets[i + 1] "
          "(int64). Returns (kinds, ends, arcs, covered, element_offsets, max_deviations, max_deviation_indices, "
          "pieces, piece_offsets, deviations, counts, measured, measured_offsets, errors): the tables of fit() for all "
          "polylines one after the "
          "other, polyline i's rows element_offsets[i] to element_offsets[i + 1] and pieces piece_offsets[i] to "
          "piece_offsets[i + 1], the element table split into columns 0-1 of every row (ends) and columns 2-7 of the "
          "arc rows (arcs), counts (k, 6), and {i: exception} for the polylines fit() would raise for (no rows for "
          "them).");
}

}  // namespace geometryutils_py
