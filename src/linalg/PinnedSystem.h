#pragma once
// The centre of a circle through three points as the zone builders set it up: the two
// perpendicular bisectors in a 4 x 4 system whose two extra unknowns are pinned to zero,
//   | a b a b |       | e |
//   | c d c d | x  =  | f |
//   | 0 0 1 0 |       | 0 |
//   | 0 0 0 1 |       | 0 |
// The general solver's pivoting order decides the rounding of the centre. Its elimination on
// this pattern reduces to a 2 x 2 elimination: the pinned rows and columns only ever add or
// subtract zeros. That reduction is written out here, operation for operation, so the result is
// the general solver's to the last bit at a fraction of its work; where a value it depends on is
// not finite (and a zero times it no longer vanishes) the general solver is asked instead.

#include <cmath>

#include "MathUtils.h"

namespace ZuvUz::detail {

// Solves the system above; false where the general solver reports a zero pivot. Writes the two
// unpinned unknowns on success only.
inline bool SolvePinnedCentre(double a, double b, double c, double d, double e, double f, double* x, double* y) {
    const auto general = [&]() {
        double matrix[16] = {a, b, a, b, c, d, c, d, 0, 0, 1, 0, 0, 0, 0, 1};
        double rhs[4] = {e, f, 0, 0};
        double solution[4];
        if (!MathUtils::LinearEquationSystemSolve(4, matrix, rhs, solution)) return false;
        *x = solution[0];
        *y = solution[1];
        return true;
    };
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || !std::isfinite(e) ||
        !std::isfinite(f)) {
        return general();
    }
    // First column: the strictly larger magnitude wins, ties keep the first row.
    const bool swap = std::fabs(c) > std::fabs(a);
    const double p = swap ? c : a, q = swap ? d : b, e0 = swap ? f : e;
    const double r = swap ? a : c, s = swap ? b : d, e1 = swap ? e : f;
    if (p == 0.0) return false;  // both first-column entries are zero
    const double factor = r / p;
    const double pivot = s - factor * q;
    const double rest = e1 - factor * e0;
    const double pinnedColumn = r - factor * p;
    if (!std::isfinite(pivot) || !std::isfinite(rest) || !std::isfinite(pinnedColumn)) return general();
    if (pivot == 0.0) return false;
    const double second = rest / pivot;
    // The back substitution's sum starts at 0.0; the pinned terms add zeros to it.
    *x = (e0 - (0.0 + q * second)) / p;
    *y = second;
    return true;
}

}  // namespace ZuvUz::detail
