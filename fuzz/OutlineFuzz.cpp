// Arbitrary packed outlines (indices included) and Elem curves through the self-intersection
// tests and the areas: nothing may read outside the caller's vectors or change them.

#include <vector>

#include "FuzzInput.h"
#include "GeometryUtils.h"

using ZuvUz::ErrorCode;
using ZuvUz::GeometryUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);

    // Packed form: indices are arbitrary, coordinates a plausible walk.
    std::vector<std::int32_t> indices(fdp.ConsumeIntegralInRange<std::size_t>(0, 6));
    for (auto& v : indices) {
        v = fdp.ConsumeBool() ? fdp.ConsumeIntegral<std::int32_t>() : fdp.ConsumeIntegralInRange<std::int32_t>(-64, 64);
    }
    std::vector<double> coords(fdp.ConsumeIntegralInRange<std::size_t>(0, 80));
    double previous = 0.0;
    for (auto& c : coords) previous = c = fuzzinput::Coordinate(fdp, previous);
    const std::vector<double> original = coords;

    double area = 0.0;
    bool intersects = false;
    (void)GeometryUtils::GetArea(coords, indices, &area);
    (void)GeometryUtils::CheckPolySelfIntersection(coords, indices, &intersects);
    if (coords.size() != original.size()) fuzzinput::Fail("the caller's coordinates keep their length");
    for (std::size_t i = 0; i < coords.size(); ++i) {
        if (!(coords[i] == original[i]) && !(coords[i] != coords[i] && original[i] != original[i])) {
            fuzzinput::Fail("the caller's coordinates are unchanged");
        }
    }

    // Elem form: a chain of segments and arcs with arbitrary fields.
    std::vector<GeometryUtils::Elem> curve(fdp.ConsumeIntegralInRange<std::size_t>(0, 24));
    double x = 0.0, y = 0.0;
    for (auto& e : curve) {
        e.type = fdp.ConsumeIntegralInRange<int>(0, 20) == 0
                     ? fdp.ConsumeIntegral<std::int32_t>()
                     : (fdp.ConsumeBool() ? ZuvUz::kElemArc : ZuvUz::kElemSegment);
        x = fuzzinput::Coordinate(fdp, x);
        y = fuzzinput::Coordinate(fdp, y);
        e.arc.end = {x, y};
        e.arc.center = {fuzzinput::Coordinate(fdp, x), fuzzinput::Coordinate(fdp, y)};
        e.arc.radius = fuzzinput::Coordinate(fdp, 5.0);
        e.arc.dir = fdp.ConsumeBool() ? 1.0 : -1.0;
        e.arc.startAngle = fuzzinput::Coordinate(fdp, 0.0);
        e.arc.endAngle = fuzzinput::Coordinate(fdp, 0.0);
    }
    (void)GeometryUtils::CheckPolySelfIntersection(curve);
    (void)GeometryUtils::GetArea(curve, &area);
    return 0;
}
