#pragma once
// Decodes fuzz bytes into geometry: mostly well-formed shapes (small steps from the previous
// value), mixed with the values measured data really brings (NaN, infinities, huge and tiny
// magnitudes, exact repeats) so that the fuzzer reaches deep code as well as the input checks.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>

namespace fuzzinput {

inline double Special(FuzzedDataProvider& fdp) {
    static constexpr double kValues[] = {0.0,
                                         -0.0,
                                         1.0,
                                         -1.0,
                                         1e-300,
                                         2.2250738585072014e-308,
                                         4.9e-324,
                                         1e6,
                                         1e15,
                                         1e300,
                                         -1e300,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(),
                                         3.14159265358979,
                                         6.28318530717958};
    return kValues[fdp.ConsumeIntegralInRange<std::size_t>(0, std::size(kValues) - 1)];
}

/// A coordinate near `previous`, or occasionally anything at all.
inline double Coordinate(FuzzedDataProvider& fdp, double previous) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            return Special(fdp);
        case 1:
            return fdp.ConsumeFloatingPoint<double>();
        case 2:
            return previous;  // exact repeat
        default:
            return previous + fdp.ConsumeFloatingPointInRange<double>(-10.0, 10.0);
    }
}

/// A tolerance: usually a sane positive value, sometimes zero, negative or special.
inline double Tolerance(FuzzedDataProvider& fdp) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            return Special(fdp);
        case 1:
            return fdp.ConsumeFloatingPointInRange<double>(-1.0, 1.0);
        default:
            return fdp.ConsumeFloatingPointInRange<double>(0.0, 1.0);
    }
}

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace fuzzinput
