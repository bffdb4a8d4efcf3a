// Building and editing a curve element by element: appending segments and arcs, replacing or
// removing the last element, and the transforms of one element (shift, split). A curve is a
// chain: each element starts where the one before it ends, so only the tail can be edited
// without breaking it.

#include <cmath>
#include <vector>

#include "CurveElements.h"
#include "GeometryUtils.h"
#include "Numeric.h"

namespace ZuvUz {

using detail::IsValidElemType;
using detail::kArcElem;
using detail::kPi;
using detail::kSegmentElem;
using detail::kTwoPi;

bool GeometryUtils::AddSegm(std::vector<Elem>* curve, Point end) {
    curve->push_back(detail::MakeSegmentElem(end));
    return true;
}

bool GeometryUtils::AddArc(std::vector<Elem>* curve,
                           const Point& start,
                           const Point& end,
                           const Point& center,
                           double radius,
                           bool clockwise) {
    // The start point is kept only as its angle: it is the end of the element before this one.
    // Nothing is checked against the radius; callers pass points that lie on the circle.
    curve->push_back(detail::MakeArcElem(start, end, center, radius, !clockwise));
    return true;
}

bool GeometryUtils::RemoveElem(std::vector<Elem>* curve, Elem* removed) {
    if (curve->empty()) return false;
    *removed = curve->back();
    curve->pop_back();
    return true;
}

bool GeometryUtils::ReplaceElem(std::vector<Elem>* curve, const Elem& elem) {
    if (curve->empty()) return false;
    // A copy, not a reference: `elem` may itself be the last element of the curve.
    const Elem newElem = elem;
    const Elem previous = curve->back();
    if (!IsValidElemType(newElem.type)) return false;
    curve->pop_back();
    if (newElem.type == kSegmentElem) {
        // Replacing the only element moves the start point of the curve; that is allowed.
        return AddSegm(curve, newElem.arc.end);
    }
    // An arc needs the point it starts from, the end of the element before it. Without one the
    // replacement is impossible and the curve must be left as it was.
    Point start;
    if (!GetElemPoint(curve, &start)) {
        curve->push_back(previous);
        return false;
    }
    // The angles of the given element are not trusted: they are recomputed from the points, and
    // any negative dir means clockwise.
    return AddArc(curve, start, newElem.arc.end, newElem.arc.center, newElem.arc.radius, newElem.arc.dir < 0);
}

void GeometryUtils::DeleteFittingCurve(std::vector<Elem>* curve) {
    // clear() keeps the capacity, so a caller refitting into the same vector does not reallocate.
    curve->clear();
}

bool GeometryUtils::GetElemPoint(std::vector<Elem>* curve, Point* point) {
    if (curve->empty()) return false;
    const Elem& last = curve->back();
    if (!IsValidElemType(last.type)) return false;
    *point = last.arc.end;
    return true;
}

bool GeometryUtils::ShiftElem(const Elem& source, const Point2D<double>& shift, Elem* result) {
    if (!IsValidElemType(source.type)) return false;
    Elem shifted = source;
    shifted.arc.end.x = source.arc.end.x + shift.x;
    shifted.arc.end.y = source.arc.end.y + shift.y;
    if (source.type == kArcElem) {
        // Angles, radius and direction do not change under translation.
        shifted.arc.center.x = source.arc.center.x + shift.x;
        shifted.arc.center.y = source.arc.center.y + shift.y;
    }
    *result = shifted;
    return true;
}

bool GeometryUtils::SplitElem(const Elem& elem, int n, const Point2D<double>& start, Elem* parts) {
    if (n < 2) return false;
    if (!IsValidElemType(elem.type)) return false;
    // `parts` may alias `elem` (a caller splitting in place); work from a copy.
    const Elem source = elem;

    if (source.type == kSegmentElem) {
        const double stepX = (source.arc.end.x - start.x) / n;
        const double stepY = (source.arc.end.y - start.y) / n;
        for (int k = 1; k < n; ++k) {
            Elem piece = source;
            piece.arc.end.x = stepX * k + start.x;
            piece.arc.end.y = stepY * k + start.y;
            parts[k - 1] = piece;
        }
        // The last piece is the element itself, so the curve ends exactly where it did.
        parts[n - 1] = source;
        return true;
    }

    // Equal angles cannot mean an empty arc here: splitting one would be pointless, so it is
    // read as the full circle.
    const Arc& arc = source.arc;
    const double step = arc.startAngle == arc.endAngle ? kTwoPi / n : GetArcAngleRad(arc) / n;
    double previousAngle = arc.startAngle;
    for (int k = 1; k < n; ++k) {
        double angle = arc.dir > 0 ? arc.startAngle + k * step : arc.startAngle - k * step;
        // One correction brings the angle back into atan2's range; the step never exceeds a turn.
        if (angle > kPi) {
            angle -= kTwoPi;
        } else if (angle < -kPi) {
            angle += kTwoPi;
        }
        Elem piece = source;
        piece.arc.end.x = arc.center.x + arc.radius * std::cos(angle);
        piece.arc.end.y = arc.center.y + arc.radius * std::sin(angle);
        piece.arc.startAngle = previousAngle;
        piece.arc.endAngle = angle;
        parts[k - 1] = piece;
        previousAngle = angle;
    }
    Elem last = source;
    last.arc.startAngle = previousAngle;
    parts[n - 1] = last;
    return true;
}

}  // namespace ZuvUz
