// Point rows are read strictly: a row has exactly the expected fields, each selected field is a
// whole finite number, and anything else stops the program with the file and line. A lenient
// reader once took "0;1,5" for three numbers and an empty field for a value; silent misreads cost
// users more than an error message does.

#include "PointReader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace geomfit {

namespace {

// QuoteForMessage counts source bytes against this limit, so an escaped byte such as \x01 counts
// as one even though it prints as four characters.
constexpr std::size_t kQuotedBytes = 80;
constexpr const char* kBlanks = " \t\r";
// A delimiter of ' ' never splits at single spaces; it always means any run of spaces, tabs or
// carriage returns.
constexpr char kBlankRuns = ' ';  // the delimiter value that stands for runs of blanks

// Reads one line of at most kMaxLineBytes without its end-of-line; false at the end of input.
bool ReadBoundedLine(std::istream& in, std::string* line, const std::string& name, int lineNumber) {
    // Reads straight from the stream buffer with sbumpc, so the line buffer never grows past
    // kMaxLineBytes. A last line without a newline still returns true, because `any` is set. The
    // caller passes the number the line will have once read, so the error names the right line.
    line->clear();
    std::streambuf* buf = in.rdbuf();
    if (buf == nullptr) return false;
    bool any = false;
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) return any;
        any = true;
        if (c == '\n') return true;
        // The check comes before the push, so a line of exactly kMaxLineBytes bytes is accepted
        // and only the next byte throws. A trailing '\r' is kept here and removed later by Trim.
        if (line->size() >= kMaxLineBytes) {
            throw InputError(fmt::format("{}:{}: line longer than {} bytes, not a row of a point file: {}",
                                         name,
                                         lineNumber,
                                         kMaxLineBytes,
                                         QuoteForMessage(*line)));
        }
        line->push_back(static_cast<char>(c));
    }
}

// Where a comment starts: the first '#' outside double quotes, since inside a quoted field it is
// data (a street name "Main St #3").
std::size_t CommentStart(const std::string& line) {
    // Quotes are counted across the whole line, not per field, so an unbalanced quote hides every
    // later '#'.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;  // a doubled quote inside a field toggles twice
        } else if (line[i] == '#' && !quoted) {
            return i;
        }
    }
    return std::string::npos;
}

std::string Trim(const std::string& s) {
    // Treats space, tab and '\r' as blanks, which makes CRLF line endings read like LF ones.
    const auto begin = s.find_first_not_of(kBlanks);
    if (begin == std::string::npos) return {};
    const auto end = s.find_last_not_of(kBlanks);
    return s.substr(begin, end - begin + 1);
}

// Splits a row at `delim` (kBlankRuns: at runs of blanks), with double-quoted fields in which ""
// stands for one quote. False on an unterminated quote or text after a closing quote.
bool SplitFields(const std::string& row, char delim, std::vector<std::string>* fields) {
    // For example, with ',' the row ` 1 ,"a""b", 3` gives the fields "1", "a\"b" and "3".
    fields->clear();
    std::size_t pos = 0;
    const std::size_t n = row.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    for (;;) {
        while (pos < n && isBlank(row[pos]) && !(delim != kBlankRuns && row[pos] == delim)) ++pos;
        std::string field;
        if (pos < n && row[pos] == '"') {
            ++pos;
            for (;;) {
                if (pos >= n) return false;
                if (row[pos] == '"') {
                    if (pos + 1 < n && row[pos + 1] == '"') {
                        field.push_back('"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field.push_back(row[pos++]);
            }
            while (pos < n && isBlank(row[pos]) && !(delim != kBlankRuns && row[pos] == delim)) ++pos;
            // With a real delimiter, only blanks may sit between a closing quote and the next
            // delimiter.
            if (pos < n && delim != kBlankRuns && row[pos] != delim) return false;
        } else {
            const std::size_t begin = pos;
            while (pos < n && (delim == kBlankRuns ? !isBlank(row[pos]) : row[pos] != delim)) ++pos;
            // Unquoted fields are trimmed, so "1, 2" splits into "1" and "2".
            field = Trim(row.substr(begin, pos - begin));
        }
        fields->push_back(std::move(field));
        if (delim == kBlankRuns) {
            while (pos < n && isBlank(row[pos])) ++pos;
            if (pos >= n) return true;
        } else {
            if (pos >= n) return true;
            ++pos;  // the delimiter; a delimiter at the very end leaves one more, empty field
        }
    }
}

// Whole-field parse: "12abc" and "" are not numbers. Accepts what from_chars accepts for
// general floating point, plus a leading '+'.
bool ParseNumber(const std::string& field, double* value) {
    // from_chars takes a leading '-' but not '+', so '+' is stepped over by hand. Checking first
    // != last afterwards rejects a lone "+".
    const char* first = field.data();
    const char* last = field.data() + field.size();
    if (first != last && *first == '+') ++first;
    // The general format also accepts "inf" and "nan"; ReadPoints rejects those later with its
    // finiteness check.
    const auto [ptr, ec] = std::from_chars(first, last, *value);
    return ec == std::errc() && ptr == last && first != last;
}

// Column names: a letter, '_' or a non-ASCII byte first, printable throughout, not a number.
bool LooksLikeName(const std::string& field) {
    // The first byte decides most cases: "1a" is not a name, while "_1" and UTF-8 names are.
    if (field.empty()) return false;
    const auto first = static_cast<unsigned char>(field[0]);
    if (!(std::isalpha(first) || first == '_' || first >= 0x80)) return false;
    for (char ch : field) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return false;
    }
    double unused = 0.0;
    return !ParseNumber(field, &unused);  // "inf" and "nan" read as numbers
}

bool LooksLikeHeader(const std::vector<std::string>& fields) {
    // Requires two or more fields, so a file of one named column is never taken as having a
    // header.
    if (fields.size() < 2) return false;
    for (const auto& f : fields) {
        if (!LooksLikeName(f)) return false;
    }
    return true;
}

// Picks the delimiter in the order ';', ',', tab, blanks. So "1,5;2,5" splits at ';', and its
// fields then fail with the decimal-comma hint.
char DetectDelimiter(const std::string& row) {
    if (row.find(';') != std::string::npos) return ';';
    if (row.find(',') != std::string::npos) return ',';
    if (row.find('\t') != std::string::npos) return '\t';
    return kBlankRuns;
}

std::string Lower(std::string s) {
    // Only ASCII letters change, since tolower runs in the default C locale.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A hint for the commonest misread: numbers written with a decimal comma.
std::string DecimalCommaHint(const std::vector<std::string>& fields) {
    // For example, "1,5" becomes "1.5", which parses, so the hint is added. Text like "a,b" stays
    // unparsable and adds nothing.
    for (const auto& f : fields) {
        if (f.find(',') == std::string::npos) continue;
        std::string dotted = f;
        for (char& c : dotted) c = c == ',' ? '.' : c;
        double unused = 0.0;
        if (ParseNumber(dotted, &unused)) return " (decimal commas are not read: write 1.5, not 1,5)";
    }
    return "";
}

struct Columns {
    // In flexible mode, fieldCount and the indices are unused; each row supplies its own 2 or 3
    // values.
    bool flexible = true;  // no header and no column options: 2 or 3 numbers per row
    std::size_t fieldCount = 0;
    std::size_t x = 0, y = 1;
    std::optional<std::size_t> w;
    std::string xName = "x", yName = "y", wName = "w";
};

std::size_t ResolveColumn(const std::string& option,
                          const std::string& column,
                          const std::vector<std::string>& header,
                          const std::string& name) {
    // A value made only of digits is a 1-based column number, so "0" throws. A number too large
    // for size_t also fails from_chars and gets the same message.
    if (!column.empty() && column.find_first_not_of("0123456789") == std::string::npos) {
        std::size_t number = 0;
        const auto [ptr, ec] = std::from_chars(column.data(), column.data() + column.size(), number);
        if (ec != std::errc() || ptr != column.data() + column.size() || number == 0) {
            throw InputError(fmt::format("{} {}: column numbers start at 1", option, column));
        }
        return number - 1;
    }
    if (header.empty()) {
        throw InputError(fmt::format("{} {}: {} has no header line naming its columns", option, column, name));
    }
    // An exact match wins first. Otherwise the case-insensitive match must be unique: with header
    // "X,x", "--x X" is accepted, while a lowercase-insensitive search alone would be ambiguous.
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == column) return i;
    }
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (Lower(header[i]) != Lower(column)) continue;
        if (found) throw InputError(fmt::format("{} {}: more than one column of {} is named so", option, column, name));
        found = i;
    }
    if (!found) {
        std::string names;
        for (const auto& h : header) names += (names.empty() ? "" : ", ") + h;
        throw InputError(
            fmt::format("{} {}: no such column in {} (columns: {})", option, column, name, QuoteForMessage(names)));
    }
    return *found;
}

// `wanted` must already be lowercase. The first case-insensitive match wins.
std::optional<std::size_t> FindName(const std::vector<std::string>& header, const char* wanted) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (Lower(header[i]) == wanted) return i;
    }
    return std::nullopt;
}

Columns ChooseColumns(const ReadOptions& o,
                      const std::vector<std::string>& header,
                      std::size_t firstRowFields,
                      const std::string& name) {
    Columns c;
    const bool chosen = !o.xColumn.empty() || !o.yColumn.empty() || !o.wColumn.empty();
    // Without a header or column options the columns stay flexible, and each row may have 2 or 3
    // numbers.
    if (header.empty() && !chosen) return c;
    c.flexible = false;
    // Without a header, the first data row fixes how many fields every later row must have.
    c.fieldCount = header.empty() ? firstRowFields : header.size();
    if (!header.empty()) {
        // Columns named x, y and w are taken without options; otherwise the first three.
        const auto hx = FindName(header, "x"), hy = FindName(header, "y");
        if (hx && hy) {
            c.x = *hx;
            c.y = *hy;
            c.w = FindName(header, "w");
        } else if (header.size() >= 3) {
            c.w = 2;
        }
    }
    if (!o.xColumn.empty()) c.x = ResolveColumn("--x", o.xColumn, header, name);
    if (!o.yColumn.empty()) c.y = ResolveColumn("--y", o.yColumn, header, name);
    if (!o.wColumn.empty()) c.w = ResolveColumn("--w", o.wColumn, header, name);
    auto label = [&](std::size_t i) { return i < header.size() ? header[i] : fmt::format("column {}", i + 1); };
    c.xName = label(c.x);
    c.yName = label(c.y);
    if (c.w) c.wName = label(*c.w);
    // An absent w is checked as x, which was already checked. For example, --x 4 with 3-field rows
    // throws "column 4 chosen, but rows have 3 fields".
    for (std::size_t col : {c.x, c.y, c.w.value_or(c.x)}) {
        if (col >= c.fieldCount) {
            throw InputError(fmt::format("{}: column {} chosen, but rows have {} fields", name, col + 1, c.fieldCount));
        }
    }
    return c;
}

}  // namespace

std::string QuoteForMessage(const std::string& text) {
    std::string out = "\"";
    std::size_t shown = 0;
    for (char ch : text) {
        if (shown >= kQuotedBytes) {
            out += fmt::format("...\" ({} bytes)", text.size());
            return out;
        }
        const auto c = static_cast<unsigned char>(ch);
        // For example, `a"b` becomes `"a\"b"`. After 80 source bytes the output ends with ...\"
        // and the full byte count.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7f) {
            out += fmt::format("\\x{:02x}", c);
        } else {
            out += ch;
        }
        ++shown;
    }
    return out + "\"";
}

PointFile ReadPoints(std::istream& in, const std::string& name, const ReadOptions& options) {
    PointFile file;
    PointRun run;
    std::string line;
    std::vector<std::string> fields;
    std::vector<std::string> header;
    std::optional<Columns> columns;
    std::optional<char> delimiter = options.delimiter;
    bool anyContent = false;
    std::size_t pointCount = 0;
    int lineNumber = 0;
    // Columns and the delimiter are fixed by the first content row; every later row must match
    // them.
    while (ReadBoundedLine(in, &line, name, lineNumber + 1)) {
        ++lineNumber;
        // Strips a UTF-8 byte order mark, but only at the start of the first line.
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (line.find('\0') != std::string::npos) {
            throw InputError(
                fmt::format("{}:{}: binary data (a NUL byte), not a text file of points", name, lineNumber));
        }
        const auto hash = CommentStart(line);
        const std::string row = Trim(hash == std::string::npos ? line : line.substr(0, hash));
        if (row.empty()) {
            // Only a truly blank line ends a run; a comment-only line does not. Several blank
            // lines in a row push nothing more, because the run is already empty, which keeps runs
            // non-empty.
            if (hash == std::string::npos && options.blankLinesSplitRuns && !run.points.empty()) {
                file.runs.push_back(std::move(run));
                run = PointRun{};
            }
            continue;
        }
        // The XML check applies only before the first content row; later rows starting with '<'
        // fail as malformed numbers.
        if (!anyContent && row[0] == '<') {
            throw InputError(fmt::format("{}:{}: this is XML (a GPX or KML file?), not rows of numbers: {}",
                                         name,
                                         lineNumber,
                                         QuoteForMessage(row)));
        }
        anyContent = true;
        if (!delimiter) delimiter = DetectDelimiter(row);
        const bool split = SplitFields(row, *delimiter, &fields);
        // A header is taken at most once, and only before the first point, so a named row after
        // data is an error like any other.
        if (split && pointCount == 0 && header.empty() && LooksLikeHeader(fields)) {
            header = fields;
            file.headerLine = lineNumber;
            file.header = QuoteForMessage(row);
            continue;
        }
        if (!columns) columns = ChooseColumns(options, header, fields.size(), name);
        const Columns& c = *columns;

        double x = 0.0, y = 0.0, w = 0.0;
        bool hasW = false;
        if (c.flexible) {
            bool numeric = split && fields.size() >= 2 && fields.size() <= 3;
            // With two fields, w stays 0.0 and hasW stays false, so toleranceRequired decides
            // whether the row is accepted.
            double values[3] = {0.0, 0.0, 0.0};
            for (std::size_t i = 0; numeric && i < fields.size(); ++i) numeric = ParseNumber(fields[i], &values[i]);
            if (!numeric) {
                throw InputError(fmt::format("{}:{}: expected 2 or 3 numbers, found {}{}",
                                             name,
                                             lineNumber,
                                             QuoteForMessage(row),
                                             split ? DecimalCommaHint(fields) : ""));
            }
            x = values[0];
            y = values[1];
            w = values[2];
            hasW = fields.size() == 3;
        } else {
            // A row that fails to split also lands here, and the message then omits the field
            // count it could not determine.
            if (!split || fields.size() != c.fieldCount) {
                throw InputError(fmt::format("{}:{}: expected {} fields{}, found {}",
                                             name,
                                             lineNumber,
                                             c.fieldCount,
                                             split ? fmt::format(" but {} in", fields.size()) : "",
                                             QuoteForMessage(row)));
            }
            auto take = [&](std::size_t col, const std::string& label, double* value) {
                if (ParseNumber(fields[col], value)) return;
                throw InputError(fmt::format("{}:{}: column {}: expected a number, found {}{}",
                                             name,
                                             lineNumber,
                                             label,
                                             QuoteForMessage(fields[col]),
                                             DecimalCommaHint({fields[col]})));
            };
            take(c.x, c.xName, &x);
            take(c.y, c.yName, &y);
            // With --tolerance the w column is not parsed at all, so text in that column does not
            // stop reading.
            if (c.w && !options.tolerance) {
                take(*c.w, c.wName, &w);
                hasW = true;
            }
        }
        // Catches the "inf" and "nan" that ParseNumber lets through.
        if (!std::isfinite(x) || !std::isfinite(y) || (hasW && !std::isfinite(w))) {
            throw InputError(
                fmt::format("{}:{}: expected finite numbers, found {}", name, lineNumber, QuoteForMessage(row)));
        }
        if (options.tolerance) {
            w = *options.tolerance;
        } else if (!hasW && options.toleranceRequired) {
            throw InputError(fmt::format("{}:{}: no tolerance: give a third column or --tolerance W, found {}",
                                         name,
                                         lineNumber,
                                         QuoteForMessage(row)));
        }
        // Also rejects a negative --tolerance, reported at the first point read.
        if (w < 0.0) {
            throw InputError(
                fmt::format("{}:{}: negative tolerance {} in {}", name, lineNumber, w, QuoteForMessage(row)));
        }
        run.points.push_back({x, y, w});
        // lines stays parallel to points, one source line number per point.
        run.lines.push_back(lineNumber);
        ++pointCount;
    }
    // The last run has no blank line after it, so it is pushed here unless it is empty.
    if (!run.points.empty()) file.runs.push_back(std::move(run));
    return file;
}

}  // namespace geomfit
