#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "MathUtils.h"

namespace {

using ZuvUz::MathUtils;

struct Vec {
    double v[3];
};

Vec Sub(const double* a, const double* b) {
    return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}};
}
Vec Cross(const Vec& a, const Vec& b) {
    return {{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2], a.v[0] * b.v[1] - a.v[1] * b.v[0]}};
}
double Norm(const Vec& a) {
    return std::sqrt(a.v[0] * a.v[0] + a.v[1] * a.v[1] + a.v[2] * a.v[2]);
}

TEST(EdgeNormals, EdgeAlongXWithPlaneInXy) {
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {0, 1, 0}, p3[3] = {0, 2, 0};
    double q0[3], q1[3];
    ASSERT_TRUE(MathUtils::CalcNormalized3DVectors(p0, p1, p2, p3, q0, q1));
    EXPECT_EQ(q0[0], 0.0);
    EXPECT_EQ(q0[1], 1.0);
    EXPECT_EQ(q0[2], 0.0);
    EXPECT_EQ(q1[0], 1.0);
    EXPECT_EQ(q1[1], 1.0);
    EXPECT_EQ(q1[2], 0.0);
}

TEST(EdgeNormals, DegenerateConfigurationsAreRefused) {
    struct Case {
        const char* name;
        double p0[3], p1[3], p2[3], p3[3];
    };
    const Case cases[] = {
        {"ZeroLengthEdge", {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, {0, 2, 0}},
        // Planes tilted opposite ways about the edge average to a normal of zero.
        {"OppositePlanesCancel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}},
        {"AllOnOneLine", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double q0[3] = {7, 7, 7}, q1[3] = {7, 7, 7};
        EXPECT_FALSE(MathUtils::CalcNormalized3DVectors(c.p0, c.p1, c.p2, c.p3, q0, q1));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(q0[i], 7.0);
            EXPECT_EQ(q1[i], 7.0);
        }
    }
}

// Independent construction: the averaged plane contains the edge, so the wanted points lie on
// the line through pk along u = N x d, N the normal of the plane through p0, p1 and the midpoint
// of p2 and p3. Moving one coordinate by L costs the least distance along the axis where u is
// largest: q = pk + (L / u[j]) u.
TEST(EdgeNormals, MatchesLineConstructionOnRandomInput) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    int checked = 0;
    for (int round = 0; round < 2000; ++round) {
        double p[4][3];
        for (auto& pt : p)
            for (double& c : pt) c = u(rng);
        const double mid[3] = {(p[2][0] + p[3][0]) / 2, (p[2][1] + p[3][1]) / 2, (p[2][2] + p[3][2]) / 2};
        const Vec d = Sub(p[1], p[0]);
        const Vec normal = Cross(d, Sub(mid, p[0]));
        const Vec dir = Cross(normal, d);
        const double len = Norm(d);
        // Skip nearly degenerate draws and near ties between two axes.
        double mags[3] = {std::fabs(dir.v[0]), std::fabs(dir.v[1]), std::fabs(dir.v[2])};
        int j = 0;
        for (int k = 1; k < 3; ++k)
            if (mags[k] > mags[j]) j = k;
        bool tie = false;
        for (int k = 0; k < 3; ++k)
            if (k != j && mags[k] > mags[j] * 0.999) tie = true;
        if (tie || Norm(normal) < 1e-3 * len * len) continue;
        ++checked;

        double q0[3], q1[3];
        ASSERT_TRUE(MathUtils::CalcNormalized3DVectors(p[0], p[1], p[2], p[3], q0, q1)) << "round " << round;
        const double* outs[2] = {q0, q1};
        for (int k = 0; k < 2; ++k) {
            const double t = len / dir.v[j];
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(outs[k][i], p[k][i] + t * dir.v[i], 1e-9 * (1.0 + len)) << "round " << round;
            }
            EXPECT_NEAR(outs[k][j] - p[k][j], len, 1e-9 * (1.0 + len));
        }
    }
    EXPECT_GT(checked, 1500);
}

}  // namespace
