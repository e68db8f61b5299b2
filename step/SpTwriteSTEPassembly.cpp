// The model's assembly structure written as STEP: one product per part definition, written once
// however often it is used, an assembly representation listing its components' placements, and
// per component occurrence its usage, transformation and context-dependent representation.
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"
#include "step/SpTstepRECORDS.h"
#include "step/SpTstepTEXT.h"
#include "step/SpTwriteSTEP.h"

namespace {

using P = SpTstepPARAMS;

// Entity codes handed to P::record and P::part, which start a record or one part of a complex
// record. A wrong value here changes the kind of entity written, not only a label.
constexpr int32_t shapeRepresentationCode = 256;
constexpr int32_t shapeDefinitionRepCode = 255;
constexpr int32_t shapeRepRelationshipCode = 257;
constexpr int32_t itemDefinedTransformationCode = 157;
constexpr int32_t representationRelationshipCode = 246;
constexpr int32_t relationshipWithTransformationCode = 247;
constexpr int32_t usageOccurrenceCode = 176;
constexpr int32_t productDefinitionShapeCode = 226;
constexpr int32_t contextDependentShapeRepCode = 90;
// Largest difference from 1 that a row length of a transform may have before it counts as a scale:
// 1.0000005 passes, 1.00001 is reported.
constexpr double similarityTolerance = 1e-6;

// Picks the component occurrences out of a definition's members, in member order, skipping null
// items and other entity types. The pointers still belong to the definition. Placements, assembly
// items and usages are all taken from this one list, so they agree on what a component is.
std::vector<SpTdbINSTANCE*> occurrencesOf(const SpTdbINSTgroup& definition)
{
    std::vector<SpTdbINSTANCE*> out;
    for (SpTpLiter<SpTdbTOPent> it(definition.members); it.advance();)
        if (it.item() && it.item()->type == kTypeAssembly)
            out.push_back(static_cast<SpTdbINSTANCE*>(it.item()));
    return out;
}

// Definitions of top occurrences that another top or a component anywhere below them also uses.
std::unordered_set<const SpTdbINSTgroup*> definitionsUsedTwice(const SpTentityLIST& tops)
{
    // Counts direct uses: one for each top occurrence and one for each component occurrence inside
    // a walked definition. Two tops of the same definition give 2, and so does one top plus one
    // component deeper in another top's tree.
    std::unordered_map<const SpTdbINSTgroup*, int> uses;
    std::unordered_set<const SpTdbINSTgroup*> walked;
    std::vector<const SpTdbINSTgroup*> pending;
    for (SpTpLiter<SpTdbENTITY> it(tops); it.advance();)
        if (const SpTdbINSTgroup* definition = static_cast<SpTdbINSTANCE*>(it.item())->definition) {
            ++uses[definition];
            pending.push_back(definition);
        }
    // Each definition's components count once however often it is placed.
    while (!pending.empty()) {
        const SpTdbINSTgroup* definition = pending.back();
        pending.pop_back();
        // A definition is expanded the first time only, which also ends the walk if definitions
        // should refer back to each other. Its use count was already raised when it was queued.
        if (!walked.insert(definition).second)
            continue;
        for (SpTdbINSTANCE* component : occurrencesOf(*definition))
            if (component->definition) {
                ++uses[component->definition];
                pending.push_back(component->definition);
            }
    }
    std::unordered_set<const SpTdbINSTgroup*> shared;
    // The result is limited to definitions that a top occurrence uses. Components shared only at
    // lower levels need no assembly of their own, so they are left out.
    for (SpTpLiter<SpTdbENTITY> it(tops); it.advance();) {
        const SpTdbINSTgroup* definition = static_cast<SpTdbINSTANCE*>(it.item())->definition;
        if (definition && uses[definition] > 1)
            shared.insert(definition);
    }
    return shared;
}

// Compares addresses, not colour values: no colour, or the very object at index 0 of the colour
// table, means nothing was chosen and the surrounding colour may take over.
bool isDefaultColour(const SpTcolor* colour)
{
    return !colour || colour == colorTable.predefinedColor(0);
}

// A null name gives false. A name shorter than the prefix fails at its terminating zero, so
// nothing beyond its end is read.
bool startsWithAutomaticName(const char16_t* name)
{
    static const char16_t prefix[] = u"IGroup";
    for (int i = 0; prefix[i]; ++i)
        if (!name || name[i] != prefix[i])
            return false;
    return true;
}

} // namespace

// Only logs a message; the callers go on to write the placement. The length of each of the three
// rows shows a scale and the sign of the determinant a mirror. Doubling all axes gives lengths of
// 2 and reports "scale"; negating one axis keeps the lengths at 1 but makes the determinant
// negative and reports "mirror".
void warnUnwrittenTransformParts(const SpTviewMATRIX& transform, const char16_t* name)
{
    // A placement holds a rotation and an origin only: a mirror or a scale cannot be written.
    double lengths[3];
    for (int row = 0; row < 3; ++row)
        lengths[row] = std::sqrt(transform.m[row][0] * transform.m[row][0] + transform.m[row][1] * transform.m[row][1] +
                                 transform.m[row][2] * transform.m[row][2]);
    const bool mirror = transform.determinant(3) < 0;
    bool scale = false;
    for (double length : lengths)
        scale = scale || std::fabs(length - 1) > similarityTolerance;
    if (!mirror && !scale)
        return;
    const char* what = mirror && scale ? "mirror and scale" : mirror ? "mirror" : "scale";
    msgLog.appendWarningTag()
        .appendNarrowText("STEP placement of ")
        .appendText(name ? name : u"")
        .appendNarrowText(" keeps no ")
        .appendNarrowText(what)
        .endLine();
}

// Each record is allocated on its own and owned by assemblyRecords, so the plain pointers kept in
// the lookup maps and product lists stay valid when that list grows.
SpTshapeDEFinfo* SpTwriteSTEP::newAssemblyRecord()
{
    assemblyRecords.emplace_back(new SpTshapeDEFinfo());
    return assemblyRecords.back().get();
}

// The key is the address passed to writeAssemblyDefinition or writeDefinitionShape: a definition,
// or a top occurrence that got an assembly of its own. Null means nothing has been recorded under
// that address.
SpTshapeDEFinfo* SpTwriteSTEP::definitionRecord(const void* definition) const
{
    const auto found = definitionShapes.find(definition);
    return found == definitionShapes.end() ? nullptr : found->second;
}

// Finds the record made by prepareInstancePlacements, which holds the occurrence's placement and
// collects its usages. It is separate from the record of the definition being placed.
SpTshapeDEFinfo* SpTwriteSTEP::occurrenceRecord(const SpTdbINSTANCE* occurrence) const
{
    const auto found = occurrencePlacements.find(occurrence);
    return found == occurrencePlacements.end() ? nullptr : found->second;
}

// Writes each top occurrence in turn. The default placement and the set of shared definitions must
// be ready before the loop, since the calls below read both. A transform belongs to the occurrence
// with the same index; when there are fewer transforms than occurrences, the rest keep their own
// placement.
void SpTwriteSTEP::writeInstances(const SpTentityLIST& instances, const SpTbasicARRAY<const SpTviewMATRIX*>& transforms)
{
    assemblyPlacement = writeDefaultPlacement();
    sharedTopDefinitions = definitionsUsedTwice(instances);
    int32_t i = 0;
    for (SpTpLiter<SpTdbENTITY> it(instances); it.advance(); ++i) {
        auto& occurrence = static_cast<SpTdbINSTANCE&>(*it.item());
        // Added before anything is written, so an occurrence that writes nothing still has an
        // empty list and the indexes of instanceProducts stay in step with the occurrences.
        instanceProducts.emplace_back();
        const SpTviewMATRIX* extra = i < transforms.count ? transforms.items[i] : nullptr;
        SpTviewMATRIX* own = occurrence.placement;
        SpTviewMATRIX combined;
        // The pick's path transform applies after the occurrence's own, for this write only.
        if (extra) {
            combined = *extra;
            if (own)
                combined.premultiply(*own);
            // The occurrence points at a local matrix from here on, so its own pointer has to be
            // put back before this pass of the loop ends and the matrix goes away.
            occurrence.placement = &combined;
        }
        writeTopInstance(occurrence, instanceProducts.back());
        occurrence.placement = own;
    }
}

// Works in three steps whose order matters: placements first, because an assembly representation
// lists their ids; then the definitions, because a usage refers to their records; and the usages
// last. An occurrence without a definition, or with an empty one, writes nothing.
void SpTwriteSTEP::writeTopInstance(SpTdbINSTANCE& occurrence, std::vector<SpTshapeDEFinfo*>& products)
{
    SpTdbINSTgroup* definition = occurrence.definition;
    if (!definition || definition->members.isEmpty())
        return;
    SpTdrawPATH path;
    path.push(&occurrence);
    // A plain part at the top, a moved assembly, or one placed elsewhere too, gets an assembly of
    // its own: readers place components by their occurrences, never a top product by its own
    // placement, and a product used as a component is no root.
    if (definition->isLeafPart() || !occurrence.hasIdentityTransform() || sharedTopDefinitions.count(definition)) {
        // The new assembly holds this single occurrence and is keyed by the occurrence's address,
        // which writeOccurrences must receive again to find the parent. If one part is picked
        // twice, there are two such assemblies, while the part's own product is written once and
        // used by both.
        const std::vector<SpTdbINSTANCE*> one{&occurrence};
        prepareInstancePlacements(one, products);
        writeAssemblyDefinition(&occurrence, occurrence.getName(), one, products, path, nullptr,
                                occurrence.getName(), occurrence.getColor(), &occurrence.layers);
        writeOccurrences(&occurrence, one, path);
        return;
    }
    // Here the definition itself becomes the root product, so the occurrence gets no usage and its
    // name, colour and layers go straight to the definition's shape.
    prepareInstancePlacements(occurrencesOf(*definition), products);
    writeDefinitionShape(*definition, products, path, occurrence.placement, occurrence.getName(),
                         occurrence.getColor(), &occurrence.layers);
    writeOccurrences(definition, occurrencesOf(*definition), path);
}

// Gives each occurrence in the tree a record with the id of its placement. Going down into a
// definition reached a second time adds nothing, because its components already have records.
void SpTwriteSTEP::prepareInstancePlacements(const std::vector<SpTdbINSTANCE*>& occurrences,
                                             std::vector<SpTshapeDEFinfo*>& products)
{
    for (SpTdbINSTANCE* occurrence : occurrences) {
        if (occurrenceRecord(occurrence))
            continue;
        SpTshapeDEFinfo* record = newAssemblyRecord();
        products.push_back(record);
        // Stored before the descent below, so the check at the top of the loop sees this
        // occurrence if it turns up again further down.
        occurrencePlacements[occurrence] = record;
        if (occurrence->placement) {
            warnUnwrittenTransformParts(*occurrence->placement, occurrence->getName());
            record->placementId = writeAxis2Placement3D(*occurrence->placement);
        } else {
            // Components without a placement share the one default placement that writeInstances
            // wrote at the start, instead of each writing an identical one.
            record->placementId = assemblyPlacement;
        }
        if (occurrence->definition)
            prepareInstancePlacements(occurrencesOf(*occurrence->definition), products);
    }
}

// Chooses the form from the kinds of members and records the result under the definition. A
// definition already recorded returns at once, so it keeps the colour and layers of its first use
// and is not added to the products of later top occurrences.
void SpTwriteSTEP::writeDefinitionShape(SpTdbINSTgroup& definition, std::vector<SpTshapeDEFinfo*>& products,
                                        SpTdrawPATH& path, const SpTviewMATRIX* transform, const char16_t* name,
                                        SpTcolor* colour, const SpTlayerLIST* layers)
{
    if (definitionRecord(&definition))
        return;
    SpTstepWRITElists members;
    members.classifyMembers(definition);
    // Counts the kinds present, not the members: ten solids alone give 1 and take the solid
    // branch, while one solid and one curve in the geometry list give 2 and take the mixed one.
    const int kinds = !members.solids.isEmpty() + !members.openShells.isEmpty() + !members.geometry.isEmpty();
    SpTshapeDEFinfo* record = nullptr;
    if (kinds >= 2) {
        record = newAssemblyRecord();
        writeMixedShape(*record, definition.getName(), members, &path, colour, layers);
    } else if (!members.solids.isEmpty()) {
        record = &writeSolidShape(*newAssemblyRecord(), members.solids, nullptr, definition.getName(), &path, colour,
                                  layers);
    } else if (!members.openShells.isEmpty()) {
        record = &writeOpenShellShape(*newAssemblyRecord(), members.openShells, nullptr, definition.getName(), &path,
                                      colour, layers);
    } else if (!members.geometry.isEmpty()) {
        record = &writeGeometryShape(*newAssemblyRecord(), members.geometry, definition.getName(), &path, colour,
                                     layers);
    } else if (!members.instances.isEmpty()) {
        writeAssemblyDefinition(&definition, definition.getName(), occurrencesOf(definition), products, path,
                                transform, name, colour, layers);
        return;
    }
    if (!record)
        return;
    products.push_back(record);
    definitionShapes[&definition] = record;
}

// Writes the assembly's own product first, then the definitions of its components. The product
// takes the given name if there is one, while the representation keeps definitionName.
void SpTwriteSTEP::writeAssemblyDefinition(const void* key, const char16_t* definitionName,
                                           const std::vector<SpTdbINSTANCE*>& occurrences,
                                           std::vector<SpTshapeDEFinfo*>& products, SpTdrawPATH& path,
                                           const SpTviewMATRIX* transform, const char16_t* name, SpTcolor* colour,
                                           const SpTlayerLIST* layers)
{
    SpTshapeDEFinfo* record = newAssemblyRecord();
    writeAssemblyShape(*record, definitionName, occurrences, transform, name);
    products.push_back(record);
    // Recorded before the components are visited, so a definition met again further down is found
    // and not written a second time.
    definitionShapes[key] = record;
    for (SpTdbINSTANCE* occurrence : occurrences) {
        if (!occurrence->definition)
            continue;
        // The occurrence is pushed before its colour is asked for, so that the path leads down to
        // it, and popped afterwards so that the next component starts from the same parent path.
        path.push(occurrence);
        SpTcolor* pathColour = occurrence->getPathColor(&path);
        // A component without a chosen colour takes the one handed down from its parent. Layers
        // work alike: a component's own layers replace the inherited ones, and the two are not
        // merged.
        SpTcolor* memberColour = isDefaultColour(pathColour) ? colour : pathColour;
        const SpTlayerLIST* memberLayers = occurrence->layers.isEmpty() ? layers : &occurrence->layers;
        writeDefinitionShape(*occurrence->definition, products, path, nullptr, nullptr, memberColour, memberLayers);
        path.pop();
    }
}

// Writes the product, then a representation whose items are the assembly's own placement followed
// by one placement per component: three components give four items. The component placements must
// already have records, as an occurrence without one is passed over.
SpTshapeDEFinfo& SpTwriteSTEP::writeAssemblyShape(SpTshapeDEFinfo& record, const char16_t* definitionName,
                                                  const std::vector<SpTdbINSTANCE*>& occurrences,
                                                  const SpTviewMATRIX* transform, const char16_t* name)
{
    const int32_t shape = writeProductDefinition(name ? name : definitionName, record);
    // Units come from the model that owns the first component. With no components the model is
    // null and the default units are used.
    SpTdbMODEL* model = occurrences.empty() ? nullptr : occurrences.front()->ownerModel;
    const int32_t context = writeRepresentationContext(model);
    // currentShape names the record being written while this representation is under way and is
    // cleared again before returning.
    currentShape = &record;
    if (transform)
        warnUnwrittenTransformParts(*transform, name ? name : definitionName);
    record.placementId = transform ? writeAxis2Placement3D(*transform) : writeDefaultPlacement();
    SpTbasicARRAY<int32_t> items{8};
    items.append(record.placementId);
    for (SpTdbINSTANCE* occurrence : occurrences)
        if (SpTshapeDEFinfo* placement = occurrenceRecord(occurrence))
            items.append(placement->placementId);
    record.representationId = P::record(*this, shapeRepresentationCode)
                                  .str(encodedStepString(definitionName))
                                  .refs(items)
                                  .ref(context)
                                  .end();
    P::record(*this, shapeDefinitionRepCode).ref(shape).ref(record.representationId).end();
    currentShape = nullptr;
    return record;
}

// Writes the usages level by level, after all definitions are recorded. The assembly pointer must
// be the key under which the parent was recorded.
void SpTwriteSTEP::writeOccurrences(const void* assembly, const std::vector<SpTdbINSTANCE*>& occurrences,
                                    SpTdrawPATH& path)
{
    for (SpTdbINSTANCE* occurrence : occurrences) {
        SpTshapeDEFinfo* placement = occurrenceRecord(occurrence);
        if (!placement)
            continue;
        bool written = false;
        // The same occurrence is written once per assembly, however many placements of that
        // assembly lead here.
        for (int32_t i = 0; i < placement->usageAssemblies.count; ++i)
            written = written || placement->usageAssemblies.items[i] == assembly;
        if (written)
            continue;
        // Read before the call below, which adds to usageIds. Only an occurrence without earlier
        // usages leads on to its components, since these belong to its definition and not to this
        // one placement.
        const bool first = placement->usageIds.count == 0;
        writeOccurrence(assembly, *occurrence, *placement);
        if (!first || !occurrence->definition)
            continue;
        path.push(occurrence);
        writeOccurrences(occurrence->definition, occurrencesOf(*occurrence->definition), path);
        path.pop();
    }
}

// Ties one component to its parent in two ways: the relationship joins their representations
// through a transformation, and the usage joins their product definitions. The last record
// connects the two, so a reader can tell which placement belongs to which usage.
void SpTwriteSTEP::writeOccurrence(const void* assembly, SpTdbINSTANCE& occurrence, SpTshapeDEFinfo& placement)
{
    const SpTshapeDEFinfo* parent = definitionRecord(assembly);
    const SpTshapeDEFinfo* component = definitionRecord(occurrence.definition);
    // A definition that wrote nothing, or was written as its geometry alone, has no records to
    // refer to: its occurrence is left out rather than pointing at records never written.
    if (!parent || !component || !parent->representationId || !component->representationId ||
        !parent->definitionId || !component->definitionId)
        return;
    // The component's position within the parent comes first and the component's own origin
    // second. This matches the parent and component order in the relationship below; exchanging
    // only one of the pairs would turn the transformation round.
    const int32_t transformation = P::record(*this, itemDefinedTransformationCode)
                                       .str("")
                                       .str("")
                                       .ref(placement.placementId)
                                       .ref(component->placementId)
                                       .end();
    // One complex instance made of three parts. STEP lists such parts by entity name, so their
    // order should be kept.
    const int32_t relationship = P::beginComplex(*this);
    P::part(*this, representationRelationshipCode)
        .str("")
        .str("")
        .ref(parent->representationId)
        .ref(component->representationId)
        .end();
    P::part(*this, relationshipWithTransformationCode).ref(transformation).end();
    P::part(*this, shapeRepRelationshipCode).end();
    P::endComplex(*this, relationship);
    const int32_t usage = P::record(*this, usageOccurrenceCode)
                              .str(encodedStepString(occurrence.getName()))
                              .str("")
                              .str("")
                              .ref(parent->definitionId)
                              .ref(component->definitionId)
                              .raw("$")
                              .end();
    // The two arrays grow together: entry i of usageAssemblies is the assembly for which usage i
    // was written. writeOccurrences relies on this to find what is already done.
    placement.usageIds.append(usage);
    placement.usageAssemblies.append(assembly);
    const int32_t shape = P::record(*this, productDefinitionShapeCode).str("").str("").ref(usage).end();
    P::record(*this, contextDependentShapeRepCode).ref(relationship).ref(shape).end();
}

// Writes one product for a definition with several kinds of members. At least one of the three
// lists must have a member, because the first one found supplies the units; the caller comes here
// only with two kinds or more.
SpTshapeDEFinfo& SpTwriteSTEP::writeMixedShape(SpTshapeDEFinfo& record, const char16_t* definitionName,
                                               SpTstepWRITElists& members, const SpTdrawPATH* path, SpTcolor* colour,
                                               const SpTlayerLIST* layers)
{
    const char16_t* name = definitionName;
    // An automatic name gives way to that of a single member. "IGroup7" with one solid takes the
    // solid's name; with two solids and one open shell it takes the shell's; with several of both
    // it stays.
    if (startsWithAutomaticName(name)) {
        if (members.solids.count() == 1)
            name = members.solids.head->value->getName();
        else if (members.openShells.count() == 1)
            name = members.openShells.head->value->getName();
    }
    const int32_t shape = writeProductDefinition(name, record);
    SpTdbENTITY* first = members.solids.head       ? members.solids.head->value
                         : members.openShells.head ? members.openShells.head->value
                                                   : members.geometry.head->value;
    const int32_t context = writeRepresentationContext(static_cast<SpTdbTOPent*>(first)->ownerModel);
    currentShape = &record;
    record.placementId = writeDefaultPlacement();
    SpTbasicARRAY<int32_t> items{8};
    items.append(record.placementId);
    if (translatorOptions.stepAlternativeStyle)
        writeOldStyleShape(shape, record, items, context, members, path, colour, layers);
    else
        writeTypedShapes(shape, record, items, context, members, path, colour, layers);
    currentShape = nullptr;
    return record;
}

// The product's main representation holds only the items passed in, here the placement. Each kind
// of member gets a typed representation of its own, linked to the main one, so the main one must
// be written first to have an id.
void SpTwriteSTEP::writeTypedShapes(int32_t shape, SpTshapeDEFinfo& record, const SpTbasicARRAY<int32_t>& items,
                                    int32_t context, SpTstepWRITElists& members, const SpTdrawPATH* path,
                                    SpTcolor* colour, const SpTlayerLIST* layers)
{
    record.representationId = P::record(*this, shapeRepresentationCode).str("").refs(items).ref(context).end();
    P::record(*this, shapeDefinitionRepCode).ref(shape).ref(record.representationId).end();
    // Solids beside open shells go with them into one surface model.
    if (!members.solids.isEmpty() && !members.openShells.isEmpty()) {
        for (SpTpLiter<SpTdbENTITY> it(members.openShells); it.advance();)
            members.solids.appendToList(it.item());
        members.openShells = std::move(members.solids);
    }
    const auto related = [&](const SpTentityLIST& list, auto write) {
        if (list.isEmpty())
            return;
        // A temporary record: only its representation id is needed, for the link, so the typed
        // shapes are entered neither in the definition map nor in the product list.
        SpTshapeDEFinfo typed;
        write(list, typed);
        writeShapeRelationship(record.representationId, typed.representationId);
    };
    related(members.solids, [&](const SpTentityLIST& list, SpTshapeDEFinfo& typed) {
        writeAdvancedBrepRepresentation(list, typed, nullptr, path, colour, layers);
    });
    related(members.openShells, [&](const SpTentityLIST& list, SpTshapeDEFinfo& typed) {
        writeManifoldSurfaceRepresentation(list, typed, nullptr, path, colour, layers);
    });
    related(members.geometry, [&](const SpTentityLIST& list, SpTshapeDEFinfo& typed) {
        writeBoundedSurfaceRepresentation(list, typed, path, colour, layers);
    });
}

// Puts all members directly into the items of a single representation instead of linking typed
// ones. That representation is therefore written last, when the list of items is complete.
void SpTwriteSTEP::writeOldStyleShape(int32_t shape, SpTshapeDEFinfo& record, SpTbasicARRAY<int32_t>& items,
                                      int32_t context, SpTstepWRITElists& members, const SpTdrawPATH* path,
                                      SpTcolor* colour, const SpTlayerLIST* layers)
{
    for (SpTpLiter<SpTdbENTITY> it(members.solids); it.advance();) {
        int32_t n = 0;
        if (it.item()->type == kTypeBody) {
            auto& body = static_cast<SpTdbBODY&>(*it.item());
            // A body with exactly one shell is a plain solid; any other count is written as a
            // solid with voids.
            n = body.shells.count() == 1 ? writeManifoldSolid(body, path, colour, layers)
                                         : writeBrepWithVoids(body, path, colour, layers);
        } else if (it.item()->type == kTypePolygon) {
            n = writePolygonSolid(static_cast<SpTdbPOLYGON&>(*it.item()), path, colour, layers);
        }
        // Only a positive number is a record that can be referred to. Entities of other types
        // leave n at 0 and add no item.
        if (n > 0)
            items.append(n);
    }
    for (SpTpLiter<SpTdbENTITY> it(members.openShells); it.advance();) {
        int32_t n = 0;
        if (it.item()->type == kTypePolygon) {
            n = writePolygonSurfaceModel(static_cast<SpTdbPOLYGON&>(*it.item()), path, colour, layers);
        } else {
            // writeShellModel takes a list, so each shell is wrapped in one of its own and becomes
            // a separate item.
            SpTentityLIST one;
            one.appendToList(it.item());
            n = writeShellModel(one, path, colour, layers);
            one.clear();
        }
        if (n > 0)
            items.append(n);
    }
    items.append(writeGeometricSet(members.geometry, path, colour, layers));
    record.representationId = P::record(*this, shapeRepresentationCode).str("").refs(items).ref(context).end();
    P::record(*this, shapeDefinitionRepCode).ref(shape).ref(record.representationId).end();
}

// The main representation goes first and the typed one second; the returned id is that of the
// link.
int32_t SpTwriteSTEP::writeShapeRelationship(int32_t first, int32_t second)
{
    return P::record(*this, shapeRepRelationshipCode).str("").str("").ref(first).ref(second).end();
}
