// The dense solver: pivoting and singular systems, residuals of many random systems, the output
// contract under non-finite input; and the slope-intercept line intersection.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../../src/linalg/PinnedSystem.h"
#include "MathUtils.h"

namespace {

using ZuvUz::MathUtils;

constexpr double kUntouched = -12345.0;

TEST(LinearSolver, EmptySystemIsSolvedWithoutTouchingAnything) {
    double a[1] = {kUntouched}, b[1] = {kUntouched}, x[1] = {kUntouched};
    EXPECT_TRUE(MathUtils::LinearEquationSystemSolve(0, a, b, x));
    EXPECT_TRUE(MathUtils::LinearEquationSystemSolve(-3, a, b, x));
    EXPECT_EQ(a[0], kUntouched);
    EXPECT_EQ(b[0], kUntouched);
    EXPECT_EQ(x[0], kUntouched);
}

TEST(LinearSolver, SingularSystemsAreRefused) {
    struct Case {
        const char* name;
        int n;
        std::vector<double> a;
    };
    const Case cases[] = {
        {"ZeroScalar", 1, {0.0}},
        {"NegativeZeroScalar", 1, {-0.0}},
        {"EqualRows", 2, {1, 1, 1, 1}},  // the last pivot is exactly 0 after elimination
        {"ZeroColumn", 3, {1, 0, 2, 3, 0, 4, 5, 0, 6}},
        {"DependentRows", 3, {1, 2, 3, 2, 4, 6, 0, 1, 1}},
        {"AllZero", 2, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> a = c.a;
        std::vector<double> b(static_cast<size_t>(c.n), 1.0);
        std::vector<double> x(static_cast<size_t>(c.n), kUntouched);
        EXPECT_FALSE(MathUtils::LinearEquationSystemSolve(c.n, a.data(), b.data(), x.data()));
        for (double v : x) EXPECT_EQ(v, kUntouched);
    }
}

TEST(LinearSolver, ZeroDiagonalIsPivotedAwayAndSolvedExactly) {
    double a[4] = {0, 1, 1, 0};
    double b[2] = {3, 5};
    double x[2];
    ASSERT_TRUE(MathUtils::LinearEquationSystemSolve(2, a, b, x));
    EXPECT_EQ(x[0], 5.0);
    EXPECT_EQ(x[1], 3.0);
}

TEST(LinearSolver, EqualMagnitudesKeepTheEarlierPivotRow) {
    // |-2| == |2|: no exchange. The eliminated matrix shows which row became the pivot, and
    // the multiplier's column is left stale below the diagonal.
    double a[4] = {-2, 1, 2, 3};
    double b[2] = {1, 11};
    double x[2];
    ASSERT_TRUE(MathUtils::LinearEquationSystemSolve(2, a, b, x));
    EXPECT_EQ(a[0], -2.0);
    EXPECT_EQ(a[1], 1.0);
    EXPECT_EQ(a[2], 2.0);
    EXPECT_EQ(a[3], 4.0);
    EXPECT_EQ(b[1], 12.0);
    EXPECT_EQ(x[1], 3.0);
    EXPECT_EQ(x[0], 1.0);
}

TEST(LinearSolver, StrictlyLargerPivotIsExchangedInTrailingColumnsOnly) {
    double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    double b[3] = {1, 2, 3};
    double x[3];
    ASSERT_TRUE(MathUtils::LinearEquationSystemSolve(3, a, b, x));
    EXPECT_EQ(a[0], 7.0);  // row 2 became the first pivot row
    EXPECT_EQ(a[1], 8.0);
    EXPECT_EQ(a[2], 10.0);
    // Solution of the original system, checked by substitution.
    const double orig[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const double rhs[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(orig[3 * i] * x[0] + orig[3 * i + 1] * x[1] + orig[3 * i + 2] * x[2], rhs[i], 1e-13);
    }
}

// Random systems, solved and checked by putting the solution back into the original equations.
// Integer matrices with an integer solution also give an exact answer to compare with.
TEST(LinearSolver, RandomSystemsSatisfyTheirEquations) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> entry(-9, 9);
    std::uniform_real_distribution<double> real(-1.0, 1.0);
    int solved = 0;
    for (int round = 0; round < 3000; ++round) {
        const int n = 1 + round % 6;
        const size_t nn = static_cast<size_t>(n);
        std::vector<double> a(nn * nn), exact(nn), b(nn, 0.0);
        const bool integer = round % 2 == 0;
        for (double& v : a) v = integer ? entry(rng) : real(rng);
        if (round % 3 == 0) {
            // Zeros on the diagonal force row exchanges.
            for (int i = 0; i < n; ++i) a[static_cast<size_t>(i * n + i)] = 0.0;
        }
        for (double& v : exact) v = integer ? entry(rng) : real(rng);
        for (size_t i = 0; i < nn; ++i) {
            for (size_t j = 0; j < nn; ++j) b[i] += a[i * nn + j] * exact[j];
        }
        std::vector<double> aWork = a, bWork = b, x(nn);
        if (!MathUtils::LinearEquationSystemSolve(n, aWork.data(), bWork.data(), x.data())) {
            // Refused only for an exactly singular system: an integer matrix with a zero pivot.
            EXPECT_TRUE(integer || n == 1);
            continue;
        }
        ++solved;
        // Residual scaled by the sizes involved; ill-conditioned draws are skipped by the
        // condition estimate below rather than by loosening the bound.
        double scale = 0.0, xMax = 0.0;
        for (double v : a) scale = std::max(scale, std::fabs(v));
        for (double v : x) xMax = std::max(xMax, std::fabs(v));
        for (size_t i = 0; i < nn; ++i) {
            double r = -b[i];
            for (size_t j = 0; j < nn; ++j) r += a[i * nn + j] * x[j];
            EXPECT_LE(std::fabs(r), 1e-12 * n * scale * std::max(1.0, xMax)) << "round " << round;
        }
        if (integer && xMax < 1e6) {
            for (size_t j = 0; j < nn; ++j) EXPECT_NEAR(x[j], exact[j], 1e-8) << "round " << round;
        }
    }
    EXPECT_GT(solved, 2000);
}

// Non-finite input is not tested by the solver, but it must still not trap, and its answer must
// be honest: a failure leaves the solution untouched, a success writes every element of it, and
// a system that holds no finite number cannot come back as a finite solution.
TEST(LinearSolver, NonFiniteInputKeepsTheOutputContract) {
    const double nan = std::nan(""), inf = INFINITY;
    struct Case {
        const char* name;
        double a[4];
        double b[2];
    };
    const Case cases[] = {
        {"NaN and infinity in the matrix, NaN on the right", {nan, 1, 1, inf}, {1, nan}},
        {"all infinite", {inf, inf, inf, inf}, {1, 1}},
        {"all NaN", {nan, nan, nan, nan}, {nan, nan}},
        {"NaN right-hand side only", {2, 1, 1, 3}, {nan, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double a[4];
        double b[2];
        std::copy(c.a, c.a + 4, a);
        std::copy(c.b, c.b + 2, b);
        double x[2] = {kUntouched, kUntouched};
        if (!MathUtils::LinearEquationSystemSolve(2, a, b, x)) {
            EXPECT_EQ(x[0], kUntouched);
            EXPECT_EQ(x[1], kUntouched);
            continue;
        }
        EXPECT_NE(x[0], kUntouched);
        EXPECT_NE(x[1], kUntouched);
        EXPECT_FALSE(std::isfinite(x[0]) && std::isfinite(x[1]));
    }
}

TEST(SlopeLinesIntersection, CrossingLinesMeetAndParallelOnesDoNot) {
    double x = kUntouched, y = kUntouched;
    ASSERT_TRUE(MathUtils::GetLinesIntersection(1, 0, -1, 2, x, y));
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);

    struct Case {
        const char* name;
        double k1, m1, k2, m2;
    };
    const Case refused[] = {
        {"Equal", 2, 0, 2, 1},
        {"WithinEpsilon", 1e-17, 0, 0, 1},
        {"AtEpsilon", 2.220446049250313e-16, 0, 0, 1},
        // Slopes far apart but intercepts so large that the two lines disagree at the computed
        // x by 8 units of y after rounding.
        {"Inconsistent", -2.9820377243416085, -5849573501953520, 8.2271609582235357, -85114991985766656},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        x = y = kUntouched;
        EXPECT_FALSE(MathUtils::GetLinesIntersection(c.k1, c.m1, c.k2, c.m2, x, y));
        EXPECT_EQ(x, kUntouched);
        EXPECT_EQ(y, kUntouched);
    }
}

TEST(SlopeLinesIntersection, RandomLinesMeetOnBoth) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    for (int i = 0; i < 2000; ++i) {
        const double k1 = u(rng), m1 = u(rng), k2 = u(rng), m2 = u(rng);
        double x, y;
        if (std::fabs(k1 - k2) < 1e-3) continue;
        ASSERT_TRUE(MathUtils::GetLinesIntersection(k1, m1, k2, m2, x, y));
        const double scale = 1.0 + std::fabs(x) * 10.0;
        EXPECT_NEAR(y, k1 * x + m1, 1e-12 * scale);
        EXPECT_NEAR(y, k2 * x + m2, 1e-12 * scale);
    }
}

// ---------------------------------------------------------- the same bits by shorter paths

// Equal bit patterns, so that -0 does not match +0; any NaN matches any NaN (which NaN operand
// an operation passes on is the compiler's choice of operand order).
bool SameBits(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Values that exercise pivoting ties, signed zeros, overflow and non-finite arithmetic, mixed
// with random ones.
std::vector<double> AwkwardValues() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             2.0,
                             0.5,
                             1e-300,
                             -1e-300,
                             1e300,
                             -1e300,
                             1.7e308,
                             -1.7e308,
                             4.9e-324,
                             3.0,
                             -3.0,
                             inf,
                             -inf,
                             std::nan("")};
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> any(-10.0, 10.0);
    for (int i = 0; i < 6; ++i) v.push_back(any(rng));
    return v;
}

// The elimination of the general solver as it reads for any n, the reference of the shorter
// paths: the same operations in the same order.
bool ReferenceSolve(int n, double* a, double* rhs, double* solution) {
    const auto at = [a, n](int i, int j) -> double& { return a[i * n + j]; };
    for (int k = 0; k + 1 < n; ++k) {
        int pivot = k;
        double best = std::fabs(at(k, k));
        for (int i = k + 1; i < n; ++i) {
            if (std::fabs(at(i, k)) > best) best = std::fabs(at(i, k)), pivot = i;
        }
        if (best == 0.0) return false;
        if (pivot != k) {
            for (int j = k; j < n; ++j) std::swap(at(k, j), at(pivot, j));
            std::swap(rhs[k], rhs[pivot]);
        }
        for (int i = k + 1; i < n; ++i) {
            const double f = at(i, k) / at(k, k);
            for (int j = k + 1; j < n; ++j) at(i, j) -= f * at(k, j);
            rhs[i] -= f * rhs[k];
        }
    }
    if (at(n - 1, n - 1) == 0.0) return false;
    for (int i = n - 1; i >= 0; --i) {
        double s = 0.0;
        for (int j = i + 1; j < n; ++j) s += at(i, j) * solution[j];
        solution[i] = (rhs[i] - s) / at(i, i);
    }
    return true;
}

// Two unknowns take a path of their own; it must be the general elimination to the last bit,
// the rewritten matrix and right-hand side included.
TEST(LinearSolver, TwoUnknownsGiveTheBitsOfTheGeneralElimination) {
    const std::vector<double> v = AwkwardValues();
    std::mt19937 rng(31);
    std::uniform_int_distribution<std::size_t> pick(0, v.size() - 1);
    for (int trial = 0; trial < 20000; ++trial) {
        double a[4], rhs[2];
        for (double& x : a) x = v[pick(rng)];
        for (double& x : rhs) x = v[pick(rng)];
        double a2[4], rhs2[2];
        std::copy(a, a + 4, a2);
        std::copy(rhs, rhs + 2, rhs2);
        double got[2] = {kUntouched, kUntouched}, want[2] = {kUntouched, kUntouched};
        const bool ok = MathUtils::LinearEquationSystemSolve(2, a, rhs, got);
        ASSERT_EQ(ok, ReferenceSolve(2, a2, rhs2, want)) << trial;
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(SameBits(got[i], want[i])) << trial;
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameBits(a[i], a2[i])) << trial;
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(SameBits(rhs[i], rhs2[i])) << trial;
    }
}

// The circle zones' centre system, with its two pinned unknowns, solved without the 4 x 4
// elimination: the same answer and the same bits as the general solver, also where it fails.
TEST(PinnedCentre, GivesTheBitsOfTheGeneralSolver) {
    const std::vector<double> v = AwkwardValues();
    std::mt19937 rng(37);
    std::uniform_int_distribution<std::size_t> pick(0, v.size() - 1);
    std::uniform_real_distribution<double> coordinate(-1e6, 1e6);
    for (int trial = 0; trial < 40000; ++trial) {
        double c[6];
        if (trial % 2 == 0) {
            for (double& x : c) x = v[pick(rng)];
        } else {
            // Bisector systems of three points, as the zone builder sets them up.
            double p[6];
            for (double& x : p) x = coordinate(rng);
            if (trial % 3 == 0) p[4] = p[0] + (p[2] - p[0]) * 2.0, p[5] = p[1] + (p[3] - p[1]) * 2.0;
            c[0] = 2 * (p[0] - p[2]), c[1] = 2 * (p[1] - p[3]);
            c[2] = 2 * (p[2] - p[4]), c[3] = 2 * (p[3] - p[5]);
            c[4] = (p[3] + p[1]) * (p[1] - p[3]) + (p[2] + p[0]) * (p[0] - p[2]);
            c[5] = (p[5] + p[3]) * (p[3] - p[5]) + (p[4] + p[2]) * (p[2] - p[4]);
        }
        double matrix[16] = {c[0], c[1], c[0], c[1], c[2], c[3], c[2], c[3], 0, 0, 1, 0, 0, 0, 0, 1};
        double rhs[4] = {c[4], c[5], 0, 0};
        double want[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        const bool expected = MathUtils::LinearEquationSystemSolve(4, matrix, rhs, want);
        double x = kUntouched, y = kUntouched;
        ASSERT_EQ(ZuvUz::detail::SolvePinnedCentre(c[0], c[1], c[2], c[3], c[4], c[5], &x, &y), expected) << trial;
        EXPECT_TRUE(SameBits(x, want[0])) << trial;
        EXPECT_TRUE(SameBits(y, want[1])) << trial;
    }
}

}  // namespace
