#pragma once
// Generated point sequences with known shape for the fitting tests and benchmarks: straight
// legs and circular arcs joined tangentially, sampled at a fixed spacing, optionally with
// uniform noise of a chosen size (fixed seed).

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "GeometryTypes.h"

namespace ZuvUz::testsupport {

// A path built leg by leg from a start point and heading, walked at a fixed spacing.
class PathBuilder {
public:
    PathBuilder(double x, double y, double headingRad, double spacing, double w)
        : x_(x), y_(y), heading_(headingRad), spacing_(spacing), w_(w) {
        points_.push_back(WPoint{x_, y_, w_});
    }

    // `count` further points along a straight leg.
    PathBuilder& Straight(int count) {
        for (int i = 0; i < count; ++i) {
            x_ += spacing_ * std::cos(heading_);
            y_ += spacing_ * std::sin(heading_);
            points_.push_back(WPoint{x_, y_, w_});
        }
        return *this;
    }

    // `count` further points along an arc of `radius`, turning left for positive radius and
    // right for negative, each step the chord of `spacing`.
    PathBuilder& Arc(double radius, int count) {
        const double r = std::fabs(radius);
        const double step = 2.0 * std::asin(spacing_ / (2.0 * r));
        const double side = radius > 0.0 ? 1.0 : -1.0;
        // Centre on the left (or right) of the heading.
        const double cx = x_ - side * r * std::sin(heading_);
        const double cy = y_ + side * r * std::cos(heading_);
        double angle = std::atan2(y_ - cy, x_ - cx);
        for (int i = 0; i < count; ++i) {
            angle += side * step;
            x_ = cx + r * std::cos(angle);
            y_ = cy + r * std::sin(angle);
            points_.push_back(WPoint{x_, y_, w_});
        }
        heading_ += side * step * count;
        return *this;
    }

    // Moves every point but the first and last by a uniform offset of at most `amplitude` in
    // each coordinate direction scaled so that the displacement stays within `amplitude`.
    PathBuilder& Noise(double amplitude, std::uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> radius(0.0, amplitude);
        std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
        for (std::size_t i = 1; i + 1 < points_.size(); ++i) {
            const double a = angle(rng);
            const double d = radius(rng);
            points_[i].x += d * std::cos(a);
            points_[i].y += d * std::sin(a);
        }
        return *this;
    }

    const std::vector<WPoint>& Points() const { return points_; }

private:
    double x_, y_, heading_, spacing_, w_;
    std::vector<WPoint> points_;
};

// A road-like alignment of roughly `n` points: straight, left arc, straight, right arc, ...
// with noise of half the tolerance.
inline std::vector<WPoint> RoadAlignment(int n, double w, std::uint32_t seed) {
    const double spacing = 10.0 * w;
    PathBuilder b(0.0, 0.0, 0.3, spacing, w);
    const int leg = 40;
    int legIndex = 0;
    while (static_cast<int>(b.Points().size()) < n) {
        const int left = n - static_cast<int>(b.Points().size());
        const int count = left < leg ? left : leg;
        switch (legIndex % 4) {
            case 0:
            case 2:
                b.Straight(count);
                break;
            case 1:
                b.Arc(60.0 * spacing, count);
                break;
            default:
                b.Arc(-60.0 * spacing, count);
                break;
        }
        ++legIndex;
    }
    b.Noise(0.5 * w, seed);
    return b.Points();
}

// A sliced perimeter (w = 0.025 mm) whose straight run from point 3 was once accepted over its
// tolerance: the chord the line fit falls back on misses the points near its middle.
inline std::vector<WPoint> StraightRunOverTolerance() {
    const double xy[][2] = {{79.987, 102.846},
                            {78.851, 102.679},
                            {78.756, 102.640},
                            {78.661, 102.601},
                            {78.565, 102.563},
                            {78.470, 102.524},
                            {76.971, 102.318},
                            {75.471, 102.112},
                            {74.958, 102.028},
                            {74.039, 101.863},
                            {74.040, 101.405}};
    std::vector<WPoint> points;
    for (const auto& p : xy) points.push_back(WPoint{p[0], p[1], 0.025});
    return points;
}

}  // namespace ZuvUz::testsupport
