// Parameter readers of the presentation entities and the model colours of the colour entities.
#include "step/SpTstepPRESNent.h"

#include <strings.h>

#include "modeldb/SpTcolor.h"
#include "step/SpTstepREADsteps.h"

using namespace stepread;

namespace {

// The colour table's match tolerance for colours read from files.
constexpr double colourTolerance = 1e-4;

// A NaN fails both comparisons and so counts as out of range.
bool inUnitRange(double v)
{
    return v >= 0.0 && v <= 1.0;
}

} // namespace

int32_t stepPredefinedColourNumber(const char* name)
{
    // The position gives the number: "magenta" at index 5 returns 6. The order must match the
    // colour table's predefined entries, because modelColour() looks them up by this number.
    static const char* const names[] = {"black", "red", "green", "blue", "yellow", "magenta", "cyan", "white"};
    // A null name ends the loop before the first comparison and gives 0.
    for (int32_t i = 0; name && i < 8; ++i)
        if (strcasecmp(name, names[i]) == 0)
            return i + 1;
    return 0;
}

void SpTstepCOLOURrgb::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    in.readReal(red);
    next(in);
    in.readReal(green);
    next(in);
    in.readReal(blue);
}

SpTcolor* SpTstepCOLOURrgb::modelColour() const
{
    if (!inUnitRange(red) || !inUnitRange(green) || !inUnitRange(blue))
        return colorTable.predefinedColor(0);
    return findOrAddColor(red, green, blue, colourTolerance, 1.0);
}

void SpTstepDRAFTpreDEFcolour::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.skipBlanksAndComments();
    // Without a quoted name colourNumber keeps its 0, which modelColour() turns into the default
    // colour.
    if (*in.cursor != '\'')
        return;
    SpTstr name;
    in.readString(name);
    colourNumber = stepPredefinedColourNumber(name.text());
}

SpTcolor* SpTstepDRAFTpreDEFcolour::modelColour() const
{
    return colorTable.predefinedColor(colourNumber);
}

bool SpTstepONEref::readOne(SpTstepLN& in)
{
    // When the record does not open, ref keeps its 0.
    if (!open(in, before)) return false;
    in.readRef(ref);
    return true;
}

void SpTstepREFlist::readParameters(SpTstepLN& in)
{
    if (!open(in, before)) return;
    in.readRefList(refs);
}

void SpTstepSURFACEstyleUSAGE::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readWord(side);
    next(in);
    in.readRef(style);
}

SpTstepSTYLEDitem::~SpTstepSTYLEDitem()
{
    // Gives back the references that setSlot took.
    for (SpTcolor*& c : slots) {
        SpTrCOUNT::release(c);
        c = nullptr;
    }
}

void SpTstepSTYLEDitem::setSlot(int32_t slot, SpTcolor* colour)
{
    // Added before the old reference is released, so that setting the same colour again cannot
    // drop its last reference in between. The slot must be 0 to slotCount - 1; it is not checked
    // here.
    SpTrCOUNT::addRef(colour);
    SpTrCOUNT::release(slots[slot]);
    slots[slot] = colour;
}

// Leaves the cursor behind the item reference, where the over-riding reader goes on with next() to
// its extra field.
bool SpTstepSTYLEDitem::readStylesAndItem(SpTstepLN& in)
{
    in.readRefList(styles);
    next(in);
    in.readRef(item);
    return true;
}

void SpTstepSTYLEDitem::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    readStylesAndItem(in);
}

void SpTstepOVERRIDINGstyledITEM::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    readStylesAndItem(in);
    next(in);
    in.readRef(overriddenStyle);
}

void SpTstepSTYLEDitem2::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    readStylesAndItem(in);
    in.skipRecord();
}

void SpTstepPRESNlayerASS::readParameters(SpTstepLN& in)
{
    if (!open(in)) return;
    in.readString(name);
    // The item list does not follow the name directly; pass() moves the cursor on to it.
    pass(in, 2);
    in.readRefList(assignedItems);
}

void SpTstepMECHdesignGEOMpresnREP::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    in.readRefList(items);
    next(in);
    in.readRef(context);
}
