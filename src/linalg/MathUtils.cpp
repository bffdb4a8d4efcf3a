#include "MathUtils.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ZuvUz {

namespace {
// Every value that has no 32-bit result (NaN, infinities, out of range) maps to this one,
// tested explicitly: converting such a double to an integer is undefined behaviour.
constexpr std::int32_t kNoInteger = std::numeric_limits<std::int32_t>::min();

std::int32_t ToInt32OrMarker(double rounded) {
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return kNoInteger;
    return static_cast<std::int32_t>(rounded);
}
}  // namespace

std::int32_t MathUtils::GetOutsideMax(double value) { return ToInt32OrMarker(std::ceil(value)); }

std::int32_t MathUtils::GetOutsideMin(double value) { return ToInt32OrMarker(std::floor(value)); }

}  // namespace ZuvUz
