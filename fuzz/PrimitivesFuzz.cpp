// Segment, circle and arc intersections and the linear solver on arbitrary doubles: results are
// only checked for safety here (no crash, no UB); correctness is covered by the unit tests.

#include <vector>

#include "FuzzInput.h"
#include "MathUtils.h"
#include "TestAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    double v[16];
    double previous = 0.0;
    for (double& d : v) previous = d = fuzzinput::Coordinate(fdp, previous);
    // Zero-initialised so that every output pointer handed below points at a defined value,
    // whether or not the call writes it.
    double xa = 0, ya = 0, xb = 0, yb = 0;

    // One selector picks a single primitive per input; cases 0 to 3 read the first 8, 10, 12 and 7
    // values of v.
    switch (fdp.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            (void)ZuvUz::GeometryUtils::GetLineSegmentsIntersection(
                v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], &xa, &ya);
            break;
        case 1:
            (void)Private::GetLineSegmentAndCircleArcIntersection(
                v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], &xa, &ya, &xb, &yb);
            break;
        case 2:
            (void)Private::GetCircleArcAndCircleArcIntersection(
                v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], &xa, &ya, &xb, &yb);
            break;
        case 3:
            (void)Private::GetLineSegmentAndCircleIntersection(
                v[0], v[1], v[2], v[3], v[4], v[5], v[6], &xa, &ya, &xb, &yb);
            break;
        default: {
            // n from 0 to 4 includes the empty system and stays within the 4x4 buffers below (16
            // matrix entries, 4 right-hand sides, 4 solutions).
            const int n = fdp.ConsumeIntegralInRange<int>(0, 4);
            double matrix[16], rhs[4], solution[4];
            // All 16 entries are filled for every n, so a solver reading past n * n entries still
            // reads initialised values.
            for (int i = 0; i < 16; ++i) matrix[i] = v[i];
            for (int i = 0; i < 4; ++i) rhs[i] = fuzzinput::Coordinate(fdp, 0.0);
            (void)ZuvUz::MathUtils::LinearEquationSystemSolve(n, matrix, rhs, solution);
        }
    }
    return 0;
}
