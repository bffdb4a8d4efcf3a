/*
 * Lets tests call the static members of GeometryUtils and the private parts of Matrix through two
 * structs of static functions. A test passes the same arguments it would pass inside the class.
 * GU_TEST_FORWARD writes one variadic template per name. Each template perfect-forwards its
 * arguments and returns exactly what the member returns, references included, through
 * decltype(auto). MatrixTestAccess is written out by hand: Reorth has a fixed signature and Values
 * reads the stored values of a given matrix. Nothing is kept between calls, and the alias at the
 * end shortens GeometryUtilsTestAccess to Private.
 */
#pragma once
// Test access to the private members of the library's classes. Each forwarder calls the
// member of the same name; overloads resolve on the arguments as in the library itself.

#include <utility>

#include "GeometryUtils.h"
#include "MathUtils.h"
#include "Matrix.h"

// The template is instantiated only when a test calls it, so the member's overload is chosen then,
// from the actual argument types. std::forward keeps lvalues as references, so arguments a member
// takes by non-const reference are filled in the caller's own objects.
#define GU_TEST_FORWARD(Class, name)                     \
    template <class... Args>                             \
    static decltype(auto) name(Args&&... args) {         \
        return Class::name(std::forward<Args>(args)...); \
    }

namespace ZuvUz {

// Class::name does not depend on Args, so every name listed below must exist in GeometryUtils when
// this header is compiled, even if no test calls it.
struct GeometryUtilsTestAccess {
    using GU = GeometryUtils;
    using RunGrowth = GeometryUtils::RunGrowth;  // the fitting's run-growth engine
    // One forwarder per member, in no required order; adding a line is all a test needs to reach
    // another member.
    GU_TEST_FORWARD(GeometryUtils, SubtrAng)
    GU_TEST_FORWARD(GeometryUtils, GetLineParameters)
    GU_TEST_FORWARD(GeometryUtils, GetNormal)
    GU_TEST_FORWARD(GeometryUtils, GetNearestPointOnLine)
    GU_TEST_FORWARD(GeometryUtils, GetDist2)
    GU_TEST_FORWARD(GeometryUtils, GetXyminXymax)
    GU_TEST_FORWARD(GeometryUtils, GetLinesIntersection)
    GU_TEST_FORWARD(GeometryUtils, GetLineAndSegmentIntersection)
    GU_TEST_FORWARD(GeometryUtils, AreLineSegmentsIntersect)
    GU_TEST_FORWARD(GeometryUtils, IsCcw)
    GU_TEST_FORWARD(GeometryUtils, GetArea)
    GU_TEST_FORWARD(GeometryUtils, GetCircle)
    GU_TEST_FORWARD(GeometryUtils, GetLineAndCircleIntersection)
    GU_TEST_FORWARD(GeometryUtils, GetLineSegmentAndCircleIntersection)
    GU_TEST_FORWARD(GeometryUtils, GetLineSegmentAndCircleArcIntersection)
    GU_TEST_FORWARD(GeometryUtils, GetCircleArcAndCircleArcIntersection)
    GU_TEST_FORWARD(GeometryUtils, GetNearestPointOnCircle)
    GU_TEST_FORWARD(GeometryUtils, GetPolylineParam)
    GU_TEST_FORWARD(GeometryUtils, GetIncrement)
    GU_TEST_FORWARD(GeometryUtils, GetIndicesIndex)
    GU_TEST_FORWARD(GeometryUtils, GetPolyOrientation)
    GU_TEST_FORWARD(GeometryUtils, GetNextIter)
    GU_TEST_FORWARD(GeometryUtils, CheckLength)
    GU_TEST_FORWARD(GeometryUtils, GetElemPoint)
    GU_TEST_FORWARD(GeometryUtils, CheckPolySelfIntersectionPairwise)
    GU_TEST_FORWARD(GeometryUtils, GetPermissibleRect)
    GU_TEST_FORWARD(GeometryUtils, GetPermissibleHexagon)
    GU_TEST_FORWARD(GeometryUtils, IsValidBunch)
    GU_TEST_FORWARD(GeometryUtils, ConvexPolygonDivide)
    GU_TEST_FORWARD(GeometryUtils, SimplePolygonIsValid)
    GU_TEST_FORWARD(GeometryUtils, PointIsInsideOfPolygon)
    GU_TEST_FORWARD(GeometryUtils, GetLineTriangles)
    GU_TEST_FORWARD(GeometryUtils, GetCircleTriangles)
    GU_TEST_FORWARD(GeometryUtils, IsValidTriangle)
    GU_TEST_FORWARD(GeometryUtils, GetPointStatus)
    GU_TEST_FORWARD(GeometryUtils, GetCrossingPoints)
    GU_TEST_FORWARD(GeometryUtils, GetOverlapping)
    GU_TEST_FORWARD(GeometryUtils, CalcCenter)
    GU_TEST_FORWARD(GeometryUtils, GetCenter)
    GU_TEST_FORWARD(GeometryUtils, GetBoundingRect)
    GU_TEST_FORWARD(GeometryUtils, GetBoundingCircleAndLineIntersectionTriangle)
    GU_TEST_FORWARD(GeometryUtils, GetCenterForLine)
    GU_TEST_FORWARD(GeometryUtils, GetCenterForCircle)
    GU_TEST_FORWARD(GeometryUtils, GetOptimalLineSegment)
    GU_TEST_FORWARD(GeometryUtils, CalcLineOrArcCurve)
    GU_TEST_FORWARD(GeometryUtils, CalcLinesJoinedByArcsCurve)
    GU_TEST_FORWARD(GeometryUtils, CalcSingleArcCurve)
    GU_TEST_FORWARD(GeometryUtils, SetProgressState)
    GU_TEST_FORWARD(GeometryUtils, GetFittingLine)
    GU_TEST_FORWARD(GeometryUtils, GetMaxDeviationFromLine)
    GU_TEST_FORWARD(GeometryUtils, GetDeviationFromLineParameters)
    GU_TEST_FORWARD(GeometryUtils, IsValidLineOrder)
    GU_TEST_FORWARD(GeometryUtils, ReduceOverlappedTrianglesQuantityForStraightLine)
    GU_TEST_FORWARD(GeometryUtils, GetFittingCircleO)
    GU_TEST_FORWARD(GeometryUtils, GetFittingCircle2)
    GU_TEST_FORWARD(GeometryUtils, GetFittingCircle1)
    GU_TEST_FORWARD(GeometryUtils, TriPointsCoordsToArray)
    GU_TEST_FORWARD(GeometryUtils, ReduceCircleArcPoints)
    GU_TEST_FORWARD(GeometryUtils, IsValidArcOrder)
    GU_TEST_FORWARD(GeometryUtils, AdjustCenter)
    GU_TEST_FORWARD(GeometryUtils, GetRadiusRange)
    GU_TEST_FORWARD(GeometryUtils, CalcOptimalRadius)
    GU_TEST_FORWARD(GeometryUtils, GetFittingCircle)
    GU_TEST_FORWARD(GeometryUtils, GetEstimatedCircle)
    GU_TEST_FORWARD(GeometryUtils, GetFarthestPair)
    GU_TEST_FORWARD(GeometryUtils, GetSmallestDist2)
    GU_TEST_FORWARD(GeometryUtils, GetEstimatedMaxDeviationForCircle)
    GU_TEST_FORWARD(GeometryUtils, GetEstimatedDeviationForCircle)
    GU_TEST_FORWARD(GeometryUtils, CalcDeviationCurve)
    GU_TEST_FORWARD(GeometryUtils, CalcCorrectionShiftForCircle)
    GU_TEST_FORWARD(GeometryUtils, GetMaxObtainedDeviation)
};

// Written out rather than through the macro: one call keeps an exact parameter list, and the other
// reads a data member instead of calling one.
struct MatrixTestAccess {
    // The array goes in as a raw pointer, so the caller keeps ownership of it and sees whatever
    // Reorth writes into it; the bool result is passed back unchanged.
    static bool Reorth(int n, double* values, int order) { return Matrix::Reorth(n, values, order); }
    // Returns a reference into m, not a copy: it is valid only while m lives and it shows any
    // later change to m.
    static const Mtrx& Values(const Matrix& m) { return m.mtrx_; }
};

}  // namespace ZuvUz

// Short name for tests: Private::GetLineParameters(...)
using Private = ZuvUz::GeometryUtilsTestAccess;
