#include "Matrix.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "TestAccess.h"

namespace {

using ZuvUz::Matrix;
using ZuvUz::MatrixTestAccess;
using ZuvUz::Mtrx;
using ZuvUz::SpatVector;

constexpr double kHalfPi = 1.570796326794895;
constexpr double kAtanPi = 3.141592653589793;
// Products of a few rotations stay within a few ulps of the exact values.
constexpr double kRotTol = 1e-13;

const double* Values(const Matrix& m) {
    return MatrixTestAccess::Values(m).m;
}

void ExpectMatrixNear(const Matrix& a, const Matrix& b, double tol) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(Values(a)[i], Values(b)[i], tol) << "element " << i;
}

Matrix Mx(double t) {
    return Matrix(Mtrx{{1, 0, 0, 0, std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t)}});
}
Matrix My(double t) {
    return Matrix(Mtrx{{std::cos(t), 0, -std::sin(t), 0, 1, 0, std::sin(t), 0, std::cos(t)}});
}
Matrix Mz(double t) {
    return Matrix(Mtrx{{std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t), 0, 0, 0, 1}});
}

Matrix FromMxMyMz(double ax, double ay, double az) {
    Matrix m;
    m.InitMxMyMz(ax, ay, az);
    return m;
}

Matrix FromMzMyMx(double ax, double ay, double az) {
    Matrix m;
    m.InitMzMyMx(ax, ay, az);
    return m;
}

// Independent reference: straightforward triple loop.
Matrix NaiveProduct(const Matrix& a, const Matrix& b) {
    Mtrx r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += Values(a)[3 * i + k] * Values(b)[3 * k + j];
            r.m[3 * i + j] = s;
        }
    }
    return Matrix(r);
}

Matrix RandomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    Mtrx r;
    for (double& v : r.m) v = u(rng);
    return Matrix(r);
}

TEST(RotationMatrix, IdentityAndCopying) {
    const Matrix identity;
    const double expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Values(identity)[i], expected[i]);
    EXPECT_EQ(identity.Det(), 1.0);
    EXPECT_EQ(identity.QuantityOfDataElements(), 9);

    Matrix m = FromMxMyMz(0.1, 0.2, 0.3);
    m.InitI();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Values(m)[i], expected[i]);

    const Matrix r = FromMxMyMz(0.4, -0.5, 0.6);
    Matrix copy;
    Matrix& self = (copy = r);
    EXPECT_EQ(&self, &copy);
    copy = copy;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Values(copy)[i], Values(r)[i]);
}

TEST(RotationMatrix, ProductMatchesRowByColumnSums) {
    std::mt19937 rng(1);
    for (int round = 0; round < 200; ++round) {
        Matrix a = RandomMatrix(rng);
        const Matrix b = RandomMatrix(rng);
        const Matrix product = a * b;
        const Matrix expected = NaiveProduct(a, b);
        // The same summation order from +0, so the results agree bit for bit.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(Values(product)[i], Values(expected)[i]);
    }
}

TEST(RotationMatrix, DeterminantKeepsItsEvaluationOrder) {
    // Two equal rows: the determinant is 0. Evaluated in its fixed order the huge terms cancel
    // first and the small ones after; summing in another order loses the small terms to rounding.
    const Matrix m(Mtrx{{1, 1, 1e16, 1, 1, 1, 1, 1, 1}});
    EXPECT_EQ(m.Det(), 0.0);

    std::mt19937 rng(2);
    for (int round = 0; round < 200; ++round) {
        Matrix a = RandomMatrix(rng);
        const Matrix b = RandomMatrix(rng);
        const double* v = Values(a);
        const double cofactor = v[0] * (v[4] * v[8] - v[5] * v[7]) - v[1] * (v[3] * v[8] - v[5] * v[6]) +
                                v[2] * (v[3] * v[7] - v[4] * v[6]);
        EXPECT_NEAR(a.Det(), cofactor, 1e-12);
        EXPECT_NEAR((a * b).Det(), a.Det() * b.Det(), 1e-10);
        Matrix t = a;
        t.Transpose();
        EXPECT_NEAR(t.Det(), a.Det(), 1e-12);
    }
}

TEST(RotationMatrix, EulerOrdersAreProductsOfFrameRotations) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> angle(-4.0, 4.0);
    for (int round = 0; round < 200; ++round) {
        const double ax = angle(rng), ay = angle(rng), az = angle(rng);
        Matrix mx = Mx(ax), my = My(ay), mz = Mz(az);
        ExpectMatrixNear(FromMxMyMz(ax, ay, az), (mx * my) * mz, kRotTol);
        ExpectMatrixNear(FromMzMyMx(ax, ay, az), (mz * my) * mx, kRotTol);
        // One order is the inverse of the other taken with negated angles.
        Matrix inverse = FromMzMyMx(-ax, -ay, -az);
        inverse.Transpose();
        ExpectMatrixNear(FromMxMyMz(ax, ay, az), inverse, 1e-15);
        // Rotations: orthogonal with determinant 1.
        Matrix r = FromMxMyMz(ax, ay, az);
        Matrix rt = r;
        rt.Transpose();
        ExpectMatrixNear(r * rt, Matrix(), kRotTol);
        EXPECT_NEAR(r.Det(), 1.0, kRotTol);
    }
    const Matrix z = FromMxMyMz(0.0, 0.0, 0.7);
    EXPECT_EQ(Values(z)[0], std::cos(0.7));
    EXPECT_EQ(Values(z)[1], std::sin(0.7));
    EXPECT_EQ(Values(z)[2], -0.0);
}

// Rebuilding the matrix from the angles read back must give the same rotation, in both orders,
// away from and at gimbal lock; angles come back in their canonical ranges.
TEST(RotationMatrix, EulerAnglesRoundTripInBothOrders) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> wide(-7.0, 7.0);
    std::uniform_real_distribution<double> inRange(-3.1, 3.1);
    std::uniform_real_distribution<double> tilt(-1.5, 1.5);
    const double lockTilts[] = {kHalfPi, -kHalfPi, kAtanPi / 2, -kAtanPi / 2};
    for (int round = 0; round < 2000; ++round) {
        const bool locked = round % 5 == 0;
        const bool canonical = round % 2 == 1 && !locked;
        const double ax = canonical ? inRange(rng) : wide(rng);
        const double ay = locked ? lockTilts[round / 5 % 4] : canonical ? tilt(rng) : wide(rng);
        const double az = canonical ? inRange(rng) : wide(rng);
        SCOPED_TRACE(testing::Message() << "angles " << ax << " " << ay << " " << az);
        for (int order = 0; order < 2; ++order) {
            SCOPED_TRACE(order == 0 ? "MxMyMz" : "MzMyMx");
            Matrix m = order == 0 ? FromMxMyMz(ax, ay, az) : FromMzMyMx(ax, ay, az);
            double bx = 9, by = 9, bz = 9;
            if (order == 0) {
                m.GetAnglesFromMxMyMz(&bx, &by, &bz);
            } else {
                m.GetAnglesFromMzMyMx(&bx, &by, &bz);
            }
            EXPECT_LE(std::fabs(by), kHalfPi);
            EXPECT_LE(std::fabs(bx), kAtanPi);
            EXPECT_LE(std::fabs(bz), kAtanPi);
            const Matrix rebuilt = order == 0 ? FromMxMyMz(bx, by, bz) : FromMzMyMx(bx, by, bz);
            // At the lock the tilt is snapped to the quarter turn: the rebuilt matrix differs
            // by the size of cos(ay), about 1e-8 for angles a rounding away from it.
            ExpectMatrixNear(rebuilt, m, locked ? 1e-7 : 1e-12);
            if (locked) {
                EXPECT_EQ(bz, 0.0);
                EXPECT_EQ(std::fabs(by), kHalfPi);
            }
            if (canonical) {
                EXPECT_NEAR(bx, ax, 1e-11);
                EXPECT_NEAR(by, ay, 1e-11);
                EXPECT_NEAR(bz, az, 1e-11);
            }
        }
    }
}

TEST(RotationMatrix, GimbalLockGivesTheWholeTurnToAx) {
    struct Case {
        const char* name;
        bool mxFirst;
        double ay;
        double expectedAx;
    };
    const Case cases[] = {
        {"MxMyMzUp", true, kHalfPi, 0.5 - 0.3},
        {"MxMyMzDown", true, -kHalfPi, 0.5 + 0.3},
        {"MzMyMxUp", false, kHalfPi, 0.5 + 0.3},
        {"MzMyMxDown", false, -kHalfPi, 0.5 - 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = c.mxFirst ? FromMxMyMz(0.5, c.ay, 0.3) : FromMzMyMx(0.5, c.ay, 0.3);
        double ax, ay, az;
        if (c.mxFirst) {
            m.GetAnglesFromMxMyMz(&ax, &ay, &az);
        } else {
            m.GetAnglesFromMzMyMx(&ax, &ay, &az);
        }
        EXPECT_EQ(ay, c.ay);
        EXPECT_EQ(az, 0.0);
        EXPECT_NEAR(ax, c.expectedAx, 1e-15);
    }
}

TEST(RotationMatrix, DriftedSineBeyondOneStillMeansAQuarterTurn) {
    // Repeated products can push |sin| a rounding past 1; that must read as the lock it is,
    // with the sign of the sine, not as NaN.
    const double over = 1.0 + 2.220446049250313e-16;
    Matrix a(Mtrx{{0, 0, -over, 0, 1, 0, 1, 0, 0}});
    double ax, ay, az;
    a.GetAnglesFromMxMyMz(&ax, &ay, &az);
    EXPECT_EQ(ay, kHalfPi);
    EXPECT_EQ(ax, 0.0);
    Matrix b(Mtrx{{0, 0, 1, 0, 1, 0, -over, 0, 0}});
    b.GetAnglesFromMzMyMx(&ax, &ay, &az);
    EXPECT_EQ(ay, -kHalfPi);
    EXPECT_EQ(az, 0.0);
}

TEST(RotationMatrix, VectorProductsCarryExtraValues) {
    SpatVector v;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], 0.0);
    v[0] = 1;
    v[1] = 2;
    v[2] = 3;
    v[3] = 7;
    v[4] = 8;
    Matrix identity;
    const SpatVector same = identity.MxV(v);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(same[i], v[i]);

    std::mt19937 rng(5);
    for (int round = 0; round < 100; ++round) {
        Matrix m = RandomMatrix(rng);
        const SpatVector mv = m.MxV(v);
        const SpatVector vm = m.VxM(v);
        Matrix t = m;
        t.Transpose();
        const SpatVector tv = t.MxV(v);
        for (int i = 0; i < 3; ++i) {
            const double* a = Values(m);
            EXPECT_EQ(mv[i], ((a[3 * i] * 1 + 0.0) + a[3 * i + 1] * 2) + a[3 * i + 2] * 3);
            EXPECT_EQ(vm[i], tv[i]);  // v^T M is M^T v
        }
        EXPECT_EQ(mv[3], 7.0);
        EXPECT_EQ(mv[4], 8.0);
        EXPECT_EQ(vm[3], 7.0);
        EXPECT_EQ(vm[4], 8.0);
    }
}

TEST(RotationMatrix, TransposeTwiceRestores) {
    std::mt19937 rng(6);
    Matrix m = RandomMatrix(rng);
    const Matrix original = m;
    m.Transpose();
    EXPECT_EQ(Values(m)[1], Values(original)[3]);
    EXPECT_EQ(Values(m)[6], Values(original)[2]);
    EXPECT_EQ(Values(m)[4], Values(original)[4]);
    m.Transpose();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Values(m)[i], Values(original)[i]);
}

TEST(RotationMatrixReorth, FewTermsLeaveTheMatrixExactlyAsItWas) {
    Matrix m(Mtrx{{1.01, -0.0, 0, 0, 1.01, 0, 0, 0, INFINITY}});
    const Matrix before = m;
    for (int order : {1, 0, -5}) {
        SCOPED_TRACE(order);
        EXPECT_TRUE(m.Reorth(order));
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(Values(m)[i], Values(before)[i]);
            EXPECT_EQ(std::signbit(Values(m)[i]), std::signbit(Values(before)[i]));
        }
    }
}

TEST(RotationMatrixReorth, ScaledIdentityReturnsToIdentity) {
    Matrix m(Mtrx{{1.01, 0, 0, 0, 1.01, 0, 0, 0, 1.01}});
    EXPECT_TRUE(m.Reorth(10));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Values(m)[4 * i], 1.0, 1e-9);

    // More than ten terms are not used: order 50 gives exactly what order 10 gives.
    Matrix a(Mtrx{{1.02, 0.01, 0, -0.01, 0.99, 0.02, 0, 0, 1.0}});
    Matrix b = a;
    a.Reorth(10);
    b.Reorth(50);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Values(a)[i], Values(b)[i]);
}

TEST(RotationMatrixReorth, ScaledIdentityFollowsTheTruncatedSeries) {
    // For s * I the result is s * sum_{t < K} c_t (s^2 - 1)^t * I, with the binomial
    // coefficients of (1 + x)^(-1/2) derived here independently: c_t = c_{t-1} * -(2t - 1) / (2t).
    // A large drift makes every term and every coefficient visible.
    const double s = 1.2;
    const double x = s * s - 1.0;
    for (int order = 2; order <= 12; ++order) {
        SCOPED_TRACE(order);
        double sum = 0.0, c = 1.0, power = 1.0;
        for (int t = 0; t < std::min(order, 10); ++t) {
            if (t > 0) c *= -(2.0 * t - 1.0) / (2.0 * t);
            sum += c * power;
            power *= x;
        }
        Matrix m(Mtrx{{s, 0, 0, 0, s, 0, 0, 0, s}});
        ASSERT_TRUE(m.Reorth(order));
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(Values(m)[i], i % 4 == 0 ? s * sum : 0.0, 1e-14);
    }
}

TEST(RotationMatrixReorth, DriftedRotationBecomesOrthogonalAgain) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    std::uniform_real_distribution<double> noise(-1e-4, 1e-4);
    for (int round = 0; round < 200; ++round) {
        const Matrix rotation = FromMxMyMz(angle(rng), angle(rng), angle(rng));
        Mtrx drifted = MatrixTestAccess::Values(rotation);
        for (double& v : drifted.m) v += noise(rng);
        Matrix m(drifted);
        ASSERT_TRUE(m.Reorth(10));
        Matrix mt = m;
        mt.Transpose();
        ExpectMatrixNear(m * mt, Matrix(), 1e-13);
        EXPECT_NEAR(m.Det(), 1.0, 1e-13);
        ExpectMatrixNear(m, rotation, 1e-3);  // still the rotation it drifted from
        // The private form works on any nine values, and only for n = 3.
        Mtrx raw = drifted;
        EXPECT_TRUE(MatrixTestAccess::Reorth(3, raw.m, 10));
        for (int i = 0; i < 9; ++i) EXPECT_EQ(raw.m[i], Values(m)[i]);
    }
    Mtrx raw{{2, 0, 0, 0, 2, 0, 0, 0, 2}};
    for (int n : {0, 2, 4, 9}) {
        EXPECT_FALSE(MatrixTestAccess::Reorth(n, raw.m, 10));
        EXPECT_EQ(raw.m[0], 2.0);
    }
}

}  // namespace
