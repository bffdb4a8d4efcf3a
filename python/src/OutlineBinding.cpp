// Outline operations over numpy arrays: area and self-intersection of a closed polyline (as a
// packed polyline of point records), area and self-intersection of a fitted curve (as Elem
// records), and the spacing test of consecutive points, vectorised over pairs.

#include <cstdint>
#include <vector>

#include "Binding.h"
#include "GeometryUtils.h"

namespace geometryutils_py {

namespace {

using GU = ZuvUz::GeometryUtils;
using Elem = GU::Elem;

// A packed polyline of point records, one per vertex, with the closing vertex stored after the
// last record. A ring whose last vertex repeats the first keeps that repeat as the closing vertex.
struct PackedOutline {
    // Interleaved x, y values of the distinct vertices, followed by one more copy of the first
    // vertex.
    std::vector<double> coords;
    // Holds a single offset, 2 x vertices, which is where the closing vertex starts. A square of 4
    // vertices gives 10 coords and indices {8}.
    std::vector<std::int32_t> indices;
};

PackedOutline Pack(const DoubleArray& xy) {
    // After this call the array has at least 3 rows, all finite, so reading data[0] and row rows -
    // 1 is in range.
    CheckTable(xy, 2, 3, "outline");
    const auto rows = static_cast<std::size_t>(xy.shape(0));
    const double* data = xy.data();
    // Exact equality is required, so a last point only close to the first stays as a separate
    // vertex.
    const bool closed = data[0] == data[2 * (rows - 1)] && data[1] == data[2 * (rows - 1) + 1];
    const std::size_t vertices = closed ? rows - 1 : rows;
    // For example, 3 rows whose last row repeats the first leave only 2 vertices and are rejected
    // here.
    if (vertices < 3) {
        Raise("InvalidInputError",
              "outline needs at least 3 distinct vertices",
              static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput));
    }
    PackedOutline packed;
    // Any repeated closing row is dropped and the first vertex is appended again, so open and
    // closed input end up with the same layout.
    packed.coords.assign(data, data + 2 * vertices);
    packed.coords.push_back(data[0]);
    packed.coords.push_back(data[1]);
    packed.indices.push_back(static_cast<std::int32_t>(2 * vertices));
    return packed;
}

double OutlineArea(const DoubleArray& xy) {
    const PackedOutline packed = Pack(xy);
    double area = 0.0;
    const ZuvUz::ErrorCode rc = GU::GetArea(packed.coords, packed.indices, &area);
    if (rc != ZuvUz::ErrorCode::Success) RaiseForCode(rc, "area");
    return area;
}

bool OutlineSelfIntersects(const DoubleArray& xy) {
    PackedOutline packed = Pack(xy);
    bool intersects = false;
    const ZuvUz::ErrorCode rc = GU::CheckPolySelfIntersection(packed.coords, packed.indices, &intersects);
    if (rc != ZuvUz::ErrorCode::Success) RaiseForCode(rc, "self-intersection test");
    return intersects;
}

double CurveArea(const py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>& kinds,
                 const DoubleArray& elems) {
    const std::vector<Elem> curve = UnpackCurve(kinds, elems);
    double area = 0.0;
    const ZuvUz::ErrorCode rc = GU::GetArea(curve, &area);
    // A crossing curve gets its own message instead of the generic one from RaiseForCode; all
    // other failures go through RaiseForCode.
    if (rc == ZuvUz::ErrorCode::SelfIntersection) {
        Raise("GeometryUtilsError",
              "the curve crosses itself, so it encloses no single area",
              static_cast<std::int32_t>(rc));
    }
    if (rc != ZuvUz::ErrorCode::Success) RaiseForCode(rc, "area");
    return area;
}

bool CurveSelfIntersects(const py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>& kinds,
                         const DoubleArray& elems) {
    const std::vector<Elem> curve = UnpackCurve(kinds, elems);
    const ZuvUz::ErrorCode rc = GU::CheckPolySelfIntersection(curve);
    // The library reports a crossing through its return code, so SelfIntersection becomes True and
    // not an exception.
    if (rc == ZuvUz::ErrorCode::SelfIntersection) return true;
    if (rc != ZuvUz::ErrorCode::Success) RaiseForCode(rc, "self-intersection test");
    return false;
}

// Pairs (a[i], b[i]) of x, y, w rows; NaN is passed on as the library treats it.
py::array_t<bool> PointsValidToFit(const DoubleArray& a, const DoubleArray& b) {
    const auto invalid = static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput);
    // Both arrays must be (k, 3) with equal k. Unlike CheckTable, there is no minimum row count
    // and no finiteness check, so k = 0 returns an empty array.
    if (a.ndim() != 2 || a.shape(1) != 3 || b.ndim() != 2 || b.shape(1) != 3 || a.shape(0) != b.shape(0)) {
        Raise("InvalidInputError", "a and b must both have shape (k, 3)", invalid);
    }
    const py::ssize_t count = a.shape(0);
    py::array_t<bool> result(count);
    auto out = result.mutable_unchecked<1>();
    const double* pa = a.data();
    const double* pb = b.data();
    for (py::ssize_t i = 0; i < count; ++i) {
        // Row i starts at 3 x i and holds x, y and w in that order.
        const ZuvUz::WPoint p{pa[3 * i], pa[3 * i + 1], pa[3 * i + 2]};
        const ZuvUz::WPoint q{pb[3 * i], pb[3 * i + 1], pb[3 * i + 2]};
        out(i) = GU::IsPointValidToFit(p, q);
    }
    return result;
}

}  // namespace

// Rebuilds Elem records from the arrays fit() returned (or a caller assembled).
std::vector<GU::Elem> UnpackCurve(const IntArray& kinds, const DoubleArray& elems) {
    const auto invalid = static_cast<std::int32_t>(ZuvUz::ErrorCode::InvalidInput);
    // Only shapes are checked here. Kind values and element values are copied as given, without
    // range or finiteness checks.
    if (kinds.ndim() != 1 || elems.ndim() != 2 || elems.shape(1) != kElemColumns || elems.shape(0) != kinds.shape(0)) {
        Raise("InvalidInputError", "a curve needs kinds of shape (m,) and elements of shape (m, 8)", invalid);
    }
    const auto count = static_cast<std::size_t>(kinds.shape(0));
    std::vector<GU::Elem> curve(count);
    const double* e = elems.data();
    const std::int32_t* k = kinds.data();
    for (std::size_t i = 0; i < count; ++i) {
        const double* row = e + kElemColumns * static_cast<py::ssize_t>(i);
        curve[i].type = k[i];
        // Columns 0–1 and 2–3 fill the two point fields, and columns 4–7 fill the remaining four
        // Arc fields in declaration order.
        curve[i].arc = GU::Arc{{row[0], row[1]}, {row[2], row[3]}, row[4], row[5], row[6], row[7]};
    }
    return curve;
}

void RegisterOutline(py::module_& m) {
    // The names given in py::arg are the Python keyword names. The curve functions take "elements"
    // even though the C++ parameter is called elems.
    m.def("outline_area",
          &OutlineArea,
          py::arg("xy"),
          "Signed area of a closed polyline (n, 2); positive for clockwise with y up.");
    m.def("outline_self_intersects",
          &OutlineSelfIntersects,
          py::arg("xy"),
          "True when the closed polyline (n, 2) crosses or touches itself.");
    m.def("curve_area",
          &CurveArea,
          py::arg("kinds"),
          py::arg("elements"),
          "Signed area of a closed curve of segments and arcs; positive for clockwise with y up.");
    m.def("curve_self_intersects",
          &CurveSelfIntersects,
          py::arg("kinds"),
          py::arg("elements"),
          "True when the closed curve of segments and arcs crosses itself.");
    m.def("points_valid_to_fit",
          &PointsValidToFit,
          py::arg("a"),
          py::arg("b"),
          "For rows of x, y, w: false where the two points lie within 1.5 x (wa + wb).");
}

}  // namespace geometryutils_py
