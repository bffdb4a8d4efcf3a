// The curve as drawn, for callers outside the library: reports, writers and tests measure with
// the very routine the run fit's checks use.

#include "DrawnGeometry.h"

#include "RunFit.h"

namespace ZuvUz {

double RunFitting::DrawnDistance(const GeometryUtils::Point& start,
                                 const GeometryUtils::Elem& elem,
                                 const GeometryUtils::Point& p,
                                 double* param) {
    return detail::drawn::DrawnElement(start, elem).Distance(p, param);
}

double RunFitting::DrawnSweep(const GeometryUtils::Point& start, const GeometryUtils::Elem& elem) {
    return detail::drawn::Sweep(start, elem);
}

}  // namespace ZuvUz
