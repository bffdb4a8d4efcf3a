// The G-code reader and writer pieces that the end-to-end tests reach only indirectly: numbers as
// written, line kinds, the scanner's runs and its caution, and the decimal text of integer units.

#include "GcodeModel.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GcodeWriter.h"

namespace {

using namespace geomfit::gcode;

// Each case pins the count of characters consumed and the number as written. For example, "-.25X"
// consumes 4 characters and stops at X, giving digits -25 with 2 decimals. "0.01370" keeps its
// trailing zero as digits 1370 with 5 decimals. "+3." consumes the point but counts 0 decimals.
// "1.2.3" stops before the second point, after 3 characters.
TEST(GcodeReader, NumbersAsWritten) {
    struct Case {
        const char* text;
        std::size_t used;
        double value;
        // The signed integer of all digits read, so value equals digits divided by ten to the
        // power decimals, e.g. -5 and 1 give -0.5.
        std::int64_t digits;
        std::int32_t decimals;
    } cases[] = {
        {"12", 2, 12.0, 12, 0},
        {"-0.5", 4, -0.5, -5, 1},
        {".4", 2, 0.4, 4, 1},
        {"-.25X", 4, -0.25, -25, 2},
        {"+3.", 3, 3.0, 3, 0},
        {"0.01370", 7, 0.0137, 1370, 5},
        {"53.830 ", 6, 53.83, 53830, 3},
        {"1.2.3", 3, 1.2, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Number n;
        // ASSERT rather than EXPECT: a wrong length makes the other fields meaningless, and the
        // failure ends the whole test, not just this case.
        ASSERT_EQ(ReadNumber(c.text, &n), c.used);
        EXPECT_DOUBLE_EQ(n.value, c.value);
        EXPECT_EQ(n.digits, c.digits);
        EXPECT_EQ(n.decimals, c.decimals);
        EXPECT_TRUE(n.exact);
    }
    Number n;
    // A sign, a leading letter or a lone point has no digit, so nothing is consumed.
    EXPECT_EQ(ReadNumber("-", &n), 0u);
    EXPECT_EQ(ReadNumber("X1", &n), 0u);
    EXPECT_EQ(ReadNumber(".", &n), 0u);
    // 20 digits exceed the 18 that an int64 holds exactly, so exact is cleared but the double
    // value is still read.
    ASSERT_EQ(ReadNumber("1234567890.1234567890", &n), 21u);
    EXPECT_FALSE(n.exact);  // too many digits for exact arithmetic, value still read
    // A double keeps about 16 significant digits, so the 20-digit value can only be compared
    // within a tolerance.
    EXPECT_NEAR(n.value, 1234567890.123456789, 1e-6);
}

// The reference reading, one character at a time: digits and at most one point anywhere.
std::size_t ReadNumberByCharacter(std::string_view text, Number* number) {
    std::size_t i = 0;
    bool negative = false;
    // The sign is consumed even when no digit follows; the count check below then returns 0
    // regardless.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t digits = 0;
    std::int32_t count = 0, decimals = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Only the first point is taken. A second point falls through to the digit test and ends
        // the number, which is how "1.2.3" stops after 3 characters.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        // Only the first 18 digits are accumulated, so digits cannot overflow (18 nines is below
        // the int64 maximum). count still counts every digit, so exact can report the loss.
        if (count < 18) digits = digits * 10 + (c - '0');
        ++count;
        // Decimals count digits after the point, not the point itself, so "3." gives 0 decimals.
        if (point) ++decimals;
    }
    // With no digit read, number is left untouched, which is why the comparing test skips its
    // fields when 0 is returned.
    if (count == 0) return 0;
    // value is never set here; the comparing test checks only the integer fields.
    number->exact = count <= 18;
    number->digits = negative ? -digits : digits;
    number->decimals = decimals;
    // The index past the last consumed character, which includes a trailing point.
    return i;
}

// 50000 random strings of up to 31 characters are each read by ReadNumber and by the character
// reading, and the two results must agree.
TEST(GcodeReader, NumbersAsTheCharacterReadingReadsThem) {
    // The point appears twice so that numbers with two points come up often; X and the space test
    // where a number stops. sizeof minus one below leaves out the terminating null.
    const char alphabet[] = "0123456789..-+X ";
    // A fixed seed makes every run of the test read the same strings, so a failure can be
    // reproduced from the printed text.
    std::uint64_t state = 12345;
    for (std::int32_t k = 0; k < 50000; ++k) {
        std::string text;
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 5 bits of the 64-bit state, giving 0 to 31, are used because the high bits of
        // this generator vary most.
        const auto length = static_cast<std::size_t>(state >> 59);  // 0 to 31
        for (std::size_t c = 0; c < length; ++c) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            text += alphabet[(state >> 33) % (sizeof alphabet - 1)];
        }
        Number got, expected;
        const std::size_t used = ReadNumber(text, &got);
        ASSERT_EQ(used, ReadNumberByCharacter(text, &expected)) << text;
        // The reference leaves number unset when it consumes nothing, so there is nothing to
        // compare.
        if (used == 0) continue;
        ASSERT_EQ(got.exact, expected.exact) << text;
        ASSERT_EQ(got.digits, expected.digits) << text;
        ASSERT_EQ(got.decimals, expected.decimals) << text;
    }
}

// Checks the kind of each line and, for commands, the letter, the code and the words after them.
// "G1X10Y20E.5F1800" splits into 4 words without blanks. "G28 X Y" keeps bare letters as words.
// "G29.1" gets code -1, since its code is not an integer. M commands get no words. "N12 G1 X1*91"
// skips the line number and stops at the checksum.
TEST(GcodeReader, LineKinds) {
    struct Case {
        const char* line;
        LineKind kind;
        char letter;
        std::int32_t code;
        // Words after the command only; neither the command itself nor the N word is counted.
        std::size_t words;
        bool comment;
    } cases[] = {
        {"", LineKind::Blank, 0, -1, 0, false},
        {"   \t", LineKind::Blank, 0, -1, 0, false},
        {"; only a comment", LineKind::Comment, 0, -1, 0, true},
        {"G1 X10 Y20 E0.5", LineKind::Command, 'G', 1, 3, false},
        {"G1X10Y20E.5F1800", LineKind::Command, 'G', 1, 4, false},
        {"g1 x10 y20", LineKind::Command, 'G', 1, 2, false},
        {"G01 X1", LineKind::Command, 'G', 1, 1, false},
        {"G1 X1 ; perimeter", LineKind::Command, 'G', 1, 1, true},
        {"G1 (inline) X1", LineKind::Command, 'G', 1, 1, true},
        {"G28 X Y", LineKind::Command, 'G', 28, 2, false},
        {"G29.1", LineKind::Command, 'G', -1, 0, false},
        {"M117 Printing 50% done", LineKind::Command, 'M', 117, 0, false},
        {"M106 S255 ; fan", LineKind::Command, 'M', 106, 0, true},
        {"T1", LineKind::Command, 'T', 1, 0, false},
        {"N12 G1 X1*91", LineKind::Command, 'G', 1, 1, false},
        {"PRINT_START BED=60", LineKind::Unknown, 0, -1, 0, false},
        {"G1 X1.2.3 Y4", LineKind::Malformed, 'G', 1, 0, false},
        {"G1 X10,5", LineKind::Malformed, 'G', 1, 0, false},
        {"G1 X1 X2", LineKind::Malformed, 'G', 1, 1, false},
        {"G1 X1 (unclosed", LineKind::Malformed, 'G', 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ParsedLine p;
        ParseLine(c.line, &p);
        EXPECT_EQ(p.kind, c.kind);
        // Letter, code and words mean nothing for blank, comment or unknown lines, so they are
        // checked only for the two kinds that found a command.
        if (c.kind == LineKind::Command || c.kind == LineKind::Malformed) {
            EXPECT_EQ(p.letter, c.letter);
            EXPECT_EQ(p.code, c.code);
            EXPECT_EQ(p.words.size(), c.words);
        }
        EXPECT_EQ(p.hasComment, c.comment);
    }
    // The line-number and checksum flags are checked once, on the one case that sets both.
    ParsedLine p;
    ParseLine("N12 G1 X1*91", &p);
    EXPECT_TRUE(p.hasLineNumber);
    EXPECT_TRUE(p.hasChecksum);
}

// The reference line parser, one comparison chain per character and a search of the words for
// every repeated letter, as the parser was first written.
void ParseLineByComparisons(std::string_view line, ParsedLine* p) {
    *p = ParsedLine{};
    // No newline is listed: lines reach the parser already split, with any carriage return among
    // the blanks.
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // A linear search of the words so far, used to reject a letter that appears twice.
    auto has = [p](char letter) {
        return std::any_of(p->words.begin(), p->words.end(), [letter](const Word& w) { return w.letter == letter; });
    };
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < line.size() && isBlank(line[i])) ++i;
    };
    skipBlanks();
    // An empty or all-blank line keeps the kind that ParsedLine{} gives it, which the cases above
    // expect to be Blank.
    if (i == line.size()) return;
    if (line[i] == ';') {
        p->kind = LineKind::Comment;
        p->hasComment = true;
        return;
    }
    bool haveCommand = false;
    while (true) {
        skipBlanks();
        if (i >= line.size()) break;
        const char c = line[i];
        // A semicolon ends the parse; its offset is kept so that the comment text can be found
        // again later.
        if (c == ';') {
            p->hasComment = true;
            p->trailingComment = i;
            break;
        }
        // Everything after the checksum marker is ignored, including the checksum digits.
        if (c == '*') {
            p->hasChecksum = true;
            break;
        }
        // A parenthesised comment is skipped to its closing bracket. An unclosed one makes the
        // line Malformed once a command was seen, and Unknown before that.
        if (c == '(') {
            const std::size_t close = line.find(')', i);
            if (close == std::string_view::npos) {
                p->kind = haveCommand ? LineKind::Malformed : LineKind::Unknown;
                return;
            }
            p->hasComment = true;
            p->parenComment = true;
            i = close + 1;
            continue;
        }
        // A character that starts no word, such as a comma or a percent sign, ends the line as
        // Malformed after a command and as Unknown before one.
        if (!isLetter(c)) {
            p->kind = haveCommand ? LineKind::Malformed : LineKind::Unknown;
            return;
        }
        const char letter = c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
        Number n;
        const std::size_t used = ReadNumber(line.substr(i + 1), &n);
        const std::size_t next = i + 1 + used;
        // A number must end at the line's end or at a blank, a letter, a semicolon, an open
        // bracket or an asterisk. In "X10,5" it ends at a comma and in "X1.2.3" at a point, so
        // both lines are Malformed.
        const bool separated = next == line.size() || isBlank(line[next]) || isLetter(line[next]) ||
                               line[next] == ';' || line[next] == '(' || line[next] == '*';
        // A bare letter is a word only after the command and only when separated, as in "G28 X Y".
        // It is stored with no number, and a repeated bare letter is Malformed.
        if (used == 0) {
            if (!(haveCommand && separated)) {
                p->kind = haveCommand ? LineKind::Malformed : LineKind::Unknown;
                return;
            }
            if (has(letter)) {
                p->kind = LineKind::Malformed;
                return;
            }
            p->words.push_back(Word{letter, Number{}, false});
            i = next;
            continue;
        }
        if (!separated) {
            p->kind = haveCommand ? LineKind::Malformed : LineKind::Unknown;
            return;
        }
        i = next;
        if (!haveCommand) {
            // Only the first N before the command is a line number. A second N, like any letter
            // other than G, M or T, makes the line Unknown.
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
            // The code is kept only for an exact, non-negative integer below 100000. "G29.1" and
            // "G-20" therefore get -1.
            p->code = n.decimals == 0 && n.exact && n.digits >= 0 && n.digits < 100000
                          ? static_cast<std::int32_t>(n.digits)
                          : -1;
            // For M and T the rest of the line is not read into words. Any later semicolon, even
            // one inside brackets, counts as a comment, which is why "M117 Printing 50% done" has
            // 0 words.
            if (letter != 'G') {
                p->hasComment = line.find(';', i) != std::string_view::npos;
                return;
            }
            continue;
        }
        // A letter already present, as in "G1 X1 X2", makes the line Malformed.
        if (has(letter)) {
            p->kind = LineKind::Malformed;
            return;
        }
        p->words.push_back(Word{letter, n});
    }
    // With no command found, a line that held only comments is a Comment, and anything else that
    // got this far is Blank, e.g. a lone "N12".
    if (!haveCommand) p->kind = p->hasComment ? LineKind::Comment : LineKind::Blank;
}

// Up to 9 pieces are joined with no separator, so they fuse into new words. For example, "G1" then
// "1" reads as G11, and "X" then "-2.5" reads as X-2.5.
TEST(GcodeReader, LinesAsTheComparisonParserReadsThem) {
    const char* const pieces[] = {"G1",  "G0", "g1", "G92",  "G20",  "G29.1", "M117", "M83",   "T0",
                                  "N12", "N",  " ",  "\t",   "\r",   "X",     "Y",    "x",     "E",
                                  "F",   "Z",  "S",  "1",    "-2.5", "+.25",  "3.",   "0.125", "1.2.3",
                                  ",",   "%",  ";",  " ; c", "(",    ")",     "(c)",  "*",     "*91"};
    std::uint64_t state = 2026;
    auto next = [&state](std::size_t n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>((state >> 33) % n);
    };
    // Because got is reused, ParseLine must reset every field; a field left over from the previous
    // line would differ from the fresh expected.
    ParsedLine got;  // reused, as the readers do, so nothing of a line may stay for the next
    for (std::int32_t k = 0; k < 100000; ++k) {
        std::string line;
        // A count of 0 gives the empty line, so the Blank kind is covered too.
        const std::size_t count = next(10);
        for (std::size_t w = 0; w < count; ++w) line += pieces[next(std::size(pieces))];
        ParsedLine expected;
        ParseLineByComparisons(line, &expected);
        ParseLine(line, &got);
        ASSERT_EQ(got.kind, expected.kind) << line;
        ASSERT_EQ(got.letter, expected.letter) << line;
        ASSERT_EQ(got.code, expected.code) << line;
        ASSERT_EQ(got.hasComment, expected.hasComment) << line;
        ASSERT_EQ(got.trailingComment, expected.trailingComment) << line;
        ASSERT_EQ(got.parenComment, expected.parenComment) << line;
        ASSERT_EQ(got.hasLineNumber, expected.hasLineNumber) << line;
        ASSERT_EQ(got.hasChecksum, expected.hasChecksum) << line;
        ASSERT_EQ(got.words.size(), expected.words.size()) << line;
        for (std::size_t w = 0; w < got.words.size(); ++w) {
            const Word &a = got.words[w], &b = expected.words[w];
            ASSERT_EQ(a.letter, b.letter) << line;
            ASSERT_EQ(a.hasNumber, b.hasNumber) << line;
            ASSERT_EQ(a.number.digits, b.number.digits) << line;
            ASSERT_EQ(a.number.decimals, b.number.decimals) << line;
            ASSERT_EQ(a.number.exact, b.number.exact) << line;
            // Both parsers take the number from ReadNumber, so the values must be bitwise equal,
            // not just near.
            ASSERT_EQ(a.number.value, b.number.value) << line;
        }
    }
}

std::string Program(const std::string& body, const std::string& mode = "M83") {
    return "G21\nG90\n" + mode + "\nG1 X0 Y0 F1800\n" + body;
}

// The number of moves of every run found.
std::vector<std::size_t> RunSizes(const std::string& text, const ScanOptions& o) {
    std::vector<std::size_t> found;
    // With no onRun callback set, runs come back in the result; a later test expects the result to
    // be empty when a callback takes them.
    for (const geomfit::gcode::Run& run : Scan(text, o).runs) found.push_back(run.lines.size());
    return found;
}

// A run here needs at least two moves. A feed change ends the run before the move carrying it,
// while a repeated F1800 does not. In the rate cases E per millimetre changes from 0.1 to 0.12,
// which ends the run at 20 %, while 0.1 to 0.102 does not end it at 2 %. After an unknown line the
// position is lost, so only the second move can start a run.
TEST(GcodeScanner, RunsAndWhatEndsThem) {
    ScanOptions o;
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> runMoves;  // moves per run found
    } cases[] = {
        {"one run", Program("G1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\nG1 X3 Y0 E0.1\n"), {3}},
        {"a comment ends it",
         Program("G1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\n;WIDTH:0.4\nG1 X3 Y0 E0.1\nG1 X4 Y0 E0.1\n"),
         {2, 2}},
        {"a feed change ends it", Program("G1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\nG1 X3 Y0 E0.1 F900\nG1 X4 Y0 E0.1\n"), {2, 2}},
        {"the same feed does not", Program("G1 X1 Y0 E0.1\nG1 X2 Y0 E0.1 F1800\nG1 X3 Y0 E0.1\n"), {3}},
        // Coordinates to 0.001 mm, so that their rounding does not hide the change.
        {"a rate change of 20 %",
         Program("G1 X1.000 Y0 E0.1\nG1 X2.000 Y0 E0.1\nG1 X3.000 Y0 E0.12\nG1 X4.000 Y0 E0.12\n"),
         {2, 2}},
        {"a rate change of 2 %",
         Program("G1 X1.000 Y0 E0.1\nG1 X2.000 Y0 E0.1\nG1 X3.000 Y0 E0.102\nG1 X4.000 Y0 E0.1\n"),
         {4}},
        {"a Z word",
         Program("G1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\nG1 X3 Y0 Z0.3 E0.1\nG1 X4 Y0 E0.1\nG1 X5 Y0 E0.1\n"),
         {2, 2}},
        {"travel is not welded", Program("G1 X1 Y0\nG1 X2 Y0\nG1 X3 Y0\n"), {}},
        {"a retraction", Program("G1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\nG1 E-0.8\nG1 X3 Y0 E0.1\nG1 X4 Y0 E0.1\n"), {2, 2}},
        {"relative XY is not welded", Program("G91\nG1 X1 Y0 E0.1\nG1 X1 Y0 E0.1\n"), {}},
        {"after a macro, from the second move", Program("MACRO\nG1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\nG1 X3 Y0 E0.1\n"), {2}},
        {"homing loses the position", Program("G28 X\nG1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\n"), {}},
        {"G90 after M83 is firmware-dependent", Program("G90\nG1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\n"), {}},
        {"existing arcs are not welded across",
         Program("G1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\nG2 X4 Y0 I1 J0 E0.3\nG1 X5 Y0 E0.1\nG1 X6 Y0 E0.1\n"),
         {2, 2}},
        {"one trailing comment on every move",
         Program("G1 X1 Y0 E0.1 ; wall\nG1 X2 Y0 E0.1 ; wall\nG1 X3 Y0 E0.1 ; wall\n"),
         {3}},
        {"a different comment ends it",
         Program("G1 X1 Y0 E0.1 ; wall\nG1 X2 Y0 E0.1 ; wall\nG1 X3 Y0 E0.1 ; fill\nG1 X4 Y0 E0.1 ; fill\n"),
         {2, 2}},
        {"a move without the comment ends it", Program("G1 X1 Y0 E0.1 ; wall\nG1 X2 Y0 E0.1\nG1 X3 Y0 E0.1\n"), {2}},
        {"a comment in parentheses", Program("G1 X1 Y0 E0.1\nG1 X2 (wall) Y0 E0.1\nG1 X3 Y0 E0.1\n"), {}},
        {"line numbers", Program("N1 G1 X1 Y0 E0.1\nN2 G1 X2 Y0 E0.1\nN3 G1 X3 Y0 E0.1\n"), {}},
        {"checksums", Program("G1 X1 Y0 E0.1*12\nG1 X2 Y0 E0.1*13\nG1 X3 Y0 E0.1*14\n"), {}},
        {"a climbing move without helical runs",
         Program("G1 X1 Y0 E0.1\nG1 X2 Y0 Z0.21 E0.1\nG1 X3 Y0 Z0.22 E0.1\n"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunSizes(c.text, o), c.runMoves);
    }
    // The run keeps the comment exactly as written, from the blanks before the semicolon to the
    // trailing blank.
    const ScanResult commented = Scan(Program("G1 X1 Y0 E0.1  ; wall \nG1 X2 Y0 E0.1  ; wall \n"), o);
    ASSERT_EQ(commented.runs.size(), 1u);
    EXPECT_EQ(commented.runs[0].comment, "  ; wall ");
    // Without helical runs the two moves that change Z are counted but not welded.
    EXPECT_EQ(Scan(Program("G1 X1 Y0 E0.1\nG1 X2 Y0 Z0.21 E0.1\nG1 X3 Y0 Z0.22 E0.1\n"), o).zMoves, 2);
    // The travel option welds moves that have no E word, which the case list above leaves
    // unwelded.
    o.travel = true;
    EXPECT_EQ(Scan(Program("G1 X1 Y0\nG1 X2 Y0\nG1 X3 Y0\n"), o).runs.size(), 1u);
}

// A run is held whole while it is fitted: the longest one ends after so many moves and the next
// starts where it ends, so memory stays bounded on any input.
TEST(GcodeScanner, LongRunsEndAfterTheMostMoves) {
    ScanOptions o;
    // Eight moves under a limit of 3 give runs of 3, 3 and 2.
    o.maxRunMoves = 3;
    std::string body;
    for (int i = 1; i <= 8; ++i) body += "G1 X" + std::to_string(i) + " Y0 E0.1\n";
    const ScanResult r = Scan(Program(body), o);
    std::vector<std::size_t> found;
    for (const geomfit::gcode::Run& run : r.runs) found.push_back(run.lines.size());
    EXPECT_EQ(found, (std::vector<std::size_t>{3, 3, 2}));
    ASSERT_EQ(r.runs.size(), 3u);
    // The first run ends at X3, so the second run's first point is that end rather than a new
    // start.
    EXPECT_EQ(r.runs[1].points.front().x, 3.0);  // the end of the run before
}

// With helical runs, moves that change Z join while Z keeps its direction and its rate along the
// path (up to the rounding of Z); a run at one height stays at it.
TEST(GcodeScanner, HelicalRuns) {
    // In "up, then down" Z turns back after two moves, and in "a jump" Z rises 0.28 over 1 mm
    // after steps of 0.01, so each case keeps a run of 2.
    ScanOptions o;
    o.helical = true;
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> runMoves;
    } cases[] = {
        {"steady climb", Program("G1 Z0.2\nG1 X1 Y0 Z0.21 E0.1\nG1 X2 Y0 Z0.22 E0.1\nG1 X3 Y0 Z0.23 E0.1\n"), {3}},
        {"flat, then climbing",
         Program("G1 Z0.2\nG1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\nG1 X3 Y0 Z0.21 E0.1\nG1 X4 Y0 Z0.22 E0.1\n"),
         {2, 2}},
        {"up, then down", Program("G1 Z0.2\nG1 X1 Y0 Z0.21 E0.1\nG1 X2 Y0 Z0.22 E0.1\nG1 X3 Y0 Z0.21 E0.1\n"), {2}},
        {"a jump", Program("G1 Z0.2\nG1 X1 Y0 Z0.21 E0.1\nG1 X2 Y0 Z0.22 E0.1\nG1 X3 Y0 Z0.5 E0.1\n"), {2}},
        {"a Z word at the same height", Program("G1 Z0.2\nG1 X1 Y0 E0.1\nG1 X2 Y0 Z0.2 E0.1\nG1 X3 Y0 E0.1\n"), {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunSizes(c.text, o), c.runMoves);
    }
    // Steps of 0.01 and 0.0105 over 1 mm each still join, because 0.21 is written to 2 decimals
    // and the difference lies within its rounding.
    const ScanResult r = Scan(Program("G1 Z0.2\nG1 X1 Y0 Z0.21 E0.1\nG1 X2 Y0 Z0.2205 E0.1\n"), o);
    ASSERT_EQ(r.runs.size(), 1u);
    // One Z per point, including the start height 0.2 set before the run.
    EXPECT_EQ(r.runs[0].z, (std::vector<double>{0.2, 0.21, 0.2205}));
    // The most Z decimals in the run are the 4 of 0.2205.
    EXPECT_EQ(r.runs[0].zDecimals, 4);
}

TEST(GcodeScanner, ExtrusionInUnitsOfTheFilesDecimals) {
    // The M82 mode and G92 E10 make E absolute from 10, and 10.25 gives the file 2 E decimals.
    const std::string absolute = Program("G92 E10\nG1 X1 Y0 E10.1\nG1 X2 Y0 E10.25\nG1 X3 Y0 E10.4\n", "M82");
    const ScanResult r = Scan(absolute, ScanOptions{});
    EXPECT_EQ(r.eDecimals, 2);
    ASSERT_EQ(r.runs.size(), 1u);
    const geomfit::gcode::Run& run = r.runs[0];
    EXPECT_TRUE(run.absoluteE);
    // Amounts in hundredths: 10.1 minus 10 is 10 units, then 10.25 minus 10.1 and 10.4 minus 10.25
    // are 15 units each.
    EXPECT_EQ(run.eAmount, (std::vector<std::int64_t>{10, 15, 15}));
    // The absolute E after each move, in the same hundredths.
    EXPECT_EQ(run.eAfter, (std::vector<std::int64_t>{1010, 1025, 1040}));
    // The start point plus one end per move.
    ASSERT_EQ(run.points.size(), 4u);
    EXPECT_EQ(run.points[0].x, 0.0);
    EXPECT_EQ(run.points[3].x, 3.0);
    EXPECT_DOUBLE_EQ(run.points[0].w, 0.025);

    // substr(4) drops the prelude's "G21\n" so that G20 stands in its place and the program is in
    // inches.
    const ScanResult inches = Scan("G20\n" + Program("G1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\n").substr(4), ScanOptions{});
    ASSERT_EQ(inches.runs.size(), 1u);
    EXPECT_TRUE(inches.runs[0].inches);
    // The same width as in millimetres, divided by 25.4 mm per inch.
    EXPECT_DOUBLE_EQ(inches.runs[0].points[0].w, 0.025 / 25.4);
}

TEST(GcodeScanner, CountsMovesArcsAndMalformedLines) {
    const ScanResult r = Scan(Program("G1 X1 Y0 E0.1\nG1 X1.2.3\nG2 X3 Y0 I1 J0\nG1 X\n"), ScanOptions{});
    EXPECT_EQ(r.moves, 3);  // G1 X0 Y0, G1 X1 and the arc; malformed lines are not counted as moves
    EXPECT_EQ(r.arcs, 1);
    // Both "G1 X1.2.3" and the bare "G1 X" count as malformed, though the line parser above gives
    // the second one a bare word.
    EXPECT_EQ(r.malformed, 2);
    EXPECT_EQ(r.firstMalformedLine, 6);
    EXPECT_EQ(r.lines, 8);
}

// The first reading's facts, every line parsed (the reference for the reading that parses only
// the lines that can add to them).
FileFacts FactsOfEveryLine(const std::string& text) {
    FileFacts facts;
    ParsedLine parsed;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        begin = end + 1;
        ParseLine(line, &parsed);
        if (parsed.kind != LineKind::Command || parsed.letter != 'G') continue;
        facts.inches = facts.inches || parsed.code == 20;
        if (parsed.code > 3 && parsed.code != 92) continue;
        bool numbers = true;
        for (const Word& w : parsed.words) {
            numbers = numbers && w.hasNumber;
            // E decimals above kMaxEDecimals are left out of the count.
            if (w.letter == 'E' && w.number.decimals <= kMaxEDecimals) {
                facts.eDecimals = std::max(facts.eDecimals, w.number.decimals);
            }
            // XY decimals come from every word that carries a coordinate or arc geometry.
            if (w.letter == 'X' || w.letter == 'Y' || w.letter == 'I' || w.letter == 'J' || w.letter == 'R') {
                facts.xyDecimals = std::max(facts.xyDecimals, w.number.decimals);
            }
        }
        // A move counts only when its code is 0 to 3 and every word has a number, so "G1 X" adds
        // decimals but is not a move.
        facts.hasMoves = facts.hasMoves || (parsed.code >= 0 && parsed.code <= 3 && numbers);
    }
    return facts;
}

// Each of 3000 random files is read by ReadFacts, which may skip lines, and by the reference,
// which parses every line. The two must report the same facts.
TEST(GcodeReader, FirstReadingAsIfEveryLineWereParsed) {
    // Lines of every kind that carry numbers with decimals where a quick look could misjudge them:
    // signs, lower case, comments, bare letters, malformed words, other commands, G20 late.
    const char* const pieces[] = {
        "G1",    "G0",   "g1",  "G2",  "G92",   "G20",     "g20",       "G+020", "G-20",  "G20.0",      "G21",
        "G29.1", "M117", "N12", " X",  " Y",    " I",      " J",        " R",    " E",    " e",         " x",
        " Z",    " F",   " S",  " X ", " ;",    " (c",     ")",         "*",     "-",     "+",          ".",
        "20",    "1",    "12",  ".5",  "0.125", "3.14159", "2.0000001", "7.",    "1.2.3", " ; X1.23456"};
    std::uint64_t state = 77;
    auto next = [&state](std::size_t n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>((state >> 33) % n);
    };
    for (std::int32_t file = 0; file < 3000; ++file) {
        std::string text;
        const std::size_t lines = 1 + next(30);
        for (std::size_t l = 0; l < lines; ++l) {
            // Most lines look like a slicer's moves, the rest like anything at all.
            if (next(3) != 0) {
                // The fractions are not zero-padded, so X carries 1 to 3 decimals, Y 1 or 2, and E
                // 1 to 5.
                text += "G1 X" + std::to_string(next(200)) + "." + std::to_string(next(1000)) + " Y" +
                        std::to_string(next(200)) + "." + std::to_string(next(100)) + " E." +
                        std::to_string(next(100000));
            } else {
                const std::size_t words = 1 + next(8);
                for (std::size_t w = 0; w < words; ++w) text += pieces[next(std::size(pieces))];
            }
            // One line in five ends in a carriage return and newline, so that the returned
            // carriage return cannot count as part of a number.
            text += next(5) == 0 ? "\r\n" : "\n";
        }
        const FileFacts expected = FactsOfEveryLine(text);
        ScanOptions o;
        const FileFacts got = ReadFacts(ReadString(text), o);
        ASSERT_EQ(got.xyDecimals, expected.xyDecimals) << text;
        ASSERT_EQ(got.eDecimals, expected.eDecimals) << text;
        ASSERT_EQ(got.inches, expected.inches) << text;
        ASSERT_EQ(got.hasMoves, expected.hasMoves) << text;
    }
}

// The units are divided by ten to the power decimals, and trailing zeros and a bare point are
// dropped. For example, 53830 with 3 gives "53.83", 100 with 2 gives "1", and -5 with 3 gives
// "-0.005".
TEST(GcodeWriter, DecimalTextOfUnits) {
    struct Case {
        std::int64_t units;
        std::int32_t decimals;
        const char* text;
    } cases[] = {
        {53830, 3, "53.83"},
        {-5, 3, "-0.005"},
        {0, 3, "0"},
        {-0, 5, "0"},
        {120000, 3, "120"},
        {7, 0, "7"},
        {-1370, 5, "-0.0137"},
        {100, 2, "1"},
        {123456789, 4, "12345.6789"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatUnits(c.units, c.decimals), c.text) << c.units;
        // AppendUnits must add to the existing text rather than replace it.
        std::string appended = "G1 X";
        AppendUnits(&appended, c.units, c.decimals);
        EXPECT_EQ(appended, std::string("G1 X") + c.text) << c.units;
    }
}

// The text appended without a string of its own is the string's text, for every sign, size and
// count of decimals (the string's building is the reference).
TEST(GcodeWriter, AppendedUnitsAsFormatted) {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::int32_t k = 0; k < 20000; ++k) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 4 bits plus one give 1 to 16 digits.
        const auto digits = static_cast<std::int32_t>(state >> 60) + 1;  // 1 to 16 digits
        std::int64_t units = static_cast<std::int64_t>((state >> 8) % 10000000000000000u);
        // The sixteen-digit value is cut down to the chosen count of digits.
        for (std::int32_t d = digits; d < 16; ++d) units /= 10;
        // Trailing zeros, where the number still fits.
        if (k % 3 == 0 && units <= std::numeric_limits<std::int64_t>::max() / 1000) units *= 1000;
        if (k % 2 == 1) units = -units;
        // 0 to 12 decimals, so the decimals are sometimes more than the digits and the text gets
        // leading zeros.
        const std::int32_t decimals = k % 13;
        std::string appended;
        AppendUnits(&appended, units, decimals);
        ASSERT_EQ(appended, FormatUnits(units, decimals)) << units << " " << decimals;
    }
    // The ends of the range, no decimals asked for, and more than the quick path takes.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // One above the minimum, whose negation still fits in an int64.
    const std::int64_t least = std::numeric_limits<std::int64_t>::min() + 1;
    for (const std::int64_t units : {std::int64_t{0}, std::int64_t{-7}, std::int64_t{1000}, most, least}) {
        // A negative count, none, and counts above 18 and up to 41 are compared against
        // FormatUnits like any other.
        for (const std::int32_t decimals : {-2, 0, 18, 19, 20, 40, 41}) {
            std::string appended = "G1 X";
            AppendUnits(&appended, units, decimals);
            ASSERT_EQ(appended, "G1 X" + FormatUnits(units, decimals)) << units << " " << decimals;
        }
    }
}

}  // namespace

// The scanner reads its input in pieces: wherever the input is cut, by the buffer or by a reader
// that hands over a few bytes at a time, it finds the same runs, and the text between runs with the
// runs' own text gives back the input byte for byte.
TEST(GcodeScanner, InputCutAnywhereGivesTheSameRunsAndText) {
    // The text mixes carriage-return line ends, a comment, a feed change, an empty line and an M
    // command, and it ends without a line end, so that every kind of cut has a case.
    const std::string text = Program(
                                 "G1 X1 Y0 E0.1\r\nG1 X2 Y0 E0.1\r\n;c\nG1 X3 Y1 E0.1\nG1 X4 Y1.5 E0.1\nG1 X5 Y1.75 "
                                 "E0.1 F900\n\nM107\nG1 X6 Y2 E0.1\nG1 X7 Y2 E0.1\n") +
                             "G1 X8 Y2 E0.1\nG1 X9 Y2 E0.1";  // no line ending at the end
    struct Scanned {
        std::vector<geomfit::gcode::Run> runs;
        std::string whole;
        std::int32_t xyDecimals = 0;
    };
    // Memory handed from reading to reading, as the command does, whatever it held before.
    geomfit::gcode::LineBuffer shared;
    auto scan = [&text, &shared](std::size_t buffer, std::size_t piece, bool reuse = false) {
        Scanned got;
        ScanOptions o;
        o.bufferSize = buffer;
        if (reuse) o.lineBuffer = &shared;
        // The text between runs and each run's own text are collected in one string, so the test
        // can compare it with the input byte for byte.
        o.onText = [&got](std::string_view t) { got.whole += t; };
        o.onRun = [&got](geomfit::gcode::Run&& run) {
            got.whole += run.text;
            got.runs.push_back(std::move(run));
        };
        // The facts are read first by their own reader over the same pieces and then passed to
        // Scan, as a two-pass reading needs.
        got.xyDecimals = Scan(ReadString(text, piece), ReadFacts(ReadString(text, piece), o), o).xyDecimals;
        return got;
    };
    const Scanned expected = scan(kReadBuffer, 0);
    ASSERT_EQ(expected.whole, text);
    // Three runs, the first ended by the comment, with 2 XY decimals from 1.75 and 1.5.
    ASSERT_EQ(expected.runs.size(), 3u);
    EXPECT_EQ(expected.xyDecimals, 2);
    EXPECT_EQ(expected.runs[0].newline, "\r\n");
    // Every buffer size from one byte to one past the text, so that every line end and every
    // number is cut at some point.
    for (std::size_t buffer = 1; buffer <= text.size() + 1; ++buffer) {
        for (const auto& [piece, reuse] :
             {std::pair<std::size_t, bool>{0, false}, {1, false}, {2, false}, {5, false}, {0, true}, {3, true}}) {
            SCOPED_TRACE(testing::Message() << "buffer " << buffer << ", pieces of " << piece << ", reused " << reuse);
            const Scanned got = scan(buffer, piece, reuse);
            ASSERT_EQ(got.whole, text);
            ASSERT_EQ(got.runs.size(), expected.runs.size());
            EXPECT_EQ(got.xyDecimals, expected.xyDecimals);
            for (std::size_t k = 0; k < got.runs.size(); ++k) {
                const geomfit::gcode::Run &a = got.runs[k], &b = expected.runs[k];
                EXPECT_EQ(a.text, b.text);
                ASSERT_EQ(a.lines.size(), b.lines.size());
                for (std::size_t m = 0; m < a.lines.size(); ++m) {
                    EXPECT_EQ(a.lines[m].begin, b.lines[m].begin);
                    EXPECT_EQ(a.lines[m].size, b.lines[m].size);
                }
                EXPECT_EQ(a.eAmount, b.eAmount);
                EXPECT_EQ(a.feedWord, b.feedWord);
                EXPECT_EQ(a.newline, b.newline);
                ASSERT_EQ(a.points.size(), b.points.size());
                for (std::size_t i = 0; i < a.points.size(); ++i) {
                    EXPECT_EQ(a.points[i].x, b.points[i].x);
                    EXPECT_EQ(a.points[i].y, b.points[i].y);
                }
            }
        }
    }
}

// A line too long to hold (binary data without line ends, say) is passed through in pieces as a
// command the reader does not know: wherever it is cut, the same runs and every byte come back.
TEST(GcodeScanner, LinesTooLongToHoldPassThroughInPieces) {
    // The comment line is 101 bytes against a maxLine of 32, so it cannot be held whole.
    const std::string text = Program("G1 X1 Y0 E0.1\nG1 X2 Y0 E0.1\n;" + std::string(100, 'x') +
                                     "\nG1 X3 Y0 E0.1\nG1 X4 Y0 E0.1\nG1 X5 Y0 E0.1\n");
    for (std::size_t buffer = 1; buffer <= 40; ++buffer) {
        SCOPED_TRACE(buffer);
        ScanOptions o;
        o.bufferSize = buffer;
        o.maxLine = 32;
        std::string whole;
        std::vector<std::size_t> runMoves;
        o.onText = [&whole](std::string_view t) { whole += t; };
        o.onRun = [&](geomfit::gcode::Run&& run) {
            whole += run.text;
            runMoves.push_back(run.lines.size());
        };
        const ScanResult r = Scan(ReadString(text, 3), ReadFacts(ReadString(text, 3), o), o);
        EXPECT_EQ(whole, text);
        // The long line is counted once as an unknown line, however many pieces it passes through
        // in.
        EXPECT_EQ(r.unknown, 1);
        // After the unknown line the position is lost: the next move only finds it again.
        EXPECT_EQ(runMoves, (std::vector<std::size_t>{2, 2}));
    }
}

// Long files are read in parallel parts for their decimals: what the last part says counts as much
// as the first, and runs reach a caller's callback in file order, after the decimals.
TEST(GcodeScanner, PartsReadInParallelAgreeWithOneReader) {
    std::string body;
    // The body is made longer than 600000 bytes so that it splits into parts, with a comment every
    // 40 moves to end runs.
    for (int i = 0; body.size() < 600000; ++i) {
        body += "G1 X" + std::to_string(i % 50) + " Y" + std::to_string(i % 7) + " E0.1\n";
        if (i % 40 == 0) body += ";LAYER\n";
    }
    // The most decimals and the only G20 are in the last lines, so a part that was skipped would
    // change the facts.
    body += "G20\nG21\nG1 X1.23456 Y2 E0.123456\nG1 X2 Y2 E0.1\nG1 X3 Y2 E0.1\n";
    const std::string text = Program(body);
    ScanOptions one;
    const ScanResult expected = Scan(text, one);
    EXPECT_EQ(expected.xyDecimals, 5);
    EXPECT_EQ(expected.eDecimals, 6);
    for (std::int32_t threads : {2, 3}) {
        SCOPED_TRACE(threads);
        ScanOptions o;
        o.threads = threads;
        std::vector<std::int32_t> decimals;
        std::vector<geomfit::gcode::Run> handed;
        // The decimals must be reported before any run reaches the caller.
        o.onDecimals = [&](std::int32_t xy, std::int32_t e, bool inches) {
            EXPECT_TRUE(handed.empty());
            decimals = {xy, e, inches ? 1 : 0};
        };
        o.onRun = [&](geomfit::gcode::Run&& run) { handed.push_back(std::move(run)); };
        const ScanResult r = Scan(text, o);
        // Inches is reported even though G21 follows the G20.
        EXPECT_EQ(decimals, (std::vector<std::int32_t>{5, 6, 1}));
        EXPECT_TRUE(r.runs.empty());
        ASSERT_EQ(handed.size(), expected.runs.size());
        for (std::size_t k = 0; k < handed.size(); ++k) {
            EXPECT_EQ(handed[k].lines.size(), expected.runs[k].lines.size());
            // Equal start offsets show that the runs arrive in file order.
            EXPECT_EQ(handed[k].lines.front().begin, expected.runs[k].lines.front().begin);
            EXPECT_EQ(handed[k].eAmount, expected.runs[k].eAmount);
        }
    }
}
