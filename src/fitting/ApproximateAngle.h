#pragma once
// A cheap stand-in for atan2 where only comparisons of angles are needed: decided on approximate
// angles when every comparison is clear of their error, by atan2 itself otherwise, so the answer
// is always that of the exact angles.

#include <cmath>

namespace ZuvUz::detail {

// A full turn, rounded down: every full turn the angle code wraps by lies above it.
inline constexpr double kFullTurnBound = 6.28318530717958;

// The largest difference between ApproximateAngle and atan2 (4e-8 measured, with room).
inline constexpr double kApproximateAngleError = 1e-7;

// The margin a comparison of approximate angles, of their differences or of such a difference
// brought into [0, 2 pi) must clear to hold for the exact angles too: twice the error of an
// angle plus the rounding of a difference and of a turn added to it, with room.
inline constexpr double kApproximateAngleMargin = 1e-6;

// atan2(y, x) for finite y and x, not both zero, to within kApproximateAngleError, at a fraction
// of its cost: an odd polynomial of degree 15 for the arctangent of the smaller over the larger
// magnitude (a least-squares fit close to minimax on [0, 1]), then the octant from the
// magnitudes and the signs, the signs of zeros included, so that an angle near the cut at +-pi
// has the sign atan2 gives it.
inline double ApproximateAngle(double y, double x) {
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const bool steep = ay > ax;
    const double t = steep ? ax / ay : ay / ax;  // in [0, 1]
    const double u = t * t;
    double a = -0.004054565182504674;
    a = a * u + 0.02186295544809881;
    a = a * u - 0.055912332891133606;
    a = a * u + 0.0964219876274352;
    a = a * u - 0.1390863067415582;
    a = a * u + 0.1994656605137535;
    a = a * u - 0.3332986084604621;
    a = a * u + 0.9999993356082254;
    a *= t;
    if (steep) a = 1.5707963267948966 - a;
    if (std::signbit(x)) a = 3.141592653589793 - a;
    return std::signbit(y) ? -a : a;
}

// True when ApproximateAngle may stand for atan2(y, x): both finite, not both zero.
inline bool HasApproximateAngle(double y, double x) {
    return std::isfinite(x) && std::isfinite(y) && (x != 0.0 || y != 0.0);
}

// True when x and y are further apart than the margin (false for NaN).
inline bool ClearlyApart(double x, double y) {
    return std::fabs(x - y) > kApproximateAngleMargin;
}

// Comparisons as written: plain operators on the angles.
struct PlainComparison {
    bool Less(double x, double y) const { return x < y; }
    bool LessOrEqual(double x, double y) const { return x <= y; }
};

// The same comparisons on approximate angles: each answers as the operator does on the values
// given, and notes when the two sides are too close for that answer to hold for the exact angles
// as well. A decision taken only through clear comparisons is the exact angles' decision.
struct MarginComparison {
    mutable bool unclear = false;
    bool Less(double x, double y) const {
        if (!ClearlyApart(x, y)) unclear = true;
        return x < y;
    }
    bool LessOrEqual(double x, double y) const { return Less(x, y); }
};

// The turn `turn`(startAngle, angle, ccw) to the direction (x, y) with an approximate angle, for a
// `turn` that takes the difference of the two angles in the direction of travel and brings it
// into [0, 2 pi) (drawn::Turn). False where it may not stand for the turn to atan2(y, x): where
// the difference is close to zero or to a full turn either way (the wrap jumps there), or the
// turn close to `sweep` (so that which side of the sweep's end it lies on stays atan2's answer).
template <class TurnFunction>
bool ApproximateTurn(double y, double x, double startAngle, double sweep, bool ccw, TurnFunction turn, double* turned) {
    if (!HasApproximateAngle(y, x)) return false;
    const double angle = ApproximateAngle(y, x);
    const double difference = ccw ? angle - startAngle : startAngle - angle;
    if (!ClearlyApart(difference, 0.0) || !(std::fabs(difference) < kFullTurnBound - kApproximateAngleMargin)) {
        return false;
    }
    const double t = turn(startAngle, angle, ccw);
    if (!ClearlyApart(t, sweep)) return false;
    *turned = t;
    return true;
}

// turn(startAngle, atan2(y, x), ccw) <= sweep, decided by ApproximateTurn where it may.
template <class TurnFunction>
bool IsTurnWithin(double y, double x, double startAngle, double sweep, bool ccw, TurnFunction turn) {
    double turned = 0.0;
    if (ApproximateTurn(y, x, startAngle, sweep, ccw, turn, &turned)) return turned <= sweep;
    return turn(startAngle, std::atan2(y, x), ccw) <= sweep;
}

}  // namespace ZuvUz::detail
