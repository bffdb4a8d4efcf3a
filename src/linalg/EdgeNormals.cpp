// The 3-D edge construction of MathUtils: a point beside each end of an edge, perpendicular to
// it, in a plane averaged from two neighbouring planes. The only member that needs both the
// solver and Matrix, so it sits apart from either.

#include <cmath>

#include "MathUtils.h"
#include "Matrix.h"

namespace ZuvUz {

namespace {

constexpr int kDim = 3;

// Determinant of the 3x3 matrix whose rows are (p[i0], p[i1], p[i2]) for the three points, with
// a column of ones where an index is -1. Matrix::Det fixes the evaluation order.
double RowDet(const double* const* pts, int i0, int i1, int i2) {
    const int cols[kDim] = {i0, i1, i2};
    Mtrx values{};
    for (int r = 0; r < kDim; ++r) {
        for (int c = 0; c < kDim; ++c) values.m[3 * r + c] = cols[c] < 0 ? 1.0 : pts[r][cols[c]];
    }
    return Matrix(values).Det();
}

// Plane through three points as N . X = D.
void PlaneThrough(const double* a, const double* b, const double* c, double* normal, double* d) {
    const double* pts[kDim] = {a, b, c};
    normal[0] = RowDet(pts, 1, 2, -1);
    normal[1] = RowDet(pts, 2, 0, -1);
    normal[2] = RowDet(pts, 0, 1, -1);
    *d = RowDet(pts, 0, 1, 2);
}

}  // namespace

bool MathUtils::CalcNormalized3DVectors(
    const double* p0, const double* p1, const double* p2, const double* p3, double* q0, double* q1) {
    double n1[kDim], n2[kDim], d1, d2;
    PlaneThrough(p0, p1, p2, n1, &d1);
    PlaneThrough(p0, p1, p3, n2, &d2);
    // The mean of the two planes is the plane through the edge and the midpoint of p2 and p3.
    double normal[kDim];
    for (int i = 0; i < kDim; ++i) normal[i] = (n1[i] + n2[i]) * 0.5;
    const double dPlane = (d1 + d2) * 0.5;

    double edge[kDim];
    for (int i = 0; i < kDim; ++i) edge[i] = p1[i] - p0[i];
    const double length = std::sqrt(edge[0] * edge[0] + edge[1] * edge[1] + edge[2] * edge[2]);

    const double* ends[2] = {p0, p1};
    double* outs[2] = {q0, q1};
    for (int k = 0; k < 2; ++k) {
        const double* c = ends[k];
        const double edgeDotC = edge[0] * c[0] + edge[1] * c[1] + edge[2] * c[2];
        bool found = false;
        double best[kDim] = {0.0, 0.0, 0.0};
        double bestDist2 = 0.0;
        // The point sought lies on the averaged plane and in the plane through the end normal to
        // the edge, a line; the third condition pushes one coordinate out by the edge length.
        // Of the three axes, the one that gives the point nearest to the end is kept.
        for (int j = 0; j < kDim; ++j) {
            double a[kDim * kDim] = {normal[0], normal[1], normal[2], 0.0, 0.0, 0.0, edge[0], edge[1], edge[2]};
            a[3 + j] = 1.0;
            double rhs[kDim] = {dPlane, c[j] + length, edgeDotC};
            double x[kDim];
            if (!LinearEquationSystemSolve(kDim, a, rhs, x)) continue;
            const double dist2 =
                (x[0] - c[0]) * (x[0] - c[0]) + (x[1] - c[1]) * (x[1] - c[1]) + (x[2] - c[2]) * (x[2] - c[2]);
            // Strictly smaller: on a tie the earlier axis stays.
            if (!found || dist2 < bestDist2) {
                found = true;
                bestDist2 = dist2;
                for (int i = 0; i < kDim; ++i) best[i] = x[i];
            }
        }
        // The first end's point is written before the second is searched, so a failure at the
        // second end leaves q0 written.
        if (!found) return false;
        for (int i = 0; i < kDim; ++i) outs[k][i] = best[i];
    }
    return true;
}

}  // namespace ZuvUz
