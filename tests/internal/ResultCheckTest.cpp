// The fit's final check from the inside: the quick answer to "is any point outside?" must be the
// one the list of outside points gives, for every fit, short inputs (marked on the stack) and
// long ones alike.

#include "fitting/ResultCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"

namespace {

using ZuvUz::WPoint;
using GU = ZuvUz::GeometryUtils;
using ZuvUz::detail::AllPointsHeld;
using ZuvUz::detail::FindPointsOutside;
using ZuvUz::detail::FittedCurve;

GU::Elem Segment(double x, double y) {
    GU::Elem e{};
    e.type = 0;
    e.arc.end = GU::Point{x, y};
    return e;
}

// A polyline through points on a wavy line, each piece standing for a few points. Some points
// are moved off their piece by about their tolerance (held or not, shared ends included), some
// pieces leave points unclaimed, and with `far` the input lies far from the origin.
struct Case {
    std::vector<WPoint> points;
    std::vector<GU::Elem> curve;
    std::vector<GU::PointRange> ranges;
};

Case MakeCase(std::mt19937& rng, int n, bool far) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double x0 = far ? 1e6 : 0.0;
    const double w = 0.01 + unit(rng) * 0.1;
    Case c;
    for (int i = 0; i < n; ++i) {
        c.points.push_back(WPoint{x0 + i, 0.3 * std::sin(0.1 * i), w});
    }
    c.curve.push_back(Segment(c.points[0].x, c.points[0].y));
    c.ranges.push_back(GU::PointRange{0, 0});
    std::int32_t first = 0;
    while (first < n - 1) {
        const std::int32_t last = std::min<std::int32_t>(n - 1, first + 1 + static_cast<std::int32_t>(unit(rng) * 4.0));
        c.curve.push_back(
            Segment(c.points[static_cast<std::size_t>(last)].x, c.points[static_cast<std::size_t>(last)].y));
        // A piece that claims only its ends leaves the points between unclaimed.
        const bool gap = unit(rng) < 0.1 && last - first > 1;
        c.ranges.push_back(gap ? GU::PointRange{last, last} : GU::PointRange{first, last});
        first = last;
    }
    // Moves about one point in twenty across its piece by 0.5 to 1.5 tolerances.
    for (WPoint& p : c.points) {
        if (unit(rng) < 0.05) p.y += (unit(rng) < 0.5 ? -1.0 : 1.0) * (0.5 + unit(rng)) * p.w;
    }
    return c;
}

TEST(AllPointsHeld, AnswersAsTheListOfPointsOutside) {
    std::mt19937 rng(20261214);
    int withOutside = 0, without = 0;
    for (const int n : {2, 3, 10, 60, 255, 256, 257, 400}) {
        for (int k = 0; k < 200; ++k) {
            Case c = MakeCase(rng, n, k % 3 == 0);
            const FittedCurve fit{&c.curve, &c.ranges};
            const bool none = FindPointsOutside(c.points, fit).empty();
            EXPECT_EQ(AllPointsHeld(c.points, fit), none) << "n " << n << " case " << k;
            ++(none ? without : withOutside);
        }
    }
    // Both answers occur, so the comparison means something.
    EXPECT_GT(withOutside, 100);
    EXPECT_GT(without, 100);
}

}  // namespace
