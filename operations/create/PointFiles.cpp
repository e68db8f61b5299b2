// The point file reader and the report name beside the input.
#include "operations/create/PointFiles.h"

#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

constexpr int32_t kMsgSyntaxError = 62539;
constexpr int32_t kMsgAtLine = 62493;
constexpr int32_t kMsgReadPoints = 62623;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool isNumberStart(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isNumberChar(char c)
{
    return isNumberStart(c) || c == 'E' || c == 'e';
}

void skipBlanks(std::string_view line, size_t& at)
{
    while (at < line.size() && isBlank(line[at])) ++at;
}

// The run of number characters from `at` is consumed whole; its value is what a decimal reading
// from its start gives ("1-2" is 1). False when no value can be read from the run.
bool readNumber(std::string_view line, size_t& at, double& value)
{
    const size_t start = at;
    while (at < line.size() && isNumberChar(line[at])) ++at;
    const char* first = line.data() + start;
    const char* last = line.data() + at;
    // from_chars takes no plus sign; a second sign after it is no number.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '+' || *first == '-') return false;
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Beyond the doubles: too small reads 0, too large infinity, which the caller refuses.
        const std::string_view run(first, size_t(end - first));
        const size_t exponent = run.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < run.size() && run[exponent + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
        return true;
    }
    if (error != std::errc()) return false;
    value = parsed;
    return true;
}

void logSyntaxError(int32_t lineNumber)
{
    const std::u16string number = utf8ToUtf16(std::to_string(lineNumber));
    msgLog.appendErrorTag().appendStringId(kMsgSyntaxError);
    msgLog.appendText(formatMessage(kMsgAtLine, number.c_str())).endLine();
}

enum class Entry { none, point, refused, stop };

// One entry of a line: an optional name, then up to three numbers (four in the homogeneous form).
Entry readEntry(std::string_view line, size_t at, bool homogeneous, double* point, SpTwstr& name)
{
    skipBlanks(line, at);
    if (at >= line.size() || line[at] == '#') return Entry::none;
    if (!isNumberStart(line[at]) && line[at] != '(' && line[at] != '{') {
        const size_t start = at;
        while (at < line.size() && !isBlank(line[at]) && line[at] != '#' && line[at] != '=') ++at;
        name = SpTwstr::fromUtf8(line.substr(start, at - start));
    }
    double values[4] = {0, 0, 0, 0};
    const int wanted = homogeneous ? 4 : 3;
    int given = 0;
    while (given < wanted) {
        while (at < line.size() && !isNumberStart(line[at])) ++at;
        if (at >= line.size()) break;
        double value = 0;
        if (!readNumber(line, at, value) && given == 0) return Entry::stop;
        values[given++] = value;
    }
    if (given == 0) return Entry::stop;
    for (int k = 0; k < 3; ++k) point[k] = values[k];
    if (homogeneous) {
        // Without w the third number divides x and y, and the point lies in z = 0.
        const double divisor = given == 4 ? values[3] : values[2];
        if (divisor == 0) return Entry::refused;
        point[0] = values[0] / divisor;
        point[1] = values[1] / divisor;
        point[2] = given == 4 ? values[2] / divisor : 0.0;
    }
    // A point at infinity would spoil every extent and tolerance scaled by the model's size.
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(point[k])) return Entry::refused;
    return Entry::point;
}

} // namespace

void readPointFile(std::istream& in, SpTpointLIST& points)
{
    std::string line;
    int32_t lineNumber = 0;
    bool homogeneous = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        size_t at = 0;
        if (lineNumber == 1) {
            skipBlanks(line, at);
            // "!#" opens a file of homogeneous coordinates; the rest of that line is a comment.
            if (at < line.size() && line[at] == '!') {
                ++at;
                homogeneous = at < line.size() && line[at] == '#';
            }
        }
        double point[3] = {0, 0, 0};
        SpTwstr name;
        const Entry entry = readEntry(line, at, homogeneous, point, name);
        if (entry == Entry::none) continue;
        if (entry != Entry::point) logSyntaxError(lineNumber);
        if (entry == Entry::stop) break;
        if (entry == Entry::refused) continue;
        points.coords.insert(points.coords.end(), point, point + 3);
        points.names.push_back(std::move(name));
    }
    const std::u16string count = utf8ToUtf16(std::to_string(points.count()));
    msgLog.appendInfoTag().appendText(formatMessage(kMsgReadPoints, count.c_str())).endLine();
}

SpTwstr closestPointReportPath(const SpTwstr& inputPath)
{
    const std::u16string_view path = inputPath.view();
    const size_t separator = path.find_last_of(u"/\\");
    const size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
    size_t nameEnd = path.size();
    // A leading dot names a hidden file; it is no extension.
    const size_t dot = path.find_last_of(u'.');
    if (dot != std::u16string_view::npos && dot > nameStart) nameEnd = dot;
    std::u16string out(path.substr(0, nameEnd));
    out += u"_out.txt";
    return SpTwstr(out);
}
