// The 3x3 rotation matrix: Euler-angle construction and extraction in two orders, products,
// determinant and re-orthogonalisation. Every sum is written in one fixed evaluation order,
// because callers compare matrices and determinants bit for bit.

#include "Matrix.h"

#include <algorithm>
#include <cmath>

#include "Numeric.h"

namespace ZuvUz {

using detail::kEps;
using detail::kHalfPi;

namespace {

// Nine values, row-major: element (i, j) at 3 * i + j.
constexpr int kSize = 3;
constexpr int kCount = kSize * kSize;

// Binomial series of (1 + x)^(-1/2); re-orthogonalisation uses at most this many terms.
constexpr int kReorthTerms = 10;
constexpr double kInvSqrtSeries[kReorthTerms] = {1.0,
                                                 -0.5,
                                                 0.375,
                                                 -0.3125,
                                                 0.2734375,
                                                 -0.24609375,
                                                 0.2255859375,
                                                 -0.20947265625,
                                                 0.196380615234375,
                                                 -0.1854705810546875};

void SetIdentity(double* m) {
    for (int i = 0; i < kCount; ++i) m[i] = 0.0;
    m[0] = 1.0;
    m[4] = 1.0;
    m[8] = 1.0;
}

// r = a * b. The sum starts from +0.0 so that every product and every caller sees one and the
// same evaluation order (and an all-negative-zero row gives +0.0, as it always has).
void Multiply(const double* a, const double* b, double* r) {
    double out[kCount];
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            out[3 * i + j] = ((a[3 * i] * b[j] + 0.0) + a[3 * i + 1] * b[3 + j]) + a[3 * i + 2] * b[6 + j];
        }
    }
    std::copy(out, out + kCount, r);
}

// asin of a sine read from a matrix. Products of rotations drift, and a sine of 1 + 1 ulp must
// still mean a quarter turn rather than NaN (which would flip the gimbal-lock branch).
double ClampedAsin(double sine) {
    if (sine > 1.0) return std::asin(1.0);
    if (sine < -1.0) return std::asin(-1.0);
    return std::asin(sine);
}

}  // namespace

Matrix::Matrix() : mtrx_() {
    InitI();
}

Matrix::Matrix(const Mtrx& values) : mtrx_(values) {}

Matrix::~Matrix() = default;

Matrix& Matrix::operator=(const Matrix& other) {
    if (this != &other) mtrx_ = other.mtrx_;
    return *this;
}

Matrix Matrix::operator*(const Matrix& b) {
    Matrix result;
    Multiply(mtrx_.m, b.mtrx_.m, result.mtrx_.m);
    return result;
}

double Matrix::Det() const {
    const double* m = mtrx_.m;
    // Evaluated left to right in exactly this grouping; callers compare determinants bit for bit.
    return m[2] * m[3] * m[7] + (m[0] * m[4] * m[8] + m[1] * m[5] * m[6]) - m[2] * m[4] * m[6] - m[3] * m[1] * m[8] -
           m[0] * m[5] * m[7];
}

void Matrix::InitI() {
    SetIdentity(mtrx_.m);
}

void Matrix::InitMxMyMz(double ax, double ay, double az) {
    const double s1 = std::sin(ax), c1 = std::cos(ax);
    const double s2 = std::sin(ay), c2 = std::cos(ay);
    const double s3 = std::sin(az), c3 = std::cos(az);
    double* m = mtrx_.m;
    m[0] = c3 * c2;
    m[1] = s3 * c2;
    m[2] = -s2;
    m[3] = s2 * s1 * c3 - s3 * c1;
    m[4] = s2 * s1 * s3 + c3 * c1;
    m[5] = c2 * s1;
    m[6] = s2 * c1 * c3 + s3 * s1;
    m[7] = s2 * c1 * s3 - c3 * s1;
    m[8] = c2 * c1;
}

void Matrix::InitMzMyMx(double ax, double ay, double az) {
    const double s1 = std::sin(ax), c1 = std::cos(ax);
    const double s2 = std::sin(ay), c2 = std::cos(ay);
    const double s3 = std::sin(az), c3 = std::cos(az);
    double* m = mtrx_.m;
    m[0] = c3 * c2;
    m[1] = s2 * s1 * c3 + s3 * c1;
    m[2] = s3 * s1 - s2 * c1 * c3;
    m[3] = -(s3 * c2);
    m[4] = c3 * c1 - s2 * s1 * s3;
    m[5] = s2 * c1 * s3 + c3 * s1;
    m[6] = s2;
    m[7] = -(c2 * s1);
    m[8] = c2 * c1;
}

void Matrix::GetAnglesFromMxMyMz(double* ax, double* ay, double* az) {
    const double* m = mtrx_.m;
    const double t = ClampedAsin(m[2]);
    if (std::fabs(std::cos(-t)) > kEps) {
        *ay = -t;
        *az = std::atan2(m[1], m[0]);
        *ax = std::atan2(m[5], m[8]);
        return;
    }
    // Gimbal lock: with ay at a quarter turn only ax - az (or ax + az) is determined; the whole
    // rotation about the shared axis is given to ax.
    *az = 0.0;
    if (-t > 0) {
        *ay = kHalfPi;
        *ax = std::atan2(m[3], m[4]);
    } else {
        *ay = -kHalfPi;
        *ax = std::atan2(-m[3], m[4]);
    }
}

void Matrix::GetAnglesFromMzMyMx(double* ax, double* ay, double* az) {
    const double* m = mtrx_.m;
    const double t = ClampedAsin(m[6]);
    if (std::fabs(std::cos(t)) > kEps) {
        *ay = t;
        *az = std::atan2(-m[3], m[0]);
        *ax = std::atan2(-m[7], m[8]);
        return;
    }
    *az = 0.0;
    if (t > 0) {
        *ay = kHalfPi;
        *ax = std::atan2(m[1], m[4]);
    } else {
        *ay = -kHalfPi;
        *ax = std::atan2(-m[1], m[4]);
    }
}

SpatVector Matrix::MxV(SpatVector& v) {
    const double* m = mtrx_.m;
    SpatVector r;
    for (int i = 0; i < kSize; ++i) r[i] = ((m[3 * i] * v[0] + 0.0) + m[3 * i + 1] * v[1]) + m[3 * i + 2] * v[2];
    // Elements 3 and 4 are not coordinates; they travel with the vector.
    r[3] = v[3];
    r[4] = v[4];
    return r;
}

SpatVector Matrix::VxM(SpatVector& v) {
    const double* m = mtrx_.m;
    SpatVector r;
    for (int j = 0; j < kSize; ++j) r[j] = ((v[0] * m[j] + 0.0) + v[1] * m[3 + j]) + v[2] * m[6 + j];
    r[3] = v[3];
    r[4] = v[4];
    return r;
}

void Matrix::Transpose() {
    double* m = mtrx_.m;
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
}

bool Matrix::Reorth(int order) {
    return Reorth(kSize, mtrx_.m, order);
}

int Matrix::QuantityOfDataElements() const {
    return kCount;
}

bool Matrix::Reorth(int n, double* values, int order) {
    if (n != kSize) return false;
    const int terms = std::min(order, kReorthTerms);
    // With one term or fewer the series is the identity; skipping the product keeps the matrix
    // exactly as it was (M * I would turn -0.0 into +0.0 and infinities into NaN).
    if (terms <= 1) return true;

    // M <- M * (M^T M)^(-1/2), the nearest orthogonal matrix, with (I + X)^(-1/2) expanded as a
    // truncated binomial series in X = M^T M - I. It converges only while M is close to a rotation.
    double mt[kCount];
    std::copy(values, values + kCount, mt);
    std::swap(mt[1], mt[3]);
    std::swap(mt[2], mt[6]);
    std::swap(mt[5], mt[7]);
    double x[kCount];
    Multiply(mt, values, x);
    x[0] -= 1.0;
    x[4] -= 1.0;
    x[8] -= 1.0;

    double s[kCount];
    double q[kCount];
    SetIdentity(s);
    SetIdentity(q);
    for (int t = 1; t < terms; ++t) {
        Multiply(q, x, q);
        for (int i = 0; i < kCount; ++i) s[i] = s[i] + kInvSqrtSeries[t] * q[i];
    }
    Multiply(values, s, values);
    return true;
}

}  // namespace ZuvUz
