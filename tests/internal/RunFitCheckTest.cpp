// The run fit's path check from the inside: its cheap rejection of an arc that bulges away from
// the polyline must never reject what the sampling check would pass.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fitting/RunFitInternal.h"

namespace {

using ZuvUz::WPoint;
using ZuvUz::detail::drawn::DrawnElement;
using ZuvUz::detail::drawn::Elem;
using ZuvUz::detail::drawn::Point;
using ZuvUz::detail::runfit::BulgesFromPolyline;
using ZuvUz::detail::runfit::StrayFromPolyline;

// Points along a circle of radius r, `step` radians apart with noise, and the arc from the
// first to the last about a centre moved off the circle's by up to `shift`.
struct Case {
    std::vector<WPoint> points;
    Point start;
    Elem arc{};
};

Case MakeCase(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double r = 0.5 + unit(rng) * 40.0;
    const double step = 0.02 + unit(rng) * 0.6;
    const double noise = unit(rng) * 0.05;
    const double shift = unit(rng) < 0.5 ? unit(rng) * 0.2 : unit(rng) * 0.01 * r;
    const bool ccw = unit(rng) < 0.5;
    const int n = 3 + static_cast<int>(unit(rng) * 12.0);
    const Point centre{100.0 * unit(rng), 100.0 * unit(rng)};
    double angle = unit(rng) * 6.0;
    Case c;
    for (int i = 0; i < n; ++i) {
        const double a = angle + (unit(rng) - 0.5) * 0.2 * step;
        c.points.push_back({centre.x + r * std::cos(a) + (unit(rng) - 0.5) * noise,
                            centre.y + r * std::sin(a) + (unit(rng) - 0.5) * noise,
                            0.025});
        angle += (ccw ? 1.0 : -1.0) * step * (0.3 + 1.4 * unit(rng));
    }
    c.start = {c.points.front().x, c.points.front().y};
    c.arc.type = ZuvUz::kElemArc;
    c.arc.arc.end = {c.points.back().x, c.points.back().y};
    c.arc.arc.center = {centre.x + (unit(rng) - 0.5) * 2.0 * shift, centre.y + (unit(rng) - 0.5) * 2.0 * shift};
    c.arc.arc.dir = ccw ? 1.0 : -1.0;
    return c;
}

TEST(RunFitPathCheck, ABulgeFoundCheaplyIsAlwaysFoundBySampling) {
    std::mt19937 rng(4217);
    std::int32_t bulges = 0, straysWithoutBulge = 0, follows = 0;
    for (int k = 0; k < 20000; ++k) {
        const Case c = MakeCase(rng);
        const auto last = static_cast<std::int32_t>(c.points.size()) - 1;
        for (const double w : {0.02, 0.1, 0.3}) {
            const DrawnElement element(c.start, c.arc);
            const bool bulge = BulgesFromPolyline(element, c.points, 0, last, w);
            const std::int32_t stray = StrayFromPolyline(element, c.points, 0, last, w);
            if (bulge) {
                ++bulges;
                ASSERT_GE(stray, 0) << "case " << k << ", w " << w;
            } else if (stray >= 0) {
                ++straysWithoutBulge;
            } else {
                ++follows;
            }
        }
    }
    // All three outcomes occur, so the comparison above covers both answers of the rejection.
    EXPECT_GT(bulges, 1000);
    EXPECT_GT(straysWithoutBulge, 100);
    EXPECT_GT(follows, 1000);
}

}  // namespace
