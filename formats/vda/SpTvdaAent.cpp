// Parameter reading of the VDA-FS statements and the resolution of their names; counts are
// checked against what the rest of the file can hold before anything is allocated.
#include "formats/vda/SpTvdaAent.h"

#include "formats/vda/SpTvdaLN.h"
#include "formats/vda/SpTvdaREADER.h"

#include <cstring>
#include <numbers>

namespace {

// Turns one statement into a typed entity in steps driven by the reader: createVdaEntity picks the
// class from the command word, parseParameters fills its fields from the line, and resolveNames
// later finds the entities it refers to. Parsing stores references as names only, since a
// statement may refer to one that comes later in the file. The helpers treat commas as optional
// and most missing reals as 0.0; a false result makes the reader mark the entity invalid.
constexpr int32_t msgInvalidModelSpaceCurve = 62879;

// The next real after an optional comma; false when none was there or the input ended.
bool nextReal(SpTvdaLN& line, double& out, bool first = false)
{
    if (!first) line.skipSeparator();
    return line.readReal(out) > 0 && !line.atEnd;
}

// The next real, 0.0 when there is none.
void optionalReal(SpTvdaLN& line, double& out)
{
    line.skipSeparator();
    line.readReal(out);
}

bool readValues(SpTvdaLN& line, std::vector<double>& out, int64_t count)
{
    // A negative count is refused here too, before the cast to size_t could make it huge. A
    // missing real becomes 0.0 without failing the list; only the end of the input does that.
    if (!line.canHold(count)) return false;
    out.resize(static_cast<size_t>(count));
    for (double& v : out) optionalReal(line, v);
    return !line.atEnd;
}

bool nextName(SpTvdaLN& line, SpTstr& out)
{
    line.skipSeparator();
    return line.readToken(out) > 0;
}

// An order and its coefficients for each of the coordinates.
bool readSegment(SpTvdaLN& line, SpTvdaSEGMENT& s, int32_t coordinates)
{
    line.skipSeparator();
    if (line.readInt(s.order) == 0 || s.order < 1) return false;
    // The product is formed in 64 bits, because an order near the int32 limit times 3 would
    // overflow before canHold could refuse it.
    return readValues(line, s.coefficients, int64_t(s.order) * coordinates);
}

bool readSegments(SpTvdaLN& line, std::vector<double>& parameters, std::vector<SpTvdaSEGMENT>& segments, int32_t n,
                  int32_t coordinates)
{
    // n segments are bounded by n + 1 parameters, so n = 2 reads 3. Each segment brings at least
    // an order and one coefficient, hence 2n values must fit before segments is resized.
    if (!line.canHold(int64_t(n) * 2) || !readValues(line, parameters, int64_t(n) + 1)) return false;
    segments.resize(static_cast<size_t>(n));
    for (SpTvdaSEGMENT& s : segments)
        if (!readSegment(line, s, coordinates)) return false;
    return true;
}

} // namespace

// A type that does not override this, such as SpTvdaTOP, is marked invalid by the reader and the
// rest of its statement is skipped.
bool SpTvdaAent::parseParameters(SpTvdaLN&) { return false; }
bool SpTvdaAent::resolveNames(SpTvdaREADER&) { return true; }

bool SpTvdaPOINT::parseParameters(SpTvdaLN& line)
{
    optionalReal(line, x);
    optionalReal(line, y);
    optionalReal(line, z);
    return !line.atEnd;
}

bool SpTvdaPSET::parseParameters(SpTvdaLN& line)
{
    int32_t n = 0;
    line.skipSeparator();
    // A point set without points is invalid, whereas MDI accepts a count of 0. With n = 4 and 3
    // values per point, 12 reals follow.
    if (line.readCount(n) == 0 || n == 0) return false;
    return readValues(line, values, int64_t(n) * valuesPerPoint);
}

bool SpTvdaMDI::parseParameters(SpTvdaLN& line)
{
    int32_t n = 0;
    line.skipSeparator();
    if (line.readInt(n) == 0) return false;
    // No points for a count of 0 or below.
    if (n <= 0) return !line.atEnd;
    return readValues(line, values, int64_t(n) * valuesPerPoint);
}

bool SpTvdaPOLYcurve::parseParameters(SpTvdaLN& line)
{
    int32_t n = 0;
    line.skipSeparator();
    if (line.readPositiveCount(n) == 0) return false;
    return readSegments(line, parameters, segments, n, 3);
}

bool SpTvdaCIRCLE::parseParameters(SpTvdaLN& line)
{
    // The array order is the order of the values in the statement, so moving an entry would put
    // values into the wrong fields.
    double* const values[] = {&centre[0], &centre[1], &centre[2], &radius,   &axis1[0], &axis1[1],
                              &axis1[2],  &axis2[0],  &axis2[1],  &axis2[2], &startAngle, &endAngle};
    for (double* v : values) optionalReal(line, *v);
    // The angles are read in degrees: 90 is stored as pi / 2.
    startAngle *= std::numbers::pi / 180.0;
    endAngle *= std::numbers::pi / 180.0;
    return !line.atEnd;
}

bool SpTvdaSURF::parseParameters(SpTvdaLN& line)
{
    line.skipSeparator();
    if (line.readPositiveCount(countU) == 0) return false;
    line.skipSeparator();
    if (line.readPositiveCount(countV) == 0) return false;
    // With countU = 2 and countV = 3 there are 6 patches, 3 u parameters and 4 v parameters. The
    // check on patchCount * 2 stands for the two orders each patch must bring.
    const int64_t patchCount = int64_t(countU) * countV;
    if (!line.canHold(patchCount * 2) || !readValues(line, parametersU, int64_t(countU) + 1) ||
        !readValues(line, parametersV, int64_t(countV) + 1))
        return false;
    patches.resize(static_cast<size_t>(patchCount));
    for (SpTvdaPATCH& p : patches) {
        line.skipSeparator();
        if (line.readInt(p.orderU) == 0) return false;
        line.skipSeparator();
        if (line.readInt(p.orderV) == 0 || p.orderU < 1 || p.orderV < 1) return false;
        // The product of two int32 orders fits; three times it only once the input could hold it.
        const int64_t terms = int64_t(p.orderU) * p.orderV;
        if (!line.canHold(terms) || !readValues(line, p.coefficients, 3 * terms)) return false;
    }
    return true;
}

bool SpTvdaCONS::parseParameters(SpTvdaLN& line)
{
    line.skipBlanks(line);
    if (line.readToken(surfaceName) == 0 || !nextName(line, curveName)) return false;
    // Here a missing real makes the statement invalid instead of counting as 0.0.
    if (!nextReal(line, s1) || !nextReal(line, s2)) return false;
    int32_t n = 0;
    line.skipSeparator();
    if (line.readPositiveCount(n) == 0) return false;
    return readSegments(line, parameters, segments, n, 2);
}

bool SpTvdaFACE::parseParameters(SpTvdaLN& line)
{
    if (line.readToken(surfaceName) == 0) return false;
    int32_t m = 0;
    line.skipSeparator();
    if (line.readInt(m) == 0 || m < 0 || !line.canHold(m)) return false;
    boundaries.resize(static_cast<size_t>(m));
    for (SpTvdaBOUNDARY& b : boundaries) {
        int32_t c = 0;
        line.skipSeparator();
        // Each CONS takes a name and two reals, hence the factor 3. A count of 0 passes, both here
        // and for the boundaries.
        if (line.readInt(c) == 0 || c < 0 || !line.canHold(int64_t(c) * 3)) return false;
        b.consNames.resize(static_cast<size_t>(c));
        b.parameters.resize(static_cast<size_t>(c) * 2);
        for (int32_t k = 0; k < c; ++k) {
            if (!nextName(line, b.consNames[k])) return false;
            optionalReal(line, b.parameters[2 * k]);
            optionalReal(line, b.parameters[2 * k + 1]);
        }
    }
    return !line.atEnd;
}

bool SpTvdaGROUP::parseParameters(SpTvdaLN& line)
{
    int32_t n = 0;
    line.skipSeparator();
    if (line.readCount(n) == 0 || n == 0 || !line.canHold(n)) return false;
    memberNames.resize(static_cast<size_t>(n));
    for (SpTstr& name : memberNames)
        if (!nextName(line, name)) return false;
    return !line.atEnd;
}

bool SpTvdaTMAT::parseParameters(SpTvdaLN& line)
{
    // Twelve reals fill columns 0 to 2 of the four rows, row after row.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) optionalReal(line, matrix.m[row][col]);
    return !line.atEnd;
}

bool SpTvdaCONS::resolveNames(SpTvdaREADER& r)
{
    SpTvdaAent* s = r.findEntity(surfaceName.text());
    // Entities of all types share one name table, so the type code must be tested before the cast.
    if (!s || s->typeCode != vdaSurf) return false;
    surface.reset(static_cast<SpTvdaSURF*>(s));
    SpTvdaAent* c = r.findEntity(curveName.text());
    if (c && (c->typeCode == vdaCurve || c->typeCode == vdaCircle)) {
        curve.reset(static_cast<SpTvdaCURVES*>(c));
    } else {
        // A missing or unsuitable curve is only reported: the CONS stays valid and curve is left
        // unset, so code using it must expect that.
        r.reportEntityError(msgInvalidModelSpaceCurve, *this);
    }
    return true;
}

bool SpTvdaFACE::resolveNames(SpTvdaREADER& r)
{
    SpTvdaAent* s = r.findEntity(surfaceName.text());
    if (!s || s->typeCode != vdaSurf) return false;
    surface.reset(static_cast<SpTvdaSURF*>(s));
    for (SpTvdaBOUNDARY& b : boundaries) {
        // On success cons[k] belongs to consNames[k] and to parameters 2k and 2k + 1. One name
        // that is unknown or no CONS makes the whole face invalid and leaves later boundaries
        // unresolved.
        b.cons.clear();
        for (const SpTstr& name : b.consNames) {
            SpTvdaAent* c = r.findEntity(name.text());
            if (!c || c->typeCode != vdaCons) return false;
            b.cons.emplace_back(static_cast<SpTvdaCONS*>(c));
        }
    }
    return true;
}

bool SpTvdaGROUP::resolveNames(SpTvdaREADER& r)
{
    members.clear();
    // Unknown names are dropped without failing the group, so members can be shorter than
    // memberNames and the indices need not match.
    for (const SpTstr& name : memberNames)
        if (SpTvdaAent* e = r.findEntity(name.text())) members.emplace_back(e);
    return true;
}

SpTvdaAent* createVdaEntity(const char* word)
{
    if (!word || !*word) return nullptr;
    // The position of a word must equal its SpTvdaTYPE value, because the index found is switched
    // on as that type: CIRCLE stands at 10, which is vdaCircle. A new type needs its word, the
    // loop bound and a case changed together; without the case it would become a SpTvdaTMAT.
    static const char* const words[] = {"BEGINSET", "POINT", "PSET", "MDI",   "CURVE",  "SURF",
                                        "CONS",     "FACE",  "GROUP", "TOP", "CIRCLE", "TMAT"};
    for (int32_t i = 0; i < 12; ++i) {
        if (std::strcmp(word, words[i]) != 0) continue;
        switch (i) {
        case vdaSet: return new SpTvdaSET;
        case vdaPoint: return new SpTvdaPOINT;
        case vdaPset: return new SpTvdaPSET;
        case vdaMdi: return new SpTvdaMDI;
        case vdaCurve: return new SpTvdaPOLYcurve;
        case vdaSurf: return new SpTvdaSURF;
        case vdaCons: return new SpTvdaCONS;
        case vdaFace: return new SpTvdaFACE;
        case vdaGroup: return new SpTvdaGROUP;
        case vdaTop: return new SpTvdaTOP;
        case vdaCircle: return new SpTvdaCIRCLE;
        default: return new SpTvdaTMAT;
        }
    }
    return nullptr;
}
