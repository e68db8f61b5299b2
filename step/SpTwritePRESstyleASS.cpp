// Style chains, styled items, layer assignments and the closing presentation representation of
// the AP214 writer.
#include "step/SpTwritePRESstyleASS.h"

#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTlayer.h"
#include "step/SpTstepRECORDS.h"
#include "step/SpTstepTEXT.h"
#include "step/SpTwriteSTEP.h"

namespace {

using P = SpTstepPARAMS;

// Writes colours and layers for records that are already in the file. A colour is chosen for an
// entity, its style chain is written once per colour and kind of geometry, and a styled item ties
// the chain to the record. Styled item ids and layer members gather in the writer until
// writePresentationRepresentation puts them out, so that call has to come last. Outside AP214 the
// public style and layer functions do nothing.
constexpr int32_t curveFontCode = 313;
constexpr int32_t fillAreaStyleCode = 315;
constexpr int32_t fillAreaStyleColourCode = 316;
constexpr int32_t surfaceStyleFillAreaCode = 326;
constexpr int32_t surfaceSideStyleCode = 324;
constexpr int32_t styleAssignmentCode = 321;
constexpr int32_t predefinedColours = 8;

// Presentation belongs to AP214 files only.
bool presenting(const SpTwriteSTEP& w)
{
    return w.protocol == stepProtocolAp214;
}

// Compares addresses, not colour values: null and the predefined colour 0 both count as no colour
// set.
bool isDefaultColour(const SpTcolor* colour)
{
    return !colour || colour == colorTable.predefinedColor(0);
}

int32_t writeStyleAssignment(SpTwriteSTEP& w, int32_t style)
{
    SpTstepREFlist assignment(styleAssignmentCode, 0);
    assignment.refs.append(style);
    return writeStepRecord(w, assignment);
}

// Records refer to each other by the id returned on writing, so colour and font go out before the
// curve style, and that before its assignment.
int32_t writeCurveChain(SpTwriteSTEP& w, const SpTcolor& colour)
{
    const int32_t c = writeColour(w, colour);
    const int32_t font = P::record(w, curveFontCode).str("continuous").end();
    return writeStyleAssignment(w, writeCurveStyleRecord(w, font, c));
}

int32_t writePointChain(SpTwriteSTEP& w, const SpTcolor& colour)
{
    return writeStyleAssignment(w, writePointStyleRecord(w, writeColour(w, colour)));
}

// Built from the inside out, since each record needs the id of the one it wraps: colour, fill
// colour, fill style, fill area, side style, usage, and last the assignment.
int32_t writeSurfaceChain(SpTwriteSTEP& w, const SpTcolor& colour)
{
    SpTstepONEref fillColour(fillAreaStyleColourCode, 1);
    fillColour.ref = writeColour(w, colour);
    SpTstepREFlist fillStyle(fillAreaStyleCode, 1);
    fillStyle.refs.append(writeStepRecord(w, fillColour));
    SpTstepONEref fillArea(surfaceStyleFillAreaCode, 0);
    fillArea.ref = writeStepRecord(w, fillStyle);
    SpTstepREFlist side(surfaceSideStyleCode, 1);
    side.refs.append(writeStepRecord(w, fillArea));
    SpTstepSURFACEstyleUSAGE usage;
    usage.style = writeStepRecord(w, side);
    return writeStyleAssignment(w, writeStepRecord(w, usage));
}

// The chain of the slot, written on first use for the colour; then the styled item.
void styleInstance(SpTwriteSTEP& w, int32_t instance, const SpTcolor& colour,
                   int32_t SpTwritePRESstyleASS::*slot, int32_t (*writeChain)(SpTwriteSTEP&, const SpTcolor&))
{
    // Keyed by the address of the colour; a new key starts with 0 in each slot, which means not
    // written yet. Two red curves with the same colour object share one assignment but get a
    // styled item each.
    int32_t& assignment = w.colourStyles[&colour].*slot;
    if (assignment == 0)
        assignment = writeChain(w, colour);
    SpTstepSTYLEDitem item;
    item.styles.append(assignment);
    item.item = instance;
    // Kept because the closing representation has to list every styled item.
    w.styledItemIds.append(writeStepRecord(w, item));
}

void assignLayers(SpTwriteSTEP& w, int32_t instance, const SpTlayerLIST& layers)
{
    auto* node = layers.head;
    if (!node)
        return;
    // The list is a ring, so the walk ends on coming back to the head; testing for null would not
    // stop it.
    do {
        if (node->value)
            layerAssignmentFor(w, *node->value).assignedItems.append(instance);
        node = node->next;
    } while (node != layers.head);
}

} // namespace

// Goes from the most specific colour to the least: the one along the drawing path, the entity's
// own, the segment colour of a composite curve, then the fallback. The fallback is returned as it
// is, so the result may be null, and then the callers write no style.
SpTcolor* exportColour(const SpTdbENTITY& entity, const SpTdrawPATH* path, SpTcolor* fallback)
{
    SpTcolor* colour = path ? entity.getPathColor(path) : nullptr;
    if (isDefaultColour(colour))
        colour = entity.getColor();
    if (isDefaultColour(colour) && entity.type == kTypeCompCrv)
        colour = static_cast<const SpTdbCOMPOSITE&>(entity).getSegmentColor();
    return isDefaultColour(colour) ? fallback : colour;
}

int32_t writeColour(SpTwriteSTEP& w, const SpTcolor& colour)
{
    // Only the predefined objects 1 to 8 match, by address. A colour with equal values in another
    // object is written as RGB.
    for (int32_t n = 1; n <= predefinedColours; ++n) {
        if (colorTable.predefinedColor(n) != &colour)
            continue;
        SpTstepDRAFTpreDEFcolour predefined;
        predefined.colourNumber = n;
        return writeStepRecord(w, predefined);
    }
    SpTstepCOLOURrgb rgb;
    rgb.red = colour.red;
    rgb.green = colour.green;
    rgb.blue = colour.blue;
    return writeStepRecord(w, rgb);
}

void writeCurveStyle(SpTwriteSTEP& w, int32_t instance, SpTdbTOPent& entity, const SpTdrawPATH* path,
                     SpTcolor* fallback, const SpTlayerLIST* layers)
{
    if (!presenting(w))
        return;
    if (const SpTcolor* colour = exportColour(entity, path, fallback))
        styleInstance(w, instance, *colour, &SpTwritePRESstyleASS::curveStyle, writeCurveChain);
    // Layers do not depend on a colour, so they are assigned even when no style was written.
    writeEntityLayers(w, instance, entity, layers);
}

void writePointStyle(SpTwriteSTEP& w, int32_t instance, SpTdbTOPent& entity, const SpTdrawPATH* path,
                     SpTcolor* fallback, const SpTlayerLIST* layers)
{
    if (!presenting(w))
        return;
    if (const SpTcolor* colour = exportColour(entity, path, fallback))
        styleInstance(w, instance, *colour, &SpTwritePRESstyleASS::pointStyle, writePointChain);
    writeEntityLayers(w, instance, entity, layers);
}

// Leaves out the layers, so that bodies and single faces can share it and assign theirs
// differently.
void writeSurfaceStyle(SpTwriteSTEP& w, int32_t instance, SpTdbENTITY& entity, const SpTdrawPATH* path,
                       SpTcolor* fallback)
{
    if (!presenting(w))
        return;
    if (const SpTcolor* colour = exportColour(entity, path, fallback))
        styleInstance(w, instance, *colour, &SpTwritePRESstyleASS::surfaceStyle, writeSurfaceChain);
}

void writeSurfaceAndFaceStyles(SpTwriteSTEP& w, int32_t instance, SpTdbTOPent& entity, const SpTdrawPATH* path,
                               SpTcolor* fallback, const SpTlayerLIST* layers)
{
    if (!presenting(w))
        return;
    writeSurfaceStyle(w, instance, entity, path, fallback);
    writeEntityLayers(w, instance, entity, layers);
    // Only a body has faces to visit, and the cast below relies on this test.
    if (entity.type != kTypeBody)
        return;
    SpTdbBREPiter faces;
    faces.startOnBody(reinterpret_cast<const SpTdbBODY*>(&entity));
    for (SpTdbFACE* face = faces.currentFace(); face; face = faces.nextFace()) {
        // The faces must have been written before this call; one without a record has nothing a
        // style could refer to and is skipped.
        const int32_t written = w.writtenRecord(face);
        if (written == 0)
            continue;
        // No fallback is passed, so a face gets its own style only if it has a colour of its own
        // or along the path. The others are left to the body's style.
        writeSurfaceStyle(w, written, *face, path, nullptr);
        writeFaceLayers(w, written, *face);
    }
}

void writeEntityLayers(SpTwriteSTEP& w, int32_t instance, SpTdbTOPent& entity, const SpTlayerLIST* layers)
{
    if (!presenting(w))
        return;
    // The entity's own layers win, and the ones passed in count only when it has none; the two are
    // not merged.
    if (!entity.layers.isEmpty())
        assignLayers(w, instance, entity.layers);
    else if (layers)
        assignLayers(w, instance, *layers);
}

void writeFaceLayers(SpTwriteSTEP& w, int32_t instance, SpTdbFACE& face)
{
    if (!presenting(w))
        return;
    assignLayers(w, instance, face.layers);
}

// Layers are matched by their encoded name, so different layer objects with the same name share
// one assignment. The vector holds pointers, so the returned reference stays good when more
// assignments are added.
SpTstepPRESNlayerASS& layerAssignmentFor(SpTwriteSTEP& w, const SpTlayer& layer)
{
    const SpTstr name = encodedStepString(layer.getName());
    for (const auto& assignment : w.layerAssignments)
        if (assignment->name.equals(name))
            return *assignment;
    w.layerAssignments.push_back(std::make_unique<SpTstepPRESNlayerASS>());
    w.layerAssignments.back()->name = name;
    return *w.layerAssignments.back();
}

int32_t writePresentationRepresentation(SpTwriteSTEP& w, SpTdbMODEL* model)
{
    if (!presenting(w))
        return 0;
    // Written only now because an assignment record lists its members, and these can grow until
    // the last entity is done. A second call would write them again.
    for (const auto& assignment : w.layerAssignments)
        writeStepRecord(w, *assignment);
    SpTstepMECHdesignGEOMpresnREP presentation;
    presentation.context = w.writeRepresentationContext(model);
    for (int32_t i = 0; i < w.styledItemIds.count; ++i)
        presentation.items.append(w.styledItemIds[i]);
    // The record is written even when no item was styled.
    return writeStepRecord(w, presentation);
}
