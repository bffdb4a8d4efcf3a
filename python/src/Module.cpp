// The module object of geometryutils._core: error reporting shared by the bindings and the
// registration of the fitting and outline functions. The exception classes live in Python
// (geometryutils._errors) so that results and errors pickle across Dask workers unchanged.

#include <cmath>
#include <cstdint>
#include <string>

#include "Binding.h"

namespace geometryutils_py {

namespace {

// Maps each library error code to a fixed English phrase for error messages; Success, and any
// value outside the listed cases, falls through to "unknown error".
const char* DescribeCode(ZuvUz::ErrorCode code) {
    switch (code) {
        case ZuvUz::ErrorCode::InvalidInput:
            return "invalid input or degenerate geometry";
        case ZuvUz::ErrorCode::ArcRecordWithoutRadius:
            return "an arc record with a radius of 0 or less meets another arc";
        case ZuvUz::ErrorCode::SelfIntersection:
            return "the curve crosses itself, or a run's points turn back";
        case ZuvUz::ErrorCode::PointsTooClose:
            return "two consecutive points lie within 1.5 x the sum of their tolerances";
        case ZuvUz::ErrorCode::InconsistentDirection:
            return "no circle zone with one consistent turning direction";
        case ZuvUz::ErrorCode::NoCircleFits:
            return "no circle fits the points";
        case ZuvUz::ErrorCode::NoLineZone:
            return "no line zone can be built for the points";
        case ZuvUz::ErrorCode::AllocationFailed:
            return "working storage could not be allocated";
        case ZuvUz::ErrorCode::Success:
            break;
    }
    return "unknown error";
}

}  // namespace

// Looks up the exception class by name in geometryutils._errors at each call, builds it with the
// message, the numeric code and any entries of extra as keyword arguments, then raises it.
void Raise(const char* className, const std::string& message, std::int32_t code, py::dict extra) {
    const py::object cls = py::module_::import("geometryutils._errors").attr(className);
    const py::object error = cls(message, code, **extra);
    // The error has to be set as the pending Python error before the throw, because
    // py::error_already_set picks up that pending error and pybind11 hands it back to Python
    // unchanged.
    PyErr_SetObject(cls.ptr(), error.ptr());
    throw py::error_already_set();
}

// Builds the exception object but does not raise it. For operation "area" and NoCircleFits, the
// message reads "area failed with error N: no circle fits the points", where N is the code's
// integer value. Only InvalidInput maps to InvalidInputError; every other code, Success included,
// maps to GeometryUtilsError.
py::object ErrorForCode(ZuvUz::ErrorCode code, const std::string& operation) {
    const auto value = static_cast<std::int32_t>(code);
    const std::string message = operation + " failed with error " + std::to_string(value) + ": " + DescribeCode(code);
    const char* className = code == ZuvUz::ErrorCode::InvalidInput ? "InvalidInputError" : "GeometryUtilsError";
    return py::module_::import("geometryutils._errors").attr(className)(message, value);
}

void RaiseForCode(ZuvUz::ErrorCode code, const std::string& operation) {
    const py::object error = ErrorForCode(code, operation);
    // The instance's own type serves as the exception type, so Python sees whichever class
    // ErrorForCode picked.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

const char* ColumnName(py::ssize_t column) {
    static const char* const names[] = {"x", "y", "w"};
    // Indices 0, 1 and 2 name the x, y and w columns; any other index falls back to "value".
    return column >= 0 && column < 3 ? names[column] : "value";
}

void CheckShape(const DoubleArray& array, py::ssize_t columns, const char* what) {
    // Only a 2-D array with exactly the requested number of columns passes; every other shape is
    // spelled out the way Python prints tuples.
    if (array.ndim() == 2 && array.shape(1) == columns) return;
    std::string shape = "(";
    for (py::ssize_t i = 0; i < array.ndim(); ++i) shape += (i ? ", " : "") + std::to_string(array.shape(i));
    // A 1-D array of 5 gives "(5,)", a 3-D array of (2, 3, 4) gives "(2, 3, 4)", and a 0-d array
    // gives "()".
    shape += array.ndim() == 1 ? ",)" : ")";
    Raise("InvalidInputError",
          std::string(what) + " must have shape (n, " + std::to_string(columns) + "), got " + shape,
          static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput));
}

void CheckRows(const double* data, py::ssize_t rows, py::ssize_t columns, py::ssize_t minRows, const char* what) {
    const auto invalid = static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput);
    // The checks run in a fixed order (too few rows, too many rows, then non-finite values), so
    // the first failing rule is the one reported.
    if (rows < minRows) {
        Raise("InvalidInputError",
              std::string(what) + " needs at least " + std::to_string(minRows) + " rows, got " + std::to_string(rows),
              invalid);
    }
    if (rows > kMaxRows) {
        Raise("InvalidInputError", std::string(what) + " has more rows than the library can index", invalid);
    }
    // Expects row-major data with columns values per row. With 3 columns, a NaN at r = 2, c = 1
    // sits at data[7] and is reported as "point 2 has a non-finite y (nan)", with indices=(2,)
    // passed as an extra keyword.
    for (py::ssize_t r = 0; r < rows; ++r) {
        for (py::ssize_t c = 0; c < columns; ++c) {
            const double v = data[r * columns + c];
            if (!std::isfinite(v)) {
                py::dict extra;
                extra["indices"] = py::make_tuple(r);
                Raise("InvalidInputError",
                      std::string(what) + ": point " + std::to_string(r) + " has a non-finite " + ColumnName(c) + " (" +
                          py::str(py::float_(v)).cast<std::string>() + ")",
                      invalid,
                      extra);
            }
        }
    }
}

void CheckTable(const DoubleArray& array, py::ssize_t columns, py::ssize_t minRows, const char* what) {
    // The shape is checked first, because CheckRows trusts shape(0) and the row stride without
    // checking them itself.
    CheckShape(array, columns, what);
    CheckRows(array.data(), array.shape(0), columns, minRows, what);
}

}  // namespace geometryutils_py

PYBIND11_MODULE(_core, m) {
    m.doc() = "Compiled part of geometryutils: curve fitting and outline operations over numpy arrays.";
    // Each Register call adds its functions to the same module object m.
    geometryutils_py::RegisterFit(m);
    geometryutils_py::RegisterOutline(m);
    geometryutils_py::RegisterDrawn(m);
}
