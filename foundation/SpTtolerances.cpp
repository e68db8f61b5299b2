// The tolerance record: construction, copying, stack pops, the checked setter of the native
// file's accuracy and the reading of "TolDefault".
#include "foundation/SpTtolerances.h"

#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtextLINE.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

SpTtolerances toleranceSettings;

SpTtolerances::SpTtolerances() { accuracyStack.append(kDefaultAccuracy); }

SpTtolerances::SpTtolerances(const SpTtolerances& other)
    : angleTolerance(other.angleTolerance),
      samePointTolerance(other.samePointTolerance),
      sameKnotTolerance(other.sameKnotTolerance),
      computationalAccuracy(other.computationalAccuracy),
      sameWeightTolerance(other.sameWeightTolerance),
      zTolerance(other.zTolerance),
      planarityTolerance(other.planarityTolerance),
      edgeMatchAccuracy(other.edgeMatchAccuracy),
      scaleStack(other.scaleStack),
      parameterScaleStack(other.parameterScaleStack),
      accuracyStack(other.accuracyStack),
      surfaceStack(other.surfaceStack),
      directionLengthStack(other.directionLengthStack)
{
}

void SpTtolerances::replaceAccuracy(double relative)
{
    popAccuracy();
    pushAccuracy(relative);
}

void popTolerance(SpTtolerances* tolerances)
{
    if (tolerances) tolerances->popScale();
}

void popSecondToleranceScale(SpTtolerances* tolerances)
{
    if (tolerances) tolerances->popParameterScale();
}

void SpTtolBRACKET::popAll()
{
    for (; scales > 0; --scales) tol->popScale();
    for (; parameterScales > 0; --parameterScales) tol->popParameterScale();
    for (; accuracies > 0; --accuracies) tol->popAccuracy();
    for (; surfaces > 0; --surfaces) tol->popSurface();
    for (; directionPairs > 0; --directionPairs) tol->popDirectionLengths();
}

// ---- the stored accuracy of a native file ---------------------------------------------------

namespace {

void appendNumber(double value)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = 0;
    msgLog.appendNarrowText(text);
}

} // namespace

bool SpTtolerances::isAcceptedAccuracy(double relative)
{
    return std::isfinite(relative) && relative > 1e-7 && relative <= 0.01;
}

bool SpTtolerances::setAccuracyFrom(double relative, const char16_t* source)
{
    if (isAcceptedAccuracy(relative)) {
        replaceAccuracy(relative);
        return true;
    }
    // A zero, negative, NaN or huge value would silently break every convergence test.
    msgLog.appendWarningTag();
    msgLog.appendText(u"Computation accuracy ");
    msgLog.appendText(source);
    msgLog.appendText(u" is out of range (");
    appendNumber(relative);
    msgLog.appendText(u"), which must lie above 1e-07 and at most 0.01; the current value ");
    appendNumber(accuracyStack.count > 0 ? currentAccuracy() : 0.0);
    msgLog.appendText(u" is kept.");
    msgLog.endLine();
    return false;
}

// ---- "TolDefault" ---------------------------------------------------------------------------

namespace {

enum TolKey { kComputationalAccuracy, kMsSamePoint, kMsComputation, kSameKnot, kSameWeight, kZTolerance, kKeyCount };

constexpr std::string_view kKeyWords[kKeyCount] = {"ComputationalAccuracy", "MsSamePointTolerance",
                                                   "MsComputationAccuracy", "SameKnotTolerance",
                                                   "SameWeightTolerance",   "ZTolerance"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool endsToken(char c) { return c == 0 || c == '#' || isBlank(c); }

bool startsNumber(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

bool continuesNumber(char c) { return startsNumber(c) || c == 'E' || c == 'e'; }

} // namespace

// Tokens of the defaults file over the narrow line reader: white space and line breaks separate
// them, '#' starts a comment that runs to the end of the line.
class SpTtolDefaultREADER {
public:
    explicit SpTtolDefaultREADER(SpTbasicLINE& line) : line(line) {}

    void readInto(SpTtolerances& tolerances)
    {
        while (nextToken()) {
            const int key = keyAtCursor();
            if (key < 0) {
                // A stray number or a word that is no key: skipped, so reading always moves on.
                skipToken();
                continue;
            }
            line.cursor += kKeyWords[key].size();
            if (!nextToken() || !startsNumber(*line.cursor)) continue; // the word is classified next
            char* start = line.cursor;
            double value = 0.0;
            char* end = readNumber(start, &value);
            // A refused value stays where it is and is skipped as a stray number.
            if (tolerances.applyDefault(key, value)) line.cursor = end;
        }
    }

private:
    // Skips white space and comments, reading further lines; false at the end of the file.
    bool nextToken()
    {
        for (;;) {
            while (isBlank(*line.cursor)) ++line.cursor;
            if (*line.cursor != 0 && *line.cursor != '#') return true;
            // A comment runs to the real end of the line: the rest of a line cut for length
            // is comment too.
            const bool inComment = *line.cursor == '#';
            bool cut = line.lineCut;
            line.readLine();
            while (inComment && cut && !line.atEnd) {
                cut = line.lineCut;
                line.readLine();
            }
            if (line.atEnd) return false;
        }
    }

    int keyAtCursor() const
    {
        const std::string_view rest(line.cursor);
        for (int k = 0; k < kKeyCount; ++k) {
            const std::string_view word = kKeyWords[k];
            if (rest.substr(0, word.size()) == word && endsToken(line.cursor[word.size()])) return k;
        }
        return -1;
    }

    void skipToken()
    {
        while (!endsToken(*line.cursor)) ++line.cursor;
    }

    // The run of number characters at start, converted in the C locale; 0 when it is no number
    // or lies outside the range of a double.
    static char* readNumber(char* start, double* value)
    {
        char* end = start;
        while (continuesNumber(*end)) ++end;
        const char* first = start;
        if (*first == '+' && first + 1 < end && *(first + 1) != '-' && *(first + 1) != '+') ++first;
        double parsed = 0.0;
        auto result = std::from_chars(first, end, parsed);
        *value = result.ec == std::errc() ? parsed : 0.0;
        return end;
    }

    SpTbasicLINE& line;
};

bool SpTtolerances::applyDefault(int key, double value)
{
    if (!(value > 0.0) || !std::isfinite(value)) return false;
    switch (key) {
    case kComputationalAccuracy: computationalAccuracy = value; break;
    case kMsSamePoint: samePointTolerance = value; break;
    case kMsComputation: return setAccuracyFrom(value, u"in \"TolDefault\"");
    case kSameKnot: sameKnotTolerance = value; break;
    case kSameWeight: sameWeightTolerance = value; break;
    case kZTolerance: zTolerance = value; break;
    default: return false;
    }
    return true;
}

void SpTtolerances::readDefaultsFile() { readDefaultsFrom(programFilePath("TolDefault")); }

bool SpTtolerances::readDefaultsFrom(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    SpTreadRCline line(&in);
    SpTtolDefaultREADER(line).readInto(*this);
    return true;
}

void SpTtolerances::readDefaultsText(std::string_view text)
{
    std::istringstream in{std::string(text)};
    SpTreadRCline line(&in);
    SpTtolDefaultREADER(line).readInto(*this);
}
