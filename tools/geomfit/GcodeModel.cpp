// G-code reading for the arc welder: the line parser and the machine-state scanner that finds the
// runs. The scanner is deliberately cautious: whenever the position, the units or the extruder's
// mode is not certain (a malformed line, a macro, homing, a tool change, a firmware-dependent
// mode), the moves concerned are simply not welded.

#include "GcodeModel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace geomfit::gcode {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr std::int32_t kMaxExactDigits = 18;
// Moves a run has room for from its start (a sliced boat's runs average about 20 moves), and
// the bytes of text per move.
constexpr std::size_t kRunMovesReserved = 32;
constexpr std::size_t kRunLineBytes = 40;
// Bytes the first reading looks through at once for what may add to its facts.
constexpr std::ptrdiff_t kFactsBlock = 4096;
// A parsing thread is worth starting only for this many bytes.
constexpr std::size_t kMinParseChunk = std::size_t{1} << 18;
// Parsing threads beyond this many would each need a read buffer for little gain.
constexpr std::int32_t kMaxParseThreads = 8;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// ASCII letters, as in G-code words (not the locale's: a byte of a UTF-8 comment is no word).
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The line of `text` that starts at `begin`, without its ending; `end` gets where the next starts.
std::string_view LineAt(std::string_view text, std::size_t begin, std::size_t* end) {
    const std::size_t nl = text.find('\n', begin);
    *end = nl == std::string_view::npos ? text.size() : nl + 1;
    std::size_t contentEnd = nl == std::string_view::npos ? text.size() : nl;
    if (contentEnd > begin && text[contentEnd - 1] == '\r') --contentEnd;
    return text.substr(begin, contentEnd - begin);
}

// Calls f(line, whole) for every line of `text`: the line without and with its ending.
template <typename F>
void ForEachLine(std::string_view text, F f) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = 0;
        const std::string_view line = LineAt(text, begin, &end);
        f(line, text.substr(begin, end - begin));
        begin = end;
    }
}

// The number in units of 10^-decimals, when it can be represented exactly.
bool ToUnits(const Number& n, std::int32_t decimals, std::int64_t* units) {
    if (!n.exact || n.decimals > decimals) return false;
    std::int64_t v = n.digits;
    for (std::int32_t i = n.decimals; i < decimals; ++i) {
        if (std::llabs(v) > std::numeric_limits<std::int64_t>::max() / 10) return false;
        v *= 10;
    }
    *units = v;
    return true;
}

}  // namespace

// 10^0 to 10^22, all exact doubles (as std::pow gives them, without its cost on every number).
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

namespace {

// The value of a number too long for exact arithmetic, from its text (sign excluded).
[[gnu::noinline]] double ValueOfLongNumber(const char* begin, const char* end) {
    std::string copy(begin, end);
    if (copy.front() == '.') copy.insert(copy.begin(), '0');
    double v = 0.0;
    std::from_chars(copy.data(), copy.data() + copy.size(), v);
    return v;
}

// ReadNumber on the characters from `begin` to `end`: small enough to be inlined into the line
// parser, which reads every number of the file twice.
inline std::size_t ReadNumberIn(const char* const begin, const char* const end, Number* number) {
    // Integer digits, then at most one point and the decimals: one tight loop for each part.
    const char* at = begin;
    bool negative = false;
    if (at != end && (*at == '+' || *at == '-')) negative = *at++ == '-';
    const char* const digitsStart = at;
    std::int64_t digits = 0;
    std::int32_t count = 0, decimals = 0;
    auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };
    for (; at != end && digit(*at) < 10; ++at, ++count) {
        if (count < kMaxExactDigits) digits = digits * 10 + digit(*at);
    }
    if (at != end && *at == '.') {
        ++at;
        for (; at != end && digit(*at) < 10; ++at, ++count, ++decimals) {
            if (count < kMaxExactDigits) digits = digits * 10 + digit(*at);
        }
    }
    if (count == 0) return 0;
    Number n;
    n.exact = count <= kMaxExactDigits;
    n.digits = negative ? -digits : digits;
    n.decimals = decimals;
    if (n.exact && std::llabs(digits) < (std::int64_t{1} << 53) && decimals <= 22) {
        // Both operands are exact doubles, so the quotient is correctly rounded.
        n.value = static_cast<double>(n.digits) / kPowersOfTen[static_cast<std::size_t>(decimals)];
    } else {
        const double v = ValueOfLongNumber(digitsStart, at);
        n.value = negative ? -v : v;
    }
    *number = n;
    return static_cast<std::size_t>(at - begin);
}

}  // namespace

std::size_t ReadNumber(std::string_view text, Number* number) {
    return ReadNumberIn(text.data(), text.data() + text.size(), number);
}

namespace {

// Character classes of the line parser, one table look-up instead of a chain of comparisons.
enum : std::uint8_t {
    kBlank = 1,
    kLetter = 2,
    kEndsNumber = 4,  // what may follow a word's number: white space, a letter, ';', '(' or '*'
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (const char c : {' ', '\t', '\r', '\v', '\f'}) classes[static_cast<unsigned char>(c)] = kBlank | kEndsNumber;
    for (char c = 'A'; c <= 'Z'; ++c) {
        classes[static_cast<unsigned char>(c)] = kLetter | kEndsNumber;
        classes[static_cast<unsigned char>(c - 'A' + 'a')] = kLetter | kEndsNumber;
    }
    for (const char c : {';', '(', '*'}) classes[static_cast<unsigned char>(c)] = kEndsNumber;
    return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

inline bool Is(char c, std::uint8_t cls) {
    return (kClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

}  // namespace

void ParseLine(std::string_view line, ParsedLine* p) {
    // Reset field by field: the words keep their storage from line to line.
    p->kind = LineKind::Blank;
    p->letter = 0;
    p->code = -1;
    p->words.clear();
    p->hasComment = false;
    p->trailingComment = std::string_view::npos;
    p->parenComment = false;
    p->hasLineNumber = false;
    p->hasChecksum = false;
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* at = begin;
    while (at != end && Is(*at, kBlank)) ++at;
    if (at == end) return;  // Blank
    if (*at == ';') {
        p->kind = LineKind::Comment;
        p->hasComment = true;
        return;
    }
    bool haveCommand = false;
    std::uint32_t seen = 0;  // letters of the words so far, one bit each: a repeated one is malformed
    auto fail = [&] { p->kind = haveCommand ? LineKind::Malformed : LineKind::Unknown; };
    while (true) {
        while (at != end && Is(*at, kBlank)) ++at;
        if (at == end) break;
        const char c = *at;
        if (c == ';') {
            p->hasComment = true;
            p->trailingComment = static_cast<std::size_t>(at - begin);
            break;
        }
        if (c == '*') {
            p->hasChecksum = true;
            break;
        }
        if (c == '(') {
            const void* close = std::memchr(at, ')', static_cast<std::size_t>(end - at));
            if (close == nullptr) return fail();
            p->hasComment = true;
            p->parenComment = true;
            at = static_cast<const char*>(close) + 1;
            continue;
        }
        if (!Is(c, kLetter)) return fail();
        const char letter = c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
        const std::uint32_t bit = std::uint32_t{1} << (letter - 'A');
        Number n;
        const std::size_t used = ReadNumberIn(at + 1, end, &n);
        const char* const next = at + 1 + used;
        // A number must end at white space, another word, a comment or a checksum; a bare letter
        // is a flag ("G28 X Y") when such a separator follows it.
        if (next != end && !Is(*next, kEndsNumber)) return fail();
        if (used == 0) {
            if (!haveCommand) return fail();
            if ((seen & bit) != 0) {
                p->kind = LineKind::Malformed;
                return;
            }
            seen |= bit;
            p->words.push_back(Word{letter, Number{}, false});
            at = next;
            continue;
        }
        at = next;
        if (!haveCommand) {
            if (letter == 'N' && !p->hasLineNumber) {
                p->hasLineNumber = true;
                continue;
            }
            if (letter != 'G' && letter != 'M' && letter != 'T') {
                p->kind = LineKind::Unknown;
                return;
            }
            haveCommand = true;
            p->kind = LineKind::Command;
            p->letter = letter;
            p->code = n.decimals == 0 && n.exact && n.digits >= 0 && n.digits < 100000
                          ? static_cast<std::int32_t>(n.digits)
                          : -1;
            if (letter != 'G') {
                // M and T parameters are the firmware's business (M117 takes free text); only a
                // comment is noted.
                p->hasComment = std::memchr(at, ';', static_cast<std::size_t>(end - at)) != nullptr;
                return;
            }
            continue;
        }
        if ((seen & bit) != 0) {
            p->kind = LineKind::Malformed;  // the same parameter twice
            return;
        }
        seen |= bit;
        p->words.push_back(Word{letter, n});
    }
    if (!haveCommand) p->kind = p->hasComment ? LineKind::Comment : LineKind::Blank;
}

void LineBuffer::Reserve(std::size_t size, std::size_t keep) {
    if (size <= capacity_) return;
    // Not value-initialised: zero-filling a megabyte costs more than reading a small file.
    std::unique_ptr<char[]> grown(new char[size]);
    if (keep > 0) std::memcpy(grown.get(), data_.get(), keep);
    data_ = std::move(grown);
    capacity_ = size;
}

LineReader::LineReader(ReadFunction read, std::size_t bufferSize, std::size_t maxLine, LineBuffer* storage)
    : read_(std::move(read)),
      storage_(storage != nullptr ? storage : &own_),
      limit_(std::clamp<std::size_t>(bufferSize, 1, maxLine)),
      maxLine_(maxLine) {
    storage_->Reserve(limit_, 0);
}

std::string_view LineReader::Next() {
    char* const buffer = storage_->Data();
    // What was handed out last time goes; the unfinished line moves to the front.
    const std::size_t handed = size_ - kept_;
    if (handed > 0) std::memmove(buffer, buffer + handed, kept_);
    size_ = kept_;
    kept_ = 0;
    while (true) {
        char* const data = storage_->Data();
        while (!end_ && size_ < limit_) {
            const std::size_t n = read_(data + size_, limit_ - size_);
            if (n == 0) end_ = true;
            size_ += n;
        }
        std::size_t whole = size_;
        overlong_ = longLine_;
        if (longLine_) {
            // The rest of a line too long to hold, up to its end.
            const void* nl = std::memchr(data, '\n', size_);
            if (nl != nullptr) whole = static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1;
            longLine_ = nl == nullptr && !end_;
        } else if (!end_) {
            const void* nl = memrchr(data, '\n', size_);
            if (nl == nullptr && limit_ < maxLine_) {
                limit_ = std::min(limit_ * 2, maxLine_);  // one line fills the buffer
                storage_->Reserve(limit_, size_);
                continue;
            }
            if (nl == nullptr) {
                overlong_ = longLine_ = true;
            } else {
                whole = static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1;
            }
        }
        kept_ = size_ - whole;
        consumed_ += static_cast<std::int64_t>(whole);
        return std::string_view(data, whole);
    }
}

ReadFunction ReadString(std::string_view text, std::size_t piece) {
    auto at = std::make_shared<std::size_t>(0);
    return [text, piece, at](char* buffer, std::size_t size) {
        std::size_t n = std::min(size, text.size() - *at);
        if (piece > 0) n = std::min(n, piece);
        std::memcpy(buffer, text.data() + *at, n);
        *at += n;
        return n;
    };
}

namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The start of the first line from `from` (a line start) on whose parsing could add to what the
// first reading found so far (once it has found a move), text.size() when there is none: a line
// with a G20 before any, or with a number of an X, Y, I, J, R or E word with more decimals than
// found for its kind. A word's number is found by its decimal point: the digits after it are its
// decimals, and the letter before its integer digits and sign is its word's (a number without
// a point has no decimals). Most lines of a file add nothing: the points and the "20"s are
// looked for in the whole stretch at once, and only the line of the first that matters is found.
// Parsing any other line adds nothing once a move is found: a number without a point has no
// decimals, and only a G20 sets the units.
std::size_t NextLineThatMayAdd(std::string_view text, std::size_t from, const FileFacts& facts) {
    const char* const begin = text.data();
    const char* const start = begin + from;
    const char* const end = begin + text.size();
    auto isDigit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    auto find = [](const char* at, const char* to, char c) {
        return static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(to - at)));
    };
    // A G20: "20" after a G, with perhaps a sign and leading zeros between.
    auto isG20 = [start, end](const char* two) {
        if (two + 1 == end || two[1] != '0') return false;
        const char* at = two;
        while (at != start && at[-1] == '0') --at;
        if (at != start && (at[-1] == '+' || at[-1] == '-')) --at;
        return at != start && (at[-1] == 'G' || at[-1] == 'g');
    };
    // In blocks, and the G20s first, so that neither search goes far past what the other finds.
    const char* hit = end;
    for (const char* block = start; block != end && hit == end;) {
        const char* const blockEnd = end - block > kFactsBlock ? block + kFactsBlock : end;
        if (!facts.inches) {
            for (const char* two = block; two != blockEnd && (two = find(two, blockEnd, '2')) != nullptr; ++two) {
                if (isG20(two)) {
                    hit = two;
                    break;
                }
            }
        }
        const char* const to = hit != end ? hit : blockEnd;
        for (const char* dot = block; dot != to && (dot = find(dot, to, '.')) != nullptr; ++dot) {
            const char* after = dot + 1;
            while (after != end && isDigit(*after)) ++after;
            const auto places = static_cast<std::int32_t>(after - dot - 1);
            // Back over the integer digits and the sign; a line end before them is no letter.
            const char* at = dot;
            while (at != start && isDigit(at[-1])) --at;
            if (at != start && (at[-1] == '+' || at[-1] == '-')) --at;
            if (at == start) continue;
            const char letter = Upper(at[-1]);
            const bool xy = letter == 'X' || letter == 'Y' || letter == 'I' || letter == 'J' || letter == 'R';
            if ((letter == 'E' && places > facts.eDecimals) || (xy && places > facts.xyDecimals)) {
                hit = dot;
                break;
            }
        }
        block = blockEnd;
    }
    if (hit == end) return text.size();
    const char* const lineEnd = static_cast<const char*>(memrchr(start, '\n', static_cast<std::size_t>(hit - start)));
    return lineEnd == nullptr ? from : static_cast<std::size_t>(lineEnd + 1 - begin);
}

}  // namespace

FileFacts ReadFacts(const ReadFunction& read, const ScanOptions& options) {
    // Lines parse on their own, so each piece read is cut at line ends and its parts read in
    // parallel.
    const std::size_t threads = static_cast<std::size_t>(std::clamp(options.threads, 1, kMaxParseThreads));
    LineReader reader(read, options.bufferSize * threads, options.maxLine, options.lineBuffer);
    std::vector<FileFacts> found(threads);
    auto readPart = [&found](std::string_view text, std::size_t part) {
        ParsedLine parsed;
        FileFacts& facts = found[part];
        std::size_t begin = 0;
        while (begin < text.size()) {
            // Until the first move every line counts; after it, only those that may add.
            if (facts.hasMoves) begin = NextLineThatMayAdd(text, begin, facts);
            if (begin == text.size()) break;
            std::size_t end = 0;
            ParseLine(LineAt(text, begin, &end), &parsed);
            begin = end;
            if (parsed.kind != LineKind::Command || parsed.letter != 'G') continue;
            facts.inches = facts.inches || parsed.code == 20;
            if (parsed.code > 3 && parsed.code != 92) continue;
            bool numbers = true;
            for (const Word& w : parsed.words) {
                numbers = numbers && w.hasNumber;
                if (w.letter == 'E' && w.number.decimals <= kMaxEDecimals) {
                    facts.eDecimals = std::max(facts.eDecimals, w.number.decimals);
                }
                if (w.letter == 'X' || w.letter == 'Y' || w.letter == 'I' || w.letter == 'J' || w.letter == 'R') {
                    facts.xyDecimals = std::max(facts.xyDecimals, w.number.decimals);
                }
            }
            facts.hasMoves = facts.hasMoves || (parsed.code >= 0 && parsed.code <= 3 && numbers);
        }
    };
    for (std::string_view text = reader.Next(); !text.empty(); text = reader.Next()) {
        if (reader.Overlong()) continue;
        const std::size_t parts = std::min(threads, text.size() / kMinParseChunk + 1);
        std::vector<std::size_t> cuts{0};
        for (std::size_t k = 1; k < parts; ++k) {
            const std::size_t nl = text.find('\n', std::max(cuts.back(), text.size() * k / parts));
            cuts.push_back(nl == std::string_view::npos ? text.size() : nl + 1);
        }
        cuts.push_back(text.size());
        std::vector<std::thread> readers;
        for (std::size_t k = 1; k < parts; ++k) {
            readers.emplace_back(readPart, text.substr(cuts[k], cuts[k + 1] - cuts[k]), k);
        }
        readPart(text.substr(0, cuts[1]), 0);
        for (std::thread& t : readers) t.join();
    }
    FileFacts all;
    for (const FileFacts& f : found) {
        all.xyDecimals = std::max(all.xyDecimals, f.xyDecimals);
        all.eDecimals = std::max(all.eDecimals, f.eDecimals);
        all.inches = all.inches || f.inches;
        all.hasMoves = all.hasMoves || f.hasMoves;
    }
    all.bytes = reader.Consumed();
    return all;
}

ScanResult Scan(const std::string& text, const ScanOptions& options) {
    return Scan(ReadString(text), ReadFacts(ReadString(text), options), options);
}

ScanResult Scan(const ReadFunction& read, const FileFacts& facts, const ScanOptions& options) {
    ScanResult out;
    ParsedLine p;
    out.xyDecimals = facts.xyDecimals;
    out.eDecimals = facts.eDecimals;
    if (options.onDecimals) options.onDecimals(out.xyDecimals, out.eDecimals, facts.inches);

    // Machine state. Unknown values are NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double x = nan, y = nan, z = nan;
    bool eKnown = true;
    std::int64_t e = 0;  // absolute E position, in units
    double feed = nan;
    std::int32_t zDecimals = 0;  // of the Z last set
    bool absoluteXY = true;
    bool inches = false;
    // Firmware differ: on some, G90/G91 also set the extruder's mode; on others only M82/M83 do.
    // Extrusion is welded only while both readings agree.
    bool relEWithG9x = false, relEWithoutG9x = false;

    Run run;
    double runLength = 0.0, runE = 0.0;  // for the extrusion rate
    double runFeed = nan;
    std::string runComment;  // from the ';' on
    const double eUnit = std::pow(10.0, -out.eDecimals);
    const double xyStep = std::pow(10.0, -out.xyDecimals) / 2.0;  // the input's rounding of X and Y
    const double eStep = eUnit / 2.0;

    // Text of the reader's piece goes on in stretches of adjacent lines (one call for many lines),
    // handed over before anything else is and before the reader moves on.
    const char* heldText = nullptr;
    std::size_t heldSize = 0;
    auto flushText = [&] {
        if (heldSize > 0 && options.onText) options.onText(std::string_view(heldText, heldSize));
        heldSize = 0;
    };
    auto passText = [&](std::string_view t) {
        if (t.empty()) return;
        if (heldSize > 0 && t.data() == heldText + heldSize) {
            heldSize += t.size();
            return;
        }
        flushText();
        heldText = t.data();
        heldSize = t.size();
    };
    auto endRun = [&] {
        if (run.lines.empty()) {
            // Called for nearly every line that is not a move: nothing to hand over.
            runLength = runE = 0.0;
            runComment.clear();
            return;
        }
        flushText();
        if (run.lines.size() >= 2) {
            if (options.onRun) {
                options.onRun(std::move(run));
            } else {
                out.runs.push_back(std::move(run));
            }
            run = Run{};
        } else {
            if (options.onText && !run.text.empty()) options.onText(run.text);
            // Most runs end at their first move: the next run takes over their storage.
            Run next;
            next.points.swap(run.points);
            next.text.swap(run.text);
            next.lines.swap(run.lines);
            next.eAmount.swap(run.eAmount);
            next.eAfter.swap(run.eAfter);
            run = std::move(next);
            run.points.clear();
            run.text.clear();
            run.lines.clear();
            run.eAmount.clear();
            run.eAfter.clear();
        }
        runLength = runE = 0.0;
        runComment.clear();
    };
    auto lose = [&] {  // the position is no longer certain
        x = y = z = nan;
        eKnown = false;
    };
    std::int64_t lineNo = 0;
    bool taken = false;  // the line went into the run

    auto scanLine = [&](std::string_view line, std::string_view whole) {
        ++lineNo;
        ParseLine(line, &p);
        switch (p.kind) {
            case LineKind::Blank:
            case LineKind::Comment:
                endRun();
                return;
            case LineKind::Unknown:
                ++out.unknown;
                endRun();
                lose();
                return;
            case LineKind::Malformed:
                ++out.malformed;
                if (out.firstMalformedLine == 0) out.firstMalformedLine = lineNo;
                endRun();
                lose();
                return;
            case LineKind::Command:
                break;
        }
        if (p.letter == 'T') {
            endRun();
            lose();
            return;
        }
        if (p.letter == 'M') {
            endRun();
            if (p.code == 82) relEWithG9x = relEWithoutG9x = false;
            if (p.code == 83) relEWithG9x = relEWithoutG9x = true;
            return;
        }
        // G commands.
        const std::int32_t code = p.code;
        if (code == 90 || code == 91) {
            endRun();
            absoluteXY = code == 90;
            relEWithG9x = code == 91;
            return;
        }
        if (code == 20 || code == 21) {
            endRun();
            inches = code == 20;
            out.inches = out.inches || inches;
            return;
        }
        if (code == 92) {
            endRun();
            for (const Word& w : p.words) {
                if (!w.hasNumber) {
                    ++out.malformed;
                    if (out.firstMalformedLine == 0) out.firstMalformedLine = lineNo;
                    lose();
                    return;
                }
            }
            if (p.words.empty()) {
                x = y = z = 0.0;
                e = 0;
                eKnown = true;
            }
            for (const Word& w : p.words) {
                if (w.letter == 'X') x = w.number.value;
                if (w.letter == 'Y') y = w.number.value;
                if (w.letter == 'Z') z = w.number.value, zDecimals = w.number.decimals;
                if (w.letter == 'E') eKnown = ToUnits(w.number, out.eDecimals, &e);
            }
            return;
        }
        if (code == 4 || code == 17) {
            endRun();
            return;
        }
        if (code < 0 || code > 3) {
            // Homing, probing, levelling, anything else: the position is the firmware's to know.
            endRun();
            lose();
            return;
        }

        // A move: G0, G1, G2 or G3. A bare axis letter means nothing here.
        for (const Word& w : p.words) {
            if (!w.hasNumber) {
                ++out.malformed;
                if (out.firstMalformedLine == 0) out.firstMalformedLine = lineNo;
                endRun();
                lose();
                return;
            }
        }
        ++out.moves;
        if (code >= 2) ++out.arcs;
        const double x0 = x, y0 = y, z0 = z;
        const std::int32_t zBefore = zDecimals;
        const bool relE = relEWithG9x;
        const bool eAmbiguous = relEWithG9x != relEWithoutG9x;
        bool onlyXYZEF = true;
        const Word *wx = nullptr, *wy = nullptr, *wz = nullptr, *we = nullptr, *wf = nullptr;
        for (const Word& w : p.words) {
            switch (w.letter) {
                case 'X':
                    wx = &w;
                    break;
                case 'Y':
                    wy = &w;
                    break;
                case 'E':
                    we = &w;
                    break;
                case 'Z':
                    wz = &w;
                    break;
                case 'F':
                    wf = &w;
                    break;
                default:
                    onlyXYZEF = false;
            }
        }
        for (const Word& w : p.words) {
            const double v = w.number.value;
            if (w.letter == 'X') x = absoluteXY ? v : x + v;
            if (w.letter == 'Y') y = absoluteXY ? v : y + v;
            if (w.letter == 'Z') {
                z = absoluteXY ? v : z + v;
                zDecimals = absoluteXY ? w.number.decimals : std::max(zDecimals, w.number.decimals);
            }
            if (w.letter == 'F') feed = v;
        }
        std::int64_t amount = 0;
        bool eExact = true;
        if (we != nullptr) {
            std::int64_t units = 0;
            eExact = ToUnits(we->number, out.eDecimals, &units);
            if (!eExact) {
                eKnown = false;
            } else if (relE) {
                amount = units;
                e += units;
            } else {
                amount = eKnown ? units - e : 0;
                eExact = eKnown;
                e = units;
                eKnown = true;
            }
        }
        // A trailing comment is welded along when the whole run carries the same one; a comment
        // in parentheses sits between words and is left alone.
        const bool commentFits = !p.hasComment || (p.trailingComment != std::string_view::npos && !p.parenComment);
        const bool plainButZ = code == 1 && absoluteXY && onlyXYZEF && commentFits && !p.hasLineNumber &&
                               !p.hasChecksum && (wx != nullptr || wy != nullptr) && !std::isnan(x0) &&
                               !std::isnan(y0) && !std::isnan(x) && !std::isnan(y);
        const bool extrudes = we != nullptr && eExact && amount > 0;
        const bool zChanges = wz != nullptr && !(z == z0);
        if (plainButZ && extrudes && zChanges) ++out.zMoves;
        // Without helical runs a Z word ends the run even where it repeats the height, as always.
        const bool plain = plainButZ && (wz == nullptr || (options.helical && !std::isnan(z0) && !std::isnan(z)));
        if (plain && extrudes && eAmbiguous) ++out.ambiguousE;
        const bool weldable = plain && ((extrudes && !eAmbiguous) || (options.travel && we == nullptr));
        if (!weldable) {
            endRun();
            return;
        }
        const double len = std::hypot(x - x0, y - y0);
        const double amountMm = static_cast<double>(amount) * eUnit;
        const std::string_view comment =
            p.trailingComment == std::string_view::npos ? std::string_view() : line.substr(p.trailingComment);
        bool joins = !run.lines.empty() && run.extruding == extrudes &&
                     (wf == nullptr || wf->number.value == runFeed) && comment == runComment &&
                     run.lines.size() < options.maxRunMoves;
        if (joins && options.helical && !std::isnan(z0)) {
            // Z must keep changing in the same direction at the run's rate so far, up to the
            // rounding of the Z values; a run at one height stays at it. The fit's result is
            // checked against every vertex's Z afterwards; this only keeps unlike moves apart.
            const double dz = z - z0, runDz = z0 - run.z.front();
            const double zRate = runLength > 0.0 ? runDz / runLength : nan;
            const double zStep = std::pow(10.0, -std::max(zDecimals, run.zDecimals)) / 2.0;
            joins = (dz > 0.0) == (runDz > 0.0) && (dz < 0.0) == (runDz < 0.0) && !std::isnan(zRate) &&
                    std::fabs(dz - zRate * len) <= options.rateLimit * std::fabs(zRate) * len + 4.0 * zStep;
        }
        if (joins && extrudes) {
            // Extrusion per mm must stay with the run's so far, up to the input's own rounding.
            const double rate = runLength > 0.0 ? runE / runLength : nan;
            joins = !std::isnan(rate) &&
                    std::fabs(amountMm - rate * len) <= options.rateLimit * rate * len + rate * 2.0 * xyStep + eStep;
        }
        if (!joins) {
            endRun();
            // Room for a slicer's usual run at once, rather than growing each vector step by step.
            run.points.reserve(kRunMovesReserved + 1);
            run.lines.reserve(kRunMovesReserved);
            run.eAmount.reserve(kRunMovesReserved);
            run.eAfter.reserve(kRunMovesReserved);
            run.text.reserve(kRunMovesReserved * kRunLineBytes);
            const double tolerance = inches ? options.toleranceMm / kMmPerInch : options.toleranceMm;
            run.points.push_back(ZuvUz::WPoint{x0, y0, tolerance});
            run.extruding = extrudes;
            run.absoluteE = !relE;
            run.inches = inches;
            if (wf != nullptr) {
                // The word as written, found again in the line.
                const std::size_t at = line.find_first_of("Ff");
                std::size_t end = at + 1;
                while (end < line.size() && !IsBlank(line[end]) && !IsLetter(line[end])) {
                    ++end;
                }
                run.feedWord = "F" + std::string(line.substr(at + 1, end - at - 1));
            }
            const std::string_view ending = whole.substr(line.size());
            run.newline = ending.empty() ? "\n" : std::string(ending);
            runFeed = feed;
            runComment.assign(comment);
            if (!comment.empty()) {
                std::size_t from = p.trailingComment;
                while (from > 0 && IsBlank(line[from - 1])) --from;
                run.comment = std::string(line.substr(from));
            }
            if (options.helical) {
                // The height before this move was set with the decimals in force before it.
                run.z.push_back(z0);
                run.zDecimals = zBefore;
            }
        }
        if (options.helical) {
            run.z.push_back(z);
            run.zDecimals = std::max(run.zDecimals, zDecimals);
        }
        run.points.push_back(ZuvUz::WPoint{x, y, run.points.front().w});
        run.lines.push_back(LineSpan{run.text.size(), whole.size()});
        run.text += whole;
        taken = true;
        run.eAmount.push_back(amount);
        run.eAfter.push_back(e);
        runLength += len;
        runE += amountMm;
    };
    LineReader reader(read, options.bufferSize, options.maxLine, options.lineBuffer);
    bool inLongLine = false;
    for (std::string_view piece = reader.Next(); !piece.empty(); piece = reader.Next()) {
        if (reader.Overlong()) {
            // A line too long to hold: not one this reader knows, passed through in pieces.
            if (!inLongLine) {
                ++lineNo;
                ++out.unknown;
                endRun();
                lose();
            }
            inLongLine = piece.back() != '\n';
            passText(piece);
            flushText();
            continue;
        }
        ForEachLine(piece, [&](std::string_view line, std::string_view whole) {
            taken = false;
            scanLine(line, whole);
            if (!taken) {
                endRun();
                passText(whole);
            }
        });
        flushText();
    }
    endRun();
    out.lines = lineNo;
    return out;
}

}  // namespace geomfit::gcode
