// Packed polylines: record layout, group lookup, orientation at the lowest vertex, signed area.
// The format is the caller's flat buffers, read in place: every reader validates the layout
// first (PolygonInternal.h) so that malformed indices never lead outside the coordinates.

#include "GeometryUtils.h"
#include "Numeric.h"
#include "polygon/PolygonInternal.h"

namespace ZuvUz {

using detail::GroupEnd;

bool GeometryUtils::GetPolylineParam(std::int32_t indexValue, PolylineParam* param) {
    if (indexValue < 1) {
        param->type = detail::kArcRecords;
        param->increment = static_cast<std::int32_t>(detail::kArcRecordSize);
    } else {
        param->type = detail::kPointRecords;
        param->increment = static_cast<std::int32_t>(detail::kPointRecordSize);
    }
    return true;
}

std::uint32_t GeometryUtils::GetIncrement(std::int32_t indexValue) {
    return detail::RecordSize(indexValue);
}

bool GeometryUtils::GetIndicesIndex(const std::vector<std::int32_t>& indices,
                                    std::uint32_t position,
                                    std::uint32_t* group) {
    for (std::size_t k = 0; k < indices.size(); ++k) {
        if (position < GroupEnd(indices[k])) {
            *group = static_cast<std::uint32_t>(k);
            return true;
        }
    }
    return false;
}

namespace {

int Sign(double v) {
    return (v > 0.0) - (v < 0.0);
}

}  // namespace

PolyOrientation GeometryUtils::GetPolyOrientation(const std::vector<double>& coords,
                                                  const std::vector<std::int32_t>& indices) {
    if (indices.empty()) return PolyOrientation::Undetermined;
    if (!detail::PackedLayoutIsValid(coords, indices)) return PolyOrientation::Undetermined;

    // Lowest record vertex; the first in outline order wins a tie, which decides which of two
    // vertices on the bottom edge is examined (and so the answer for a bottom edge that is
    // horizontal).
    std::uint32_t lowest = 0;
    std::uint32_t recordCount = 0;
    std::uint32_t start = 0;
    for (const std::int32_t value : indices) {
        const std::uint32_t end = GroupEnd(value);
        const std::uint32_t increment = GetIncrement(value);
        for (std::uint32_t p = start; p < end; p += increment) {
            if (recordCount == 0 || coords[p + 1] < coords[lowest + 1]) lowest = p;
            ++recordCount;
        }
        start = end;
    }
    if (recordCount == 0) return PolyOrientation::Undetermined;

    const std::uint32_t lastEnd = GroupEnd(indices.back());
    const std::uint32_t lastRecord = lastEnd - GetIncrement(indices.back());
    const auto previousRecord = [&](std::uint32_t p, std::uint32_t* out) {
        if (p == 0) {
            *out = lastRecord;
            return true;
        }
        std::uint32_t group = 0;
        if (!GetIndicesIndex(indices, p - 1, &group)) return false;
        *out = p - GetIncrement(indices[group]);
        return true;
    };
    const auto nextRecord = [&](std::uint32_t p, std::uint32_t* out) {
        if (p == lastRecord) {
            *out = 0;
            return true;
        }
        std::uint32_t group = 0;
        if (!GetIndicesIndex(indices, p, &group)) return false;
        *out = p + GetIncrement(indices[group]);
        return true;
    };
    // A neighbour that repeats the lowest vertex (a closing vertex stored as a record, a doubled
    // point) says nothing about the turn there; the nearest distinct vertex on each side does.
    // Without this, a clockwise triangle stored with its first vertex repeated at the end reads
    // as counter-clockwise.
    const auto isLowestVertex = [&](std::uint32_t p) {
        return coords[p] == coords[lowest] && coords[p + 1] == coords[lowest + 1];
    };
    std::uint32_t prev = lowest;
    std::uint32_t next = lowest;
    for (std::uint32_t k = 0; k < recordCount; ++k) {
        if (!previousRecord(prev, &prev)) return PolyOrientation::Undetermined;
        if (!isLowestVertex(prev)) break;
    }
    for (std::uint32_t k = 0; k < recordCount; ++k) {
        if (!nextRecord(next, &next)) return PolyOrientation::Undetermined;
        if (!isLowestVertex(next)) break;
    }

    const double xm = coords[lowest];
    const double ym = coords[lowest + 1];
    const int sp = Sign(coords[prev] - xm);
    const int sn = Sign(coords[next] - xm);
    if (sp != sn) return sp < sn ? PolyOrientation::CounterClockwise : PolyOrientation::Clockwise;
    if (sp == 0) return PolyOrientation::Degenerate;
    // Both neighbours on one side: the edge with the steeper rise towards that side is the outer
    // one, and the slopes are compared with both denominators non-zero.
    const double kp = (coords[prev + 1] - ym) / (coords[prev] - xm);
    const double kn = (coords[next + 1] - ym) / (coords[next] - xm);
    return kp > kn ? PolyOrientation::CounterClockwise : PolyOrientation::Clockwise;
}

ErrorCode GeometryUtils::GetArea(const std::vector<double>& coords,
                                 const std::vector<std::int32_t>& indices,
                                 double* area) {
    if (indices.empty()) {
        *area = 0.0;
        return ErrorCode::Success;
    }
    if (!detail::PackedLayoutIsValid(coords, indices)) return ErrorCode::InvalidInput;
    std::size_t closing = 0;
    if (!detail::ClosingVertexPosition(coords, indices, &closing)) return ErrorCode::InvalidInput;

    // Twice the area swept from the first vertex, clockwise positive: coordinates are taken
    // relative to it, so that far from the origin the terms are products of the outline's own
    // extent and not of large coordinates whose rounding swamps a small outline. Moving the origin
    // adds oy * (x' - x0') - ox * (y' - y0') for the closing vertex (x', y'), zero when it is the
    // first vertex; that term is added back, so the result is the same sum as about the origin.
    // Products and sums are compensated.
    const std::size_t lastEnd = GroupEnd(indices.back());
    const double ox = coords[0];
    const double oy = coords[1];
    detail::CompensatedSum sum;
    std::size_t start = 0;
    for (const std::int32_t value : indices) {
        PolylineParam param{};
        GetPolylineParam(value, &param);
        if (param.type != detail::kPointRecords && param.type != detail::kArcRecords) return ErrorCode::InvalidInput;
        const std::size_t end = GroupEnd(value);
        const std::size_t increment = static_cast<std::size_t>(param.increment);
        for (std::size_t p = start; p < end; p += increment) {
            const std::size_t q = p + increment < lastEnd ? p + increment : closing;
            const double x0 = coords[p];
            const double y0 = coords[p + 1];
            const double x1 = coords[q];
            const double y1 = coords[q + 1];
            // The chord's cross product, which is all a point record adds.
            sum.AddProduct(x1 - ox, y0 - oy);
            sum.AddProduct(-(y1 - oy), x0 - ox);
            if (param.type == detail::kPointRecords) continue;
            // An arc adds twice the signed area between chord and arc: the triangle vertex-centre-
            // next vertex (taken relative to the centre) plus the sector. The direction comes from
            // dir, not from the two angles, so arcs of more than a half turn are measured
            // correctly.
            const double cx = coords[p + 2];
            const double cy = coords[p + 3];
            const double r = coords[p + 4];
            const double dir = coords[p + 5];
            double a0 = coords[p + 6];
            double a1 = coords[p + 7];
            if (dir > 0.0) {
                if (a0 > a1) a1 += detail::kTwoPi;
            } else {
                if (a1 > a0) a0 += detail::kTwoPi;
            }
            sum.AddProduct(x0 - cx, y1 - cy);
            sum.AddProduct(-(y0 - cy), x1 - cx);
            sum.AddProduct(r * r, a0 - a1);
        }
        start = end;
    }
    sum.AddProduct(oy, coords[closing] - ox);
    sum.AddProduct(-ox, coords[closing + 1] - oy);
    *area = sum.Value() * 0.5;
    return ErrorCode::Success;
}

}  // namespace ZuvUz
