#pragma once
// MathUtils: a dense solver for small linear systems and a few numeric helpers.

#include <cstdint>

#include "GeometryTypes.h"

namespace ZuvUz {

struct MathUtilsTestAccess;  // defined only by the unit tests

class GEOMETRYUTILS_API MathUtils {
public:
    /// Solves the n x n system by Gaussian elimination with row pivoting. `matrix` holds n * n
    /// doubles row-major (element (i, j), the coefficient of unknown j in equation i, at
    /// i * n + j), `rhs` and `solution` n doubles each. `matrix` and `rhs` are overwritten (also
    /// on failure); `solution` is written on success only. n <= 0 touches nothing and succeeds.
    /// \return false when a pivot is exactly 0.0 (singular); near-singular systems are solved.
    static bool LinearEquationSystemSolve(int n, double* matrix, double* rhs, double* solution);
    /// Intersection of y = k1 * x + m1 and y = k2 * x + m2, written to (x, y) on success only.
    /// \return false for slopes within double epsilon of each other, or when the two lines
    ///         disagree at the computed x by more than 0.5 in y (an absolute limit in y units).
    static bool GetLinesIntersection(double k1, double m1, double k2, double m2, double& x, double& y);
    /// ceil(value) as a 32-bit integer; -2147483648 for NaN and values out of range.
    static std::int32_t GetOutsideMax(double value);
    /// floor(value) as a 32-bit integer; -2147483648 for NaN and values out of range.
    static std::int32_t GetOutsideMin(double value);
    /// For the 3-D edge p0-p1 and two further points p2, p3 (three doubles x, y, z each), writes
    /// to q0 and q1 (three doubles each) a point beside each end of the edge: perpendicular to
    /// the edge, in the plane through p0, p1 and the midpoint of p2 and p3, one coordinate
    /// pushed out by the edge length (the axis giving the point nearest to the end wins).
    /// \return false when for one end no axis gives a solvable system (a zero-length edge, or a
    ///         plane normal parallel to the edge). q0 is written before q1 is searched, so a
    ///         failure at p1 leaves q0 written.
    static bool CalcNormalized3DVectors(
        const double* p0, const double* p1, const double* p2, const double* p3, double* q0, double* q1);

private:
    friend struct MathUtilsTestAccess;
};

}  // namespace ZuvUz
