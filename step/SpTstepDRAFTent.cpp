// Parameter readers of the drafting and machining entities, with the name tables that turn
// terminator names, text alignments, paths and roles into numbers.
#include "step/SpTstepDRAFTent.h"

#include <algorithm>
#include <strings.h>

#include "step/SpTstepREADsteps.h"

using namespace stepread;

namespace {

// The index of the text among the names (compared without case), or -1.
template <size_t N>
int32_t indexOfName(const char* text, const char* const (&names)[N])
{
    for (size_t i = 0; text && i < N; ++i)
        if (strcasecmp(text, names[i]) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t terminatorSymbolOf(const char* name)
{
    static const char* const names[] = {"blanked arrow", "blanked box", "blanked dot", "dimension origin",
                                        "filled arrow",  "filled box",  "filled dot",  "integral symbol",
                                        "open arrow",    "slash",       "unfilled arrow"};
    const int32_t i = indexOfName(name, names);
    // Unknown names draw as an open arrow.
    return i < 0 ? 8 : i;
}

// A string read into the lexer's scratch text; empty for '$' or anything else.
const char* scratchString(SpTstepLN& in)
{
    in.scratch = SpTstr();
    in.skipBlanksAndComments();
    if (*in.cursor == '\'')
        in.readString(in.scratch);
    return in.scratch.text();
}

} // namespace

void SpTstepDRAUGHTINGmodel::readParameters(SpTstepLN& in)
{
    if (!readBase(in)) return;
    next(in);
    in.readRef(context);
}

void SpTstepDRAUGHTINGmodel2::readParameters(SpTstepLN& in)
{
    in.skipRecord();
}

void SpTstepDRAUGHTINGpreDEFINEDtextFONT::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readString(name);
}

void SpTstepTEXTstyleWboxCHAR::readParameters(SpTstepLN& in)
{
    if (!readOne(in)) return;
    next(in);
    if (!in.expectOpen()) return;
    struct Field {
        const char* name;
        double* value;
    } fields[] = {{"BOX_HEIGHT", &boxHeight}, {"BOX_WIDTH", &boxWidth}, {"BOX_SLANT_ANGLE", &boxSlantAngle},
                  {"BOX_ROTATE_ANGLE", &boxRotateAngle}};
    in.skipBlanksAndComments();
    while ((*in.cursor >= 'A' && *in.cursor <= 'Z') || *in.cursor == '_') {
        in.readWord(in.scratch);
        if (!in.expectOpen()) return;
        for (const Field& f : fields)
            if (in.scratch.equalsText(f.name)) {
                in.readReal(*f.value);
                break;
            }
        if (!in.expectClose()) return;
        in.skipBlanksAndComments();
        if (*in.cursor == ',') {
            ++in.cursor;
            in.skipBlanksAndComments();
        }
    }
}

void SpTstepTEXTliteral2::readLiteral(SpTstepLN& in)
{
    static const char* const alignments[] = {"baseline left", "baseline centre", "baseline right"};
    static const char* const paths[] = {".LEFT.", ".RIGHT.", ".UP.", ".DOWN."};
    in.readString(literal);
    next(in);
    in.readRef(placement);
    next(in);
    const int32_t a = indexOfName(scratchString(in), alignments);
    if (a >= 0) alignment = a;
    next(in);
    in.readWord(in.scratch);
    path = std::max(0, indexOfName(in.scratch.text(), paths));
    next(in);
    in.readRef(font);
}

void SpTstepTEXTliteral2::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    readLiteral(in);
    in.skipRecord();
}

void SpTstepTEXTliteral::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    readLiteral(in);
}

void SpTstepTEXTliteralWblankBOX::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    readLiteral(in);
    next(in);
    in.readRef(blanking);
}

void SpTstepTEXTliteralWextent::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    readLiteral(in);
    next(in);
    in.readRef(extent);
}

void SpTstepTEXTliteralWblankBOX2::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readRef(blanking);
    in.expectClose();
}

void SpTstepDRAUGHTINGcallout2::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readRefList(contents);
    in.skipRecord();
}

void SpTstepDRAUGHTINGcallout::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    in.readRefList(contents);
}

void SpTstepDEFINEDsymbol::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    in.readRef(definition);
    next(in);
    in.readRef(target);
}

void SpTstepSYMBOLtarget::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    in.readRef(placement);
    next(in);
    in.readReal(xScale);
    next(in);
    in.readReal(yScale);
}

void SpTstepPREdefinedTermSymbol::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    symbol = terminatorSymbolOf(scratchString(in));
}

void SpTstepTERMINATORsymbol2::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readRef(annotatedCurve);
    in.skipRecord();
}

void SpTstepDIMcrvTERMINATOR2::readParameters(SpTstepLN& in)
{
    static const char* const roles[] = {".ORIGIN.", ".TARGET."};
    if (!open(in)) return;
    in.readWord(in.scratch);
    role = std::max(0, indexOfName(in.scratch.text(), roles));
    in.skipRecord();
}

void SpTstepPLANARextent::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    in.readReal(sizeInX);
    next(in);
    in.readReal(sizeInY);
}

void SpTstepDRAWdefinition::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readString(drawingNumber);
    next(in);
    in.readString(drawingType);
}

void SpTstepDRAWsheetREV::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readString(name);
    next(in);
    in.readRefList(items);
    next(in);
    in.readRef(context);
}

void SpTstepDRAWsheetREVusage::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readRef(area);
    next(in);
    in.readRef(inSet);
    next(in);
    in.readString(sheetNumber);
}

void SpTstepMACHrelationship::readParameters(SpTstepLN& in)
{
    if (!open(in, 2)) return;
    in.readRef(relating);
    next(in);
    in.readRef(related);
    if (!hasValue) return;
    next(in);
    in.readReal(value);
}

void SpTstepACTIONpropertyREP::readParameters(SpTstepLN& in)
{
    if (!open(in, 2)) return;
    in.readRef(property);
    next(in);
    in.readRef(representation);
}

void SpTstepACTIONproperty::readParameters(SpTstepLN& in)
{
    if (!openLabel(in, label)) return;
    next(in);
    in.readRef(definition);
}
