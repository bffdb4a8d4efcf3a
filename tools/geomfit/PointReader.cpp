#include "PointReader.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace geomfit {

namespace {

constexpr const char* kSeparators = ",; \t\r";

std::string Trim(const std::string& s) {
    const auto begin = s.find_first_not_of(kSeparators);
    if (begin == std::string::npos) return {};
    const auto end = s.find_last_not_of(kSeparators);
    return s.substr(begin, end - begin + 1);
}

std::vector<std::string> SplitFields(const std::string& row) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (true) {
        const auto begin = row.find_first_not_of(kSeparators, pos);
        if (begin == std::string::npos) break;
        const auto end = row.find_first_of(kSeparators, begin);
        fields.push_back(row.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) break;
        pos = end;
    }
    return fields;
}

// Whole-field parse: "12abc" and "" are not numbers. Accepts what from_chars accepts for
// general floating point, plus a leading '+'.
bool ParseNumber(const std::string& field, double* value) {
    const char* first = field.data();
    const char* last = field.data() + field.size();
    if (first != last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, *value);
    return ec == std::errc() && ptr == last && first != last;
}

}  // namespace

PointFile ReadPoints(std::istream& in,
                     const std::string& name,
                     std::optional<double> tolerance,
                     bool toleranceRequired) {
    PointFile file;
    std::string line;
    int lineNumber = 0;
    bool headerSeen = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        const auto hash = line.find('#');
        const std::string row = Trim(hash == std::string::npos ? line : line.substr(0, hash));
        if (row.empty()) continue;

        const std::vector<std::string> fields = SplitFields(row);
        double values[3] = {0.0, 0.0, 0.0};
        bool numeric = fields.size() >= 2 && fields.size() <= 3;
        for (std::size_t i = 0; numeric && i < fields.size(); ++i) numeric = ParseNumber(fields[i], &values[i]);

        if (!numeric) {
            // A file may start with one line of column names.
            if (!headerSeen && file.points.empty()) {
                headerSeen = true;
                continue;
            }
            throw InputError(fmt::format("{}:{}: expected 2 or 3 numbers, found \"{}\"", name, lineNumber, row));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!std::isfinite(values[i])) {
                throw InputError(fmt::format("{}:{}: expected finite numbers, found \"{}\"", name, lineNumber, row));
            }
        }
        double w = values[2];
        if (tolerance) {
            w = *tolerance;
        } else if (fields.size() == 2 && toleranceRequired) {
            throw InputError(fmt::format(
                "{}:{}: no tolerance: give a third column or --tolerance W, found \"{}\"", name, lineNumber, row));
        }
        if (w < 0.0) {
            throw InputError(fmt::format("{}:{}: negative tolerance {} in \"{}\"", name, lineNumber, w, row));
        }
        file.points.push_back({values[0], values[1], w});
        file.lines.push_back(lineNumber);
    }
    return file;
}

}  // namespace geomfit
