// Arc measures (length, swept angle) and the conversions between the library's angle
// conventions: natural angles (counter-clockwise from +x, as atan2 gives them) and azimuths
// (clockwise from +y). Kept apart from the curve editing because the primitives and the
// fitting measure arcs too, without editing any curve.

#include <cmath>

#include "GeometryUtils.h"
#include "Numeric.h"

namespace ZuvUz {

using detail::kHalfPi;
using detail::kPi;
using detail::kTiny;
using detail::kTwoPi;

// Arc angles are stored as atan2 gives them, in (-pi, pi], never unwrapped; the direction alone
// decides which way round the arc runs. Every period below is the library's 2*pi literal, so
// the results at the +-pi boundary are reproducible to the last bit. That is also why the arc
// measures here do not use the sweep of the curve as drawn (fitting/DrawnGeometry.h): that one
// starts from the end points and turns by the correctly rounded full turn, and differs from
// these in the last bits.

double GeometryUtils::GetArcLength(const Arc& arc) {
    const double s = arc.startAngle;
    double e = arc.endAngle;
    if (arc.dir > 0) {
        if (s > e) e = e + kTwoPi;
        return (e - s) * arc.radius;
    }
    if (e > s) e = e - kTwoPi;
    return (s - e) * arc.radius;
}

double GeometryUtils::GetArcAngleRad(const Arc& arc) {
    if (arc.radius <= kTiny) return 0.0;
    return GetArcLength(arc) / arc.radius;
}

double GeometryUtils::GetNaturalAngle(double a, double b) {
    // The direction (b, -a): along a line a*x + b*y + c = 0.
    return std::atan2(-a, b);
}

double GeometryUtils::NaturalAngleToAzimuthRad(double naturalAngle) {
    const double t = kHalfPi - naturalAngle;
    if (t < 0) return t + kTwoPi;
    return t;
}

double GeometryUtils::NaturalAngleToTangentialAzimuthRad(double naturalAngle, bool clockwise) {
    // The tangent is the radius turned by a quarter: clockwise travel points along azimuth
    // pi - angle, counter-clockwise travel along -angle (wrapped once into [0, 2*pi)).
    if (clockwise) return kPi - naturalAngle;
    if (naturalAngle > 0) return kTwoPi - naturalAngle;
    return -naturalAngle;
}

double GeometryUtils::SubtrAng(double a, double b) {
    const double d = a - b;
    // Both boundaries are inclusive, so a difference of exactly +-pi flips sign.
    if (d >= kPi) return d - kTwoPi;
    if (d <= -kPi) return d + kTwoPi;
    return d;
}

}  // namespace ZuvUz
