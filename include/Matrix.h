#pragma once
// Matrix: a 3x3 rotation matrix with Euler angles, products and re-orthogonalisation.
// Elementary rotations turn the frame, not the vector (the transposes of the usual active
// rotations); angles are radians.

#include "GeometryTypes.h"

namespace ZuvUz {

struct MatrixTestAccess;  // defined only by the unit tests

class GEOMETRYUTILS_API Matrix {
public:
    Matrix();  ///< the identity
    Matrix(const Mtrx& values);
    Matrix(const Matrix& other) = default;
    ~Matrix();
    Matrix& operator=(const Matrix& other);
    Matrix operator*(const Matrix& b);
    double Det() const;
    void InitI();
    void InitMxMyMz(double ax, double ay, double az);
    void InitMzMyMx(double ax, double ay, double az);
    void GetAnglesFromMxMyMz(double* ax, double* ay, double* az);
    void GetAnglesFromMzMyMx(double* ax, double* ay, double* az);
    SpatVector MxV(SpatVector& v);
    SpatVector VxM(SpatVector& v);
    void Transpose();
    bool Reorth(int order);
    int QuantityOfDataElements() const;

private:
    friend struct MatrixTestAccess;
    static bool Reorth(int n, double* values, int order);

    Mtrx mtrx_;
};

}  // namespace ZuvUz
