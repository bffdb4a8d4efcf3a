// Progress reporting: the value the host receives for a position, against a table of cases and
// against the plain 32-bit rule wherever that does not overflow; a null host is never called.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingState.h"
#include "TestAccess.h"

namespace {

using Progress = ZuvUz::GeometryUtils::ProgressBase;

using ZuvUz::testsupport::RecordingState;

struct ProgressCase {
    const char* name;
    std::int32_t total;
    std::int32_t progressEnd;
    std::int32_t position;
    std::optional<std::int32_t> expected;  // nullopt: no call at all
};

const ProgressCase kProgressCases[] = {
    {"QuarterOfTheWay", 200, 100, 50, 25},
    {"StartReportsOneNotZero", 200, 100, 0, 1},
    {"AtTotalReportsEnd", 200, 100, 200, 100},
    {"BeyondTotalReportsEnd", 200, 100, 250, 100},
    {"TruncatesTowardZero", 3, 100, 1, 34},        // 100 - 200 / 3
    {"StageEndingAtFifty", 10, 50, 5, 1},          // 50 - 50 = 0, reported as 1
    {"StageEndingAtZeroCompletes", 10, 0, 10, 1},  // progressEnd 0 itself becomes 1
    {"NegativeValueIsPassedOn", 10, 50, 0, -50},   // 50 - 100
    {"ZeroTotalReportsNothing", 0, 100, 0, std::nullopt},
    {"NegativeTotalReportsNothing", -5, 100, 0, std::nullopt},
    // 30 million remaining points times 100 overflow 32 bits; the value must still be exact.
    {"HugeInputDoesNotOverflow", 40000000, 100, 10000000, 25},
    {"HugeInputNearEnd", 2147483647, 100, 2147483646, 100},  // 100 - 100 / 2147483647
};

TEST(SetProgressState, ReportsTheScaledPosition) {
    for (const ProgressCase& c : kProgressCases) {
        SCOPED_TRACE(c.name);
        RecordingState state;
        Private::SetProgressState(Progress{&state, c.progressEnd, c.total}, c.position);
        if (c.expected) {
            ASSERT_EQ(state.values.size(), 1u);
            EXPECT_EQ(state.values[0], *c.expected);
        } else {
            EXPECT_TRUE(state.values.empty());
        }
    }
}

// A null host means no reporting. Observed through a fit: the same run with a recording host
// reports, and without one it must give the very same result, the host pointer never followed.
TEST(SetProgressState, WithoutStateDoesNothing) {
    Private::SetProgressState(Progress{nullptr, 100, 200}, 50);  // must not follow the null host

    std::vector<ZuvUz::WPoint> points;
    for (int i = 0; i < 12; ++i) points.push_back({i * 1.0, 0.001 * (i % 2), 0.05});
    const auto fit = [&points](ZuvUz::ExecutionState* state, std::vector<ZuvUz::GeometryUtils::Elem>* curve) {
        double deviation = -7.0;
        std::int32_t index = -7;
        const auto rc = ZuvUz::GeometryUtils::CreateFittingCurve(
            points, ZuvUz::GeometryUtils::FittingStrategy::LineOrArc, curve, &deviation, &index, state, 100);
        EXPECT_EQ(rc, ZuvUz::ErrorCode::Success);
        return std::make_pair(deviation, index);
    };
    RecordingState state;
    std::vector<ZuvUz::GeometryUtils::Elem> withHost;
    std::vector<ZuvUz::GeometryUtils::Elem> withoutHost;
    const auto reported = fit(&state, &withHost);
    const auto silent = fit(nullptr, &withoutHost);
    EXPECT_FALSE(state.values.empty());  // the run does report when it has a host
    EXPECT_EQ(reported, silent);
    ASSERT_EQ(withHost.size(), withoutHost.size());
    for (std::size_t i = 0; i < withHost.size(); ++i) {
        EXPECT_EQ(withHost[i].type, withoutHost[i].type);
        EXPECT_EQ(withHost[i].arc.end.x, withoutHost[i].arc.end.x);
        EXPECT_EQ(withHost[i].arc.end.y, withoutHost[i].arc.end.y);
    }
}

// Wherever the 32-bit product of the plain rule does not overflow, the 64-bit computation gives
// the very same values.
TEST(SetProgressState, AgreesWithThirtyTwoBitRuleWhereItDoesNotOverflow) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::int32_t> totals(1, 20000000);
    std::uniform_int_distribution<std::int32_t> ends(-200, 1000);
    for (int i = 0; i < 5000; ++i) {
        const std::int32_t total = totals(rng);
        const std::int32_t end = ends(rng);
        const std::int32_t position = std::uniform_int_distribution<std::int32_t>(0, total + 10)(rng);
        const std::int32_t remaining = total - position;
        std::int32_t expected = remaining > 0 ? end - (remaining * 100) / total : end;
        if (expected == 0) expected = 1;

        RecordingState state;
        Private::SetProgressState(Progress{&state, end, total}, position);
        ASSERT_EQ(state.values.size(), 1u);
        ASSERT_EQ(state.values[0], expected) << "total " << total << " position " << position << " end " << end;
    }
}

}  // namespace
