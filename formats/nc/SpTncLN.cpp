// G-code blocks read word by word: motion, distance and unit codes, modal coordinates and centre
// words, polylines flushed at every change between rapid and feed, arcs clockwise for G2 and
// counterclockwise for G3 in the plane G17, G18 or G19 selects.
#include "formats/nc/SpTncLN.h"

#include "foundation/FilePaths.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtextLINE.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbMODEL.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr int32_t msgReadingFile = 62442;
constexpr int32_t msgFailOpenInput = 62506;
constexpr int32_t msgParsingDone = 62507;
constexpr int32_t kRed = 2, kGreen = 3, kBlue = 4;

bool isNumberChar(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

void skipBlanks(std::string_view line, size_t& at)
{
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
}

// An integer after optional blanks; false (nothing consumed but the blanks) when none.
bool readInt(std::string_view line, size_t& at, int32_t& out)
{
    skipBlanks(line, at);
    size_t end = at;
    if (end < line.size() && (line[end] == '+' || line[end] == '-')) ++end;
    const size_t digits = end;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end == digits) return false;
    long long value = std::strtoll(std::string(line.substr(at, end - at)).c_str(), nullptr, 10);
    out = static_cast<int32_t>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, value)));
    at = end;
    return true;
}

// A real of digits, signs, points and exponent letters after optional blanks.
bool readReal(std::string_view line, size_t& at, double& out)
{
    skipBlanks(line, at);
    if (at >= line.size() || !isNumberChar(line[at])) return false;
    size_t end = at;
    while (end < line.size() && (isNumberChar(line[end]) || line[end] == 'E' || line[end] == 'e')) ++end;
    const std::string text(line.substr(at, end - at));
    char* stop = nullptr;
    const double value = std::strtod(text.c_str(), &stop);
    at = end;
    if (stop == text.c_str() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

double distance3(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

void distributeHelixHeight(SpTgeomBSPLcrv& curve, int axis, double a, double b)
{
    const int n = curve.n();
    if (n < 1 || curve.is2D) return;
    std::vector<double> legs(n);
    double total = 0.0;
    for (int k = 1; k <= n; ++k) {
        double p[3], q[3];
        curve.getControlPoint(k - 1, p);
        curve.getControlPoint(k, q);
        legs[k - 1] = distance3(p, q);
        total += legs[k - 1];
    }
    if (!(total > 0.0)) return;
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) {
        sum += legs[k - 1];
        double* stored = curve.controlPoint(k);
        const double w = curve.nonRational ? 1.0 : stored[3];
        stored[axis] = (a + (b - a) * sum / total) * w;
    }
    double* first = curve.controlPoint(0);
    first[axis] = a * (curve.nonRational ? 1.0 : first[3]);
    curve.clearCaches(true);
}

SpTncLN::SpTncLN(SpTdbMODEL* model) : m_model(model) {}

void SpTncLN::restartAt(const double* point) { pending.assign(point, point + 3); }

void SpTncLN::addCurve(SpTgeomBSPLcrv* curve, int32_t block, int32_t color)
{
    if (!curve) return;
    auto* entity = new SpTdbTOPbsplCRV(curve, m_model, nullptr);
    addAttribute(entity->attributes, "NcEnt", kAttriInt32, SpTattriVALUE::ofInt32(block));
    entity->setColor(colorTable.predefinedColor(color));
    curves.push_back(entity);
}

void SpTncLN::flushNcPolyline(int32_t block, int32_t mode)
{
    const int count = static_cast<int>(pending.size() / 3);
    if (count < 2) return;
    std::vector<double> points(pending);
    for (double& x : points) x *= unitFactor;
    addCurve(makePolylineBspline(points.data(), count, 3, false, 3), block, mode == 1 ? kRed : kGreen);
    if (mode == 0) {
        auto* rapid = static_cast<SpTdbTOPbsplCRV*>(curves.back());
        rapid->lineFont = 2;
        rapid->secondSetting = 2;
    }
}

void SpTncLN::makeNcArc(const double* endPoint, const double* centrePoint)
{
    const double* S0 = current();
    double S[3] = {S0[0], S0[1], S0[2]}, E[3] = {endPoint[0], endPoint[1], endPoint[2]},
           C[3] = {centrePoint[0], centrePoint[1], centrePoint[2]};
    const bool anyCentre = m_given[3] || m_given[4] || m_given[5];
    for (int i = 0; i < 3; ++i) {
        S[i] *= unitFactor;
        E[i] *= unitFactor;
        C[i] *= unitFactor;
    }
    if (!anyCentre) {
        addCurve(makeLineBspline(S, E, 1, 3, false), blockNumber, kRed);
        return;
    }
    // The plane from G17/G18/G19; without one, the centre words the block gives.
    int axis = 2;
    if (plane == 18) axis = 1;
    else if (plane == 19) axis = 0;
    else if (plane == 0) axis = m_given[3] ? (m_given[4] ? 2 : 1) : 0;
    const double height = E[axis];
    E[axis] = S[axis];
    C[axis] = S[axis];
    // Clockwise (G2) seen from the axis' positive end is counterclockwise about its negative.
    double normal[3] = {0, 0, 0};
    normal[axis] = motionMode == 2 ? -1.0 : 1.0;
    SpTtolerances tol(toleranceSettings);
    tol.pushScale(std::max(tol.computationalAccuracy, 1e-6));
    // Coincident ends make a whole circle; the arc ends exactly at E otherwise.
    SpTgeomBSPLcrv* arc = makeArcFromCentreStartEnd(C, S, E, true, tol, normal);
    if (!arc) return;
    // An arc in the plane z = 0 comes back two-dimensional; a helix needs its heights.
    if (arc->is2D) arc->promoteTo3D();
    if (std::fabs(height - S[axis]) > 1e-6) distributeHelixHeight(*arc, axis, S[axis], height);
    addCurve(arc, blockNumber, kRed);
}

void SpTncLN::makeNcDrillCycle(const double* point)
{
    const double* L0 = current();
    const double L[3] = {L0[0] * unitFactor, L0[1] * unitFactor, L0[2] * unitFactor};
    const double P[3] = {point[0] * unitFactor, point[1] * unitFactor, point[2] * unitFactor};
    const double D[3] = {P[0], P[1], cycleDepth * unitFactor};
    std::vector<double> path(L, L + 3);
    if (distance3(P, L) > 1e-10) path.insert(path.end(), P, P + 3);
    path.insert(path.end(), D, D + 3);
    path.insert(path.end(), P, P + 3);
    addCurve(makePolylineBspline(path.data(), static_cast<int>(path.size() / 3), 3, false, 3), blockNumber, kBlue);
}

void SpTncLN::processNcMotion(double* point, const double* centre)
{
    const bool linear = previousMode == 0 || previousMode == 1;
    switch (motionMode) {
    case 0:
    case 1:
        if (linear && previousMode != motionMode) {
            flushNcPolyline(firstBlock, previousMode);
            firstBlock = blockNumber;
            restartAt(current());
        }
        if (distance3(point, current()) * distance3(point, current()) > 1e-20)
            pending.insert(pending.end(), point, point + 3);
        previousMode = motionMode;
        return;
    case 2:
    case 3:
        if (linear) {
            flushNcPolyline(firstBlock, previousMode);
            firstBlock = blockNumber;
        }
        makeNcArc(point, centre);
        firstBlock = blockNumber;
        restartAt(point);
        previousMode = motionMode;
        return;
    case 81:
        if (linear) {
            flushNcPolyline(firstBlock, previousMode);
            firstBlock = blockNumber;
        }
        cycleDepth = point[2];
        if (m_given[0] || m_given[1]) {
            const double height = current()[2];
            point[2] = height;
            if (std::fabs(cycleDepth - height) > 1e-6) makeNcDrillCycle(point);
            restartAt(point);
        } else {
            point[2] = current()[2];
        }
        previousMode = 81;
        return;
    default:
        return;
    }
}

void SpTncLN::parseBlock(std::string_view line)
{
    std::fill(std::begin(m_given), std::end(m_given), false);
    bool numbered = false;
    size_t at = 0;
    while (true) {
        skipBlanks(line, at);
        if (at >= line.size()) break;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[at++])));
        if (letter == '%' || letter == '(' || letter == '/') break;
        const char* words = "XYZIJK";
        if (const char* w = std::strchr(words, letter); w && letter) {
            double value = 0.0;
            if (readReal(line, at, value)) {
                m_words[w - words] = value;
                m_given[w - words] = true;
            }
            continue;
        }
        if (letter == 'G') {
            int32_t code = 0;
            if (!readInt(line, at, code)) {
                m_ok = false;
                continue;
            }
            if (code == 0 || code == 1 || code == 2 || code == 3 || code == 81) motionMode = code;
            else if (code == 80) motionMode = 0;
            else if (code == 90 || code == 91) distanceMode = code;
            else if (code == 17 || code == 18 || code == 19) plane = code;
            else if (code == 20 || code == 70 || code == 21 || code == 71) {
                const SpTlengthUNITS units = (code == 20 || code == 70)
                                                 ? SpTlengthUNITS(SpTlengthUNITS::Inches)
                                                 : SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
                if (m_model) unitFactor = m_model->unitConversionFactor(units);
            }
            continue;
        }
        if (letter == 'N') {
            int32_t n = 0;
            if (readInt(line, at, n)) {
                blockNumber = n;
                numbered = true;
            }
            continue;
        }
        // Feeds, speeds, tools, M codes and radius words are passed over.
        while (at < line.size() && (isNumberChar(line[at]) || line[at] == 'E' || line[at] == 'e')) ++at;
    }
    if (!numbered) blockNumber = m_lineCount;
    const bool any = std::find(std::begin(m_given), std::end(m_given), true) != std::end(m_given);
    if (!any) return;
    double point[3], centre[3];
    const double* here = current();
    for (int i = 0; i < 3; ++i) {
        if (distanceMode == 91) {
            point[i] = here[i] + (m_given[i] ? m_words[i] : 0.0);
            centre[i] = here[i] + (m_given[i + 3] ? m_words[i + 3] : 0.0);
        } else {
            point[i] = m_words[i];
            centre[i] = m_words[i + 3];
        }
    }
    processNcMotion(point, centre);
}

bool SpTncLN::parseNcBlocks(std::istream& in)
{
    // Lines of at most 2,048 characters: a longer one is cut with a warning and its rest read
    // as the next block, so no line, however long, is held whole.
    SpTbasicLINE line;
    line.input = &in;
    line.commentChar = '(';
    line.separator = 0;
    line.errorLimit = 20;
    line.warningLimit = 20;
    for (;;) {
        line.readLine();
        if (!line.skipFn(line) && line.atEnd) break;
        m_lineCount = line.lineCount;
        const std::string_view block(line.cursor);
        progressMeter.advance(static_cast<double>(block.size()));
        parseBlock(block);
    }
    if (m_ok && (previousMode == 0 || previousMode == 1)) flushNcPolyline(firstBlock, previousMode);
    return m_ok;
}

bool SpTncLN::parseNcBlocks(std::string_view text)
{
    std::istringstream in{std::string(text)};
    return parseNcBlocks(in);
}

bool readNcFile(SpTdbMODEL* model, const char16_t* path, SpTgenLIST<SpTdbTOPent*>& results)
{
    std::ifstream in;
    int64_t size = 0;
    if (!openInputFile(path, in, &size)) {
        msgLog.appendErrorTag().appendText(formatMessage(msgFailOpenInput, path ? path : u""));
        msgLog.endLine();
        progressMeter.endStage();
        return false;
    }
    if (progressMeter.isActive()) progressMeter.setStageTotal(size);
    msgLog.appendInfoTag().appendStringId(msgReadingFile).appendNarrowText(" ").appendText(path);
    msgLog.endLine();
    SpTncLN reader(model);
    const bool ok = reader.parseNcBlocks(in);
    msgLog.appendInfoTag().appendStringId(msgParsingDone);
    msgLog.endLine();
    progressMeter.endStage();
    for (SpTdbTOPent* curve : reader.curves) {
        if (ok) results.appendToList(curve);
        else if (model) model->removeEntity(curve);
        else delete curve;
    }
    return ok;
}
