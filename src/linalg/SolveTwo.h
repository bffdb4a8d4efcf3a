#pragma once
// The 2 x 2 case of the dense solver, inline: the circle constructions solve one bisector system
// per candidate circle, several per zone, and call it from other translation units.

#include <cmath>
#include <utility>

namespace ZuvUz::detail {

// The general elimination of MathUtils::LinearEquationSystemSolve for n = 2, written out step for
// step (the same operations in the same order, so the same bits). `a` is row-major and, like
// `rhs`, overwritten. False on an exact zero pivot; `solution` is then left as it is.
inline bool SolveTwo(double* a, double* rhs, double* solution) {
    if (std::fabs(a[2]) > std::fabs(a[0])) {
        std::swap(a[0], a[2]);
        std::swap(a[1], a[3]);
        std::swap(rhs[0], rhs[1]);
    } else if (std::fabs(a[0]) == 0.0) {
        return false;
    }
    const double f = a[2] / a[0];
    a[3] -= f * a[1];
    rhs[1] -= f * rhs[0];
    if (a[3] == 0.0) return false;
    const double second = (rhs[1] - 0.0) / a[3];
    solution[1] = second;
    solution[0] = (rhs[0] - (0.0 + a[1] * second)) / a[0];
    return true;
}

}  // namespace ZuvUz::detail
