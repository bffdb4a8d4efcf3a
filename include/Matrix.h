#pragma once
// Matrix: a 3x3 rotation matrix with Euler angles, products and re-orthogonalisation.
// Nine doubles, row-major: element (i, j) at index 3 * i + j. Angles are radians.
// Elementary rotations turn the frame, not the vector (the transposes of the usual active
// rotations): Mx(t) = (1, 0, 0), (0, c, s), (0, -s, c); My(t) = (c, 0, -s), (0, 1, 0),
// (s, 0, c); Mz(t) = (c, s, 0), (-s, c, 0), (0, 0, 1), with c = cos t and s = sin t.

#include "GeometryTypes.h"

namespace ZuvUz {

struct MatrixTestAccess;  // defined only by the unit tests

class GEOMETRYUTILS_API Matrix {
public:
    Matrix();                    ///< the identity
    Matrix(const Mtrx& values);  ///< the nine values as given, row-major
    Matrix(const Matrix& other) = default;
    ~Matrix();
    /// Copies the nine values. \return *this.
    Matrix& operator=(const Matrix& other);
    /// The product this * b (this on the left); neither operand changes.
    Matrix operator*(const Matrix& b);
    /// The determinant (1.0 for a rotation).
    double Det() const;
    /// Sets the identity.
    void InitI();
    /// Sets Mx(ax) * My(ay) * Mz(az).
    void InitMxMyMz(double ax, double ay, double az);
    /// Sets Mz(az) * My(ay) * Mx(ax).
    void InitMzMyMx(double ax, double ay, double az);
    /// The angles of a matrix built by InitMxMyMz: ay in [-pi/2, pi/2], ax and az in (-pi, pi].
    /// At ay = +-pi/2 (gimbal lock) ax and az cannot be told apart: az is 0.0 and ax carries
    /// their combination. All three outputs are always written.
    void GetAnglesFromMxMyMz(double* ax, double* ay, double* az);
    /// The angles of a matrix built by InitMzMyMx, with the ranges and gimbal-lock rule of
    /// GetAnglesFromMxMyMz.
    void GetAnglesFromMzMyMx(double* ax, double* ay, double* az);
    /// this * v for the 3-D part v[0..2]; v[3] and v[4] are copied unchanged. `v` is not changed.
    SpatVector MxV(SpatVector& v);
    /// v^T * this (the row vector times the matrix) for v[0..2]; v[3] and v[4] are copied
    /// unchanged. `v` is not changed.
    SpatVector VxM(SpatVector& v);
    /// Transposes in place (the inverse of a rotation).
    void Transpose();
    /// Replaces the matrix M by the nearest orthogonal matrix M * (M^T M)^(-1/2), using the
    /// first `order` terms of the binomial series (at most 10; order <= 1 leaves M unchanged).
    /// Meant for a rotation that drifted slightly through repeated products: the series
    /// diverges when M^T M is far from the identity. \return true.
    bool Reorth(int order);
    /// The number of values held: 9.
    int QuantityOfDataElements() const;

private:
    friend struct MatrixTestAccess;
    static bool Reorth(int n, double* values, int order);

    Mtrx mtrx_;
};

}  // namespace ZuvUz
