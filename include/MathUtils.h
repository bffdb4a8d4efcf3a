#pragma once
// MathUtils: a dense solver for small linear systems and a few numeric helpers.

#include <cstdint>

#include "GeometryTypes.h"

namespace ZuvUz {

struct MathUtilsTestAccess;  // defined only by the unit tests

class GEOMETRYUTILS_API MathUtils {
public:
    /// Solves the n x n system (row-major `matrix`, element (i, j) at i * n + j) for `solution`.
    /// `matrix` and `rhs` are overwritten. \return false when the system is singular.
    static bool LinearEquationSystemSolve(int n, double* matrix, double* rhs, double* solution);
    /// Intersection of y = k1 * x + m1 and y = k2 * x + m2. \return false for parallel lines.
    static bool GetLinesIntersection(double k1, double m1, double k2, double m2, double& x, double& y);
    /// ceil(value) as a 32-bit integer; -2147483648 for NaN and values out of range.
    static std::int32_t GetOutsideMax(double value);
    /// floor(value) as a 32-bit integer; -2147483648 for NaN and values out of range.
    static std::int32_t GetOutsideMin(double value);
    /// For the edge p0-p1 and two further points p2, p3 (3-D, three doubles each), writes a point
    /// beside each end of the edge, perpendicular to it, in the plane averaged from (p0, p1, p2)
    /// and (p0, p1, p3).
    static bool CalcNormalized3DVectors(
        const double* p0, const double* p1, const double* p2, const double* p3, double* q0, double* q1);

private:
    friend struct MathUtilsTestAccess;
};

}  // namespace ZuvUz
