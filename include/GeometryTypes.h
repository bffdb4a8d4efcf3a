#pragma once
// Namespace-level records and enumerations shared by every part of the library.
// All records are plain aggregates; enumerations are 32-bit and a caller may pass any
// 32-bit value cast to them (operations reject values they do not know).

#include <cstdint>

// Windows: the library's own build defines GEOMETRYUTILS_EXPORTS (CMake's DEFINE_SYMBOL of the
// shared target) and exports; every consumer, which does not define it, imports.
#if defined(_WIN32)
#if defined(GEOMETRYUTILS_EXPORTS)
#define GEOMETRYUTILS_API __declspec(dllexport)
#else
#define GEOMETRYUTILS_API __declspec(dllimport)
#endif
#else
#define GEOMETRYUTILS_API __attribute__((visibility("default")))
#endif

namespace ZuvUz {

/// A measured point with its permissible deviation (tolerance radius) `w`, in coordinate units.
struct WPoint {
    double x, y, w;
};

/// One deviation sample about a circle: offset from the centre, signed radial deviation
/// (positive outside) and a weight (the point's `w` over the mean `w` of one sampling).
struct WPoint2 {
    double x, y, dev, w;
};

/// A point of the plane (or of the line-parameter plane of a line zone); x then y.
template <class T>
struct Point2D {
    T x, y;
};

/// Values of GeometryUtils::Elem::type: a straight segment and a circular arc.
inline constexpr std::int32_t kElemSegment = 0;
inline constexpr std::int32_t kElemArc = 1;

/// Record layout of one group of a packed polyline: `type` 0 point records, 1 arc records;
/// `increment` doubles per record (2 or 8).
struct PolylineParam {
    std::int32_t type;
    std::int32_t increment;
};

/// Result of most operations that can fail for more than one reason.
enum class ErrorCode : std::int32_t {
    Success = 0,
    ArcRecordWithoutRadius = 1,  ///< packed self-intersection: an arc of radius <= 0 meets another arc
    InvalidInput = 2,            ///< invalid input or degenerate geometry
    AllocationFailed = 4,        ///< kept for compatibility; never produced on this platform
    SelfIntersection = 19,       ///< a curve crosses itself; a run stops because its points turn back
    PointsTooClose = 20,         ///< two consecutive points lie within 1.5 x (w1 + w2)
    InconsistentDirection = 21,  ///< a circle zone has no single turning direction
    NoCircleFits = 23,           ///< centre regions do not meet, empty radius interval, no usable fit
    NoLineZone = 24,             ///< neither form of the line-parameter plane can hold a line zone
};

/// How two lines or segments relate; the intersection point is written for 1 and 2 only.
enum class SegmentsRelPosition : std::int32_t {
    Disjoint = -1,    ///< the segments have no point in common
    Parallel = 0,     ///< parallel lines (for segments: not on one line)
    Overlapping = 1,  ///< collinear overlapping segments; the point is the centre of the overlap
    Crossing = 2,     ///< one common point
};

/// Winding of a packed outline, y pointing up.
enum class PolyOrientation : std::int32_t {
    Clockwise = 0,
    CounterClockwise = 1,
    Undetermined = 2,  ///< no records, or indices that do not cover the needed positions
    Degenerate = 3,    ///< both neighbours of the lowest vertex lie on its vertical line
};

/// Host object receiving progress of long fitting runs. The library calls only SetProgress,
/// synchronously on the calling thread.
class ExecutionState {
public:
    virtual ~ExecutionState() = default;
    /// Receives progress values rising towards the `progressEnd` passed to the fitting: roughly
    /// progressEnd - (points still to cover) * 100 / (number of points), never 0 (0 becomes 1).
    virtual void SetProgress(std::int32_t value) = 0;
};

/// A 3-D vector (elements 0..2) with two further values (3, 4) carried through products unchanged.
struct SpatVector {
    double v[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    double& operator[](int i) { return v[i]; }
    const double& operator[](int i) const { return v[i]; }
};

/// Nine doubles of a 3x3 matrix, row-major: element (i, j) at index 3 * i + j.
union Mtrx {
    double m[9];
};

}  // namespace ZuvUz
