#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryUtils.h"
#include "TestAccess.h"

namespace {

using ZuvUz::ErrorCode;
using ZuvUz::GeometryUtils;
using ZuvUz::Point2D;
using ZuvUz::WPoint;
using Private = ZuvUz::GeometryUtilsTestAccess;
using P2 = Point2D<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPrintedTol = 5e-6;  // the worked examples are quoted to five decimals
constexpr double kRelTol = 1e-9;      // relative rounding allowance for computed geometry

struct Touch {
    double x, y;
};
std::array<Touch, 4> TouchPoints(const double* rect) {
    return {Touch{rect[0], rect[1]}, Touch{rect[2], rect[3]}, Touch{rect[4], rect[5]}, Touch{rect[6], rect[7]}};
}

// Distance of (x, y) from the line a point of the line-parameter plane stands for.
double LineDistance(const P2& line, bool transposed, double x, double y) {
    const double value = transposed ? x + line.y * y + line.x : y + line.y * x + line.x;
    return std::fabs(value) / std::sqrt(1.0 + line.y * line.y);
}

// Shoelace with the usual sign: positive for counter-clockwise with y up.
double CcwArea(const P2* v, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const P2& a = v[i];
        const P2& b = v[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

// Strictly convex with one turning sign at every vertex.
bool IsStrictlyConvex(const P2* v, int n) {
    int positive = 0, negative = 0;
    for (int i = 0; i < n; ++i) {
        const P2& a = v[i];
        const P2& b = v[(i + 1) % n];
        const P2& c = v[(i + 2) % n];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        positive += cross > 0;
        negative += cross < 0;
    }
    return positive == n || negative == n;
}

// ------------------------------------------------------------------ permissible rectangle

TEST(PermissibleRect, WorkedExampleFromBothOverloads) {
    const double expected[8] = {9.8, 0.97980, 9.8, -0.97980, 0.2, -0.97980, 0.2, 0.97980};
    double pub[8], priv[8];
    ASSERT_TRUE(GeometryUtils::GetPermissibleRect(WPoint{0, 0, 1}, WPoint{10, 0, 1}, pub));
    ASSERT_TRUE(Private::GetPermissibleRect(0.0, 0.0, 10.0, 0.0, 1.0, priv));
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(pub[i], expected[i], kPrintedTol) << i;
        EXPECT_NEAR(priv[i], expected[i], kPrintedTol) << i;
    }
}

TEST(PermissibleRect, DegenerateAndRejectedInputs) {
    struct Case {
        const char* name;
        WPoint first, second;
        bool ok;
        double rect[8];
    };
    const Case cases[] = {
        // Without tolerance the first point comes first, the reverse of the general order.
        {"ZeroTolerance", {1, 2, 0}, {5, 7, 0}, true, {1, 2, 1, 2, 5, 7, 5, 7}},
        {"TouchingCircles", {0, 0, 1}, {2, 0, 1}, true, {1, 0, 1, 0, 1, 0, 1, 0}},
        {"OverlappingCircles", {0, 0, 1}, {1.5, 0, 1}, false, {}},
        {"CoincidentPoints", {3, 3, 0.5}, {3, 3, 0.5}, false, {}},
        // A tolerance sum whose square underflows must not divide zero by zero.
        {"CoincidentTinyTolerance", {3, 3, 1e-170}, {3, 3, 2e-170}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double pub[8], priv[8];
        std::fill(pub, pub + 8, -77.0);
        std::fill(priv, priv + 8, -77.0);
        EXPECT_EQ(GeometryUtils::GetPermissibleRect(c.first, c.second, pub), c.ok);
        if (c.first.w == c.second.w) {
            EXPECT_EQ(Private::GetPermissibleRect(c.first.x, c.first.y, c.second.x, c.second.y, c.first.w, priv), c.ok);
        }
        for (int i = 0; i < 8; ++i) {
            if (c.ok) {
                EXPECT_NEAR(pub[i], c.rect[i], 1e-12) << i;
                if (c.first.w == c.second.w) {
                    EXPECT_NEAR(priv[i], c.rect[i], 1e-12) << i;
                }
            } else {
                EXPECT_EQ(pub[i], -77.0) << "written on failure, " << i;
                EXPECT_EQ(priv[i], -77.0) << "written on failure, " << i;
            }
        }
    }
}

// Both touch points of each internal tangent lie on their circles, the tangent touches both
// circles and passes between them, and the sides of P0..P3 are as documented. The private
// equal-tolerance overload agrees with the public one.
TEST(PermissibleRect, TouchPointsAreTangentPointsOfInternalTangents) {
    std::mt19937 rng(4101);
    std::uniform_real_distribution<double> coord(-50, 50), tol(0.01, 5);
    int checked = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        const WPoint a{coord(rng), coord(rng), tol(rng)};
        const WPoint b{coord(rng), coord(rng), iter % 3 == 0 ? a.w : tol(rng)};
        double rect[8];
        const double d = std::hypot(b.x - a.x, b.y - a.y);
        const bool ok = GeometryUtils::GetPermissibleRect(a, b, rect);
        ASSERT_EQ(ok, d >= a.w + b.w) << iter;
        if (!ok) continue;
        ++checked;
        const auto p = TouchPoints(rect);
        const double scale = d + a.w + b.w;
        SCOPED_TRACE(iter);
        EXPECT_NEAR(std::hypot(p[0].x - b.x, p[0].y - b.y), b.w, kRelTol * scale);
        EXPECT_NEAR(std::hypot(p[1].x - b.x, p[1].y - b.y), b.w, kRelTol * scale);
        EXPECT_NEAR(std::hypot(p[2].x - a.x, p[2].y - a.y), a.w, kRelTol * scale);
        EXPECT_NEAR(std::hypot(p[3].x - a.x, p[3].y - a.y), a.w, kRelTol * scale);
        // Tangency: at each touch point the radius is perpendicular to the tangent P0-P2 or P1-P3.
        struct TangentEnd {
            Touch on, other;
            WPoint centre;
        };
        for (const TangentEnd& t : {TangentEnd{p[0], p[2], b},
                                    TangentEnd{p[2], p[0], a},
                                    TangentEnd{p[1], p[3], b},
                                    TangentEnd{p[3], p[1], a}}) {
            const double dot =
                (t.on.x - t.centre.x) * (t.other.x - t.on.x) + (t.on.y - t.centre.y) * (t.other.y - t.on.y);
            EXPECT_NEAR(dot, 0.0, 1e-8 * scale * scale);
        }
        // Sides: left is positive cross product with the direction from a to b.
        const auto cross = [&](const Touch& t, const WPoint& origin) {
            return (b.x - a.x) * (t.y - origin.y) - (b.y - a.y) * (t.x - origin.x);
        };
        if (a.w > 1e-3 && b.w > 1e-3 && d > a.w + b.w + 1e-3) {
            EXPECT_GT(cross(p[0], b), 0) << "P0 left";
            EXPECT_LT(cross(p[1], b), 0) << "P1 right";
            EXPECT_LT(cross(p[2], a), 0) << "P2 right";
            EXPECT_GT(cross(p[3], a), 0) << "P3 left";
        }
        if (a.w == b.w) {
            double priv[8];
            ASSERT_TRUE(Private::GetPermissibleRect(a.x, a.y, b.x, b.y, a.w, priv));
            for (int i = 0; i < 8; ++i) EXPECT_NEAR(priv[i], rect[i], kRelTol * scale) << i;
        }
    }
    EXPECT_GT(checked, 1500);
}

// ------------------------------------------------------------------ bunch test

TEST(ValidBunch, AllFourLinesMustKeepOneDenominatorSign) {
    struct Case {
        const char* name;
        std::array<double, 4> den, num;
        int n;
        bool valid;
    };
    const double tiny = 2.2250738585072014e-308;
    const Case cases[] = {
        {"NoLines", {1, 1, 1, 1}, {0, 0, 0, 0}, 0, false},
        {"NegativeCount", {1, 1, 1, 1}, {0, 0, 0, 0}, -3, false},
        {"MoreLinesThanAZoneHas", {1, 1, 1, 1}, {0, 0, 0, 0}, 5, false},
        {"AllPositive", {1, 2, 0.5, 3}, {5, -7, 0, 1}, 4, true},
        {"AllNegative", {-1, -2, -0.5, -3}, {5, -7, 0, 1}, 4, true},
        {"FirstAndFourthDiffer", {1, 2, 0.5, -3}, {0, 0, 0, 0}, 4, false},
        // The outer lines agree but an inner one does not: the quadrilateral would fold.
        {"SecondDiffers", {1, -2, 0.5, 3}, {0, 0, 0, 0}, 4, false},
        {"ThirdDiffers", {-1, -2, 0.5, -3}, {0, 0, 0, 0}, 4, false},
        {"ZeroDenominator", {1, 0, 1, 1}, {0, 1, 0, 0}, 4, false},
        {"DenominatorAtTinyIsZero", {1, tiny, 1, 1}, {0, 1, 0, 0}, 4, false},
        {"DenominatorJustAboveTiny", {1, 2 * tiny, 1, 1}, {0, 0, 0, 0}, 4, true},
        {"NaNNumerator", {1, 1, 1, 1}, {0, kNaN, 0, 0}, 4, false},
        {"NaNDenominator", {1, 1, kNaN, 1}, {0, 0, 0, 0}, 4, false},
        {"SingleLine", {-2, 0, 0, 0}, {1, 0, 0, 0}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Private::IsValidBunch(c.den.data(), c.num.data(), c.n), c.valid);
    }
}

// The rule as written with angles: every line's angle beyond, or every one within, a value just
// below a quarter turn. The test tells steep lines apart without the angle where it can; it must
// decide as the angles do, also next to the quarter turn.
TEST(ValidBunch, DecidesAsTheAnglesOfItsLinesDo) {
    const double quarterBelow = 1.570796326794895;
    const auto byAngles = [&](const double* den, const double* num) {
        bool beyond = true;
        bool within = true;
        for (int i = 0; i < 4; ++i) {
            if (std::fabs(den[i]) <= 2.2250738585072014e-308) return false;
            const double magnitude = std::fabs(std::atan2(num[i], den[i]));
            beyond = beyond && magnitude > quarterBelow;
            within = within && magnitude < quarterBelow;
        }
        return beyond || within;
    };
    std::mt19937 rng(11);
    // Slopes from flat to far steeper than a double's angle can tell from a quarter turn.
    std::uniform_real_distribution<double> decade(-3.0, 18.0);
    std::uniform_int_distribution<int> sign(0, 1);
    std::uniform_real_distribution<double> scale(-300.0, 300.0);
    int steep = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::array<double, 4> den{}, num{};
        const bool negative = sign(rng) == 1;
        for (int i = 0; i < 4; ++i) {
            den[i] = std::pow(10.0, scale(rng) / 10.0) * ((negative != (sign(rng) == 1 && trial % 4 == 0)) ? -1 : 1);
            num[i] = den[i] * std::pow(10.0, decade(rng)) * (sign(rng) == 1 ? -1.0 : 1.0);
            if (std::fabs(num[i]) > 1e14 * std::fabs(den[i])) ++steep;
        }
        ASSERT_EQ(Private::IsValidBunch(den.data(), num.data(), 4), byAngles(den.data(), num.data()))
            << den[0] << " " << num[0] << " " << den[1] << " " << num[1] << " " << den[2] << " " << num[2] << " "
            << den[3] << " " << num[3];
    }
    EXPECT_GT(steep, 1000);  // the angle itself was needed often
}

// ------------------------------------------------------------------ line polygon

TEST(LinePolygon, WorkedExampleChoosesUntransposedPlane) {
    bool axesFixed = false, transposed = true;
    P2 quad[4];
    ASSERT_EQ(GeometryUtils::GetLinePolygon({0, 0, 1}, {10, 0, 1}, &axesFixed, &transposed, quad), ErrorCode::Success);
    EXPECT_TRUE(axesFixed);
    EXPECT_FALSE(transposed);
    const P2 expected[4] = {{0.97980, 0}, {-1.02062, 0.20412}, {-0.97980, 0}, {1.02062, -0.20412}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad[i].x, expected[i].x, kPrintedTol) << i;
        EXPECT_NEAR(quad[i].y, expected[i].y, kPrintedTol) << i;
    }
}

TEST(LinePolygon, FormChoiceSwitchingAndFailures) {
    struct Case {
        const char* name;
        WPoint first, second;
        bool axesFixedIn, transposedIn;
        ErrorCode code;
        bool transposedOut;
    };
    const Case cases[] = {
        {"HorizontalChoosesUntransposed", {0, 0, 1}, {10, 0, 1}, false, true, ErrorCode::Success, false},
        {"VerticalChoosesTransposed", {0, 0, 1}, {0, 10, 1}, false, false, ErrorCode::Success, true},
        {"FixedFormIsKept", {0, 0, 0.1}, {10, 10, 0.1}, true, true, ErrorCode::Success, true},
        // A vertical pair cannot be held untransposed; a caller-fixed form is never switched.
        {"FixedFormThatCannotHoldTheZone", {0, 0, 1}, {0, 10, 1}, true, false, ErrorCode::NoLineZone, false},
        {"OverlappingCircles", {0, 0, 1}, {1.5, 0, 1}, false, false, ErrorCode::InvalidInput, false},
        // Touching circles leave four coincident touch points and no line through them.
        {"TouchingCirclesSwitchOnceThenFail", {0, 0, 1}, {2, 0, 1}, false, false, ErrorCode::NoLineZone, true},
        // Inputs where the outer two lines agree in the chosen plane but an inner one does not;
        // the other plane holds the zone.
        {"InnerLineForcesSwitchToTransposed", {0, 0, 1.18}, {0.9, -3.21, 1.92}, false, false, ErrorCode::Success, true},
        {"InnerLineForcesSwitchToUntransposed",
         {0, 0, 0.22},
         {-1.15, -0.56, 0.59},
         false,
         false,
         ErrorCode::Success,
         false},
        // ... and here neither plane keeps all four lines on one side.
        {"NeitherPlaneHoldsAllFourLines", {0, 0, 1.49}, {-3.04, 2.88, 1.66}, false, false, ErrorCode::NoLineZone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool axesFixed = c.axesFixedIn, transposed = c.transposedIn;
        P2 quad[4];
        for (P2& v : quad) v = {-77, -77};
        EXPECT_EQ(GeometryUtils::GetLinePolygon(c.first, c.second, &axesFixed, &transposed, quad), c.code);
        if (c.code == ErrorCode::InvalidInput) {
            EXPECT_EQ(axesFixed, c.axesFixedIn) << "flags untouched when the circles overlap";
            EXPECT_EQ(transposed, c.transposedIn);
        } else {
            EXPECT_TRUE(axesFixed);
            EXPECT_EQ(transposed, c.transposedOut);
        }
        if (c.code == ErrorCode::Success) {
            EXPECT_TRUE(IsStrictlyConvex(quad, 4));
        } else {
            for (const P2& v : quad) EXPECT_EQ(v.x, -77.0) << "polygon written on failure";
        }
    }
}

TEST(LinePolygon, ZeroToleranceCollapsesToTheLineThroughBothPoints) {
    bool axesFixed = false, transposed = false;
    P2 quad[4];
    ASSERT_EQ(GeometryUtils::GetLinePolygon({1, 1, 0}, {5, 3, 0}, &axesFixed, &transposed, quad), ErrorCode::Success);
    EXPECT_FALSE(transposed);
    for (const P2& v : quad) {
        EXPECT_DOUBLE_EQ(v.x, quad[0].x);
        EXPECT_DOUBLE_EQ(v.y, quad[0].y);
        EXPECT_NEAR(LineDistance(v, false, 1, 1), 0.0, 1e-12);
        EXPECT_NEAR(LineDistance(v, false, 5, 3), 0.0, 1e-12);
    }
}

// Line zones on many random pairs: every line of the quadrilateral passes within tolerance of
// both points; each vertex is the line through its two touch points (which pins the vertex
// order); the quadrilateral is convex with the documented orientation; moving just outside
// a tangent vertex loses a point.
TEST(LinePolygon, SampledLinesStayWithinBothTolerances) {
    std::mt19937 rng(4102);
    std::uniform_real_distribution<double> coord(-100, 100), tol(0.001, 3), unit(0, 1), turn(-3.2, 3.2),
        apart(1.0001, 3.0);
    int zones = 0, transposedZones = 0, refused = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        const WPoint a{coord(rng), coord(rng), tol(rng)};
        WPoint b{coord(rng), coord(rng), tol(rng)};
        if (iter % 2) {
            // Close pairs give wide zones, where a folded quadrilateral would show.
            const double d = (a.w + b.w) * apart(rng), phi = turn(rng);
            b.x = a.x + d * std::cos(phi);
            b.y = a.y + d * std::sin(phi);
        }
        bool axesFixed = false, transposed = false;
        P2 quad[4];
        const ErrorCode code = GeometryUtils::GetLinePolygon(a, b, &axesFixed, &transposed, quad);
        if (code == ErrorCode::InvalidInput) {
            EXPECT_LT(std::hypot(b.x - a.x, b.y - a.y), a.w + b.w + 1e-9);
            continue;
        }
        if (code == ErrorCode::NoLineZone) {
            ++refused;
            continue;
        }
        ASSERT_EQ(code, ErrorCode::Success);
        ++zones;
        transposedZones += transposed;
        SCOPED_TRACE(iter);
        double rect[8];
        ASSERT_TRUE(GeometryUtils::GetPermissibleRect(a, b, rect));
        const auto p = TouchPoints(rect);
        const double scale = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y), 1.0});

        // Vertex k is the line through these touch points.
        const int through[4][2] = {{1, 2}, {1, 3}, {3, 0}, {0, 2}};
        for (int k = 0; k < 4; ++k) {
            for (int t : through[k]) EXPECT_NEAR(LineDistance(quad[k], transposed, p[t].x, p[t].y), 0.0, 1e-8 * scale);
        }
        ASSERT_TRUE(IsStrictlyConvex(quad, 4));
        const bool ccw = CcwArea(quad, 4) > 0;
        EXPECT_EQ(ccw, transposed ? p[0].y > p[3].y : p[0].x > p[3].x);

        for (int s = 0; s < 20; ++s) {
            double wgt[4], sum = 0;
            for (double& g : wgt) sum += (g = unit(rng) * unit(rng));  // reaches edges and corners too
            P2 line{0, 0};
            for (int k = 0; k < 4; ++k) {
                line.x += wgt[k] / sum * quad[k].x;
                line.y += wgt[k] / sum * quad[k].y;
            }
            EXPECT_LE(LineDistance(line, transposed, a.x, a.y), a.w + 1e-8 * scale);
            EXPECT_LE(LineDistance(line, transposed, b.x, b.y), b.w + 1e-8 * scale);
        }

        // The tangent vertices (1 and 3) are tight: just beyond them a line misses a circle.
        const P2 centre{(quad[0].x + quad[1].x + quad[2].x + quad[3].x) / 4,
                        (quad[0].y + quad[1].y + quad[2].y + quad[3].y) / 4};
        if (a.w > 0.01 && b.w > 0.01) {
            for (int k : {1, 3}) {
                const double step = 1e-4;
                const P2 beyond{quad[k].x + step * (quad[k].x - centre.x), quad[k].y + step * (quad[k].y - centre.y)};
                const double excess = std::max(LineDistance(beyond, transposed, a.x, a.y) - a.w,
                                               LineDistance(beyond, transposed, b.x, b.y) - b.w);
                EXPECT_GT(excess, 0.0) << "vertex " << k;
            }
        }
    }
    EXPECT_GT(zones, 3000);
    EXPECT_GT(transposedZones, 1000);
    EXPECT_GT(refused, 20);  // wide zones of close points exist that no plane can hold
}

// The flags travel with a run: once chosen, later pairs are mapped into the same plane.
TEST(LinePolygon, FlagsChosenByTheFirstPairAreReusedByTheNext) {
    bool axesFixed = false, transposed = false;
    P2 quad[4];
    ASSERT_EQ(GeometryUtils::GetLinePolygon({0, 0, 0.5}, {10, 11, 0.5}, &axesFixed, &transposed, quad),
              ErrorCode::Success);
    ASSERT_TRUE(transposed);  // steeper than 45 degrees
    // A flat pair on its own would choose the untransposed plane.
    ASSERT_EQ(GeometryUtils::GetLinePolygon({10, 11, 0.5}, {20, 14, 0.5}, &axesFixed, &transposed, quad),
              ErrorCode::Success);
    EXPECT_TRUE(transposed);
    EXPECT_LE(LineDistance(quad[0], true, 10, 11), 0.5 + 1e-9);
    EXPECT_LE(LineDistance(quad[0], true, 20, 14), 0.5 + 1e-9);
}

TEST(LinePolygon, NonFiniteInputNeverSucceeds) {
    const double inf = std::numeric_limits<double>::infinity();
    const WPoint bad[] = {{kNaN, 0, 1}, {0, kNaN, 1}, {0, 0, kNaN}, {inf, 0, 1}, {0, 0, inf}};
    for (const WPoint& w : bad) {
        bool axesFixed = false, transposed = false;
        P2 quad[4];
        EXPECT_NE(GeometryUtils::GetLinePolygon(w, {10, 3, 1}, &axesFixed, &transposed, quad), ErrorCode::Success);
        EXPECT_NE(GeometryUtils::GetLinePolygon({10, 3, 1}, w, &axesFixed, &transposed, quad), ErrorCode::Success);
    }
}

// ------------------------------------------------------------------ circle polygon

struct Pt {
    double x, y;
};

// Circumcentre by Cramer's rule, independent of the library's solver.
bool Circumcentre(Pt a, Pt b, Pt c, Pt* centre) {
    const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    if (d == 0) return false;
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    *centre = {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
               (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
    return true;
}

// +1 when a, b, c run clockwise with y up (the library's sign of area).
int ClockwiseSign(Pt a, Pt b, Pt c) {
    const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return (cross < 0) - (cross > 0);
}

// The eight candidate points of a circle zone, derived here from the circle through the three
// positions: inner/outer of first, middle, last, then the first and last positions.
std::array<Pt, 8> Candidates(const WPoint& f, const WPoint& m, const WPoint& l) {
    Pt c{};
    EXPECT_TRUE(Circumcentre({f.x, f.y}, {m.x, m.y}, {l.x, l.y}, &c));
    const double r = std::hypot(f.x - c.x, f.y - c.y);
    const auto at = [&](const WPoint& p, double dist) {
        return Pt{c.x + (p.x - c.x) * dist / r, c.y + (p.y - c.y) * dist / r};
    };
    return {at(f, r - f.w),
            at(f, r + f.w),
            at(m, r - m.w),
            at(m, r + m.w),
            at(l, r - l.w),
            at(l, r + l.w),
            Pt{f.x, f.y},
            Pt{l.x, l.y}};
}

struct Combos {
    int count;
    int idx[6][3];
};
Combos CombosFor(bool hasStart, bool hasEnd) {
    if (hasStart && hasEnd) return {3, {{6, 2, 7}, {6, 3, 7}, {6, 3, 7}}};
    if (hasStart) return {4, {{6, 2, 5}, {6, 3, 5}, {6, 3, 4}, {6, 2, 4}}};
    if (hasEnd) return {4, {{0, 2, 7}, {0, 3, 7}, {1, 3, 7}, {1, 2, 7}}};
    return {6, {{0, 2, 5}, {0, 3, 5}, {0, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 5}}};
}

// Builds three points on an arc of radius R about (cx, cy).
struct Arc3 {
    WPoint f, m, l;
};
Arc3 MakeArc(double cx, double cy, double r, double a0, double sweep, double wf, double wm, double wl) {
    const auto on = [&](double ang, double w) { return WPoint{cx + r * std::cos(ang), cy + r * std::sin(ang), w}; };
    return {on(a0, wf), on(a0 + sweep * 0.45, wm), on(a0 + sweep, wl)};
}

TEST(CirclePolygon, VerticesAreCentresOfTheCandidateCirclesInTableOrder) {
    const Arc3 arcs[] = {MakeArc(0, 0, 10, 0.3, 2.0, 0.5, 0.3, 0.4), MakeArc(5, -3, 40, 2.0, -1.2, 1.0, 2.0, 0.5)};
    for (const Arc3& arc : arcs) {
        for (int flags = 0; flags < 4; ++flags) {
            const bool hasStart = flags & 1, hasEnd = flags & 2;
            SCOPED_TRACE(testing::Message() << "hasStart " << hasStart << " hasEnd " << hasEnd);
            P2 zone[6];
            int count = -1;
            ASSERT_EQ(GeometryUtils::GetCirclePolygon(arc.f, arc.m, arc.l, hasStart, hasEnd, 0, &count, zone),
                      ErrorCode::Success);
            const Combos combos = CombosFor(hasStart, hasEnd);
            ASSERT_EQ(count, combos.count);
            const auto cand = Candidates(arc.f, arc.m, arc.l);
            for (int k = 0; k < count; ++k) {
                const Pt q0 = cand[combos.idx[k][0]], q1 = cand[combos.idx[k][1]], q2 = cand[combos.idx[k][2]];
                Pt expected{};
                ASSERT_TRUE(Circumcentre(q0, q1, q2, &expected));
                EXPECT_NEAR(zone[k].x, expected.x, 1e-7) << k;
                EXPECT_NEAR(zone[k].y, expected.y, 1e-7) << k;
            }
            if (hasStart && hasEnd) {
                EXPECT_EQ(zone[1].x, zone[2].x);
                EXPECT_EQ(zone[1].y, zone[2].y);
            }
        }
    }
}

// Centres sampled inside the zone admit a radius within all three tolerances; a fixed end lies
// exactly on the circle. With one or no end fixed the zone winds against the points' turn.
TEST(CirclePolygon, SampledCentresAdmitARadiusWithinAllTolerances) {
    std::mt19937 rng(4103);
    std::uniform_real_distribution<double> coord(-100, 100), radius(5, 200), angle(-3, 3), sweep(0.5, 4.5),
        relTol(0.001, 0.05), unit(0, 1);
    int zones = 0;
    double worstExcess = 0.0;
    for (int iter = 0; iter < 1500; ++iter) {
        const double r = radius(rng);
        const double turn = (iter % 2 ? 1.0 : -1.0) * sweep(rng);
        const Arc3 arc =
            MakeArc(coord(rng), coord(rng), r, angle(rng), turn, relTol(rng) * r, relTol(rng) * r, relTol(rng) * r);
        const bool hasStart = iter % 4 >= 2, hasEnd = iter % 8 >= 4;
        P2 zone[6];
        int count = 0;
        const ErrorCode code = GeometryUtils::GetCirclePolygon(arc.f, arc.m, arc.l, hasStart, hasEnd, 0, &count, zone);
        if (code == ErrorCode::InconsistentDirection) continue;
        ASSERT_EQ(code, ErrorCode::Success) << iter;
        ++zones;
        SCOPED_TRACE(iter);
        if (!(hasStart && hasEnd)) {
            // Turning counter-clockwise (turn > 0) gives a clockwise zone.
            EXPECT_EQ(CcwArea(zone, count) < 0, turn > 0);
        }
        const WPoint* pts[3] = {&arc.f, &arc.m, &arc.l};
        for (int s = 0; s < 30; ++s) {
            double wgt[6], sum = 0;
            for (int k = 0; k < count; ++k) sum += (wgt[k] = unit(rng) * unit(rng));
            Pt c{0, 0};
            for (int k = 0; k < count; ++k) {
                c.x += wgt[k] / sum * zone[k].x;
                c.y += wgt[k] / sum * zone[k].y;
            }
            double lo = -1e300, hi = 1e300;
            for (int i = 0; i < 3; ++i) {
                const double dist = std::hypot(pts[i]->x - c.x, pts[i]->y - c.y);
                const bool fixed = (i == 0 && hasStart) || (i == 2 && hasEnd);
                const double w = fixed ? 0.0 : pts[i]->w;
                lo = std::max(lo, dist - w);
                hi = std::min(hi, dist + w);
            }
            // Excess relative to the smallest tolerance in play: zero when some radius fits.
            const double excess = (lo - hi) / std::min({arc.f.w, arc.m.w, arc.l.w});
            worstExcess = std::max(worstExcess, excess);
        }
    }
    EXPECT_GT(zones, 1000);
    // Only rounding: the zone lies inside the set of admissible centres.
    EXPECT_LT(worstExcess, 1e-9);
}

TEST(CirclePolygon, DirectionKeepsOnlyCirclesTurningThatWay) {
    // A shallow arc with wide tolerances: some candidate circles bend the other way.
    const WPoint f{-10, 0, 1}, m{0, 0.8, 1}, l{10, 0, 1};
    const auto cand = Candidates(f, m, l);
    const Combos combos = CombosFor(false, false);
    int counts[3] = {0, 0, 0};
    for (int k = 0; k < 6; ++k) {
        ++counts[1 + ClockwiseSign(cand[combos.idx[k][0]], cand[combos.idx[k][1]], cand[combos.idx[k][2]])];
    }
    ASSERT_GT(counts[0], 0);
    ASSERT_GT(counts[2], 0);

    P2 zone[6];
    int count = -1;
    EXPECT_EQ(GeometryUtils::GetCirclePolygon(f, m, l, false, false, 0, &count, zone),
              ErrorCode::InconsistentDirection);
    EXPECT_EQ(count, -1);
    for (int direction : {-1, 1}) {
        SCOPED_TRACE(direction);
        const int expected = counts[1 + direction];
        count = -1;
        const ErrorCode code = GeometryUtils::GetCirclePolygon(f, m, l, false, false, direction, &count, zone);
        if (expected < 3) {
            EXPECT_EQ(code, ErrorCode::InconsistentDirection);
            EXPECT_EQ(count, -1);
            continue;
        }
        ASSERT_EQ(code, ErrorCode::Success);
        ASSERT_EQ(count, expected);
        int v = 0;
        for (int k = 0; k < 6; ++k) {
            const Pt q0 = cand[combos.idx[k][0]], q1 = cand[combos.idx[k][1]], q2 = cand[combos.idx[k][2]];
            if (ClockwiseSign(q0, q1, q2) != direction) continue;
            Pt centre{};
            ASSERT_TRUE(Circumcentre(q0, q1, q2, &centre));
            EXPECT_NEAR(zone[v].x, centre.x, 1e-9) << v;
            EXPECT_NEAR(zone[v].y, centre.y, 1e-9) << v;
            ++v;
        }
    }
    // A direction that no sign can equal keeps nothing.
    EXPECT_EQ(GeometryUtils::GetCirclePolygon(f, m, l, false, false, 7, &count, zone),
              ErrorCode::InconsistentDirection);
}

TEST(CirclePolygon, FailuresLeaveOutputsUntouched) {
    struct Case {
        const char* name;
        WPoint f, m, l;
        bool hasStart, hasEnd;
        ErrorCode code;
    };
    const Case cases[] = {
        {"CollinearPositions", {0, 0, 0.1}, {5, 0, 0.1}, {10, 0, 0.1}, false, false, ErrorCode::InvalidInput},
        {"CoincidentPositions", {0, 0, 0.1}, {0, 0, 0.1}, {10, 3, 0.1}, false, false, ErrorCode::InvalidInput},
        {"NaNPosition", {kNaN, 0, 0.1}, {5, 5, 0.1}, {10, 0, 0.1}, false, false, ErrorCode::InvalidInput},
        // The inner point of the middle lies beyond the centre: the two candidate circles then
        // turn opposite ways, which is reported, not rejected as bad input.
        {"MiddleToleranceBeyondCentre",
         {-1, 0, 0.1},
         {0, 1, 1.5},
         {1, 0, 0.1},
         true,
         true,
         ErrorCode::InconsistentDirection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P2 zone[6];
        for (P2& v : zone) v = {-77, -77};
        int count = -1;
        EXPECT_EQ(GeometryUtils::GetCirclePolygon(c.f, c.m, c.l, c.hasStart, c.hasEnd, 0, &count, zone), c.code);
        EXPECT_EQ(count, -1);
        for (const P2& v : zone) EXPECT_EQ(v.x, -77.0);
    }
}

TEST(PermissibleHexagon, NeedsACircleLargerThanTheTolerance) {
    struct Case {
        const char* name;
        GeometryUtils::Point a, b, c;
        double w;
        bool ok;
    };
    const Case cases[] = {
        {"RadiusAboveTolerance", {-1, 0}, {0, 1}, {1, 0}, 0.5, true},
        {"RadiusEqualsTolerance", {-1, 0}, {0, 1}, {1, 0}, 1.0, false},
        {"Collinear", {0, 0}, {1, 1}, {2, 2}, 0.1, false},
        {"NaNTolerance", {-1, 0}, {0, 1}, {1, 0}, kNaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double hexagon[12];
        std::fill(hexagon, hexagon + 12, -77.0);
        EXPECT_EQ(Private::GetPermissibleHexagon(c.a, c.b, c.c, c.w, hexagon), c.ok);
        for (double h : hexagon) EXPECT_EQ(h, -77.0);
    }
}

}  // namespace
