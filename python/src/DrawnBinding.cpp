// geometryutils._core.drawn_sweeps and drawn_distances: the curve as the library draws it (an
// arc over its sweep in its own direction, a segment between its ends), measured by the
// library's own routines so that Python's figures are the ones the fit checked.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Binding.h"
#include "RunFit.h"

namespace geometryutils_py {

namespace {

using GU = ZuvUz::GeometryUtils;

constexpr double kFullCircle = 6.283185307179586476925286766559;

GU::Point EndOf(const GU::Elem& e) {
    return e.arc.end;
}

// Sweep of every row of an element table (radians, > 0 for an arc; a full circle, whose end
// lies on its start, is 2 pi); 0 for segments and for row 0, the start record.
py::array_t<double> DrawnSweeps(const IntArray& kinds, const DoubleArray& elems) {
    const std::vector<GU::Elem> curve = UnpackCurve(kinds, elems);
    py::array_t<double> sweeps(static_cast<py::ssize_t>(curve.size()));
    double* out = sweeps.mutable_data();
    for (std::size_t i = 0; i < curve.size(); ++i) {
        out[i] = 0.0;
        if (i == 0 || curve[i].type != ZuvUz::kElemArc) continue;
        const double sweep = ZuvUz::RunFitting::DrawnSweep(EndOf(curve[i - 1]), curve[i]);
        out[i] = sweep > 0.0 ? sweep : kFullCircle;
    }
    return sweeps;
}

// Distance of every point from the curve as drawn, over the rows `elementRows` of the table
// (each drawn from the end of the row before it) and the input range `covered` gives each: a
// point two elements share keeps the nearer. Returns (distance (n,), NaN where no element
// covers the point; largest distance / w per listed row, measured with those distances).
py::tuple DrawnDistances(const IntArray& kinds,
                         const DoubleArray& elems,
                         const IntArray& covered,
                         const IntArray& elementRows,
                         const DoubleArray& points) {
    const auto invalid = static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput);
    const std::vector<GU::Elem> curve = UnpackCurve(kinds, elems);
    CheckShape(points, 3, "points");
    if (covered.ndim() != 2 || covered.shape(1) != 2 || covered.shape(0) != kinds.shape(0) || elementRows.ndim() != 1) {
        Raise("InvalidInputError", "covered must have shape (m, 2) and element rows shape (k,)", invalid);
    }
    const py::ssize_t n = points.shape(0);
    const py::ssize_t rows = elementRows.shape(0);
    const std::int32_t* rowIndex = elementRows.data();
    const std::int32_t* range = covered.data();
    for (py::ssize_t k = 0; k < rows; ++k) {
        const std::int32_t r = rowIndex[k];
        if (r < 1 || r >= kinds.shape(0) || range[2 * r] < 0 || range[2 * r] > range[2 * r + 1] ||
            range[2 * r + 1] >= n) {
            Raise("InvalidInputError", "an element row or its covered range lies outside the tables", invalid);
        }
    }
    const double* p = points.data();
    py::array_t<double> distance(n);
    py::array_t<double> deviation(rows);
    double* d = distance.mutable_data();
    double* dev = deviation.mutable_data();
    {
        py::gil_scoped_release release;
        std::fill(d, d + n, std::numeric_limits<double>::quiet_NaN());
        for (py::ssize_t k = 0; k < rows; ++k) {
            const std::int32_t r = rowIndex[k];
            const GU::Point start = EndOf(curve[static_cast<std::size_t>(r - 1)]);
            for (std::int32_t i = range[2 * r]; i <= range[2 * r + 1]; ++i) {
                const double dist = ZuvUz::RunFitting::DrawnDistance(
                    start, curve[static_cast<std::size_t>(r)], GU::Point{p[3 * i], p[3 * i + 1]}, nullptr);
                if (!(d[i] <= dist)) d[i] = dist;  // NaN at first
            }
        }
        for (py::ssize_t k = 0; k < rows; ++k) {
            const std::int32_t r = rowIndex[k];
            double worst = 0.0;
            for (std::int32_t i = range[2 * r]; i <= range[2 * r + 1]; ++i) {
                const double w = p[3 * i + 2];
                const double rel = w > 0.0 ? d[i] / w : (d[i] > 0.0 ? HUGE_VAL : 0.0);
                worst = std::max(worst, rel);
            }
            dev[k] = worst;
        }
    }
    return py::make_tuple(distance, deviation);
}

}  // namespace

void RegisterDrawn(py::module_& m) {
    m.def("drawn_sweeps",
          &DrawnSweeps,
          py::arg("kinds"),
          py::arg("elements"),
          "Sweep in radians of every row of an element table as drawn from the end of the row before it (2 pi for "
          "a full circle, 0 for segments and row 0).");
    m.def("drawn_distances",
          &DrawnDistances,
          py::arg("kinds"),
          py::arg("elements"),
          py::arg("covered"),
          py::arg("element_rows"),
          py::arg("points"),
          "Distances of the points of an (n, 3) x, y, w table from the curve as drawn, over the given element rows "
          "and their covered ranges. Returns (distance (n,) with NaN for points no element covers, largest "
          "distance / w per element row).");
}

}  // namespace geometryutils_py
