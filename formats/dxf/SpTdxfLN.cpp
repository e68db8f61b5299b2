// DXF output: one group code or value per line, reals shortened from 15 digits, the colour index
// built from its hue groups and levels, and SPLINEs over [0, 1] with their weights.
#include "formats/dxf/SpTdxfLN.h"

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "platform/os/SafeFileWrite.h"

#include <cfenv>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t msgFailOpenOutput = 62483;
constexpr int32_t msgWritingFile = 62512;

std::array<std::array<float, 3>, 256> buildColorTable()
{
    std::array<std::array<float, 3>, 256> table{};
    const int fixed[10][3] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0},   {0, 255, 0},     {0, 255, 255},
                              {0, 0, 255},   {255, 0, 255}, {255, 255, 255}, {152, 152, 152}, {192, 192, 192}};
    const auto set = [&table](int index, double r, double g, double b) {
        // Halves round to the even integer (76.5 gives 76, 127.5 gives 128).
        const double rgb[3] = {r, g, b};
        for (int i = 0; i < 3; ++i) table[index][i] = static_cast<float>(std::nearbyint(rgb[i]) / 255.0);
    };
    for (int i = 0; i < 10; ++i) set(i, fixed[i][0], fixed[i][1], fixed[i][2]);
    const double corners[7][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    const double levels[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    for (int g = 0; g < 24; ++g) {
        const double hue = 15.0 * g / 60.0;
        const int sector = static_cast<int>(hue);
        const double f = hue - sector;
        double c[3];
        for (int i = 0; i < 3; ++i) c[i] = corners[sector][i] + f * (corners[sector + 1][i] - corners[sector][i]);
        for (int k = 0; k < 5; ++k) {
            const double L = 255.0 * levels[k];
            set(10 + 10 * g + 2 * k, L * c[0], L * c[1], L * c[2]);
            set(11 + 10 * g + 2 * k, L * (0.5 + 0.5 * c[0]), L * (0.5 + 0.5 * c[1]), L * (0.5 + 0.5 * c[2]));
        }
    }
    const int greys[6] = {84, 118, 152, 187, 221, 255};
    for (int i = 0; i < 6; ++i) set(250 + i, greys[i], greys[i], greys[i]);
    return table;
}

} // namespace

const std::array<std::array<float, 3>, 256>& dxfColorTable()
{
    static const std::array<std::array<float, 3>, 256> table = buildColorTable();
    return table;
}

int32_t dxfColorNumber(const float* rgb, std::string& out)
{
    const auto& table = dxfColorTable();
    int best = 0;
    double bestDistance = INFINITY;
    for (int i = 0; i < 256; ++i) {
        const double dr = rgb[0] - table[i][0], dg = rgb[1] - table[i][1], db = rgb[2] - table[i][2];
        const double d = 0.299 * dr * dr + 0.587 * dg * dg + 0.114 * db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    char text[16];
    std::snprintf(text, sizeof text, "%6d", best);
    out = text;
    return static_cast<int32_t>(out.size());
}

SpTdxfLN::SpTdxfLN(std::ostream* out)
{
    output = out;
}

void SpTdxfLN::pair(const char* code, const char* value)
{
    writeText(code);
    flushLine();
    writeText(value);
    flushLine();
}

void SpTdxfLN::pairReal(const char* code, double value)
{
    writeText(code);
    flushLine();
    writeReal(value);
    flushLine();
}

void SpTdxfLN::pairInt(const char* code, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%6d", value);
    pair(code, text);
}

bool SpTdxfLN::writeHeader(qvxos::SafeFileWriter& file, const char16_t* fileName, const SpTboxREC& box, int32_t unitsCode)
{
    if (!file.open()) {
        msgLog.appendText(formatMessage(msgFailOpenOutput, fileName ? fileName : u""));
        msgLog.endLine();
        return false;
    }
    output = &file.stream();
    msgLog.appendInfoTag().appendText(formatMessage(msgWritingFile, fileName ? fileName : u""));
    msgLog.endLine();
    pair("  0", "SECTION");
    pair("  2", "HEADER");
    pair("  9", "$ACADVER");
    // SPLINE entities and $INSUNITS need R2000 (AC1015); R10 has neither.
    pair("  1", "AC1015");
    pair("  9", "$ACADMAINTVER");
    pair(" 70", "     6");
    pair("  9", "$EXTMIN");
    pairReal(" 10", box.minCorner[0]);
    pairReal(" 20", box.minCorner[1]);
    pairReal(" 30", box.minCorner[2]);
    pair("  9", "$EXTMAX");
    pairReal(" 10", box.maxCorner[0]);
    pairReal(" 20", box.maxCorner[1]);
    pairReal(" 30", box.maxCorner[2]);
    // $LUNITS is the display format (2: decimal); the unit itself goes into $INSUNITS.
    pair("  9", "$LUNITS");
    pairInt(" 70", 2);
    pair("  9", "$INSUNITS");
    pairInt(" 70", unitsCode);
    pair("  0", "ENDSEC");
    pair("  0", "SECTION");
    pair("  2", "TABLES");
    const auto table = [this](const char* name, const char* handle, const char* count) {
        pair("  0", "TABLE");
        pair("  2", name);
        pair("  5", handle);
        pair("330", "0");
        pair("100", "AcDbSymbolTable");
        pair(" 70", count);
    };
    table("VPORT", "8", "     1");
    pair("  0", "ENDTAB");
    table("LTYPE", "5", "     6");
    pair("  0", "ENDTAB");
    table("LAYER", "2", "     2");
    pair("  0", "LAYER");
    pair("  5", "10");
    pair("330", "2");
    pair("100", "AcDbSymbolTableRecord");
    pair("100", "AcDbLayerTableRecord");
    pair("  2", "0");
    pair(" 70", "     0");
    pair(" 62", "     7");
    pair("  6", "Continuous");
    pair("370", "    -3");
    pair("390", "F");
    pair("  0", "ENDTAB");
    table("STYLE", "3", "     1");
    pair("  0", "ENDTAB");
    table("VIEW", "6", "     0");
    pair("  0", "ENDTAB");
    table("UCS", "7", "     0");
    pair("  0", "ENDTAB");
    table("DIMSTYLE", "A", "     1");
    pair("100", "AcDbDimStyleTable");
    pair("  0", "ENDTAB");
    table("BLOCK_RECORD", "1", "     1");
    pair("  0", "ENDTAB");
    pair("  0", "ENDSEC");
    pair("  0", "SECTION");
    pair("  2", "ENTITIES");
    return true;
}

void SpTdxfLN::writeLine(const double* start, const double* end, const char* color)
{
    pair("  0", "LINE");
    pair("100", "AcDbEntity");
    pair("100", "AcDbLine");
    pair(" 62", color);
    const char* startCodes[3] = {" 10", " 20", " 30"};
    const char* endCodes[3] = {" 11", " 21", " 31"};
    for (int i = 0; i < 3; ++i) pairReal(startCodes[i], start[i]);
    for (int i = 0; i < 3; ++i) pairReal(endCodes[i], end[i]);
}

void SpTdxfLN::writeSpline(const SpTgeomBSPLcrv& source, const double* normal, const char* color)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(new SpTgeomBSPLcrv(source));
    SpTtolerances tol(toleranceSettings);
    if (curve->rangeEnd() > curve->rangeStart()) curve->reparametrize(0.0, 1.0, tol);
    pair("  0", "SPLINE");
    pair("100", "AcDbEntity");
    pair("100", "AcDbSpline");
    if (normal) {
        pairReal("210", normal[0]);
        pairReal("220", normal[1]);
        pairReal("230", normal[2]);
    }
    pair(" 62", color);
    double a[3], b[3];
    curve->getStartPoint(a);
    curve->getEndPoint(b);
    const bool closed = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 1e-7;
    const int n = curve->n(), p = curve->degree();
    pairInt(" 70", 4 + (normal ? 8 : 0) + (closed ? 1 : 0));
    pairInt(" 71", p);
    pairInt(" 72", n + p + 2);
    pairInt(" 73", n + 1);
    pairInt(" 74", 0);
    pairReal(" 42", tol.sameKnotTolerance);
    pairReal(" 43", 1e-7);
    for (int i = 0; i < n + p + 2; ++i) pairReal(" 40", curve->knots()[i]);
    for (int i = 0; i <= n; ++i) {
        double P[3];
        curve->getControlPoint(i, P);
        pairReal(" 10", P[0]);
        pairReal(" 20", P[1]);
        pairReal(" 30", P[2]);
        pairReal(" 41", curve->nonRational ? 1.0 : curve->controlPoint(i)[curve->dim - 1]);
    }
}

void SpTdxfLN::writeEnd()
{
    pair("  0", "ENDSEC");
    pair("  0", "EOF");
}
