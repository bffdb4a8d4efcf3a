#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using GU = ZuvUz::GeometryUtils;

constexpr double kPi = 3.14159265358979;
constexpr double kTwoPi = 6.28318530717958;
constexpr double kHalfPi = 1.570796326794895;
constexpr double kAtanPi = 3.141592653589793;  // what atan2 returns for the negative x axis

GU::Arc MakeArc(double radius, double dir, double startAngle, double endAngle) {
    return GU::Arc{{0.0, 0.0}, {0.0, 0.0}, radius, dir, startAngle, endAngle};
}

TEST(ArcLength, FollowsDirectionAndWrapsWithTheLibraryPeriod) {
    struct Case {
        const char* name;
        double radius, dir, start, end;
        double expected;
    };
    const Case cases[] = {
        {"CcwShort", 2.0, 1.0, 0.5, 1.5, (1.5 - 0.5) * 2.0},
        {"CcwAcrossCut", 2.0, 1.0, 3.0, -2.0, (-2.0 + kTwoPi - 3.0) * 2.0},
        {"CwShort", 2.0, -1.0, 1.5, 0.5, (1.5 - 0.5) * 2.0},
        {"CwAcrossCut", 2.0, -1.0, -2.0, 3.0, (-2.0 - (3.0 - kTwoPi)) * 2.0},
        {"CcwLongWay", 1.0, 1.0, 1.0, 0.5, 0.5 + kTwoPi - 1.0},
        {"CwLongWay", 1.0, -1.0, 0.5, 1.0, 0.5 - (1.0 - kTwoPi)},
        {"ZeroDirIsClockwise", 1.0, 0.0, 1.0, 0.5, 0.5},
        {"EqualAnglesAreEmpty", 3.0, 1.0, 0.7, 0.7, 0.0},
        {"EqualAnglesAreEmptyCw", 3.0, -1.0, 0.7, 0.7, 0.0},
        {"HalfTurnFromAtanPi", 1.0, 1.0, kAtanPi, 0.0, 0.0 + kTwoPi - kAtanPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GU::GetArcLength(MakeArc(c.radius, c.dir, c.start, c.end)), c.expected);
    }
}

TEST(ArcLength, AngleIsLengthOverRadiusAndZeroForNoRadius) {
    EXPECT_EQ(GU::GetArcAngleRad(MakeArc(0.0, 1.0, 0.0, 1.0)), 0.0);
    EXPECT_EQ(GU::GetArcAngleRad(MakeArc(-2.0, 1.0, 0.0, 1.0)), 0.0);
    EXPECT_EQ(GU::GetArcAngleRad(MakeArc(1e-310, 1.0, 0.0, 1.0)), 0.0);  // subnormal counts as none
    EXPECT_EQ(GU::GetArcAngleRad(MakeArc(2.0, -1.0, -2.0, 3.0)), (-2.0 - (3.0 - kTwoPi)) * 2.0 / 2.0);

    // For atan2 angles the swept angle is always within [0, 2*pi).
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> angle(-kAtanPi, kAtanPi);
    for (int i = 0; i < 1000; ++i) {
        const GU::Arc arc = MakeArc(0.1 + i, i % 2 ? 1.0 : -1.0, angle(rng), angle(rng));
        const double swept = GU::GetArcAngleRad(arc);
        EXPECT_GE(swept, 0.0);
        EXPECT_LT(swept, kTwoPi);
        // Reversing the direction and swapping the ends gives the same swept angle.
        const GU::Arc reversed = MakeArc(arc.radius, -arc.dir, arc.endAngle, arc.startAngle);
        EXPECT_NEAR(GU::GetArcAngleRad(reversed), swept, 1e-14);
    }
}

TEST(AngleConversion, NaturalAngleOfLineDirection) {
    // For a line a*x + b*y + c = 0 the direction is (b, -a).
    EXPECT_EQ(GU::GetNaturalAngle(0.0, 1.0), 0.0);
    EXPECT_EQ(GU::GetNaturalAngle(-1.0, 0.0), std::atan2(1.0, 0.0));
    EXPECT_EQ(GU::GetNaturalAngle(1.0, -1.0), std::atan2(-1.0, -1.0));
    // Negating a = +0 gives -0, so the horizontal line running towards -x lands on -pi.
    EXPECT_EQ(GU::GetNaturalAngle(0.0, -1.0), -kAtanPi);
    EXPECT_EQ(GU::GetNaturalAngle(-0.0, -1.0), kAtanPi);
}

TEST(AngleConversion, AzimuthBoundaryValues) {
    EXPECT_EQ(GU::NaturalAngleToAzimuthRad(0.0), kHalfPi);
    EXPECT_EQ(GU::NaturalAngleToAzimuthRad(kPi), kHalfPi - kPi + kTwoPi);
    EXPECT_EQ(GU::NaturalAngleToAzimuthRad(kHalfPi), 0.0);
    EXPECT_EQ(GU::NaturalAngleToAzimuthRad(-kHalfPi), kHalfPi + kHalfPi);
    // One correction only: far outside the range the result stays outside [0, 2*pi).
    EXPECT_EQ(GU::NaturalAngleToAzimuthRad(20.0), kHalfPi - 20.0 + kTwoPi);

    const double cw = GU::NaturalAngleToTangentialAzimuthRad(0.0, true);
    EXPECT_EQ(cw, kPi);
    const double ccwAtZero = GU::NaturalAngleToTangentialAzimuthRad(0.0, false);
    EXPECT_EQ(ccwAtZero, 0.0);
    EXPECT_TRUE(std::signbit(ccwAtZero));  // the negation of +0
    EXPECT_EQ(GU::NaturalAngleToTangentialAzimuthRad(1.0, false), kTwoPi - 1.0);
    EXPECT_EQ(GU::NaturalAngleToTangentialAzimuthRad(-1.0, false), 1.0);
    EXPECT_EQ(GU::NaturalAngleToTangentialAzimuthRad(-2.0, true), kPi + 2.0);  // no wrap
}

// Independent check: an azimuth t points along (sin t, cos t).
TEST(AngleConversion, AzimuthsPointAlongTheDirectionsTheyName) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    for (int i = 0; i < 2000; ++i) {
        const double alpha = angle(rng);
        const double az = GU::NaturalAngleToAzimuthRad(alpha);
        EXPECT_GE(az, 0.0);
        EXPECT_LT(az, kTwoPi);
        EXPECT_NEAR(std::sin(az), std::cos(alpha), 1e-13);
        EXPECT_NEAR(std::cos(az), std::sin(alpha), 1e-13);

        // Travel on a circle at the point of natural angle alpha: counter-clockwise along
        // (-sin, cos), clockwise along (sin, -cos).
        const double ccw = GU::NaturalAngleToTangentialAzimuthRad(alpha, false);
        EXPECT_GE(ccw, 0.0);
        EXPECT_LT(ccw, kTwoPi);
        EXPECT_NEAR(std::sin(ccw), -std::sin(alpha), 1e-13);
        EXPECT_NEAR(std::cos(ccw), std::cos(alpha), 1e-13);
        const double cw = GU::NaturalAngleToTangentialAzimuthRad(alpha, true);
        EXPECT_NEAR(std::sin(cw), std::sin(alpha), 1e-13);
        EXPECT_NEAR(std::cos(cw), -std::cos(alpha), 1e-13);
    }
}

TEST(AngleDifference, WrapsIntoHalfOpenRangeWithInclusiveBoundaries) {
    struct Case {
        double a, b, expected;
    };
    const Case cases[] = {
        {kPi, 0.0, kPi - kTwoPi},   // exactly +pi flips to -pi
        {0.0, kPi, -kPi + kTwoPi},  // and exactly -pi flips to +pi
        {1.0, 0.5, 0.5},
        {3.0, -3.0, 6.0 - kTwoPi},
        {-3.0, 3.0, -6.0 + kTwoPi},
        {kAtanPi, -kAtanPi, kAtanPi + kAtanPi - kTwoPi},
        {10.0, 0.0, 10.0 - kTwoPi},  // one correction only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " - " << c.b);
        EXPECT_EQ(Private::SubtrAng(c.a, c.b), c.expected);
    }
    EXPECT_EQ(Private::SubtrAng(kPi, 0.0), -kPi);
    EXPECT_EQ(Private::SubtrAng(0.0, kPi), kPi);
}

}  // namespace
