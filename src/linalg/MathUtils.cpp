// The dense solver for the small linear systems of the circle constructions and fits (Gaussian
// elimination with row pivoting, in place, no allocation), the slope-intercept line
// intersection and the outward rounding of coordinates to 32-bit integers.

#include "MathUtils.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "Numeric.h"
#include "linalg/SolveTwo.h"

namespace ZuvUz {

namespace {
// Every value that has no 32-bit result (NaN, infinities, out of range) maps to this one,
// tested explicitly: converting such a double to an integer is undefined behaviour.
constexpr std::int32_t kNoInteger = std::numeric_limits<std::int32_t>::min();

std::int32_t ToInt32OrMarker(double rounded) {
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return kNoInteger;
    return static_cast<std::int32_t>(rounded);
}

// Largest disagreement in y, at the computed x, that two slope-intercept lines may show and
// still count as intersecting.
constexpr double kLineConsistency = 0.5;
}  // namespace

bool MathUtils::LinearEquationSystemSolve(int n, double* matrix, double* rhs, double* solution) {
    if (n <= 0) return true;
    if (n == 2) return detail::SolveTwo(matrix, rhs, solution);
    double* a = matrix;
    const auto at = [a, n](int i, int j) -> double& { return a[i * n + j]; };

    for (int k = 0; k + 1 < n; ++k) {
        // Partial pivoting: the strictly largest magnitude wins, so ties keep the earlier row and
        // the row order (and with it every rounding) is reproducible.
        int pivot = k;
        double best = std::fabs(at(k, k));
        for (int i = k + 1; i < n; ++i) {
            const double magnitude = std::fabs(at(i, k));
            if (magnitude > best) {
                best = magnitude;
                pivot = i;
            }
        }
        // Exact zero only: callers decide themselves what is near-singular for their geometry.
        if (best == 0.0) return false;
        if (pivot != k) {
            // Columns left of k are stale multipliers of earlier steps and are never read again.
            for (int j = k; j < n; ++j) std::swap(at(k, j), at(pivot, j));
            std::swap(rhs[k], rhs[pivot]);
        }
        for (int i = k + 1; i < n; ++i) {
            const double f = at(i, k) / at(k, k);
            for (int j = k + 1; j < n; ++j) at(i, j) -= f * at(k, j);
            rhs[i] -= f * rhs[k];
        }
    }
    // The loop above never tests the last pivot; for n = 1 this is the only test.
    if (at(n - 1, n - 1) == 0.0) return false;

    for (int i = n - 1; i >= 0; --i) {
        double s = 0.0;
        for (int j = i + 1; j < n; ++j) s += at(i, j) * solution[j];
        solution[i] = (rhs[i] - s) / at(i, i);
    }
    return true;
}

bool MathUtils::GetLinesIntersection(double k1, double m1, double k2, double m2, double& x, double& y) {
    if (std::fabs(k1 - k2) <= detail::kEps) return false;
    const double xi = (m2 - m1) / (k1 - k2);
    // With nearly equal slopes the two lines disagree at xi by more than rounding; 0.5 is an
    // absolute limit in y units that rejects such answers.
    if (std::fabs((xi * k2 + m2) - (xi * k1 + m1)) > kLineConsistency) return false;
    x = xi;
    y = xi * k1 + m1;
    return true;
}

std::int32_t MathUtils::GetOutsideMax(double value) {
    return ToInt32OrMarker(std::ceil(value));
}

std::int32_t MathUtils::GetOutsideMin(double value) {
    return ToInt32OrMarker(std::floor(value));
}

}  // namespace ZuvUz
