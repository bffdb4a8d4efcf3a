#pragma once
// Shared pieces of the extension module: the exception classes (defined in Python, in
// geometryutils._errors, so that they pickle and carry attributes), the conversion of caller
// arrays into the library's records, and the registration functions of each binding file.

#include <cstdint>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <string>
#include <vector>

#include "GeometryTypes.h"
#include "GeometryUtils.h"

namespace geometryutils_py {

namespace py = pybind11;

// A C-contiguous float64 view of whatever the caller passed (lists, other dtypes and strides are
// converted once; a float64 C-contiguous array is used as it is).
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Columns of the element table that fit() returns and the curve operations take back: the
// fields of an Arc in record order (end x, end y, centre x, centre y, radius, dir, start angle,
// end angle), one row per Elem.
constexpr py::ssize_t kElemColumns = 8;

// A C-contiguous int32 view, as DoubleArray.
using IntArray = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;

// Rebuilds the library's curve records from the kinds and element table of fit() (or ones a
// caller assembled); raises InvalidInputError for tables of other shapes.
std::vector<ZuvUz::GeometryUtils::Elem> UnpackCurve(const IntArray& kinds, const DoubleArray& elems);

// Raises geometryutils.<className>(message, code, **extra).
[[noreturn]] void Raise(const char* className,
                        const std::string& message,
                        std::int32_t code,
                        py::dict extra = py::dict());

// The exception for a library error code returned by `operation`, and raising it.
py::object ErrorForCode(ZuvUz::ErrorCode code, const std::string& operation);
[[noreturn]] void RaiseForCode(ZuvUz::ErrorCode code, const std::string& operation);

// Checks that `array` has shape (n, columns) with n >= minRows and only finite values, naming
// the first offending row and column otherwise. `what` names the argument in messages.
void CheckTable(const DoubleArray& array, py::ssize_t columns, py::ssize_t minRows, const char* what);
// The most rows a point table may have; CheckRows refuses more.
constexpr py::ssize_t kMaxRows = INT32_MAX / 8;
// The two halves of CheckTable: the shape alone, and the rows of a C-contiguous table.
void CheckShape(const DoubleArray& array, py::ssize_t columns, const char* what);
void CheckRows(const double* data, py::ssize_t rows, py::ssize_t columns, py::ssize_t minRows, const char* what);

// The name of column 0, 1 or 2 of a point table in messages: "x", "y" or "w".
const char* ColumnName(py::ssize_t column);

void RegisterFit(py::module_& m);
void RegisterOutline(py::module_& m);
void RegisterDrawn(py::module_& m);

}  // namespace geometryutils_py
