// G-code output of welded runs. The fitted curve already sits on the output grid (the run fit
// rounds and verifies it), so coordinates convert to integer units without further loss. With
// radius output the firmware, not the file, places the centre: the centre it will compute is
// checked against the run's points before a piece is written that way.

#include "GcodeWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace geomfit::gcode {

namespace {

using GU = ZuvUz::GeometryUtils;

constexpr double kMmPerInch = 25.4;

// Most decimals written by the quick path; more go through FormatUnits.
constexpr std::int32_t kMostDecimals = 40;
// Room for the longest number of the quick path: sign, 20 digits, point, zeros before them.
constexpr std::size_t kNumberBytes = kMostDecimals + 24;

// The text of FormatUnits(units, decimals) for decimals up to kMostDecimals, written at `at`;
// returns its end. Digits are taken from the last, the trailing zeros of the decimals skipped.
char* PutUnits(char* at, std::int64_t units, std::int32_t decimals) {
    const bool negative = units < 0;
    std::uint64_t rest =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    char text[kNumberBytes];
    char* const end = text + sizeof text;
    char* first = end;
    bool significant = false;
    for (std::int32_t i = 0; i < decimals; ++i) {
        const auto digit = static_cast<char>('0' + rest % 10);
        rest /= 10;
        significant = significant || digit != '0';
        if (significant) *--first = digit;
    }
    if (significant) *--first = '.';
    do {
        *--first = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) *--first = '-';
    const auto size = static_cast<std::size_t>(end - first);
    std::memcpy(at, first, size);
    return at + size;
}

// A written move, built in a buffer and appended to the text at once.
class MoveText {
public:
    explicit MoveText(std::string* text) : text_(text) {}
    void Put(const char* s, std::size_t size) {
        std::memcpy(at_, s, size);
        at_ += size;
    }
    // " X12.5": a word of the move.
    void Word(char letter, std::int64_t units, std::int32_t decimals) {
        if (decimals > kMostDecimals || at_ + kNumberBytes + 2 > buffer_ + sizeof buffer_) {
            Flush();
            *text_ += ' ';
            *text_ += letter;
            *text_ += FormatUnits(units, decimals);
            return;
        }
        *at_++ = ' ';
        *at_++ = letter;
        at_ = PutUnits(at_, units, std::max(decimals, 0));
    }
    void Flush() {
        text_->append(buffer_, static_cast<std::size_t>(at_ - buffer_));
        at_ = buffer_;
    }

private:
    std::string* text_;
    char buffer_[512];
    char* at_ = buffer_;
};

std::int64_t Units(double v, double scale) {
    return std::llround(v * scale);
}

// Where firmware puts the centre of an arc given by its ends, its direction and a signed radius
// (negative for more than half a turn).
GU::Point CentreFromRadius(const GU::Point& s, const GU::Point& e, double r, bool clockwise) {
    const double dx = e.x - s.x, dy = e.y - s.y;
    const double chord = std::hypot(dx, dy);
    const double h = chord / 2.0;
    const double ar = std::fabs(r);
    const double d = ar > h ? std::sqrt(ar * ar - h * h) : 0.0;
    const GU::Point mid{(s.x + e.x) / 2.0, (s.y + e.y) / 2.0};
    const GU::Point left{-dy / chord, dx / chord};
    // The minor arc clockwise has its centre on the right of the chord; a negative radius (the
    // major arc) moves it to the other side.
    double side = clockwise ? -1.0 : 1.0;
    if (r < 0.0) side = -side;
    return {mid.x + side * d * left.x, mid.y + side * d * left.y};
}

// Writes one fitted piece into `text`; false when radius output would leave a point outside.
bool WritePiece(const Run& run,
                const ZuvUz::RunPiece& piece,
                const WriteOptions& o,
                bool firstOfRun,
                std::string* text,
                std::int64_t* lines,
                std::int64_t* arcs) {
    const double scale = std::pow(10.0, o.xyDecimals);
    const double zScale = std::pow(10.0, run.zDecimals);
    // Runs at one height carry their Z only for this test (and not at all without helical runs).
    const bool helical = !run.z.empty() && (run.z.front() < run.z.back() || run.z.front() > run.z.back());
    for (std::size_t k = 1; k < piece.curve.size(); ++k) {
        const GU::Elem& e = piece.curve[k];
        const GU::Point s = piece.curve[k - 1].arc.end;
        const GU::PointRange r = piece.covered[k];
        const bool arc = e.type == ZuvUz::kElemArc;
        if (!arc && r.last == r.first + 1) {
            // A segment that is exactly one original move, ends and all: the original line stays.
            const ZuvUz::WPoint& p0 = run.points[static_cast<std::size_t>(r.first)];
            const ZuvUz::WPoint& p1 = run.points[static_cast<std::size_t>(r.last)];
            if (Units(s.x, scale) == Units(p0.x, scale) && Units(s.y, scale) == Units(p0.y, scale) &&
                Units(e.arc.end.x, scale) == Units(p1.x, scale) && Units(e.arc.end.y, scale) == Units(p1.y, scale)) {
                const LineSpan& l = run.lines[static_cast<std::size_t>(r.first)];
                text->append(run.text, l.begin, l.size);
                ++*lines;
                continue;
            }
        }
        // Written straight into the text: the caller drops it all should the piece fail.
        MoveText line(text);
        line.Put(arc ? (e.arc.dir > 0.0 ? "G3" : "G2") : "G1", 2);
        line.Word('X', Units(e.arc.end.x, scale), o.xyDecimals);
        line.Word('Y', Units(e.arc.end.y, scale), o.xyDecimals);
        if (helical) {
            // Firmware moves Z in proportion to the distance along the element (for an arc, to
            // the angle): every vertex's Z must be within its tolerance of that, at the point of
            // the element nearest to the vertex.
            const double zStart = run.z[static_cast<std::size_t>(r.first)];
            const double zEnd = run.z[static_cast<std::size_t>(r.last)];
            double length = 0.0;
            ZuvUz::RunFitting::DrawnDistance(s, e, e.arc.end, &length);
            for (std::int32_t i = r.first + 1; i < r.last; ++i) {
                const ZuvUz::WPoint& p = run.points[static_cast<std::size_t>(i)];
                double along = 0.0;
                ZuvUz::RunFitting::DrawnDistance(s, e, GU::Point{p.x, p.y}, &along);
                const double zDrawn = length > 0.0 ? zStart + (zEnd - zStart) * along / length : zEnd;
                if (!(std::fabs(run.z[static_cast<std::size_t>(i)] - zDrawn) <= p.w)) return false;
            }
            if (Units(zEnd, zScale) != Units(zStart, zScale)) {
                line.Word('Z', Units(zEnd, zScale), run.zDecimals);
            }
        }
        if (arc && !o.arcRadius) {
            line.Word('I', Units(e.arc.center.x, scale) - Units(s.x, scale), o.xyDecimals);
            line.Word('J', Units(e.arc.center.y, scale) - Units(s.y, scale), o.xyDecimals);
        } else if (arc) {
            const double sweep = ZuvUz::RunFitting::DrawnSweep(s, e);
            std::int64_t radius = Units(std::hypot(s.x - e.arc.center.x, s.y - e.arc.center.y), scale);
            if (sweep > std::acos(-1.0)) radius = -radius;
            GU::Elem drawn = e;
            drawn.arc.center = CentreFromRadius(s, e.arc.end, static_cast<double>(radius) / scale, e.arc.dir < 0.0);
            const double chord = run.inches ? o.firmwareSegmentMm / kMmPerInch : o.firmwareSegmentMm;
            for (std::int32_t i = r.first; i <= r.last; ++i) {
                const ZuvUz::WPoint& p = run.points[static_cast<std::size_t>(i)];
                const GU::Point at{p.x, p.y};
                if (!(ZuvUz::RunFitting::DrawnDistance(s, drawn, at, nullptr) <= p.w)) return false;
                if (chord > 0.0 &&
                    !(ZuvUz::RunFitting::ChordsDistance(s, drawn, at, chord, o.firmwareMinSegments) <= p.w)) {
                    return false;
                }
            }
            line.Word('R', radius, o.xyDecimals);
        }
        if (run.extruding) {
            std::int64_t ev = 0;
            if (run.absoluteE) {
                ev = run.eAfter[static_cast<std::size_t>(r.last - 1)];
            } else {
                for (std::int32_t m = r.first; m < r.last; ++m) ev += run.eAmount[static_cast<std::size_t>(m)];
            }
            line.Word('E', ev, o.eDecimals);
        }
        line.Flush();
        if (firstOfRun && k == 1 && !run.feedWord.empty()) {
            *text += ' ';
            *text += run.feedWord;
        }
        *text += run.comment;
        *text += run.newline;
        ++*lines;
        if (arc) ++*arcs;
    }
    return true;
}

}  // namespace

void AppendUnits(std::string* out, std::int64_t units, std::int32_t decimals) {
    // In a buffer on the stack: this runs for every number of every welded move.
    if (decimals > kMostDecimals) {
        *out += FormatUnits(units, decimals);
        return;
    }
    char text[kNumberBytes];
    out->append(text, static_cast<std::size_t>(PutUnits(text, units, std::max(decimals, 0)) - text));
}

std::string FormatUnits(std::int64_t units, std::int32_t decimals) {
    const bool negative = units < 0;
    std::string digits = std::to_string(negative ? -units : units);
    if (decimals > 0) {
        if (digits.size() <= static_cast<std::size_t>(decimals)) {
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    if (negative && digits != "0") digits.insert(0, 1, '-');
    return digits;
}

void WriteRun(
    const Run& run, const ZuvUz::RunFitResult& fit, const WriteOptions& options, std::string* out, WriteStats* stats) {
    stats->movesIn += static_cast<std::int64_t>(run.lines.size());
    auto copyMoves = [&](std::int32_t firstPoint, std::int32_t lastPoint) {
        // Move m ends at point m + 1.
        for (std::int32_t m = firstPoint; m < lastPoint; ++m) {
            const LineSpan& l = run.lines[static_cast<std::size_t>(m)];
            out->append(run.text, l.begin, l.size);
            ++stats->movesOut;
        }
    };
    for (std::size_t k = 0; k < fit.pieces.size(); ++k) {
        const ZuvUz::RunPiece& piece = fit.pieces[k];
        // A fit that saves no move is not worth a rewrite: the original lines stay.
        const bool saves = piece.curve.size() - 1 < static_cast<std::size_t>(piece.last - piece.first);
        if (piece.fitted && saves) {
            const std::size_t mark = out->size();
            std::int64_t lines = 0, arcs = 0;
            if (WritePiece(run, piece, options, k == 0, out, &lines, &arcs)) {
                stats->movesOut += lines;
                stats->arcsOut += arcs;
                ++stats->piecesFitted;
                continue;
            }
            out->resize(mark);
        }
        if (!piece.fitted) ++stats->piecesUnfitted;
        copyMoves(piece.first, piece.last);
    }
}

}  // namespace geomfit::gcode
