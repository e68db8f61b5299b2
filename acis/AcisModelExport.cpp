// The model's entities as kernel entities, with the attributes that carry names, colours, layers,
// line styles and blank marks, and the SAT/SAB file write.
#include "acis/AcisModelExport.h"

#include "acis/AcisGroup.h"
#include "acis/AcisLabelConversion.h"
#include "acis/AcisMesh.h"
#include "acis/AcisSurfaceExport.h"
#include "acis/AcisTopologyExport.h"
#include "acis/AcisTransforms.h"
#include "acis/SpTacisLIST.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTlayer.h"
#include "platform/kernel/Kernel.h"
#include "platform/os/SafeFileWrite.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Converts model entities into kernel entities gathered in a holder, and saves such a holder
// through a guarded file write. A fill sets the holder's units and scale first, then sends
// entities through convertEntityToAcis, which descends into assemblies by way of flattenInstance.
// Curves are held back and become wire bodies after the entities around them. During a fill, one
// file-level pointer leads to a cache on the caller's stack, so startFill and endFill must enclose
// the conversion. The writers take the fill as a callback, run once the output is open and the
// kernel is started.
constexpr int32_t msgFailOpenOutput = 62483;
constexpr int32_t msgWritingFile = 62512;
constexpr int32_t msgDoneWriting = 62513;
constexpr int32_t msgFailWrite = 62514;

// Kernel colour index by table position 1 to 8 (black, red, green, blue, yellow, magenta, cyan,
// white): the kernel numbers cyan before yellow.
constexpr int kIndexOfPosition[9] = {-1, 0, 1, 2, 3, 5, 6, 4, 7};

// Read from the options at each call, so the write version has to be settled before names and
// layers are attached.
bool wideText() { return translatorOptions.acisMajorVersion > 15; }

// A named text attribute: wide text from version 16 on, 8-bit before.
template <class Owner>
void addTextAttribute(ENTITY* kernelEntity, const char* name, const Owner& owner)
{
    // Owner is a template parameter because both layers and model entities come through here;
    // getName and getNameNarrow are all it has to offer.
    runApiBlock(1, [&] {
        if (wideText())
            api_add_generic_named_attribute(kernelEntity, name, owner.getName(), SplitLose, MergeKeepLost, TransIgnore, CopyIgnore);
        else
            api_add_generic_named_attribute(kernelEntity, name, owner.getNameNarrow(), SplitLose, MergeKeepLost, TransIgnore,
                                            CopyIgnore);
    });
}

// Keeps a colour component within the range given to rgb_color: 1.2 becomes 1.0 and -0.1 becomes
// 0.0.
double clamp01(float v) { return std::clamp(double(v), 0.0, 1.0); }

// The entity's colour on the occurrence, its own otherwise, the inherited one for the default.
SpTcolor* effectiveColour(const SpTdbENTITY& entity, const SpTdrawPATH* path, SpTcolor* inherited)
{
    // A path colour that is the default goes straight to the inherited one; the entity's own is
    // not tried then. The result may be null, for which setAcisColor attaches nothing.
    SpTcolor* c = nullptr;
    if (path) c = entity.getPathColor(path);
    if (!c) c = entity.getColor();
    if (!c || c == colorTable.predefinedColor(0)) c = inherited;
    return c;
}

// What one fill keeps beside its kernel entities: what it leaves out, and whether each model
// solid is inside out, asked once however many of its occurrences are written.
struct FillRun {
    // Keyed by the address of the model body and holding the answer for the unplaced body.
    // Mirroring is applied after the lookup, so one entry serves mirrored and plain occurrences
    // alike.
    std::unordered_map<const SpTdbBODY*, bool> insideOut;
};
// Null outside a fill. It points at a local of the fill function, so the way out after startFill
// has to pass endFill, and a fill started within another would replace the outer one's cache.
FillRun* fill = nullptr;

void addToOutput(ENTITY_LIST& output, ENTITY* made, SpTdbTOPent& entity, SpTcolor* colour,
                 const SpTgenLIST<SpTlayer*>* inheritedLayers)
{
    // Shared finish for sheets, points, notes and meshes. Callers have already checked that made
    // is not null.
    SpTacisLIST::recordGroupMemberEntity(entity.attributes, made);
    setAcisColor(made, colour);
    setAcisLayers(made, entity, inheritedLayers);
    if (entity.blanked) setAcisBlanked(made);
    output.add(made, 1);
}

// The kernel body of a model body at its occurrence. A placed body is converted as a moved copy
// rather than given a kernel transform: a reader has to move spline surfaces and intersection
// curves to apply such a transform, which not every reader can.
bool turnsOver(SpTdbBODY& body, const SpTviewMATRIX* matrix)
{
    // Bodies of another kind are never turned over, not even by a mirroring occurrence.
    if (body.kind != 1) return false;
    bool insideOut = false;
    // convertEntityToAcis can also be called outside a fill; the question is then put afresh for
    // each occurrence.
    if (!fill) {
        insideOut = isSolidInsideOut(body);
    } else {
        // try_emplace looks up and inserts in one step: the false is only a placeholder, and fresh
        // tells whether it still has to be replaced by the real answer.
        auto [known, fresh] = fill->insideOut.try_emplace(&body, false);
        if (fresh) known->second = isSolidInsideOut(body);
        // The two turnings cancel: an inside-out solid under a matrix with determinant -1 yields
        // false, a sound one under the same matrix yields true.
        insideOut = known->second;
    }
    // A mirroring occurrence turns the faces of its copy the other way round.
    return matrix && matrix->determinant(3) < 0 ? !insideOut : insideOut;
}

BODY* placedBody(SpTacisLIST& holder, SpTdbBODY& body, const SpTviewMATRIX* matrix, const SpTdrawPATH* path)
{
    // Decided on the original body, before the copy exists, so that the cache key is the lasting
    // model body and not an address used for this one call.
    const bool turnOver = turnsOver(body, matrix);
    if (!matrix) return convertBodyToAcis(holder, body, path, &body, turnOver);
    // The moved copy is made against a scratch model local to this call, so the placement leaves
    // the original body's geometry as it was.
    SpTdbMODEL scratch;
    SpTdbBODY* copy = new SpTdbBODY(body, &scratch);
    copy->transform(*matrix);
    return convertBodyToAcis(holder, *copy, nullptr, &body, turnOver);
}

void convertPoint(SpTdbTOPpt& point, const SpTviewMATRIX* matrix, SpTcolor* colour,
                  const SpTgenLIST<SpTlayer*>* inheritedLayers, ENTITY_LIST& output)
{
    // transformPoint works in place, so the coordinates are copied out first; the model's point is
    // shared by all occurrences and must not move.
    double p[3] = {point.point[0], point.point[1], point.point[2]};
    if (matrix) matrix->transformPoint(p);
    // Stays null when the block ends before the assignment, and the point is then left out. The
    // other conversions here use the same pattern.
    VERTEX* made = nullptr;
    runApiBlock(1, [&] { made = new VERTEX(new APOINT(SPAposition(p[0], p[1], p[2]))); });
    if (made) addToOutput(output, made, point, colour, inheritedLayers);
}

// A note as a text label, or a general label when it has leaders, at its occurrence like the
// bodies beside it; a note without text is left out.
void convertNote(SpTdbTOPent& entity, const SpTviewMATRIX* matrix, SpTcolor* colour,
                 const SpTgenLIST<SpTlayer*>* inheritedLayers, ENTITY_LIST& output)
{
    // The type tag alone is not relied on: an entity that turns out to be of another class is left
    // out like a note without text.
    const auto* note = dynamic_cast<const SpTdbLABELandSYMBOL*>(&entity);
    if (!note || note->texts.count == 0) return;
    ENTITY* made = nullptr;
    runApiBlock(1, [&] { made = noteToAcisLabel(*note, matrix); });
    if (made) addToOutput(output, made, entity, colour, inheritedLayers);
}

// A free surface as a one-face sheet body over the surface's whole parameter range, seen from
// both sides; null when the surface does not convert.
BODY* surfaceToAcisSheetBody(SpTdbTOPbsplSRF& entity, const SpTviewMATRIX* matrix)
{
    if (!entity.surface) return nullptr;
    // Declared outside the branch because surface points into it after a move; the copy has to
    // live until the kernel surface has been built.
    SpTrefHOLDER<SpTgeomBSPLsrf> placed;
    SpTgeomBSPLsrf* surface = entity.surface;
    if (matrix) {
        placed.reset(new SpTgeomBSPLsrf(*surface));
        placed->transform(*matrix);
        surface = placed.get();
    }
    BODY* made = nullptr;
    runApiBlock(1, [&] {
        SURFACE* kernelSurface = toAcisSurface(*surface, false, nullptr, surface->largestExtent());
        // Leaves only the block, not the function: made is still null, and that is what the caller
        // gets.
        if (!kernelSurface) return;
        // The face gets no loop, so nothing but the surface's own range bounds it.
        auto* face = new FACE(nullptr, nullptr, kernelSurface, FORWARD);
        // Double-sided, and with containment 0 both sides count as outside: the sheet encloses no
        // material.
        face->set_sides(1);
        face->set_cont(0);
        made = new BODY(new LUMP(new SHELL(face, nullptr, nullptr), nullptr));
    });
    return made;
}

void flattenInstance(SpTacisLIST& holder, SpTdbINSTANCE& instance, const SpTviewMATRIX* matrix, SpTdrawPATH* path,
                     SpTcolor* inheritedColour, SpTdbMODEL* model, ENTITY_LIST& output)
{
    if (!instance.definition) return;
    // The enclosing placement is already combined in, so a nested instance passes its members the
    // full transform to the top. The holder frees the new matrix on return.
    SpTrefHOLDER<SpTviewMATRIX> occurrence(instance.newCombinedTransform(matrix));
    // Asked before the instance is pushed, so the path still ends at its parent. The instance's
    // own getColor is not consulted here; the top-level callers hand it in as the inherited
    // colour.
    SpTcolor* colour = path ? instance.getPathColor(path) : nullptr;
    if (!colour || colour == colorTable.predefinedColor(0)) colour = inheritedColour;
    // Members without layers take those of the instance directly around them; layers of instances
    // further out are not passed down.
    const SpTgenLIST<SpTlayer*>* layers = &instance.layers;
    // Stands in when the caller has no path, so that members are still looked up on a path that
    // begins with this instance.
    SpTdrawPATH own(4);
    SpTdrawPATH* walk = path ? path : &own;
    // The same path object is used through the whole recursion. Each push needs the pop at the
    // end, or the members that follow would be looked up under the wrong occurrence.
    walk->push(&instance);
    // Local to this level: an instance's wires follow its other members, including whatever its
    // nested instances produced.
    std::vector<SpTdbTOPent*> curves;
    for (SpTpLiter<SpTdbTOPent> it(instance.definition->members); it.advance();) {
        SpTdbTOPent* member = it.item();
        if (!member) continue;
        if (member->type == kTypeCurve || member->type == kTypeCompCrv) {
            curves.push_back(member);
            continue;
        }
        // A member that is itself an instance comes back to flattenInstance from here, with this
        // occurrence as its matrix and a path one longer.
        convertEntityToAcis(holder, *member, occurrence.get(), walk, colour, layers, model, output);
    }
    for (SpTdbTOPent* c : curves)
        if (BODY* wire = convertCurveToWireBody(holder, *c, walk, colour, layers, occurrence.get())) {
            // Wires do not pass through addToOutput; their layers went to convertCurveToWireBody
            // as an argument.
            setAcisColor(wire, colour);
            output.add(wire, 1);
        }
    walk->pop();
}

// The instance's occurrences gathered under one kernel group named after it.
void convertTopInstance(SpTacisLIST& holder, SpTdbINSTANCE& instance, SpTdbMODEL* model)
{
    // At least 1, because flattenInstance pushes the instance itself even when nothing is nested
    // in it.
    SpTdrawPATH path(std::max(instance.getNestingDepth(0), 1));
    // Collected apart from the holder so that exactly this instance's entities can be put in its
    // group.
    ENTITY_LIST made;
    convertEntityToAcis(holder, instance, nullptr, &path, instance.getColor(), nullptr, model, made);
    // An instance that yields nothing leaves no empty group behind.
    if (made.count() == 0) return;
    // Added before the group is attempted: if the group cannot be made, the occurrences are still
    // written, only ungrouped.
    for (int i = 0; i < made.count(); ++i) holder.entities.add(made[i], 1);
    SPAGROUP* group = nullptr;
    runApiBlock(1, [&] { group = new SPAGROUP(); });
    if (!group) return;
    for (int i = 0; i < made.count(); ++i) runApiBlock(1, [&] { api_ct_add_to_group(made[i], group); });
    SpTacisLIST::recordGroupMemberEntity(instance.attributes, group);
    setAcisColor(group, instance.getColor());
    setAcisLayers(group, instance, nullptr);
    if (instance.blanked) setAcisBlanked(group);
    setAcisName(group, instance);
    holder.entities.add(group, 1);
}

void startFill(SpTacisLIST& holder, SpTdbMODEL& model, FillRun& run)
{
    fill = &run;
    // Units and scale must stand before the first conversion, since the holder carries them into
    // it.
    holder.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    holder.scale = unitsConversionFactor(holder.units, model.units);
}

// Frees nothing: the run belongs to the fill function that declared it.
void endFill() { fill = nullptr; }

void addWireBodies(SpTacisLIST& holder, const std::vector<SpTdbTOPent*>& curves)
{
    // These curves sit at the top level, so there is no path, inherited colour, layer list or
    // matrix to give. A curve that yields no wire body is skipped.
    for (SpTdbTOPent* c : curves)
        if (BODY* wire = convertCurveToWireBody(holder, *c, nullptr, nullptr, nullptr, nullptr))
            holder.entities.add(wire, 1);
}

// A picked entity: curves wait for the wire-body batch; an instance is flattened with its own
// colour straight into the holder, without a group around it.
void convertPicked(SpTacisLIST& holder, SpTdbTOPent& entity, SpTdbMODEL* model, std::vector<SpTdbTOPent*>& curves)
{
    if (entity.type == kTypeCurve || entity.type == kTypeCompCrv) {
        curves.push_back(&entity);
        return;
    }
    if (entity.type != kTypeAssembly) {
        // With no path and nothing inherited, the entity keeps its own colour, and one with the
        // default colour gets no colour attribute.
        convertEntityToAcis(holder, entity, nullptr, nullptr, nullptr, nullptr, model, holder.entities);
        return;
    }
    auto& instance = static_cast<SpTdbINSTANCE&>(entity);
    SpTdrawPATH path(std::max(instance.getNestingDepth(0), 1));
    convertEntityToAcis(holder, instance, nullptr, &path, instance.getColor(), nullptr, model, holder.entities);
}

// The curves (to the wire-body batch) and points of every drawing when drawings are written;
// their notes and dimensions are not.
void addDrawingMembers(SpTacisLIST& holder, SpTdbMODEL& model, std::vector<SpTdbTOPent*>& curves)
{
    if (!translatorOptions.writeDrawingsToSat) return;
    SpTrefLIST<SpTdbTOPent>& list = model.getDrawings();
    // The list is circular: the walk stops when next is the head again. With A and B, B's next is
    // A, so n becomes null after B; an empty list has a null head and is not entered.
    for (auto* n = list.head; n; n = n->next == list.head ? nullptr : n->next) {
        const auto* drawing = dynamic_cast<const SpTdbDRAWING*>(n->value);
        if (!drawing) continue;
        for (int32_t i = 0; i < drawing->members.count; ++i) {
            SpTdbTOPent* member = drawing->members.items[i];
            if (!member) continue;
            // Curves only join the caller's batch here, whereas points go into the holder at once.
            if (member->type == kTypeCurve || member->type == kTypeCompCrv) curves.push_back(member);
            else if (member->type == kTypePoint)
                convertEntityToAcis(holder, *member, nullptr, nullptr, nullptr, nullptr, &model, holder.entities);
        }
    }
}

// Every coordinate system of the model, active or not, in list order.
void addCoordinateSystems(SpTacisLIST& holder, SpTdbMODEL& model)
{
    if (!model.hasLcs()) return;
    SpTrefLIST<SpTdbTOPent>& list = model.getLcsList();
    for (auto* n = list.head; n; n = n->next == list.head ? nullptr : n->next)
        if (auto* lcs = dynamic_cast<SpTdbLCS*>(n->value))
            if (WCS* wcs = lcsToAcisWcs(*lcs)) holder.entities.add(wcs, 1);
}

bool endsWithSab(const char16_t* path)
{
    // A null path counts as empty and so gives false.
    const std::u16string_view p(path ? path : u"");
    // Without this check the subtraction below would wrap around for a short path.
    if (p.size() < 4) return false;
    const std::u16string_view ext = p.substr(p.size() - 4);
    // Folds ASCII letters only, independent of the locale. "Part.SAB" matches; "partsab" does not,
    // as its last four characters are "tsab".
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    const char16_t want[] = u".sab";
    for (size_t i = 0; i < 4; ++i)
        if (lower(ext[i]) != want[i]) return false;
    return true;
}

// The holder saved straight into the output stream through a C stream that hands its bytes on
// unbuffered: the kernel's writer gathers them in large blocks itself, and collecting the whole
// file in memory first cost a copy and fresh pages at every growth.
bool saveToStream(const std::function<bool(std::FILE*)>& save, std::ostream& out)
{
    // Zeroed, so there is no read, seek or close function: the save can only write forward, and
    // fclose leaves the output stream itself open.
    cookie_io_functions_t io{};
    // Captures nothing, as it has to convert to a plain C function pointer; the stream arrives
    // through the cookie instead.
    io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        auto& stream = *static_cast<std::ostream*>(cookie);
        stream.write(data, std::streamsize(size));
        // A cookie write function reports an error by returning 0, not a negative number.
        return stream ? ssize_t(size) : 0;
    };
    std::FILE* file = fopencookie(&out, "w", io);
    if (!file) return false;
    // Has to come before the first write, as buffering may only be changed on an unused stream.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // Kept rather than returned at once, so that the C stream is closed after a failed save too.
    const bool saved = save(file);
    // fclose stands first because && stops at the first false; behind saved it would be skipped on
    // failure and the stream would leak.
    return std::fclose(file) == 0 && saved && out.good();
}

void logLine(SpTmsgLOG& (SpTmsgLOG::*tag)(), int32_t id)
{
    (msgLog.*tag)().appendStringId(id);
    msgLog.endLine();
}

} // namespace

int acisColourIndex(const SpTcolor* colour)
{
    if (!colour) return -1;
    // Compares addresses, not colour values: a custom colour with the same red as the predefined
    // one gives -1 and is written as RGB. Position 5, yellow, gives 5, and position 7, cyan, gives
    // 4.
    for (int32_t position = 1; position <= 8; ++position)
        if (colour == colorTable.predefinedColor(position)) return kIndexOfPosition[position];
    return -1;
}

void setAcisColor(ENTITY* kernelEntity, const SpTcolor* colour)
{
    if (!kernelEntity || !colour || colour == colorTable.predefinedColor(0)) return;
    runApiBlock(1, [&] {
        const int index = acisColourIndex(colour);
        if (index >= 0) {
            // The pointer is not kept because a kernel attribute attaches itself to the entity it
            // is constructed with, which then owns it.
            new ATTRIB_COL(kernelEntity, index);
            return;
        }
        new ATTRIB_RGB(kernelEntity, rgb_color(clamp01(colour->red), clamp01(colour->green), clamp01(colour->blue)));
    });
}

void setAcisLayerName(ENTITY* kernelEntity, const SpTlayer& layer)
{
    // No search for an existing attribute comes first, so an entity on three layers carries three
    // attributes of this name.
    addTextAttribute(kernelEntity, "SpT_Layer", layer);
}

void setAcisLayers(ENTITY* kernelEntity, const SpTdbENTITY& modelEntity, const SpTgenLIST<SpTlayer*>* inheritedLayers)
{
    if (!kernelEntity) return;
    const SpTgenLIST<SpTlayer*>* list = nullptr;
    // This range check is what makes the cast valid; it relies on the type numbers from curve to
    // polygon all belonging to top-level entities.
    if (modelEntity.type >= kTypeCurve && modelEntity.type <= kTypePolygon)
        list = &static_cast<const SpTdbTOPent&>(modelEntity).layers;
    // The inherited list replaces an empty one and is never merged with the entity's own layers.
    if ((!list || list->isEmpty()) && inheritedLayers) list = inheritedLayers;
    if (!list) return;
    for (SpTpLiter<SpTlayer> it(*list); it.advance();)
        if (it.item()) setAcisLayerName(kernelEntity, *it.item());
}

void setAcisLineStyle(ENTITY* kernelEntity, int32_t lineStyle)
{
    if (!kernelEntity || lineStyle == 0 || lineStyle == 1) return;
    runApiBlock(1, [&] {
        api_add_generic_named_attribute(kernelEntity, "SpT_LineStyle", int(lineStyle), SplitLose, MergeKeepLost,
                                        TransIgnore, CopyIgnore);
    });
}

void setAcisBlanked(ENTITY* kernelEntity)
{
    if (!kernelEntity) return;
    ATTRIB_GEN_NAME* found = nullptr;
    if (api_find_named_attribute(kernelEntity, "SpT_Blanked", found).ok() && found) return;
    runApiBlock(1, [&] {
        api_add_generic_named_attribute(kernelEntity, "SpT_Blanked", 1, SplitLose, MergeKeepLost, TransIgnore,
                                        CopyIgnore);
    });
}

void setAcisName(ENTITY* kernelEntity, const SpTdbENTITY& modelEntity)
{
    if (kernelEntity) addTextAttribute(kernelEntity, "SpT_Name", modelEntity);
}

void convertEntityToAcis(SpTacisLIST& holder, SpTdbTOPent& entity, const SpTviewMATRIX* matrix, SpTdrawPATH* path,
                         SpTcolor* inheritedColour, const SpTgenLIST<SpTlayer*>* inheritedLayers, SpTdbMODEL* model,
                         ENTITY_LIST& output)
{
    // Not used for assemblies: flattenInstance receives the inherited colour and works out its
    // own.
    SpTcolor* colour = effectiveColour(entity, path, inheritedColour);
    switch (entity.type) {
    case kTypeSurface:
        if (BODY* sheet = surfaceToAcisSheetBody(static_cast<SpTdbTOPbsplSRF&>(entity), matrix))
            addToOutput(output, sheet, entity, colour, inheritedLayers);
        return;
    case kTypePoint:
        convertPoint(static_cast<SpTdbTOPpt&>(entity), matrix, colour, inheritedLayers, output);
        return;
    case kTypeNoteSym:
        convertNote(entity, matrix, colour, inheritedLayers, output);
        return;
    case kTypeBody: {
        // Takes the same finishing steps as addToOutput, so a change to one belongs in the other.
        BODY* body = placedBody(holder, static_cast<SpTdbBODY&>(entity), matrix, path);
        if (!body) return;
        SpTacisLIST::recordGroupMemberEntity(entity.attributes, body);
        setAcisColor(body, colour);
        setAcisLayers(body, entity, inheritedLayers);
        if (entity.blanked) setAcisBlanked(body);
        output.add(body, 1);
        return;
    }
    case kTypeAssembly:
        flattenInstance(holder, static_cast<SpTdbINSTANCE&>(entity), matrix, path, inheritedColour, model, output);
        return;
    case kTypePolygon:
        if (BODY* mesh = polygonToAcisBody(static_cast<SpTdbPOLYGON&>(entity), matrix))
            addToOutput(output, mesh, entity, colour, inheritedLayers);
        return;
    // Curves and composite curves end here too and produce nothing; callers must sort them out
    // beforehand and turn them into wire bodies.
    default:
        return;
    }
}

WCS* lcsToAcisWcs(const SpTdbLCS& lcs)
{
    const SPAtransf toModel = matrixToAcisTransf(SpTviewMATRIX(lcs.frame, false), &lcs);
    WCS* made = nullptr;
    runApiBlock(1, [&] { made = new WCS(toModel); });
    if (!made) return nullptr;
    // Coordinate systems get a name and a colour only, no layers or blank mark.
    setAcisName(made, lcs);
    setAcisColor(made, lcs.getColor());
    return made;
}

void fillAcisListFromModel(SpTacisLIST& holder, SpTdbMODEL* model, bool skipInstances)
{
    if (!model) return;
    FillRun run;
    startFill(holder, *model, run);
    // Runs before any conversion, because each converted entity is recorded for its groups as it
    // is made.
    holder.markGroupMembers(model);
    addCoordinateSystems(holder, *model);
    std::vector<SpTdbTOPent*> curves;
    for (int32_t i = 0; i < model->entities.count; ++i) {
        SpTdbTOPent* entity = model->entities.items[i];
        if (!entity) continue;
        if (entity->type == kTypeCurve || entity->type == kTypeCompCrv) {
            curves.push_back(entity);
        } else if (entity->type == kTypeAssembly) {
            if (!skipInstances) convertTopInstance(holder, static_cast<SpTdbINSTANCE&>(*entity), model);
        } else {
            convertEntityToAcis(holder, *entity, nullptr, nullptr, nullptr, nullptr, model, holder.entities);
        }
    }
    // Must precede the wire-body step, since the drawings' curves join the same batch as the
    // model's own.
    addDrawingMembers(holder, *model, curves);
    addWireBodies(holder, curves);
    // Last, when the entities that the groups gather have been converted. The null filter leaves
    // the groups unrestricted.
    addModelGroupsToAcis(holder, *model, nullptr, 0);
    endFill();
}

void fillAcisListFromEntities(SpTacisLIST& holder, const std::vector<SpTdbTOPent*>& entities, SpTdbMODEL* model,
                              bool borrowed)
{
    if (!model) return;
    FillRun run;
    startFill(holder, *model, run);
    // Set before the first entity is added, so it holds for the whole content of the holder.
    holder.borrowed = borrowed;
    holder.markGroupMembers(model);
    std::vector<SpTdbTOPent*> curves;
    for (SpTdbTOPent* entity : entities)
        if (entity) convertPicked(holder, *entity, model, curves);
    addWireBodies(holder, curves);
    // A separate vector is needed: an array of derived pointers cannot be read as an array of base
    // pointers. Null entries are carried over, so its size equals that of the input.
    const std::vector<SpTdbENTITY*> filter(entities.begin(), entities.end());
    addModelGroupsToAcis(holder, *model, filter.data(), int32_t(filter.size()));
    endFill();
}

void fillAcisListFromLayers(SpTacisLIST& holder, const std::vector<SpTlayer*>& layers, SpTdbMODEL* model)
{
    if (!model) return;
    FillRun run;
    startFill(holder, *model, run);
    // An entity on several of the layers is written once, with the first layer that holds it.
    std::unordered_set<const SpTdbENTITY*> written;
    for (SpTlayer* layer : layers) {
        if (!layer) continue;
        // A batch per layer keeps a layer's wires next to its other entities, ahead of the next
        // layer.
        std::vector<SpTdbTOPent*> curves;
        for (int32_t i = 0; i < layer->members.count; ++i) {
            SpTdbENTITY* member = layer->members.items[i];
            // A layer may hold entities that are not top-level; skipping them here is what allows
            // the cast below.
            if (!member || member->type < kTypeCurve || member->type > kTypePolygon) continue;
            if (!written.insert(member).second) continue;
            convertPicked(holder, static_cast<SpTdbTOPent&>(*member), model, curves);
        }
        addWireBodies(holder, curves);
    }
    // This fill neither marks group members nor adds model groups.
    endFill();
}

bool writeAcisStreamFile(const char16_t* path, const std::function<bool(std::FILE*)>& save,
                         qvxos::SafeFileSet* set)
{
    // Constructed in either case but opened only without a set; with one, the writer comes from
    // the set, which may return null.
    qvxos::SafeFileWriter single(filePathBytes(path ? path : u""));
    qvxos::SafeFileWriter* file = set ? set->open(filePathBytes(path ? path : u"")) : &single;
    if (!file || (!set && !file->open())) {
        msgLog.appendErrorTag().appendText(formatMessage(msgFailOpenOutput, path));
        msgLog.endLine();
        return false;
    }
    // Started only once the output is open, so a refused path returns without touching the kernel.
    // From here on, the normal flow passes finishAcisUse, whether or not the save succeeded.
    startAcisKernel();
    msgLog.appendInfoTag().appendText(formatMessage(msgWritingFile, path));
    msgLog.endLine();
    bool ok = saveToStream(save, file->stream());
    finishAcisUse();
    // A file of a set is in place only at the set's commit; here its bytes must have been taken.
    ok = ok && (set ? bool(file->stream().flush()) : file->commit());
    // After a failed save the flush or commit is skipped by the short circuit, so incomplete
    // content never reaches the target.
    if (!ok) {
        file->discard();
        logLine(&SpTmsgLOG::appendErrorTag, msgFailWrite);
        return false;
    }
    // A file of a set is done only when the set's commit put it in place.
    const auto done = [] { logLine(&SpTmsgLOG::appendInfoTag, msgDoneWriting); };
    // The callback captures nothing, so the set can run it long after this function has returned.
    if (set)
        set->onCommitted(done);
    else
        done();
    // With a set, true means only that the bytes were taken, not that the file is in place.
    return true;
}

bool writeAcisFilledFile(const char16_t* path, bool text, const std::function<void(SpTacisLIST&)>& fill,
                         qvxos::SafeFileSet* set)
{
    return writeAcisStreamFile(
        path,
        [&](std::FILE* file) {
            // Lives inside the callback, so the holder is destroyed before finishAcisUse runs.
            SpTacisLIST holder;
            // This is the parameter, which hides the file-level pointer of the same name.
            fill(holder);
            return holder.save(file, text);
        },
        set);
}

bool writeAcisModelFile(SpTdbMODEL* model, const char16_t* path)
{
    // Text is the fallback: any ending other than ".sab" gives a SAT file, whatever the extension
    // says.
    return writeAcisFilledFile(path, !endsWithSab(path),
                               [model](SpTacisLIST& holder) { fillAcisListFromModel(holder, model, false); });
}
