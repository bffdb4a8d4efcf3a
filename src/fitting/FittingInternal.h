#pragma once
// Helpers shared by the files of the fitting subsystem; not part of the library's interface.

namespace ZuvUz::detail {

// Positions (a, b, c) of the k-th triple of a circular run's working set of n points, with
// a < b < c. The unmirrored triple (mirrored 0) ends at the last point; the mirrored one
// (mirrored 1) is its reflection end for end and starts at the first point. Callers walk
// k = 1 ... (n - 1) / 2, both variants for each k, so every triple spans a large part of
// the arc and the first and last points take part in most of them.
void GetTriPointsIndices(int k, int n, int mirrored, int* a, int* b, int* c);

}  // namespace ZuvUz::detail
