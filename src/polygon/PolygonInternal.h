#pragma once
// Helpers shared by the readers of the packed polyline format.
//
// Notation: a packed outline is (coords, indices). Group k covers the doubles
// [|indices[k - 1]|, |indices[k]|) (group 0 starts at 0); a value > 0 marks point records of two
// doubles, a value <= 0 arc records of eight. L = |indices.back()| is the end of the last record;
// the closing vertex, when stored, occupies coords[L] and coords[L + 1].

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZuvUz::detail {

// Values of PolylineParam::type: a group of point records or of arc records.
inline constexpr std::int32_t kPointRecords = 0;
inline constexpr std::int32_t kArcRecords = 1;

inline constexpr std::uint32_t kPointRecordSize = 2;
inline constexpr std::uint32_t kArcRecordSize = 8;

// |value| without the overflow of std::abs at INT32_MIN.
inline std::uint32_t GroupEnd(std::int32_t value) {
    return value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(value))
                     : static_cast<std::uint32_t>(value);
}

inline std::uint32_t RecordSize(std::int32_t value) {
    return value < 1 ? kArcRecordSize : kPointRecordSize;
}

// True when every group holds at least one whole record, the end positions grow strictly and the
// coordinates reach at least to the end of the last record. Every reader checks this before it
// touches a coordinate, so malformed indices can never make it read outside the caller's vector.
inline bool PackedLayoutIsValid(const std::vector<double>& coords, const std::vector<std::int32_t>& indices) {
    if (indices.empty()) return false;
    std::uint32_t start = 0;
    for (const std::int32_t value : indices) {
        const std::uint32_t end = GroupEnd(value);
        if (end <= start) return false;
        if ((end - start) % RecordSize(value) != 0) return false;
        start = end;
    }
    return static_cast<std::size_t>(start) <= coords.size();
}

// Position of the closing vertex: L when it is stored after the last record, 0 (the first vertex,
// which it must equal for a closed outline) when the coordinates end with the last record, and
// false for a half-stored vertex of one double. Assumes PackedLayoutIsValid.
inline bool ClosingVertexPosition(const std::vector<double>& coords,
                                  const std::vector<std::int32_t>& indices,
                                  std::size_t* position) {
    const std::size_t last = GroupEnd(indices.back());
    if (coords.size() == last) {
        *position = 0;
        return true;
    }
    if (coords.size() == last + 1) return false;
    *position = last;
    return true;
}

// A sum of terms and of products kept with its rounding error: every addition's error is
// recovered exactly (Knuth's two-sum) and every product's by a fused multiply-add, and all of
// them are carried in a second double. The value is the exact sum of the exact products to within
// about one rounding of the result, however much the terms cancel: the areas of outlines far from
// the origin, or of thin ones, depend on that. (The build forbids contraction into fused
// operations; the explicit std::fma is the only one.)
class CompensatedSum {
public:
    void Add(double v) {
        const double s = sum_ + v;
        const double back = s - sum_;
        carry_ += (sum_ - (s - back)) + (v - back);
        sum_ = s;
    }
    void AddProduct(double a, double b) {
        const double p = a * b;
        Add(p);
        carry_ += std::fma(a, b, -p);
    }
    double Value() const { return sum_ + carry_; }

private:
    double sum_ = 0.0;
    double carry_ = 0.0;
};

}  // namespace ZuvUz::detail
