// Progress of a fitting request: turns the point position a run fitter has reached into the
// host's progress value. One small function, in its own file because every run fitter calls
// it and it is the only place the library calls out to the host.

#include <cstdint>
#include <limits>

#include "GeometryUtils.h"

namespace ZuvUz {

namespace {

// Percentage scale of one fitting stage.
constexpr std::int64_t kPercent = 100;

}  // namespace

void GeometryUtils::SetProgressState(const ProgressBase& progress, std::int32_t position) {
    if (progress.state == nullptr) return;
    if (progress.total < 1) return;

    // 64-bit on purpose: remaining * 100 overflows 32 bits beyond about 21 million points.
    // For every input where the 32-bit product fits, the result is the same (truncating division).
    const std::int64_t remaining = static_cast<std::int64_t>(progress.total) - position;
    std::int64_t value = progress.progressEnd;
    if (remaining > 0) value = progress.progressEnd - (remaining * kPercent) / progress.total;

    // Only a negative position (no caller passes one) could leave the 32-bit range; clamp rather
    // than wrap so the host never sees a value of the wrong sign.
    if (value < std::numeric_limits<std::int32_t>::min()) value = std::numeric_limits<std::int32_t>::min();
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();

    // A run that has started never reports 0, which a host would read as "nothing done yet".
    if (value == 0) value = 1;
    progress.state->SetProgress(static_cast<std::int32_t>(value));
}

}  // namespace ZuvUz
